// CmpiBroker: a non-owning wrapper of the broker handle.
#ifndef CMPICPP_CMPIBROKER_H
#define CMPICPP_CMPIBROKER_H

#include "cmpift.h"

namespace CmpiCpp {

class CmpiBroker {
public:
    CmpiBroker() = default;
    CmpiBroker(const CMPIBroker *broker) : _broker(broker) {}

    const CMPIBroker *getBroker() const { return _broker; }
    const CMPIBroker *toCMPI() const { return _broker; }
    operator const CMPIBroker *() const { return _broker; }

private:
    const CMPIBroker *_broker = nullptr;
};

} // namespace CmpiCpp

#endif
