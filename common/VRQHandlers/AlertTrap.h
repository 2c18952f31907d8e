// The enterprise trap mirror of an alert indication: its properties and
// variable bindings added in one pass, in binding order, with the property
// "IndicationOIDs" naming the trap and the OID of every binding; and the
// delivery of the finished indication to the broker.
//
// A failed or refused trap is logged and never keeps the indication from
// being delivered; a failed delivery is logged and does not undo the trap.
#ifndef VRQHANDLERS_ALERTTRAP_H
#define VRQHANDLERS_ALERTTRAP_H

#include "Logger.h"
#include "MPMRASMIF.h"
#include "VRQCmpi.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace VRQ {

class AlertTrap {
public:
    // With TRAP other than 0 adds "TrapID", "ztkHoTrapFlags" with binding 1
    // (1.3.6.1.4.1.232.11.2.11.1, FLAGS) and "sysName" with binding 2
    // (1.3.6.1.2.1.1.5, the host name). OIDCOUNT is the number of elements
    // of "IndicationOIDs".
    AlertTrap(CmpiCpp::CmpiInstance &instance, unsigned trap, int flags, size_t oidCount);
    AlertTrap(const AlertTrap &) = delete;
    AlertTrap &operator=(const AlertTrap &) = delete;

    bool mirrored() const { return _trap != 0; }
    // One property and its binding (nothing without a trap). Texts longer
    // than the binding holds are cut there; the property keeps them whole.
    void integer(const char *property, const std::vector<uint32_t> &oid, int32_t value);
    // An INTEGER binding of length 2 holding a 16-bit code.
    void integer16(const char *property, const std::vector<uint32_t> &oid, uint16_t value);
    void text(const char *property, const std::vector<uint32_t> &oid, const std::string &value);

    // Adds "IndicationOIDs" (element 0 the trap OID or "-1"; then the empty
    // places of the two leading bindings, the OIDs of the others and "-1" for
    // the rest) and hands the bindings to the trap pass-through.
    void send(Logger &log);

    // BASE followed by the components of INDEX.
    static std::vector<uint32_t> oid(std::vector<uint32_t> base, std::initializer_list<uint32_t> index);

private:
    void add(const char *property, const CmpiCpp::CmpiData &value, const varbind &binding);

    CmpiCpp::CmpiInstance &_instance;
    unsigned _trap;
    size_t _oidCount;
    std::vector<varbind> _bindings;
    std::vector<std::string> _oids;
};

// Hands INSTANCE to the broker in NAMESPACE; a failure is logged as
// "indication send failure: %s".
void deliverAlert(Logger &log, const CmpiCpp::CmpiContext &context, const std::string &nameSpace,
                  const CmpiCpp::CmpiInstance &instance);

} // namespace VRQ

#endif
