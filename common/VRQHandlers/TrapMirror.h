// The last step of an alert: its enterprise trap mirror (when it has one)
// handed to the management processor, then the indication delivered to the
// broker.
#ifndef VRQHANDLERS_TRAPMIRROR_H
#define VRQHANDLERS_TRAPMIRROR_H

#include "Logger.h"
#include "VRQCmpi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VRQ {

// One binding of a trap, set on the indication as PROPERTY too (unless
// PROPERTY is empty).
struct TrapBinding {
    std::string property;
    std::vector<uint32_t> oid;
    bool isText;
    CMPISint32 number;
    std::string text;

    static TrapBinding integer(const std::string &property, const std::vector<uint32_t> &oid, CMPISint32 value)
    {
        return {property, oid, false, value, ""};
    }
    static TrapBinding string(const std::string &property, const std::vector<uint32_t> &oid, const std::string &text)
    {
        return {property, oid, true, 0, text};
    }
};

// "sysName": the local host name (cut to the binding's data field).
TrapBinding sysNameBinding();
// "ztkHoTrapFlags": the trap's flags.
TrapBinding trapFlagsBinding(int flags);

// With TRAP non-zero: sets "TrapID" and each binding's property on
// INSTANCE, and "IndicationOIDs" {trap OID, "", "", DATAOID}, then passes
// the trap with BINDINGS in order to the management processor. With TRAP 0:
// "IndicationOIDs" {"-1"} only. Then delivers INSTANCE to NAMESPACE. A
// refused trap or a failed delivery is logged, never thrown; false when the
// delivery failed.
bool mirrorAndDeliver(Logger &log, const std::string &nameSpace, CmpiCpp::CmpiInstance &instance, unsigned trap,
                      const std::vector<TrapBinding> &bindings, const std::string &dataOid,
                      const CmpiCpp::CmpiContext &context);

} // namespace VRQ

#endif
