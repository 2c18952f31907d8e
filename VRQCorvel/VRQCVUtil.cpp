/*
 * Builds the location texts, names and object paths that identify controllers, disks and
 * enclosures, and holds the basic comparisons between a record and a handler's values. The array
 * system name ties the paths together: the controller path carries it as Name and both disk paths
 * as SystemName, so a change to it alters all three. Every path starts in cvPath, which sets the
 * host, and then gets the keys of its class. Failed reads do not stop a path or text from being
 * built; a substitute text takes the place of the value.
 */
#include "VRQCVUtil.h"

#include "ElementHandler.h"
#include "VRQPhysloc.h"
#include "VRQUtil.h"

#include <cctype>
#include <cstdio>

using namespace CmpiCpp;

namespace VRQ {

namespace {

// The controller's location; a cleared record when it cannot be read.
bool readLocation(const CorvelControllerData &data, physloc_t &loc)
{
    loc = BMC_physloc_NULL;
    if (data.getPhysloc(loc) == 0)
        return true;
    // Cleared a second time so that nothing written by a failed read reaches callers, which go on
    // to format the record even then.
    loc = BMC_physloc_NULL;
    return false;
}

// The failed read is tested first, since the cleared record would otherwise be judged by its
// detail field. externalRow matters only for PHYSLOC_DTL_IO_UNKNOWN: with it the text starts
// "Corvel External ", without it plain "Corvel ".
std::string locationText(const CorvelControllerData &data, bool externalRow)
{
    physloc_t loc;
    const char *prefix;
    if (!readLocation(data, loc))
        prefix = "Corvel Unknown ";
    else if (loc.detail == PHYSLOC_DTL_IO_ADAPTER_SLOT)
        prefix = "Corvel in ";
    else if (loc.detail == PHYSLOC_DTL_IO_UNKNOWN && externalRow)
        prefix = "Corvel External ";
    else
        prefix = "Corvel ";
    return prefix + VRQPhysloc::physlocToHWLocation(loc);
}

// The local host name, read once.
const std::string &hostName()
{
    // Set on the first call and kept for the life of the process, so a later change of the host
    // name does not show in the paths.
    static const std::string name = VRQUtil::getHostName();
    return name;
}

CmpiObjectPath cvPath(const std::string &nameSpace, const std::string &className)
{
    CmpiObjectPath p = makeCmpiObjectPath(handlerBroker(), nameSpace, className);
    p.setHost(hostName());
    return p;
}

// Leaves the path one key short: the caller must still add DeviceID, which tells the devices of
// one system apart.
CmpiObjectPath systemDevicePath(const std::string &className, const std::string &systemName)
{
    CmpiObjectPath p = cvPath(CVUTIL::CVNamespace, className);
    p.addKey("SystemCreationClassName", CVUTIL::CVScopedCentralClassName);
    p.addKey("CreationClassName", className);
    p.addKey("SystemName", systemName);
    return p;
}

} // namespace

// Removes inner blanks as well as those at the ends, so "AB 12 " becomes "AB12". The cast is
// needed because std::isspace is undefined for negative char values.
std::string VRQCVUtil::stripSpaces(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

// A failed read also leaves the null record, so it must be tested before BMC_physloc_NULL_test or
// it would be tagged "EXTERNAL-". Only the part of the unique ID after its last colon is kept: for
// a slot controller, an ID ending in ":3" gives "PCISLOT-3". An ID without a colon is used whole.
std::string VRQCVUtil::getCVArraySystemTag(const CorvelControllerData &data, int id)
{
    physloc_t loc;
    std::string prefix;
    if (!readLocation(data, loc))
        prefix = "UNKNOWN-";
    else if (loc.detail == PHYSLOC_DTL_IO_ADAPTER_SLOT)
        prefix = "PCISLOT-";
    else if (BMC_physloc_NULL_test(&loc))
        prefix = "EXTERNAL-";
    else
        prefix = "EMBEDDED-";
    std::string unique = VRQPhysloc::physlocToUniqueID("bogus", loc, id);
    size_t colon = unique.rfind(':');
    return prefix + (colon == std::string::npos ? unique : unique.substr(colon + 1));
}

// The serial number is used only if the read succeeds and the text is not empty; otherwise the
// location tag stands in, so there is a name in either case.
std::string VRQCVUtil::getCVArraySystemName(const CorvelControllerData &data, int id)
{
    std::string serial;
    if (data.getControllerSerialNumber(serial) == 0 && !serial.empty())
        return serial;
    return getCVArraySystemTag(data, id);
}

std::string VRQCVUtil::getCVControllerHWLocation(const CorvelControllerData &data)
{
    return locationText(data, true);
}

std::string VRQCVUtil::getCVControllerHWLocationNoExternal(const CorvelControllerData &data)
{
    return locationText(data, false);
}

bool VRQCVUtil::readCVLocation(const CorvelControllerData &data, physloc_t &loc)
{
    return readLocation(data, loc);
}

CmpiObjectPath VRQCVUtil::getCVControllerPath(const CorvelControllerData &data, int id)
{
    CmpiObjectPath p = cvPath(CVUTIL::CVNamespace, CVUTIL::CVArrayControllerClassName);
    p.addKey("CreationClassName", CVUTIL::CVArrayControllerClassName);
    p.addKey("Name", getCVArraySystemName(data, id));
    return p;
}

// Domain and bus are printed in hex but device and function in decimal: domain 0, bus 0x1f, device
// 17, function 0 gives "0000:1f:17.0". If the read fails, the path is still returned, with "NO PCI
// DATA" at the end of its DeviceID. SystemName is the host name here, not the array system name.
CmpiObjectPath VRQCVUtil::getPCIDevicePath(const CorvelControllerData &data)
{
    CorvelControllerPCIInfo pci;
    std::string text = "NO PCI DATA";
    if (data.getPCIInfo(pci) == 0) {
        char buf[32];
        snprintf(buf, sizeof buf, "%04x:%02x:%02d.%d", pci.domain, static_cast<unsigned>(pci.bus),
                 static_cast<int>(pci.device), static_cast<int>(pci.function));
        text = buf;
    }
    CmpiObjectPath p = cvPath(CVUTIL::CVNamespace, PCIDeviceClassName);
    p.addKey("CreationClassName", PCIDeviceClassName);
    p.addKey("SystemCreationClassName", ScopedCentralClassName);
    p.addKey("SystemName", hostName());
    p.addKey("DeviceID", "ORVQ:" + PCIDeviceClassName + ":" + text);
    return p;
}

CmpiObjectPath VRQCVUtil::getCVLogicalDiskPath(const CorvelControllerData &data, int id, const CorvelLogicalDisk &disk)
{
    CmpiObjectPath p = systemDevicePath(CVUTIL::CVLogicalDiskClassName, getCVArraySystemName(data, id));
    p.addKey("DeviceID", disk.getSerialNumber());
    return p;
}

// With a serial number, box and bay stay out of the ID, so it does not change when the disk moves:
// model "AB 100" and serial " X9" give "AB100-X9". A serial of blanks only counts as missing, and
// controller 0, box 1, bay 4 then gives "0-1:4".
std::string VRQCVUtil::physicalDiskID(int id, const std::string &model, const std::string &serial, int box, int bay)
{
    std::string s = stripSpaces(serial);
    if (s.empty())
        return std::to_string(id) + "-" + std::to_string(box) + ":" + std::to_string(bay);
    return stripSpaces(model) + "-" + s;
}

CmpiObjectPath VRQCVUtil::getCVPhysicalDiskPath(const CorvelControllerData &data, int id,
                                                const CorvelPhysicalDisk &disk)
{
    CmpiObjectPath p = systemDevicePath(CVUTIL::CVPhysicalDiskClassName, getCVArraySystemName(data, id));
    p.addKey("DeviceID",
             physicalDiskID(id, disk.getModel(), disk.getSerialNumber(), disk.getEnclosureBoxNumber(), disk.getBay()));
    return p;
}

// The controller ID leads the tag because box numbers can repeat between controllers: box 1 on
// controller 2 is "2-1".
CmpiObjectPath VRQCVUtil::getCVEnclosurePath(int id, const CorvelEnclosure &enclosure)
{
    CmpiObjectPath p = cvPath(CVUTIL::CVNamespace, CVUTIL::CVEnclosureClassName);
    p.addKey("CreationClassName", CVUTIL::CVEnclosureClassName);
    p.addKey("Tag", std::to_string(id) + "-" + std::to_string(enclosure.getEnclosureBoxNumber()));
    return p;
}

// Same text as the enclosure's tag, but under the key Name and another class.
CmpiObjectPath VRQCVUtil::getCVEnclosureProcessorPath(int id, const CorvelEnclosure &enclosure)
{
    CmpiObjectPath p = cvPath(CVUTIL::CVNamespace, CVUTIL::CVEnclosureProcessorClassName);
    p.addKey("CreationClassName", CVUTIL::CVEnclosureProcessorClassName);
    p.addKey("Name", std::to_string(id) + "-" + std::to_string(enclosure.getEnclosureBoxNumber()));
    return p;
}

// The fallback to box and bay demands that the disk has no serial number either, so a disk that
// reports one is never matched by position alone. Serial numbers are compared as they stand,
// without stripSpaces.
bool VRQCVUtil::_matchPhysicalDisk(const CorvelPhysicalDisk &disk, const std::string &serialNumber,
                                   int enclosureBoxNumber, int bay)
{
    if (!serialNumber.empty())
        return serialNumber == disk.getSerialNumber();
    return disk.getSerialNumber().empty() && disk.getEnclosureBoxNumber() == enclosureBoxNumber && disk.getBay() == bay;
}

// Relies on the paths the disk last recorded; with the port missing from them, equal box and bay
// are not enough.
bool VRQCVUtil::_matchPhysicalDiskPort(const CorvelPhysicalDisk &disk, const std::string &port, int enclosureBoxNumber,
                                       int bay)
{
    return isPortInPaths(port, disk.getLastAllPhysicalPaths()) && disk.getEnclosureBoxNumber() == enclosureBoxNumber &&
           disk.getBay() == bay;
}

bool VRQCVUtil::_matchEnclosure(const CorvelEnclosure &enclosure, uint32_t boxNumber)
{
    return enclosure.getEnclosureBoxNumber() == boxNumber;
}

} // namespace VRQ
