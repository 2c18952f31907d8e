// The enterprise trap mirror of an alert indication: its properties and
// variable bindings added in one pass, in binding order, with the property
// "IndicationOIDs" naming the trap and the places of its bindings; and the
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
    // Which of the two leading bindings comes first.
    enum class Lead {
        FlagsFirst, // "ztkHoTrapFlags", then "sysName"
        HostFirst,  // "sysName", then "ztkHoTrapFlags"
    };
    // What "IndicationOIDs" holds after the trap OID.
    enum class Places {
        Listed, // empty texts for the two leading bindings, the OIDs of the
                // others, "-1" for the rest
        Empty,  // empty texts only
    };

    // With TRAP other than 0 adds "TrapID" and the two leading properties
    // and bindings: "ztkHoTrapFlags" (1.3.6.1.4.1.232.11.2.11.1, FLAGS) and
    // "sysName" (1.3.6.1.2.1.1.5, the host name), in the order LEAD. OIDCOUNT
    // is the number of elements of "IndicationOIDs".
    AlertTrap(CmpiCpp::CmpiInstance &instance, unsigned trap, int flags, size_t oidCount,
              Lead lead = Lead::FlagsFirst, Places places = Places::Listed);
    AlertTrap(const AlertTrap &) = delete;
    AlertTrap &operator=(const AlertTrap &) = delete;

    bool mirrored() const { return _trap != 0; }
    // One property and its binding (nothing without a trap); a null or empty
    // PROPERTY adds the binding alone. Texts longer than the binding holds
    // are cut there; the property keeps them whole.
    void integer(const char *property, const std::vector<uint32_t> &oid, int32_t value);
    // An INTEGER binding of length 2 holding a 16-bit code.
    void integer16(const char *property, const std::vector<uint32_t> &oid, uint16_t value);
    void text(const char *property, const std::vector<uint32_t> &oid, const std::string &value);

    // Adds "IndicationOIDs" (element 0 the trap OID or, without a trap, "-1"
    // with the other elements unset) and hands the bindings to the trap
    // pass-through.
    void send(Logger &log);

    // BASE followed by the components of INDEX.
    static std::vector<uint32_t> oid(std::vector<uint32_t> base, std::initializer_list<uint32_t> index);

private:
    void add(const char *property, const CmpiCpp::CmpiData &value, const varbind &binding);

    CmpiCpp::CmpiInstance &_instance;
    unsigned _trap;
    size_t _oidCount;
    Places _places;
    std::vector<varbind> _bindings;
    std::vector<std::string> _oids;
};

// Hands INSTANCE to the broker in NAMESPACE; a failure is logged as
// "indication send failure: %s" and answered false.
bool deliverAlert(Logger &log, const CmpiCpp::CmpiContext &context, const std::string &nameSpace,
                  const CmpiCpp::CmpiInstance &instance);

} // namespace VRQ

#endif
