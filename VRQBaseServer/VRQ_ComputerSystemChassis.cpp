/*
 * Describes the physical enclosure in one of two forms, chosen by whether the computer system
 * record says the system is partitioned. A partitioned system is described from the chassis record
 * and tagged with its blade bay; any other is described from the computer system record and tagged
 * "1". The path and the instance make the same choice and derive the tag in the same way, so a
 * change to one must be made to the other.
 */
#include "BaseServerHandlers.h"

#include <cstdio>

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_ComputerSystemChassis::_name = "VRQ_ComputerSystemChassis";

namespace {

// The blade bay: bits 24 to 31 of the OEM information word.
bool bladeBay(const ComputerSystemChassisMRADataObject &chassis, uint32_t &word, std::string &bay)
{
    if (chassis.getChassisOEMInformation(word) != MRA_STATUS_SUCCESS)
        return false;
    // Four characters are enough: the shift leaves 0 to 255, at most three digits plus the
    // terminator. A word of 0x05000000 gives the bay "5".
    char text[4];
    snprintf(text, sizeof text, "%d", static_cast<int>(word >> 24));
    bay = text;
    return true;
}

} // namespace

CmpiObjectPath VRQ_ComputerSystemChassis::getPath()
{
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", _name);
    if (isPartitioned(_computerSystemMRADataObject)) {
        uint32_t word = 0;
        std::string bay;
        // If the OEM word cannot be read, the path carries no Tag key, just as the instance gets
        // no Tag property from addBladeProperties.
        if (bladeBay(_computerSystemChassisMRADataObject, word, bay))
            p.addKey("Tag", bay);
    } else {
        p.addKey("Tag", "1");
    }
    return p;
}

CmpiInstance VRQ_ComputerSystemChassis::getInstance()
{
    CmpiInstance inst = makeInstance();
    if (isPartitioned(_computerSystemMRADataObject))
        addBladeProperties(inst);
    else
        addSystemProperties(inst);
    return inst;
}

void VRQ_ComputerSystemChassis::addBladeProperties(CmpiInstance &inst)
{
    using C = ComputerSystemChassisMRADataObject;
    const C &c = _computerSystemChassisMRADataObject;
    // ElementName and Description fall back to the class name when the product name is unreadable,
    // while Name is then left out.
    std::string name = readOr(c, &C::getChassisProductName, _name);
    inst.addProperty("ElementName", name);
    addIfRead(inst, "Name", c, &C::getChassisProductName);
    inst.addProperty("Description", name);
    addIfRead(inst, "Manufacturer", c, &C::getChassisManufacturer);
    uint32_t word = 0;
    std::string bay;
    if (bladeBay(c, word, bay)) {
        _log.info("BladeBay=%08x", word);
        _log.info("OEMInformation=%s", bay.c_str());
        inst.addProperty("Tag", bay);
    }
    addIfRead(inst, "SerialNumber", c, &C::getChassisSerialNumber);
    addIfRead(inst, "ProductID", c, &C::getChassisSKUNumber);
    addIfRead(inst, "Model", c, &C::getChassisVersion);
    uint32_t type = 0;
    // The property is 16 bits wide, so only the low half of the type is kept: 0x00010017 becomes
    // 23.
    if (c.getChassisType(type) == MRA_STATUS_SUCCESS)
        inst.addProperty("ChassisPackageType", CMPIUint16(type & 0xFFFF));
}

void VRQ_ComputerSystemChassis::addSystemProperties(CmpiInstance &inst)
{
    using R = ComputerSystemMRADataObject;
    const R &r = _computerSystemMRADataObject;
    inst.addProperty("Caption", "Physical Package for this system");
    inst.addProperty("Description", "Physical Package for this system");
    inst.addProperty("ElementName", readOr(r, &R::getSystemProductName, _name));
    addIfRead(inst, "Name", r, &R::getSystemProductName);
    // One row feeds both the operational status and the health state, which keeps the two
    // consistent. It is a constant, not a measured condition.
    const StatusRow status{0, {2}, 5, {"System is Functional"}};
    addOperationalStatus(inst, status);
    inst.addProperty("Status", "OK");
    addHealthState(inst, status);
    inst.addProperty("Tag", "1");
    addIfRead(inst, "UserTracking", r, &R::getSystemAssetTag);
    inst.addProperty("CreationClassName", _name);
    addIfRead(inst, "Manufacturer", r, &R::getSystemManufacturer);
    addIfRead(inst, "Model", r, &R::getSystemProductName);
    addIfRead(inst, "ProductID", r, &R::getSystemProductID);
    addIfRead(inst, "SerialNumber", r, &R::getSystemSerialNumber);
    std::string text;
    if (r.getSystemVirtualSerialNumber(text) == MRA_STATUS_SUCCESS && !text.empty())
        inst.addProperty("VirtualSerialNumber", stringArray({text}));
    // The variable may still hold the virtual serial number from the step above. The status is
    // tested first, so that leftover is not reported as a UUID when this read fails.
    if (r.getSystemVirtualUUID(text) == MRA_STATUS_SUCCESS && !text.empty())
        inst.addProperty("VirtualUUID", stringArray({text}));
    TPMStatusEnum tpm = TPMStatusOther;
    if (r.getTPMStatus(tpm) == MRA_STATUS_SUCCESS)
        inst.addProperty("TPMModule", CMPIUint16(tpm));
    addIfRead(inst, "Version", r, &R::getSystemHardwareVersion);
    inst.addProperty("PoweredOn", true);
    inst.addProperty("RemovalConditions", CMPIUint16(2));
    uint32_t type = 0;
    bool typeRead = r.getChassisType(type) == MRA_STATUS_SUCCESS;
    if (typeRead)
        inst.addProperty("ChassisPackageType", CMPIUint16(type & 0xFFFF));
    addIfRead(inst, "ChassisTypeDescription", r, &R::getChassisTypeDescription);
    // Type 28 gives package type 16, and type 23 gives RackMountable 1 on the next line. An
    // unreadable type takes the same defaults as any other type, 3 and 2; typeRead keeps the
    // initial 0 from being taken as a real reading.
    inst.addProperty("PackageType", CMPIUint16(typeRead && type == 28 ? 16 : 3));
    inst.addProperty("RackMountable", CMPIUint16(typeRead && type == 23 ? 1 : 2));
}

} // namespace VRQ
