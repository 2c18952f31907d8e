/*
 * Gives SAS ports and endpoints their keys and their constant status properties. The path and the
 * instance both take the last key from the virtual identifier, which initiators build from the
 * controller's serial number and a port name, and targets from drive and path values copied at
 * construction. The two agree only while identifier returns the same text, which for an initiator
 * depends on the serial number read at that moment.
 */
#include "SASElement.h"

using namespace CmpiCpp;

namespace VRQ {

CmpiObjectPath SASElement::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", className());
    p.addKey("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    p.addKey("SystemName", systemName());
    p.addKey(_idKey, identifier());
    return p;
}

CmpiInstance SASElement::makeSASInstance()
{
    CmpiInstance i = makeInstance();
    i.addProperty("CreationClassName", className());
    i.addProperty("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    i.addProperty("SystemName", systemName());
    i.addProperty(_idKey, identifier());
    return i;
}

// The flag changes only the order: OperationalStatus goes before or after HealthState, is added
// exactly once and has the same value either way.
void SASElement::addPortProperties(CmpiInstance &i, const std::string &elementName, bool operationalFirst,
                                   const char *description)
{
    i.addProperty("PortType", CMPIUint16(SASPortTypeSAS));
    i.addProperty("ElementName", elementName);
    i.addProperty("Caption", elementName);
    if (operationalFirst)
        i.addProperty("OperationalStatus", oneElement(uint16_t(2)));
    i.addProperty("HealthState", CMPIUint16(5));
    if (!operationalFirst)
        i.addProperty("OperationalStatus", oneElement(uint16_t(2)));
    // CIM pairs this array with OperationalStatus by index, so one status value gets one
    // description.
    i.addProperty("StatusDescriptions", oneElement(std::string(description)));
    addEnabledStates(i);
    i.addProperty("UsageRestriction", CMPIUint16(SASPortUsageNotRestricted));
}

void SASElement::addEndpointProperties(CmpiInstance &i, const std::string &elementName, uint16_t role)
{
    i.addProperty("ElementName", elementName);
    i.addProperty("Caption", elementName);
    // With the interface type set to Other, OtherTypeDescription has to name the real type, so the
    // two lines belong together.
    i.addProperty("ProtocolIFType", CMPIUint16(SCSIProtocolEndpointProtocolIFTypeOther));
    i.addProperty("OtherTypeDescription", "SCSI");
    i.addProperty("Role", CMPIUint16(role));
    addStatusProperties(i, {0, {2}, 5, {"Endpoint is operating properly"}});
    addEnabledStates(i);
}

// Serial AB12 and port 1I give "AB12:1I". When the read fails, class name X and controller 2 give
// "X:2:1I"; the colon here differs from the dash in ControllerDevice's fallback, so the two texts
// are not interchangeable.
std::string InitiatorElement::identifier() const
{
    std::string serial;
    if (lastData().getControllerSerialNumber(serial) != 0)
        serial = className() + ":" + std::to_string(_id);
    return serial + ":" + _port;
}

// The strings and numbers are copied, so neither the disk nor the path has to outlive the element.
TargetElement::TargetElement(Logger &log, const std::string &nameSpace, const std::string &className,
                             const char *idKey, int id, const CorvelPhysicalDisk &disk,
                             const CorvelPhysicalPath &path, int pathIndex, CorvelController *cv)
    : SASElement(log, nameSpace, className, idKey, id, cv), _pathIndex(pathIndex),
      _serialNumber(disk.getSerialNumber()), _port(path.getPort()), _model(disk.getModel()),
      _enclosureBoxNumber(disk.getEnclosureBoxNumber()), _bay(disk.getBay())
{
}

// Model M1, serial S9 and path index 1 give "M1-S9:1"; without a serial, port 1I, box 2 and bay 4
// give "1I:2:4:1". The path index keeps the elements of a drive with several paths apart.
std::string TargetElement::identifier() const
{
    std::string drive = _serialNumber.empty() ? _port + ":" + std::to_string(_enclosureBoxNumber) + ":" +
                                                    std::to_string(_bay)
                                              : VRQCVUtil::stripSpaces(_model) + "-" +
                                                    VRQCVUtil::stripSpaces(_serialNumber);
    return drive + ":" + std::to_string(_pathIndex);
}

} // namespace VRQ
