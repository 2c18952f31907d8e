#include "CmpiContext.h"

#include "CmpiConvert.h"
#include "CmpiStatus.h"

namespace CmpiCpp {

struct CmpiContext::Holder {
    const CMPIContext *ctx = nullptr;
    bool owned = false;
    ~Holder()
    {
        if (owned && ctx && ctx->ft && ctx->ft->release)
            ctx->ft->release(const_cast<CMPIContext *>(ctx));
    }
};

CmpiContext::CmpiContext(const CMPIContext *ctx)
{
    if (ctx) {
        _holder = std::make_shared<Holder>();
        _holder->ctx = ctx;
    }
}

CmpiContext::CmpiContext(const CmpiContext &other)
{
    *this = other;
}

// A copy that the caller may keep: a borrowed context is cloned; an owned
// clone is shared. A broker without clone leaves the copy borrowing.
CmpiContext &CmpiContext::operator=(const CmpiContext &other)
{
    if (this == &other)
        return *this;
    if (!other._holder || other._holder->owned) {
        _holder = other._holder;
        return *this;
    }
    const CMPIContext *src = other._holder->ctx;
    CMPIContext *copy = nullptr;
    if (src->ft && src->ft->clone) {
        CMPIStatus st = {CMPI_RC_OK, nullptr};
        copy = src->ft->clone(src, &st);
        if (st.rc != CMPI_RC_OK)
            copy = nullptr;
    }
    auto h = std::make_shared<Holder>();
    if (copy) {
        h->ctx = copy;
        h->owned = true;
    } else {
        h->ctx = src;
    }
    _holder = h;
    return *this;
}

const CMPIContext *CmpiContext::toCMPI() const
{
    return _holder ? _holder->ctx : nullptr;
}

CmpiData CmpiContext::getEntry(const CmpiName &name) const
{
    const CMPIContext *ctx = toCMPI();
    if (!ctx || !ctx->ft || !ctx->ft->getEntry)
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "no context entry " + name.str());
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIData d = ctx->ft->getEntry(ctx, name.c_str(), &st);
    if (st.rc != CMPI_RC_OK || (d.state & CMPI_notFound))
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "no context entry " + name.str());
    return fromCMPI(d);
}

std::string CmpiContext::getEntryString(const CmpiName &name) const
{
    try {
        CmpiData d = getEntry(name);
        if (d.getType() == CMPI_string && !d.isNull())
            return d.str();
    } catch (const CmpiStatus &) {
    }
    return "";
}

} // namespace CmpiCpp
