// The three handlers made from one processor record: processor, controller
// and firmware, and the status rules they share.
#include "MPHandlers.h"
#include "VRQ_MPIndication.h"

using namespace CmpiCpp;

namespace VRQ {

// Builds the CIM paths and instances of a processor, its controller and its firmware from a copy
// of one record, and watches the processor for alert conditions. Data that can change, such as NIC
// condition, addresses and firmware version, is refreshed through _mpMRA before it is published.
// mpStatusOf turns enabled state and NIC condition into the status that processor and controller
// share, while the firmware reports a fixed one. manageDynamic compares the record before and
// after a refresh, so the record has to survive from pass to pass.
const std::string VRQ_ManagementProcessor::_name = "VRQ_ManagementProcessor";
const std::string VRQ_ManagementController::_name = "VRQ_ManagementController";
const std::string VRQ_MPFirmware::_name = "VRQ_MPFirmware";

namespace {

const char FirmwareText[] = "Management Processor Firmware";

// "Static", "SLAAC", "DHCPv6" or "Unknown".
std::string addressSourceText(uint16_t source)
{
    // The source value is the index: 2 gives "DHCPv6", while 3 or more lies outside the table and
    // gives "Unknown". A new name needs the bound raised too.
    static const char *const names[] = {"Static", "SLAAC", "DHCPv6"};
    return source < 3 ? names[source] : "Unknown";
}

// The processor's status: its own entry, then the NIC's unless disabled.
StatusRow processorStatus(const MPStatus &s)
{
    // The two lists pair by position. An enabled processor with a disconnected NIC gets the
    // Degraded code and then 3, with one text for each, and health 10 for the row.
    StatusRow row{0, {CMPIUint16(s.status)}, s.health, {"Management Processor Status: " + s.text}};
    if (s.withNic) {
        row.operationalStatus.push_back(s.nicStatus);
        row.descriptions.push_back("Management Processor NIC Status: " + s.nicText);
    }
    return row;
}

// "Caption", "Description", "ElementName", "HealthState", the enabled states
// and "CreationClassName" CLASSNAME, shared by the processor and its
// controller.
void addProcessorHead(CmpiInstance &inst, const MPMRADataObject &record, const std::string &description,
                      const StatusRow &status, mpEnabledEnum enabled, const std::string &className)
{
    std::string caption = mpCaption(record);
    inst.addProperty("Caption", caption);
    inst.addProperty("Description", description);
    inst.addProperty("ElementName", caption);
    addHealthState(inst, status);
    inst.addProperty("EnabledState", CMPIUint16(enabled));
    inst.addProperty("RequestedState", CMPIUint16(12));
    inst.addProperty("EnabledDefault", CMPIUint16(2));
    inst.addProperty("CreationClassName", className);
}

} // namespace

// Disabled is tested first, so the NIC condition has no effect on a disabled processor. Otherwise
// a failed NIC gives Error with health 20, but a NIC that is disabled or not in use still counts
// as OK with health 5. A condition outside the listed cases yields Unknown with health 0.
MPStatus mpStatusOf(mpEnabledEnum enabled, mpNICCondEnum nic)
{
    if (enabled == Disabled)
        return {statusOK, "OK", 5, false, 0, ""};
    switch (nic) {
    case OKNICCond:
        return {statusOK, "OK", 5, true, 2, "OK"};
    case DisconnectedNICCond:
        return {statusDegraded, "Degraded", 10, true, 3, "NIC disconnected"};
    case FailedNICCond:
        return {statusError, "Error", 20, true, 6, "NIC failed"};
    case DisabledNICCond:
        return {statusOK, "OK", 5, true, 10, "NIC is disabled"};
    case NotOperNICCond:
        return {statusOK, "OK", 5, true, 15, "Not in use, MP is utilizing host NIC"};
    default:
        return {statusUnknown, "Unknown", 0, true, 0, "Unknown"};
    }
}

mpEnabledEnum enabledStateOf(const MPMRADataObject &record)
{
    mpEnabledEnum state = Disabled;
    if (record.getMPEnabled(state) != MRA_STATUS_SUCCESS)
        state = Disabled;
    return state;
}

static std::string productNameOf(const MPMRADataObject &record)
{
    std::string name;
    record.getMPProductName(name);
    return name;
}

std::string mpCaption(const MPMRADataObject &record)
{
    return productNameOf(record) + (enabledStateOf(record) == Enabled ? " (Active)" : " (Inactive)");
}

// Asks the data source anew at each call and keeps no result, so a caller that needs one
// consistent value must call once and reuse it, as getInstance does.
mpNICCondEnum MPRecordHandler::updatedNic()
{
    mpNICCondEnum nic = _mpMRA->getUpdatedNicStatus(_mpMRAObject);
    _log.info("nicCond from mpMRA is %d", nic);
    return nic;
}

// The processor.

VRQ_ManagementProcessor::VRQ_ManagementProcessor(Logger &log, const std::string &nameSpace,
                                                 const MPMRADataObject &record, const std::string &id, MPMRA *mpMRA)
    : MPRecordHandler(log, nameSpace, _name, record, id, mpMRA)
{
    // Without a threshold in the record the event carries 0.
    _mpMRAObject.getMPHackerAttackThreshold(_hackerAttackThreshold);
}

// The provider uses the text of this path as the data store key of the processor's Included flag.
// Changing a key or the id format would leave flags already stored unmatched.
CmpiObjectPath VRQ_ManagementProcessor::getPath()
{
    _log.info("getPath()");
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", _name);
    p.addKey("Name", instanceId());
    return p;
}

void VRQ_ManagementProcessor::getOpStatus(operationalStatus &status, std::string &text)
{
    MPStatus s = mpStatusOf(enabledStateOf(_mpMRAObject), updatedNic());
    status = s.status;
    text = s.text;
}

CmpiInstance VRQ_ManagementProcessor::getInstance()
{
    _log.info("getInstance()");
    CmpiInstance inst = makeInstance();
    uint16_t type = 0;
    if (_mpMRAObject.getMPType(type) != MRA_STATUS_SUCCESS)
        type = 0;
    mpEnabledEnum enabled = enabledStateOf(_mpMRAObject);
    // Read once for both the status row and NICCondition, so the two agree within one instance.
    mpNICCondEnum nic = updatedNic();
    // This log call also does work: evaluating its argument refreshes the addresses in the record
    // that the properties below read. It has to stay ahead of them, and dropping the line would
    // drop the refresh. The returned status is logged and does not stop the instance.
    _log.info("Updating IP Address return Status %d", _mpMRA->getUpdatedMPIPAddresses(_mpMRAObject));
    StatusRow status = processorStatus(mpStatusOf(enabled, nic));
    addProcessorHead(inst, _mpMRAObject, "Orvex Management Processor - " + productNameOf(_mpMRAObject), status,
                     enabled, _name);
    inst.addProperty("Name", instanceId());
    inst.addProperty("ResetCapability", CMPIUint16(4));
    inst.addProperty("ControllerType", CMPIUint16(type));
    addOperationalStatus(inst, status);
    inst.addProperty("Dedicated", uint16Array({14}));
    addIfRead(inst, "HardwareVersion", _mpMRAObject, &MPMRADataObject::getMPHWVer);
    addIfRead(inst, "UniqueIdentifier", _mpMRAObject, &MPMRADataObject::getMPUID);
    addIfRead(inst, "HostName", _mpMRAObject, &MPMRADataObject::getMPHostName);
    addIfRead(inst, "IPv6Address", _mpMRAObject, &MPMRADataObject::getMPIPv6Addr);
    addIfRead(inst, "IPv6SubnetPrefixLength", _mpMRAObject, &MPMRADataObject::getMPIPv6SubnetPrefixLength);
    uint16_t source = 0;
    if (_mpMRAObject.getMPIPv6AddressSource(source) == MRA_STATUS_SUCCESS)
        inst.addProperty("IPv6AddressSource", addressSourceText(source));
    addIfRead(inst, "IPv6CurrentState", _mpMRAObject, &MPMRADataObject::getMPIPv6CurrentState);
    std::string text;
    if (_mpMRAObject.getMPIPv4Addr(text) == MRA_STATUS_SUCCESS) {
        inst.addProperty("IPAddress", text);
        inst.addProperty("IPv4Address", text);
    }
    addIfRead(inst, "IPv4SubnetMask", _mpMRAObject, &MPMRADataObject::getMPIPv4SubnetMask);
    addIfRead(inst, "PermanentAddress", _mpMRAObject, &MPMRADataObject::getMPPermanentAddr);
    std::vector<std::string> gateways;
    // IPv4 goes in ahead of IPv6, and a failed read adds no blank entry. With an IPv6 gateway
    // alone the list has one element, so position does not tell the family.
    if (_mpMRAObject.getMPIPv4GatewayAddr(text) == MRA_STATUS_SUCCESS)
        gateways.push_back(text);
    if (_mpMRAObject.getMPIPv6GatewayAddr(text) == MRA_STATUS_SUCCESS)
        gateways.push_back(text);
    if (!gateways.empty())
        inst.addProperty("GatewayIPAddresses", stringArray(gateways));
    addIfRead(inst, "URL", _mpMRAObject, &MPMRADataObject::getMPURL);
    addUint16sIfRead(inst, "SupportedProtocols", _mpMRAObject, &MPMRADataObject::getMPProtocols);
    inst.addProperty("NICCondition", uint16Array({CMPIUint16(nic)}));
    std::vector<std::string> managed;
    if (_mpMRAObject.getMPMangdAddr(managed) == MRA_STATUS_SUCCESS)
        inst.addProperty("ManagementIPAddresses", stringArray(managed));
    addUint16sIfRead(inst, "IPv6AddressPrefixLengths", _mpMRAObject, &MPMRADataObject::getMPMangdPrefixLength);
    std::vector<uint16_t> sources;
    // Codes become texts one for one in the same order: {0, 2, 7} gives "Static", "DHCPv6",
    // "Unknown".
    if (_mpMRAObject.getMPMangdSource(sources) == MRA_STATUS_SUCCESS) {
        std::vector<std::string> names;
        for (uint16_t v : sources)
            names.push_back(addressSourceText(v));
        inst.addProperty("IPv6AddressSources", stringArray(names));
    }
    addUint16sIfRead(inst, "IPv6CurrentStates", _mpMRAObject, &MPMRADataObject::getMPMangdState);
    return inst;
}

void VRQ_ManagementProcessor::manageDynamic(bool indicationsEnabled, const CmpiContext &context)
{
    // Shared by every processor: the first pass with indications enabled
    // reports the conditions already present.
    static bool first = true;
    VRQ_MPIndication alerts(_log, _nameSpace);
    // Old values, taken before the refresh below updates the record. They have to be read on this
    // side of getUpdatedMPStatus, or no change could be seen.
    bool login = false, ifError = false;
    uint32_t selfTest = 0;
    _mpMRAObject.getMPHackerAttackExceeded(login);
    _mpMRAObject.getMPSelfTestError(selfTest);
    _mpMRAObject.getMPInterfaceError(ifError);
    // With indications off the pass ends ahead of the refresh and leaves first set, so reporting
    // the existing conditions waits for a pass that may send.
    if (!indicationsEnabled)
        return;
    if (first) {
        first = false;
        if (login)
            alerts.sendIndication(VRQ_MPIndication::MPUnauthorizedLoginAttempts, "", "", context,
                                  _hackerAttackThreshold);
        if (selfTest != 0)
            alerts.sendIndication(VRQ_MPIndication::MPSelfTestError, "", "", context, static_cast<int>(selfTest));
        // This pass sends no interface error and does not refresh: the record as it stands is the
        // baseline for the next pass.
        return;
    }
    // A failed refresh ends the pass with no event, and the interface error count keeps its value.
    if (_mpMRA->getUpdatedMPStatus(_mpMRAObject) != 0)
        return;
    bool newLogin = false, newIfError = false;
    uint32_t newSelfTest = 0;
    _mpMRAObject.getMPHackerAttackExceeded(newLogin);
    _mpMRAObject.getMPSelfTestError(newSelfTest);
    _mpMRAObject.getMPInterfaceError(newIfError);
    if (newLogin != login && newLogin)
        alerts.sendIndication(VRQ_MPIndication::MPUnauthorizedLoginAttempts, "", "", context,
                              _hackerAttackThreshold);
    // Fires on a change from zero to nonzero: going from 3 to 5 sends nothing.
    if (selfTest == 0 && newSelfTest != 0)
        alerts.sendIndication(VRQ_MPIndication::MPSelfTestError, "", "", context, static_cast<int>(newSelfTest));
    if (newIfError != ifError) {
        _count = 0;
        _interfaceErrorflag = false;
    }
    // Counts passes that find the error both before and after the refresh. The pass where it
    // appears resets _count to 0, the next four take it to 4, and the event goes out on that
    // fourth one. _interfaceErrorflag then holds further events back until the error state
    // changes, so a steady fault is reported once.
    if (ifError && newIfError) {
        _count++;
        if (_count == 4 && !_interfaceErrorflag) {
            _interfaceErrorflag = true;
            _count = 0;
            alerts.sendIndication(VRQ_MPIndication::MPInterfaceError, "", "", context, 0);
        }
    }
}

// The controller.

CmpiObjectPath VRQ_ManagementController::getPath()
{
    _log.info("getPath()");
    CmpiObjectPath p = makePath();
    p.addKey("CreationClassName", _name);
    p.addKey("SystemCreationClassName", "VRQ_ComputerSystem");
    p.addKey("SystemName", VRQUtil::getHostName());
    p.addKey("DeviceID", instanceId());
    return p;
}

CmpiInstance VRQ_ManagementController::getInstance()
{
    _log.info("getInstance()");
    CmpiInstance inst = makeInstance();
    mpEnabledEnum enabled = enabledStateOf(_mpMRAObject);
    MPStatus s = mpStatusOf(enabled, updatedNic());
    // The NIC condition still shapes the controller's status and health, but its own code and text
    // are not listed: a disconnected NIC gives one Degraded entry with health 10.
    const StatusRow status{0, {CMPIUint16(s.status)}, s.health, {"Management Processor Controller Status: " + s.text}};
    addProcessorHead(inst, _mpMRAObject, "Orvex Management Processor Controller - " + productNameOf(_mpMRAObject),
                     status, enabled, _name);
    inst.addProperty("SystemCreationClassName", "VRQ_ComputerSystem");
    inst.addProperty("SystemName", VRQUtil::getHostName());
    inst.addProperty("DeviceID", instanceId());
    inst.addProperty("ProtocolSupported", CMPIUint16(20));
    addOperationalStatus(inst, status);
    return inst;
}

// The firmware.

CmpiObjectPath VRQ_MPFirmware::getPath()
{
    _log.info("getPath()");
    CmpiObjectPath p = makePath();
    p.addKey("InstanceID", instanceId());
    return p;
}

CmpiInstance VRQ_MPFirmware::getInstance()
{
    _log.info("getInstance()");
    CmpiInstance inst = makeInstance();
    std::string family;
    _mpMRAObject.getMPFirmwareFamily(family);
    inst.addProperty("Caption", FirmwareText);
    inst.addProperty("Description", std::string("Orvex ") + FirmwareText);
    inst.addProperty("ElementName", family);
    inst.addProperty("Name", productNameOf(_mpMRAObject));
    // Fixed values: the firmware reports OK whatever state the processor or NIC is in.
    const StatusRow status{0, {2}, 5, {std::string(FirmwareText) + " Status: OK"}};
    addHealthState(inst, status);
    inst.addProperty("InstanceID", instanceId());
    inst.addProperty("Manufacturer", "Orva");
    inst.addProperty("IdentityInfoValue", stringArray({"ORVQ:" + family}));
    inst.addProperty("IdentityInfoType", stringArray({"CIM:SoftwareFamily"}));
    addOperationalStatus(inst, status);
    // Version and date need a successful refresh; otherwise VersionString, MajorVersion,
    // MinorVersion and ReleaseDate are absent, while the rest of the instance stands.
    if (_mpMRA->getUpdatedMPFW(_mpMRAObject) == 0) {
        std::string version;
        if (_mpMRAObject.getMPFWVer(version) == MRA_STATUS_SUCCESS) {
            inst.addProperty("VersionString", version);
            // The text is published as read, but the numbers need a version that passes
            // validation, and a part that cannot be converted is left out on its own.
            if (VRQUtil::validateVersion(version)) {
                uint16_t n = 0;
                if (VRQUtil::stringVersionToMajor(version, n))
                    inst.addProperty("MajorVersion", CMPIUint16(n));
                if (VRQUtil::stringVersionToMinor(version, n))
                    inst.addProperty("MinorVersion", CMPIUint16(n));
            }
        }
        time_t date = 0;
        if (_mpMRAObject.getMPDate(date) == MRA_STATUS_SUCCESS)
            inst.addProperty("ReleaseDate", makeCmpiDateTime(handlerBroker(), date));
    }
    inst.addProperty("Classifications", uint16Array({10}));
    inst.addProperty("ClassificationDescriptions", stringArray({std::string("Orvex ") + FirmwareText}));
    return inst;
}

} // namespace VRQ
