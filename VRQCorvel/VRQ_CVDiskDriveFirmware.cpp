/*
 * Publishes the firmware of one physical drive as a CIM instance keyed by the drive's serial
 * number. The object keeps just that serial number; getInstance() uses it to find the drive in the
 * controller's last snapshot and then applies a table of row functions to the record. Some rows
 * write fixed values and others depend on the drive, leaving properties out when their text is
 * empty.
 */
#include "VRQ_CVDiskDriveFirmware.h"

#include "VRQUtil.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVDiskDriveFirmware::_name = "VRQ_CVDiskDriveFirmware";

namespace {

using P = CorvelPhysicalDisk;
using Row = PropertyRow<P>;

const char kText[] = "Disk Drive Firmware";
const char kNotFound[] = "getInstance, findPhysicalDiskInVector could not find drive based on serial #";

// TEXT, when not empty, as the string property NAME.
void addUnlessEmpty(CmpiInstance &i, const char *name, const std::string &text)
{
    if (!text.empty())
        i.addProperty(name, text);
}

// "VersionString" and, when the framework reads them, "MajorVersion" and
// "MinorVersion" of TEXT; nothing when TEXT is empty.
void addVersion(CmpiInstance &i, const std::string &text)
{
    // Leaving early keeps an empty revision from reaching the version number parsing as well as
    // from being published.
    if (text.empty())
        return;
    i.addProperty("VersionString", text);
    VRQUtil::addVersionNumbers(i, text, false);
}

const std::vector<Row> &rows()
{
    static const std::vector<Row> rows = {
        [](CmpiInstance &i, const P &) {
            i.addProperty("Caption", kText);
            i.addProperty("ElementName", kText);
            i.addProperty("Name", kText);
            i.addProperty("Description", kText);
            i.addProperty("IsEntity", true);
        },
        [](CmpiInstance &i, const P &d) { addUnlessEmpty(i, "Manufacturer", d.getManufacturer()); },
        [](CmpiInstance &i, const P &) {
            // These values are constants: the firmware reports status 2 and health 5 whatever
            // state the drive itself is in.
            i.addProperty("Classifications", oneElement(uint16_t(10)));
            i.addProperty("ClassificationDescriptions", oneElement(kText));
            i.addProperty("OperationalStatus", oneElement(uint16_t(2)));
            i.addProperty("StatusDescriptions", oneElement(std::string(kText) + " Status: OK"));
            i.addProperty("HealthState", CMPIUint16(5));
        },
        [](CmpiInstance &i, const P &d) { addVersion(i, d.getFirmWareRevision()); },
        [](CmpiInstance &i, const P &d) {
            std::string model = d.getModel();
            // Set before the test below, so a drive without a model still has "TargetTypes", with
            // one empty element.
            i.addProperty("TargetTypes", oneElement(model));
            if (model.empty())
                return;
            // The two arrays are read in pairs by index, so their order must match. Model "AB12"
            // gives "CIM:SoftwareFamily" with "ORVQ:AB12", and "ORVQ:SoftwareCategory" with
            // "Storage Device".
            i.addProperty("IdentityInfoType", stringArray({"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}));
            i.addProperty("IdentityInfoValue", stringArray({"ORVQ:" + model, "Storage Device"}));
        },
    };
    return rows;
}

} // namespace

VRQ_CVDiskDriveFirmware::VRQ_CVDiskDriveFirmware(Logger &log, const std::string &nameSpace, int controllerNumber,
                                                 CorvelPhysicalDisk &drive, CorvelController *controller)
    : ControllerElement(log, nameSpace, _name, controllerNumber, controller), _serialNumber(drive.getSerialNumber())
{
}

CmpiObjectPath VRQ_CVDiskDriveFirmware::getPath()
{
    CmpiObjectPath p = makePath();
    // Spaces are stripped for the key alone; the member keeps the serial number as the drive gave
    // it, which is the form the lookup in getInstance() needs.
    p.addKey("InstanceID", "ORVQ:" + _name + "-" + VRQCVUtil::stripSpaces(_serialNumber));
    return p;
}

CmpiInstance VRQ_CVDiskDriveFirmware::getInstance()
{
    CmpiObjectPath path = getPath();
    CmpiInstance i = makeInstance();
    // No box or bay is kept here, so zeros are passed and the serial number has to identify the
    // drive.
    int k = _cv->findLastPhysicalDisk(_serialNumber, 0, 0);
    if (k < 0) {
        _log.error("%s", kNotFound);
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, kNotFound);
    }
    i.addProperty("InstanceID", path.getKey("InstanceID"));
    addProperties(i, _cv->lastAllPhysicalDisks()[static_cast<size_t>(k)], rows());
    return i;
}

} // namespace VRQ
