/*
 * Turns one list of trap bindings into two outputs that carry the same values: properties on the
 * CMPI indication and varbinds for the trap. mirrorAndDeliver fills the indication first, then
 * passes the trap, then delivers the indication, and only the delivery decides its result. The two
 * small builders make bindings for that list.
 */
#include "TrapMirror.h"

#include "ElementHandler.h"
#include "MPMRASMIF.h"
#include "VRQUtil.h"

using namespace CmpiCpp;

namespace VRQ {

TrapBinding sysNameBinding()
{
    return TrapBinding::string("sysName", {1, 3, 6, 1, 2, 1, 1, 5}, VRQUtil::getHostName());
}

TrapBinding trapFlagsBinding(int flags)
{
    return TrapBinding::integer("ztkHoTrapFlags", {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1}, flags);
}

bool mirrorAndDeliver(Logger &log, const std::string &nameSpace, CmpiInstance &instance, unsigned trap,
                      const std::vector<TrapBinding> &bindings, const std::string &dataOid,
                      const CmpiContext &context)
{
    CmpiArray oids = makeCmpiArray(handlerBroker(), 4, CMPI_string);
    // Sized up front so that records[i] always belongs to bindings[i]; a binding without a
    // property still takes its place in the trap.
    std::vector<varbind> records(bindings.size());
    if (trap != 0) {
        instance.addProperty("TrapID", static_cast<CMPISint32>(trap));
        for (size_t i = 0; i < bindings.size(); i++) {
            const TrapBinding &b = bindings[i];
            if (b.isText) {
                if (!b.property.empty())
                    instance.addProperty(b.property, b.text);
                makeStringVarbind(records[i], b.oid, b.text);
            } else {
                if (!b.property.empty())
                    instance.addProperty(b.property, b.number);
                makeIntegerVarbind(records[i], b.oid, b.number);
            }
        }
        // Trap 1001 gives "1.3.6.1.4.1.232.0.1001" here.
        oids.setElementAt(0, "1.3.6.1.4.1.232.0." + std::to_string(trap));
        oids.setElementAt(1, "");
        oids.setElementAt(2, "");
        oids.setElementAt(3, dataOid);
    } else {
        // The array still has four elements in this case; only the first is set.
        oids.setElementAt(0, "-1");
    }
    instance.addProperty("IndicationOIDs", oids);

    if (trap != 0) {
        MPMRASMIF mif(log);
        log.info("calling sentSnmpTrapPassThrough pass the trap %u to Kelm", trap);
        // The result is only logged: a refused trap must not keep the indication from being
        // delivered below.
        if (mif.sentSnmpTrapPassThrough(trap, records) == 0)
            log.info("Sent snmp trap to Kelm %u", trap);
        else
            log.info("Failed sending snmp trap to Kelm %u", trap);
    }
    try {
        CmpiMBService mb(VRQUtil::getBroker(), log);
        mb.deliverIndication(context, CmpiName(nameSpace), instance);
    } catch (const CmpiStatus &s) {
        log.error("indication send failure: %s", s.str().c_str());
        return false;
    }
    return true;
}

} // namespace VRQ
