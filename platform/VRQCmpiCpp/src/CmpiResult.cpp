/*
 * Hands a provider's answers to the CMPI broker through the function table of the result handle.
 * Each deliver converts its C++ value with the help of the broker, passes it to the matching
 * return function and gives the status to throwIfFailed. The deliver calls come first and done()
 * last, since it tells the broker that no more data follows.
 */
#include "CmpiResult.h"

#include "CmpiConvert.h"
#include "CmpiStatus.h"

namespace CmpiCpp {

namespace {

const CMPIResult *need(const CMPIResult *r)
{
    if (!r || !r->ft)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "no broker result");
    return r;
}

} // namespace

void CmpiResultBase::done()
{
    // Without a usable handle this does nothing, whereas deliver throws CMPI_RC_ERR_FAILED through
    // need().
    if (_result && _result->ft)
        throwIfFailed(_result->ft->returnDone(_result));
}

void CmpiObjectPathResult::deliver(const CmpiObjectPath &path)
{
    const CMPIResult *r = need(_result);
    throwIfFailed(r->ft->returnObjectPath(r, CmpiCpp::toCMPI(_broker, path)));
}

void CmpiInstanceResult::deliver(const CmpiInstance &instance)
{
    const CMPIResult *r = need(_result);
    throwIfFailed(r->ft->returnInstance(r, CmpiCpp::toCMPI(_broker, instance)));
}

void CmpiMethodResult::deliver(CMPIUint32 value)
{
    const CMPIResult *r = need(_result);
    CMPIValue v{};
    v.uint32 = value;
    throwIfFailed(r->ft->returnData(r, &v, CMPI_uint32));
}

void CmpiMethodResult::deliver(const CmpiData &value)
{
    const CMPIResult *r = need(_result);
    CMPIValue v;
    CMPIType t;
    // When the conversion returns false, v and t are not used: the broker gets a null value
    // pointer with the type that the data itself reports.
    if (toCMPIValue(_broker, value, &v, &t))
        throwIfFailed(r->ft->returnData(r, &v, t));
    else
        throwIfFailed(r->ft->returnData(r, nullptr, value.getType()));
}

void CmpiMethodResult::addOutArg(const CmpiName &name, const CmpiData &value)
{
    if (!_out || !_out->ft)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "no output arguments");
    CMPIValue v;
    CMPIType t;
    // A false conversion leaves the argument out and raises no error, unlike deliver, which still
    // returns a null of that type.
    if (toCMPIValue(_broker, value, &v, &t))
        throwIfFailed(_out->ft->addArg(_out, name.c_str(), &v, t));
}

} // namespace CmpiCpp
