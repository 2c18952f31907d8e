/*
 * Builds the object path and the CIM instance for a controller's firmware. getInstance() writes
 * InstanceID itself, then passes the data from lastData() through the row list, where each row
 * either adds fixed values or first asks a getter. Path and instance take their key from the same
 * instanceID(), so they agree.
 */
#include "VRQ_CVFirmware.h"

#include "VRQUtil.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVFirmware::_name = "VRQ_CVFirmware";

namespace {

using D = CorvelControllerData;

const char kText[] = "Array Controller Firmware";

// Present exactly when their getters answer 0, an empty text included.
const std::vector<PropertyRow<D>> &rows()
{
    // Built once, on the first call, and then shared. The rows keep no state of their own:
    // instance and data arrive as arguments.
    static const std::vector<PropertyRow<D>> rows = {
        [](CmpiInstance &i, const D &) {
            i.addProperty("Caption", kText);
            i.addProperty("Name", kText);
            i.addProperty("Description", kText);
            i.addProperty("IsEntity", true);
        },
        whenRead("Manufacturer", &D::getManufacturer),
        [](CmpiInstance &i, const D &) {
            i.addProperty("Classifications", oneElement(uint16_t(10)));
            i.addProperty("ClassificationDescriptions", oneElement(kText));
            i.addProperty("OperationalStatus", oneElement(uint16_t(2)));
            i.addProperty("StatusDescriptions", oneElement(std::string("Array Firmware Status: OK")));
            i.addProperty("HealthState", CMPIUint16(5));
        },
        [](CmpiInstance &i, const D &d) {
            std::string version;
            // A non-zero answer ends only this row, so VersionString and the version numbers are
            // left out together while the later rows still run.
            if (d.getFWVersion(version) != 0)
                return;
            i.addProperty("VersionString", version);
            VRQUtil::addVersionNumbers(i, version, false);
        },
        [](CmpiInstance &i, const D &d) {
            std::string model;
            // One read feeds four properties, so they are present or absent as a group.
            if (d.getModel(model) != 0)
                return;
            i.addProperty("ElementName", model);
            i.addProperty("TargetTypes", oneElement(model));
            // The two arrays pair up by position: for a model "X1", "ORVQ:X1" belongs to
            // CIM:SoftwareFamily and "Storage Controller" to ORVQ:SoftwareCategory.
            i.addProperty("IdentityInfoType", stringArray({"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}));
            i.addProperty("IdentityInfoValue", stringArray({"ORVQ:" + model, "Storage Controller"}));
        },
    };
    return rows;
}

} // namespace

CmpiObjectPath VRQ_CVFirmware::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", instanceID());
    return p;
}

CmpiInstance VRQ_CVFirmware::getInstance()
{
    CmpiInstance i = makeInstance();
    i.addProperty("InstanceID", instanceID());
    addProperties(i, lastData(), rows());
    return i;
}

} // namespace VRQ
