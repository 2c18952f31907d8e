/*
 * Supplies the descriptors that turn the FirmwareIdentity template into three classes, one for
 * enclosure firmware and two for drive carrier firmware. The template's getInstance() looks up the
 * record, writes InstanceID and then calls the descriptor's property function; the key function
 * gives the tail of InstanceID for path and instance alike. The two carrier classes share one
 * property function template and differ in class name, text and revision getter.
 */
#include "VRQ_CVFirmwareIdentities.h"

#include "VRQUtil.h"

using namespace CmpiCpp;

namespace VRQ {

namespace {

const uint16_t ClassificationFirmware = 10;

void addClassification(CmpiInstance &i, const char *text)
{
    i.addProperty("Classifications", oneElement(ClassificationFirmware));
    i.addProperty("ClassificationDescriptions", oneElement(std::string(text)));
}

// "IdentityInfoType" and "IdentityInfoValue" of a model; nothing when it is
// empty.
void addIdentityInfo(CmpiInstance &i, const std::string &model)
{
    if (model.empty())
        return;
    i.addProperty("IdentityInfoType", stringArray({"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}));
    i.addProperty("IdentityInfoValue", stringArray({"ORVQ:" + model, "Storage Device"}));
}

const char kEnclosureText[] = "Storage Enclosure Processor Firmware";

void enclosureProperties(CmpiInstance &i, const CorvelEnclosure &e)
{
    i.addProperty("Caption", kEnclosureText);
    i.addProperty("Name", kEnclosureText);
    i.addProperty("Description", kEnclosureText);
    addUnlessEmpty(i, "Manufacturer", e.getManufacturer());
    addClassification(i, kEnclosureText);
    std::string version = e.getFWVersion();
    // Without a version text only the version properties are left out; the rest of the enclosure's
    // identity is still published.
    if (!version.empty()) {
        i.addProperty("VersionString", version);
        VRQUtil::addVersionNumbers(i, version, false);
    }
    i.addProperty("IsEntity", true);
    std::string model = e.getModel();
    addUnlessEmpty(i, "ElementName", model);
    if (!model.empty())
        i.addProperty("TargetTypes", oneElement(model));
    addIdentityInfo(i, model);
}

std::string enclosureKey(const EnclosureElement &e)
{
    // The hyphen keeps the pairs distinct: controller 1 with box 11 gives "1-11" and controller 11
    // with box 1 gives "11-1", where plain joining would give "111" for both.
    return std::to_string(e.getControllerID()) + "-" + std::to_string(e.getEnclosureBoxNumber());
}

std::string driveKey(const DriveElement &d)
{
    // The serial number is the whole key, with no controller number or bay in it, so telling two
    // carriers of one class apart rests on it.
    return VRQCVUtil::stripSpaces(d.getSerialNumber());
}

// Named arrays at namespace scope, because a string literal cannot be a template argument of
// carrierProperties.
const char kAppText[] = "Vosk Carrier Application Firmware";
const char kBootldrText[] = "Vosk Carrier Bootloader Firmware";

// A carrier firmware of TEXT whose revision REVISION reads.
template <const char *Text, int (CorvelPhysicalDisk::*Revision)() const>
void carrierProperties(CmpiInstance &i, const CorvelPhysicalDisk &d)
{
    i.addProperty("Caption", Text);
    i.addProperty("ElementName", Text);
    i.addProperty("Name", Text);
    i.addProperty("Description", Text);
    i.addProperty("IsEntity", true);
    addUnlessEmpty(i, "Manufacturer", d.getManufacturer());
    addClassification(i, Text);
    i.addProperty("OperationalStatus", oneElement(uint16_t(2)));
    i.addProperty("StatusDescriptions", oneElement(std::string(Text) + " Status: OK"));
    i.addProperty("HealthState", CMPIUint16(5));
    int revision = (d.*Revision)();
    // The low 16 bits as they are (-1 gives 65535); the text never negative.
    i.addProperty("MajorVersion", CMPIUint16(static_cast<uint16_t>(revision)));
    // The text keeps the full number where MajorVersion is cut to 16 bits: revision 70000 gives
    // "70000" here and 4464 there.
    i.addProperty("VersionString", std::to_string(revision < 0 ? 0 : revision));
    std::string model = d.getModel();
    // Added for an empty model too, unlike the enclosure's TargetTypes; only the identity arrays
    // depend on the model being there.
    i.addProperty("TargetTypes", oneElement(model));
    addIdentityInfo(i, model);
}

const char kDriveNotFound[] = "getInstance, findPhysicalDiskInVector could not find drive based on serial #";

} // namespace

// The values follow the member order of FirmwareDescriptor. The extern declaration in the header
// gives this const object external linkage, which lets other source files name it as a template
// argument.
const FirmwareDescriptor<EnclosureElement> enclosureFirmwareDescriptor = {"VRQ_CVEnclosureFirmware", enclosureKey,
                                                                          enclosureProperties, enclosureNotFound};
// Every member is a constant address, so the descriptor is filled before dynamic initialisation
// starts and the template's _name can be built from it at any point of start-up.
const FirmwareDescriptor<DriveElement> carrierAppFirmwareDescriptor = {
    "VRQ_CVVoskCarrierAppFirmware", driveKey, carrierProperties<kAppText, &CorvelPhysicalDisk::getVoskCarrierAppFWRev>,
    kDriveNotFound};
const FirmwareDescriptor<DriveElement> carrierBootldrFirmwareDescriptor = {
    "VRQ_CVVoskCarrierBootldrFirmware", driveKey,
    carrierProperties<kBootldrText, &CorvelPhysicalDisk::getVoskCarrierBootLoaderFWRev>, kDriveNotFound};

} // namespace VRQ
