/*
 * Fills an alert's CIM instance and the matching SNMP trap from the same values, so that both tell
 * the same story. The constructor adds the leading values, then integer, integer16 and text each
 * add a property and a binding, and send completes the instance with "IndicationOIDs" and passes
 * the trap on. The order of the calls is the order of the bindings, and send has to come after the
 * last of them. A trap number of 0 means no trap: the adding calls then do nothing, properties
 * included. deliverAlert is a separate step that hands an instance to the broker.
 */
#include "AlertTrap.h"

#include "ElementHandler.h"
#include "VRQUtil.h"

#include <exception>

using namespace CmpiCpp;

namespace VRQ {

namespace {

std::string dotted(const varbind &b)
{
    std::string s;
    for (uint32_t i = 0; i < b.num_oid_components; i++)
        s += (i ? "." : "") + std::to_string(b.oid_components[i]);
    return s;
}

} // namespace

AlertTrap::AlertTrap(CmpiInstance &instance, unsigned trap, int flags, size_t oidCount, Lead lead, Places places)
    : _instance(instance), _trap(trap), _oidCount(oidCount), _places(places)
{
    if (!_trap)
        return;
    _instance.addProperty("TrapID", static_cast<CMPISint32>(_trap));
    // The host name is one of the leading bindings, and its place before or after the flags
    // depends on the trap; a Lead that is neither of the two values tested leaves it out.
    auto hostName = [this] { text("sysName", {1, 3, 6, 1, 2, 1, 1, 5}, VRQUtil::getHostName()); };
    if (lead == Lead::HostFirst)
        hostName();
    integer("ztkHoTrapFlags", {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1}, flags);
    if (lead == Lead::FlagsFirst)
        hostName();
}

// BASE is taken by value, so the caller's vector stays as it is: {1, 3, 6} with index {1, 4} gives
// {1, 3, 6, 1, 4}.
std::vector<uint32_t> AlertTrap::oid(std::vector<uint32_t> base, std::initializer_list<uint32_t> index)
{
    base.insert(base.end(), index.begin(), index.end());
    return base;
}

// Keeps _oids and _bindings in step, one entry each per call. A null or empty PROPERTY gives a
// binding that is in the trap but not in the instance.
void AlertTrap::add(const char *property, const CmpiData &value, const varbind &binding)
{
    if (property && *property)
        _instance.addProperty(property, value);
    // The two leading bindings have empty places in "IndicationOIDs".
    _oids.push_back(_bindings.size() < 2 || _places == Places::Empty ? std::string() : dotted(binding));
    // Must follow the size test above, which counts the bindings before this one: sizes 0 and 1
    // get empty text, and the third binding, at size 2, is the first to show its OID.
    _bindings.push_back(binding);
}

void AlertTrap::integer(const char *property, const std::vector<uint32_t> &oid, int32_t value)
{
    if (!_trap)
        return;
    varbind b;
    makeIntegerVarbind(b, oid, value);
    add(property, CmpiData(static_cast<CMPISint32>(value)), b);
}

void AlertTrap::integer16(const char *property, const std::vector<uint32_t> &oid, uint16_t value)
{
    if (!_trap)
        return;
    varbind b;
    makeInteger16Varbind(b, oid, value);
    // Widened to a signed 32-bit property, so 65535 stays 65535 and does not turn negative.
    add(property, CmpiData(static_cast<CMPISint32>(value)), b);
}

void AlertTrap::text(const char *property, const std::vector<uint32_t> &oid, const std::string &value)
{
    if (!_trap)
        return;
    varbind b;
    makeStringVarbind(b, oid, value);
    add(property, CmpiData(value), b);
}

void AlertTrap::send(Logger &log)
{
    CmpiArray oids = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(_oidCount), CMPI_string);
    if (!_trap) {
        // Without a trap only the first element is set, and nothing is passed on.
        oids.setElementAt(0, "-1");
        _instance.addProperty("IndicationOIDs", oids);
        return;
    }
    // Element 0 is the trap's own OID and element i belongs to binding i - 1. With trap 11003,
    // _oidCount 6 and three bindings: "1.3.6.1.4.1.232.0.11003", two empty, the third binding's
    // OID, then "-1" twice, or empty text under Places::Empty. Bindings beyond _oidCount - 1 are
    // missing from the array but still sent.
    for (size_t i = 0; i < _oidCount; i++) {
        std::string e = i == 0                    ? "1.3.6.1.4.1.232.0." + std::to_string(_trap)
                        : i <= _oids.size()       ? _oids[i - 1]
                        : _places == Places::Empty ? std::string()
                                                   : std::string("-1");
        oids.setElementAt(static_cast<CMPICount>(i), e);
    }
    _instance.addProperty("IndicationOIDs", oids);
    log.info("calling sentSnmpTrapPassThrough pass the trap %d to Kelm", static_cast<int>(_trap));
    // Stays -1 when the pass-through throws, so that case also takes the failure branch below; the
    // caller learns of it only from the log.
    int rc = -1;
    try {
        MPMRASMIF mif(log);
        rc = mif.sentSnmpTrapPassThrough(_trap, _bindings);
    } catch (const std::exception &e) {
        log.error("trap pass-through failed: %s", e.what());
    }
    if (rc == 0)
        log.info("Sent snmp trap to Kelm %d", static_cast<int>(_trap));
    else
        log.info("Failed sending snmp trap to Kelm %d", static_cast<int>(_trap));
}

// True means the broker call returned without an exception; a CmpiStatus or std::exception is
// logged and gives false.
bool deliverAlert(Logger &log, const CmpiContext &context, const std::string &nameSpace, const CmpiInstance &instance)
{
    try {
        CmpiMBService mb(VRQUtil::getBroker(), log);
        mb.deliverIndication(context, CmpiName(nameSpace), instance);
        return true;
    } catch (const CmpiStatus &s) {
        log.error("indication send failure: %s", s.str().c_str());
    } catch (const std::exception &e) {
        log.error("indication send failure: %s", e.what());
    }
    return false;
}

} // namespace VRQ
