// The software and firmware identities: the provider bundle, the system
// firmware images and the programmable-logic devices.
#include "BaseServerHandlers.h"

using namespace CmpiCpp;

namespace VRQ {

namespace {

// Both VersionString and the separate version numbers come from this one constant, so they change
// together.
const char BundleVersion[] = "03.15.00";

// The path is taken by value, so the key goes on this function's own parameter, which is then
// returned. All three identity classes build their paths here and have InstanceID as the key
// added.
CmpiObjectPath instanceIDPath(CmpiObjectPath p, const std::string &id)
{
    p.addKey("InstanceID", id);
    return p;
}

// The path's InstanceID as the first property of a new instance.
CmpiInstance identityInstance(const CmpiObjectPath &path)
{
    CmpiInstance inst = makeCmpiInstance(handlerBroker(), path);
    // The id is read back from the path instead of being built again, so an instance and its path
    // cannot disagree about it.
    inst.addProperty("InstanceID", path.getKey("InstanceID"));
    return inst;
}

} // namespace

const std::string VRQ_VRQSoftwareIdentity::_name = "VRQ_VRQSoftwareIdentity";
const std::string VRQ_SystemFirmware::_name = "VRQ_SystemFirmware";
const std::string VRQ_CPLDFirmware::_name = "VRQ_CPLDFirmware";

// The suffix is fixed, giving "ORVQ:VRQ_VRQSoftwareIdentity-1". There is no record number in it,
// so every object of this class names the same identity.
CmpiObjectPath VRQ_VRQSoftwareIdentity::getPath() { return instanceIDPath(makePath(), "ORVQ:" + _name + "-1"); }

CmpiInstance VRQ_VRQSoftwareIdentity::getInstance()
{
    CmpiInstance inst = identityInstance(getPath());
    inst.addProperty("Name", "vrq-limited");
    inst.addProperty("ElementName", "vrq-limited");
    inst.addProperty("Caption", "Limited Quorvane");
    inst.addProperty("Description", "Limited Quorvane provides only a subset of the full provider capability from "
                                    "Quorvane for use on systems that are not managed using the full Quorvane.");
    inst.addProperty("VersionString", BundleVersion);
    VRQUtil::addVersionNumbers(inst, BundleVersion, true);
    inst.addProperty("IsEntity", true);
    inst.addProperty("Manufacturer", "Orva Company");
    inst.addProperty("Classifications", uint16Array({5}));
    inst.addProperty("Status", "OK");
    addStatusProperties(inst, {0, {2}, 5, {"VRQ is installed properly"}});
    // The target system type is derived from the computer system record; the other values set in
    // this function are constants or come from the path.
    inst.addProperty("TargetOSTypes", uint16Array({osTypeOf(_computerSystemMRADataObject)}));
    // Values and types pair up by index: "ORVQ:vrq-limited" is the CIM:SoftwareFamily entry and
    // "System Management" the ORVQ:SoftwareCategory entry. Keep the order and length of both
    // arrays the same.
    inst.addProperty("IdentityInfoValue", stringArray({"ORVQ:vrq-limited", "System Management"}));
    inst.addProperty("IdentityInfoType", stringArray({"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}));
    return inst;
}

CmpiObjectPath VRQ_SystemFirmware::getPath()
{
    _log.info("getPath()");
    // The id tells firmware images apart: 2 gives "ORVQ:VRQ_SystemFirmware:2". Two handlers with
    // the same id would produce the same path.
    return instanceIDPath(makePath(), "ORVQ:" + _name + ":" + std::to_string(_id));
}

CmpiInstance VRQ_SystemFirmware::getInstance()
{
    _log.info("getInstance()");
    using F = SFWMRADataObject;
    const F &f = _sfwMRADataObject;
    const StatusRow status{0, {2}, 5, {"System Firmware Status: OK"}};
    CmpiInstance inst = identityInstance(getPath());
    addHealthState(inst, status);
    inst.addProperty("Manufacturer", "Orvex");
    inst.addProperty("IsEntity", true);
    unsigned boot = 0;
    bool bootRead = f.getSFWBootIndicator(boot) == MRA_STATUS_SUCCESS;
    CmpiArray classes = makeCmpiArray(handlerBroker(), 1, CMPI_uint16);
    CmpiArray descriptions = makeCmpiArray(handlerBroker(), 1, CMPI_string);
    // An unreadable boot indicator is treated like 1 and classified as plain system firmware with
    // 11; a value of 2 selects 10 and the UEFI text. Class and description are set in the same
    // branch because they pair up by index.
    if (!bootRead || boot == 1) {
        classes.setElementAt(0, CMPIUint16(11));
        descriptions.setElementAt(0, "System Firmware");
    } else if (boot == 2) {
        classes.setElementAt(0, CMPIUint16(10));
        descriptions.setElementAt(0, "Unified Extensible Firmware Interface(UEFI)");
    }
    inst.addProperty("Classifications", classes);
    inst.addProperty("ClassificationDescriptions", descriptions);
    addOperationalStatus(inst, status);
    addIfRead(inst, "Caption", f, &F::getSFWCaption);
    // Name, ElementName and Description all come from the same getter, so a failed read leaves out
    // all three.
    addIfRead(inst, "Name", f, &F::getSFWElementName);
    addIfRead(inst, "ElementName", f, &F::getSFWElementName);
    addIfRead(inst, "Description", f, &F::getSFWElementName);
    std::string version, majorMinor;
    // The numeric parts are added only when both the full version and the major-minor text can be
    // read, so they do not appear without a VersionString beside them.
    if (f.getSFWVersion(version) == MRA_STATUS_SUCCESS) {
        inst.addProperty("VersionString", version);
        if (f.getSFWMajorMinorVersion(majorMinor) == MRA_STATUS_SUCCESS)
            VRQUtil::addVersionNumbers(inst, majorMinor, false);
    }
    std::string identity;
    if (f.getSFWIdentityInfo(identity) == MRA_STATUS_SUCCESS) {
        inst.addProperty("IdentityInfoValue", stringArray({identity}));
        inst.addProperty("IdentityInfoType", stringArray({"CIM:SoftwareFamily"}));
    }
    time_t released = 0;
    // The initial 0 is not used as a date: when the read fails, ReleaseDate is left out instead of
    // showing the epoch.
    if (f.getSFWReleaseDate(released) == MRA_STATUS_SUCCESS)
        inst.addProperty("ReleaseDate", makeCmpiDateTime(handlerBroker(), released));
    return inst;
}

// The two strings are taken by value and moved into the members. The log lines below must read the
// members, because the parameters no longer hold dependable text after the move.
VRQ_CPLDFirmware::VRQ_CPLDFirmware(Logger &log, const std::string &nameSpace, std::string version, unsigned recNo,
                                   bool kxChassisCPLD, std::string productName)
    : ElementHandler(log, nameSpace, _name), _cpldFirmwareVersion(std::move(version)), _recNo(recNo),
      _kxChassisCPLD(kxChassisCPLD), _productName(std::move(productName))
{
    _log.info("cpldFirmwareVersion:%s", _cpldFirmwareVersion.c_str());
    _log.info("kxChassisCPLD:%d", _kxChassisCPLD ? 1 : 0);
    _log.info("product name:%s", _productName.c_str());
}

// Supplies the wording shared by the names, the description and the status text. With product "P1"
// a KX chassis gives "KX-P1 Backplane Programmable Logic Device"; otherwise the product stands in
// brackets at the end.
std::string VRQ_CPLDFirmware::deviceText() const
{
    return _kxChassisCPLD ? "KX-" + _productName + " Backplane Programmable Logic Device"
                          : " System Programmable Logic Device(" + _productName + ")";
}

CmpiObjectPath VRQ_CPLDFirmware::getPath()
{
    // The record number is the only varying part of the id, so it has to be unique among the
    // devices, even those of different products.
    return instanceIDPath(makePath(), "ORVQ:" + _name + ":" + std::to_string(_recNo));
}

CmpiInstance VRQ_CPLDFirmware::getInstance()
{
    std::string device = deviceText();
    // The number keeps devices with the same product name apart in Name, Caption and ElementName.
    // Description and the status text use the form without it.
    std::string numbered = device + ":" + std::to_string(_recNo);
    CmpiInstance inst = identityInstance(getPath());
    inst.addProperty("Name", numbered);
    inst.addProperty("Caption", numbered);
    inst.addProperty("ElementName", numbered);
    const StatusRow status{0, {2}, 5, {device + " firmware is installed properly"}};
    addHealthState(inst, status);
    inst.addProperty("Status", "OK");
    addOperationalStatus(inst, status);
    inst.addProperty("Description", device);
    inst.addProperty("IdentityInfoType", stringArray({"CIM:SoftwareFamily", "ORVQ:SoftwareCategory"}));
    // The brackets around the choice are needed: + binds tighter than ?:, so without them the
    // record number would be joined to the second text only and a KX device would lose it. With
    // record 3 the second value ends in "Device:3".
    inst.addProperty("IdentityInfoValue",
                     stringArray({"ORVQ:" + _productName, (_kxChassisCPLD ? "KX-Backplane Programmable Logic Device:"
                                                                          : "System Programmable Logic Device:") +
                                                              std::to_string(_recNo)}));
    // Product and version are joined into one text, so product "P1" with version "07" reads "P1
    // System CPLD 07". The version is passed through as given, with no separate numeric parts.
    inst.addProperty("VersionString", _productName + " System CPLD " + _cpldFirmwareVersion);
    inst.addProperty("IsEntity", true);
    inst.addProperty("Manufacturer", "Orva Company");
    inst.addProperty("Classifications", uint16Array({10}));
    inst.addProperty("ClassificationDescriptions",
                     stringArray({_kxChassisCPLD ? "KX-Backplane Programmable Logic Device  Firmware"
                                                 : "System Programmable Logic Device CPLD Firmware"}));
    return inst;
}

} // namespace VRQ
