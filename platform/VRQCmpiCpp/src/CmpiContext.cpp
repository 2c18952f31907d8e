#include "CmpiContext.h"

#include "CmpiConvert.h"
#include "CmpiStatus.h"

namespace CmpiCpp {

// How a holder has its context: borrowed for one broker call, or a copy of
// its own made by the context's clone or, where the broker does not clone
// contexts, by the broker's prepareAttachThread.
enum class Ownership { borrowed, cloned, attached };

struct CmpiContext::Holder {
    const CMPIBroker *broker = nullptr;
    const CMPIContext *ctx = nullptr;
    Ownership ownership = Ownership::borrowed;
    ~Holder()
    {
        CMPIContext *own = const_cast<CMPIContext *>(ctx);
        if (ownership == Ownership::cloned && own->ft && own->ft->release)
            own->ft->release(own);
        else if (ownership == Ownership::attached && broker->bft->detachThread)
            broker->bft->detachThread(broker, own); // frees the context
    }
};

namespace {

CMPIContext *cloned(const CMPIContext *src)
{
    if (!src->ft || !src->ft->clone)
        return nullptr;
    CMPIStatus st = {CMPI_RC_OK, nullptr};
    CMPIContext *copy = src->ft->clone(src, &st);
    return st.rc == CMPI_RC_OK ? copy : nullptr;
}

CMPIContext *attached(const CMPIBroker *broker, const CMPIContext *src)
{
    if (!broker || !broker->bft || !broker->bft->prepareAttachThread)
        return nullptr;
    CMPIContext *copy = broker->bft->prepareAttachThread(broker, src);
    if (copy && broker->bft->attachThread)
        broker->bft->attachThread(broker, copy);
    return copy;
}

} // namespace

CmpiContext::CmpiContext(const CMPIContext *ctx) : CmpiContext(nullptr, ctx) {}

CmpiContext::CmpiContext(const CMPIBroker *broker, const CMPIContext *ctx)
{
    if (ctx) {
        _holder = std::make_shared<Holder>();
        _holder->broker = broker;
        _holder->ctx = ctx;
    }
}

CmpiContext::CmpiContext(const CmpiContext &other)
{
    *this = other;
}

// A copy that the caller may keep: a borrowed context is cloned, or copied
// through prepareAttachThread when the broker does not clone contexts; an
// owned copy is shared. Without either the copy stays borrowing.
CmpiContext &CmpiContext::operator=(const CmpiContext &other)
{
    if (this == &other)
        return *this;
    if (!other._holder || other._holder->ownership != Ownership::borrowed) {
        _holder = other._holder;
        return *this;
    }
    const CMPIContext *src = other._holder->ctx;
    auto h = std::make_shared<Holder>();
    h->broker = other._holder->broker;
    h->ctx = src;
    if (CMPIContext *copy = cloned(src)) {
        h->ctx = copy;
        h->ownership = Ownership::cloned;
    } else if (CMPIContext *copy = attached(h->broker, src)) {
        h->ctx = copy;
        h->ownership = Ownership::attached;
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
