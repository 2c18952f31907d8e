// Result objects handed to the provider operations. Each converts what it is
// given into broker objects and returns it through the broker's result at
// once, so nothing of the provider's is kept. deliver is virtual so that a
// decorator can wrap a result, or a test can collect one; such subclasses use
// the protected default constructor.
#ifndef CMPICPP_CMPIRESULT_H
#define CMPICPP_CMPIRESULT_H

#include "CmpiArgs.h"
#include "CmpiData.h"
#include "CmpiInstance.h"
#include "CmpiObjectPath.h"
#include "cmpift.h"

namespace CmpiCpp {

class CmpiResultBase {
public:
    CmpiResultBase(const CMPIResult *result, const CMPIBroker *broker) : _result(result), _broker(broker) {}
    virtual ~CmpiResultBase() = default;
    CmpiResultBase(const CmpiResultBase &) = delete;
    CmpiResultBase &operator=(const CmpiResultBase &) = delete;

    // returnDone on the broker's result (the provider bases call it).
    void done();
    const CMPIResult *toCMPI() const { return _result; }
    const CMPIBroker *getBroker() const { return _broker; }

protected:
    CmpiResultBase() = default;
    const CMPIResult *_result = nullptr;
    const CMPIBroker *_broker = nullptr;
};

class CmpiObjectPathResult : public CmpiResultBase {
public:
    CmpiObjectPathResult(const CMPIResult *result, const CMPIBroker *broker) : CmpiResultBase(result, broker) {}
    virtual void deliver(const CmpiObjectPath &path);

protected:
    CmpiObjectPathResult() = default;
};

class CmpiInstanceResult : public CmpiResultBase {
public:
    CmpiInstanceResult(const CMPIResult *result, const CMPIBroker *broker) : CmpiResultBase(result, broker) {}
    virtual void deliver(const CmpiInstance &instance);

protected:
    CmpiInstanceResult() = default;
};

class CmpiMethodResult : public CmpiResultBase {
public:
    CmpiMethodResult(const CMPIResult *result, const CMPIBroker *broker, CMPIArgs *out = nullptr)
        : CmpiResultBase(result, broker), _out(out) {}
    // The method's return value (uint32, as the providers answer it).
    virtual void deliver(CMPIUint32 value);
    // A return value of any type.
    virtual void deliver(const CmpiData &value);
    // An output argument.
    virtual void addOutArg(const CmpiName &name, const CmpiData &value);

protected:
    CmpiMethodResult() = default;
    CMPIArgs *_out = nullptr;
};

} // namespace CmpiCpp

#endif
