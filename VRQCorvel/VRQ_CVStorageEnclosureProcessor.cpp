/*
 * Presents the processor of an enclosure as a CIM system, keyed by its position. The overall
 * status is translated through a table into HealthState and the first OperationalStatus element,
 * while the fan, power supply and temperature states are passed on untranslated. All of them come
 * from one copy of the record, fetched at the start of getInstance.
 */
#include "VRQ_CVStorageEnclosureProcessor.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVStorageEnclosureProcessor::_name = "VRQ_CVStorageEnclosureProcessor";

namespace {

// OperationalStatus element 0 and HealthState of the overall status; the
// last row answers every other value.
const std::vector<StatusRow> &overallTable()
{
    // The row for -1 must stay last, as it is the fallback. The descriptions are empty because
    // getInstance publishes none.
    static const std::vector<StatusRow> table = {
        {EnclosureStatusTypeOK, {2}, 5, {}},
        {EnclosureStatusTypeDegraded, {3}, 10, {}},
        {EnclosureStatusTypeError, {6}, 20, {}},
        {-1, {0}, 0, {}},
    };
    return table;
}

} // namespace

CmpiObjectPath VRQ_CVStorageEnclosureProcessor::getPath()
{
    return classKeyPath("Name", position());
}

CmpiInstance VRQ_CVStorageEnclosureProcessor::getInstance()
{
    CmpiInstance i = makeInstance();
    CorvelEnclosure e = record(enclosureNotFound);
    i.addProperty("CreationClassName", _name);
    i.addProperty("Name", position());
    i.addProperty("NameFormat", "Other");
    i.addProperty("ElementName", pathsToUserStr(e.getPaths(), -1));
    i.addProperty("IdentifyingDescriptions", oneElement(std::string("Other Vendor Specific Name")));
    i.addProperty("OtherIdentifyingInfo",
                  oneElement(pathsToPortStr(e.getPaths()) + ":" + std::to_string(e.getBoxNumber())));
    // A degraded enclosure gets HealthState 10 and 3 as the first OperationalStatus element. The
    // fan, power supply and temperature sensor follow in that order, and a reader can tell them
    // apart only by position.
    const StatusRow &overall = statusRow(overallTable(), e.getOverallStatus());
    i.addProperty("HealthState", CMPIUint16(overall.healthState));
    // The component states pass as they come, each in its own vendor range.
    i.addProperty(
        "OperationalStatus",
        uint16Array({overall.operationalStatus[0], static_cast<uint16_t>(e.getFanStatus()),
                     static_cast<uint16_t>(e.getPowerSupplyStatus()), static_cast<uint16_t>(e.getTempSensorStatus())}));
    addEnabledStates(i);
    i.addProperty("Dedicated", oneElement(DedicatedOther));
    // This text explains the "Other" value in Dedicated, so the two arrays must keep matching
    // positions.
    i.addProperty("OtherDedicatedDescriptions", oneElement(std::string("SDE")));
    return i;
}

} // namespace VRQ
