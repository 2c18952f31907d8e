/*
 * Describes the installed controller driver as a software identity. The constructor reads driver
 * name, version, manufacturer and model into members, and getInstance() later works from these
 * alone. The full version text is published as it is, while subVersion() cuts out the part that is
 * split into version numbers.
 */
#include "VRQ_CVSoftwareIdentityDriver.h"

#include "VRQUtil.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVSoftwareIdentityDriver::_name = "VRQ_CVSoftwareIdentityDriver";

namespace {
const char kInstalled[] = "CV Software is installed properly";
} // namespace

VRQ_CVSoftwareIdentityDriver::VRQ_CVSoftwareIdentityDriver(Logger &log, const std::string &nameSpace,
                                                           const int &identifier, const CorvelControllerData &cvData)
    : ElementHandler(log, nameSpace, _name), _id(identifier)
{
    // The values are taken once, so an instance shows the driver as it was at construction and
    // cvData is not needed afterwards.
    cvData.getDriverName(_driverName);
    cvData.getDriverVersion(_driverVersion);
    cvData.getManufacturer(_manufacturer);
    cvData.getModel(_model);
}

std::string VRQ_CVSoftwareIdentityDriver::instanceID() const
{
    // A colon stands before the number here, where the firmware classes use a hyphen; path and
    // instance both depend on this form.
    return "ORVQ:" + _name + ":" + std::to_string(_id);
}

std::string VRQ_CVSoftwareIdentityDriver::subVersion(const std::string &version)
{
    // Starting at the first digit skips any leading text and its hyphens: "cv-3.4.20-150" becomes
    // "3.4.20-150" here and "3.4.20" after the next step. A version without digits gives an empty
    // text.
    size_t digit = version.find_first_of("0123456789");
    std::string sub = digit == std::string::npos ? std::string() : version.substr(digit);
    // Without a hyphen find() returns npos, and substr() then keeps the whole rest.
    return sub.substr(0, sub.find('-'));
}

CmpiObjectPath VRQ_CVSoftwareIdentityDriver::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", instanceID());
    return p;
}

CmpiInstance VRQ_CVSoftwareIdentityDriver::getInstance()
{
    const std::string description = "Corvel Controller Driver " + _manufacturer + _model;
    CmpiInstance i = makeInstance();
    i.addProperty("Caption", description);
    i.addProperty("ElementName", description);
    i.addProperty("Manufacturer", "Orva Company");
    i.addProperty("Status", "OK");
    i.addProperty("Description", kInstalled);
    addStatusProperties(i, {0, {2}, 5, {kInstalled}});
    i.addProperty("ClassificationDescriptions", oneElement(description));
    i.addProperty("Classifications", oneElement(uint16_t(2)));
    i.addProperty("Name", _driverName);
    // An empty version leaves out VersionString and the version numbers together.
    if (!_driverVersion.empty()) {
        i.addProperty("VersionString", _driverVersion);
        VRQUtil::addVersionNumbers(i, subVersion(_driverVersion), true);
    }
    i.addProperty("InstanceID", instanceID());
    i.addProperty("IdentityInfoType", stringArray({"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}));
    i.addProperty("IdentityInfoValue", stringArray({"ORVQ:Corvel Controller Driver.", _manufacturer + _model}));
    return i;
}

} // namespace VRQ
