// libVRQMPMRA, management-processor data: the host name that the management
// processor reports for its server (kept in "<root>/sim/mp-hostname"), and
// the processors themselves, one fixture line each in the base-server
// fixture ("<root>/sim/baseserver.conf"):
//   mp = product|firmware family|firmware version|firmware date (epoch)|
//        hardware version|enabled (2/3)|host name|UID|URL|type (0-11)|
//        IPv4|mask|IPv4 gateway|IPv6|prefix length|IPv6 source (0-2)|
//        IPv6 state (0-3)|IPv6 gateway|MAC|protocols (0-5, ',')|
//        NIC condition (0-6)|failed-login threshold|threshold exceeded (0/1)|
//        self-test error|interface error (0/1)|
//        managed addresses (address/prefix/source/state, ';')
// ("-" or an empty field: not available). The refresh calls read the
// fixture afresh, so a test may change a processor while the provider runs.
// The setting "fail.mp = 1" makes the factory answer null.
#ifndef VRQ_MPMRA_H
#define VRQ_MPMRA_H

#include "Logger.h"
#include "MRAStatus.h"

#include <ctime>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum mpEnabledEnum { Enabled = 2, Disabled = 3 };
enum mpNICCondEnum {
    UnknownNICCond = 0,
    IllegalNICCond = 1,
    OKNICCond = 2,
    DisabledNICCond = 3,
    NotOperNICCond = 4,
    DisconnectedNICCond = 5,
    FailedNICCond = 6
};
enum mpProtoEnum { HTTP = 0, SSH = 1, Telnet = 2, SMASH = 3, WBEM = 4, WSMAN = 5 };
enum mpIPv6CurrentStatesEnum {
    CurrentStateUnknown = 0,
    CurrentStatesActive = 1,
    CurrentStatesPending = 2,
    CurrentStatesFailed = 3
};

class MPMRADataObject {
public:
    explicit MPMRADataObject(Logger &) {}
    MPMRADataObject() = default;

    MRAStatusEnum getMPProductName(std::string &out) const { return mraGet(productName, out); }
    MRAStatusEnum getMPFirmwareFamily(std::string &out) const { return mraGet(firmwareFamily, out); }
    MRAStatusEnum getMPFWVer(std::string &out) const { return mraGet(fwVersion, out); }
    MRAStatusEnum getMPDate(time_t &out) const { return mraGet(fwDate, out); }
    MRAStatusEnum getMPHWVer(uint32_t &out) const { return mraGet(hwVersion, out); }
    MRAStatusEnum getMPEnabled(mpEnabledEnum &out) const { return mraGet(enabled, out); }
    MRAStatusEnum getMPHostName(std::string &out) const { return mraGet(hostName, out); }
    MRAStatusEnum getMPUID(std::string &out) const { return mraGet(uid, out); }
    MRAStatusEnum getMPURL(std::string &out) const { return mraGet(url, out); }
    MRAStatusEnum getMPType(uint16_t &out) const { return mraGet(type, out); }
    MRAStatusEnum getMPIPv4Addr(std::string &out) const { return mraGet(ipv4, out); }
    MRAStatusEnum getMPIPv4SubnetMask(std::string &out) const { return mraGet(ipv4Mask, out); }
    MRAStatusEnum getMPIPv4GatewayAddr(std::string &out) const { return mraGet(ipv4Gateway, out); }
    MRAStatusEnum getMPIPv6Addr(std::string &out) const { return mraGet(ipv6, out); }
    MRAStatusEnum getMPIPv6SubnetPrefixLength(uint16_t &out) const { return mraGet(ipv6Prefix, out); }
    MRAStatusEnum getMPIPv6AddressSource(uint16_t &out) const { return mraGet(ipv6Source, out); }
    MRAStatusEnum getMPIPv6CurrentState(uint16_t &out) const { return mraGet(ipv6State, out); }
    MRAStatusEnum getMPIPv6GatewayAddr(std::string &out) const { return mraGet(ipv6Gateway, out); }
    MRAStatusEnum getMPPermanentAddr(std::string &out) const { return mraGet(mac, out); }
    MRAStatusEnum getMPProtocols(std::vector<mpProtoEnum> &out) const { return mraGet(protocols, out); }
    MRAStatusEnum getMPMangdAddr(std::vector<std::string> &out) const { return mraGet(managedAddresses, out); }
    MRAStatusEnum getMPMangdPrefixLength(std::vector<uint16_t> &out) const { return mraGet(managedPrefixes, out); }
    MRAStatusEnum getMPMangdSource(std::vector<uint16_t> &out) const { return mraGet(managedSources, out); }
    MRAStatusEnum getMPMangdState(std::vector<uint16_t> &out) const { return mraGet(managedStates, out); }
    MRAStatusEnum getMPHackerAttackThreshold(uint16_t &out) const { return mraGet(loginThreshold, out); }
    MRAStatusEnum getMPHackerAttackExceeded(bool &out) const { return mraGet(loginExceeded, out); }
    MRAStatusEnum getMPSelfTestError(uint32_t &out) const { return mraGet(selfTestError, out); }
    MRAStatusEnum getMPInterfaceError(bool &out) const { return mraGet(interfaceError, out); }

    // Position of the record's line among the fixture's "mp" lines.
    size_t index = 0;
    std::optional<std::string> productName, firmwareFamily, fwVersion, hostName, uid, url, ipv4, ipv4Mask,
        ipv4Gateway, ipv6, ipv6Gateway, mac;
    std::optional<time_t> fwDate;
    std::optional<uint32_t> hwVersion, selfTestError;
    std::optional<mpEnabledEnum> enabled;
    std::optional<uint16_t> type, ipv6Prefix, ipv6Source, ipv6State, loginThreshold;
    std::optional<std::vector<mpProtoEnum>> protocols;
    std::optional<std::vector<std::string>> managedAddresses;
    std::optional<std::vector<uint16_t>> managedPrefixes, managedSources, managedStates;
    std::optional<bool> loginExceeded, interfaceError;
    mpNICCondEnum nicCondition = UnknownNICCond;
};

class MPMRA {
public:
    explicit MPMRA(Logger &log);
    virtual ~MPMRA();
    // 0 when stored; 1 for a name that is empty, longer than 255 bytes or not
    // printable; 2 when it cannot be written.
    virtual int setHostName(const std::string &hostName);

    // The processors in fixture order: MRA_STATUS_SUCCESS with a record,
    // MRA_STATUS_NO_NEXT after the last, MRA_STATUS_FAILED for a null record.
    virtual MRAStatusEnum getFirstData(MPMRADataObject *record);
    virtual MRAStatusEnum getNextData(MPMRADataObject *record);
    // Refresh RECORD from the fixture's line at its index: the alert fields
    // (status), the firmware version and date, or the addresses. 0 when
    // refreshed; non-zero (record untouched) when the line is gone or bad.
    virtual int getUpdatedMPStatus(MPMRADataObject &record);
    virtual int getUpdatedMPFW(MPMRADataObject &record);
    virtual int getUpdatedMPIPAddresses(MPMRADataObject &record);
    // The current NIC condition (also stored in RECORD); UnknownNICCond when
    // the line is gone or bad.
    virtual mpNICCondEnum getUpdatedNicStatus(MPMRADataObject &record);

    static std::string hostNamePath();

private:
    // The fixture's current record at INDEX; false when missing or malformed.
    bool currentRecord(size_t index, MPMRADataObject &out);
    // COPY of the fields of the current record into RECORD; 0 when done.
    int refresh(MPMRADataObject &record, void (*copy)(const MPMRADataObject &now, MPMRADataObject &record));

    Logger _log;
    std::vector<MPMRADataObject> _records;
    size_t _next = 0;
};

// Null when the fixture setting "fail.mp" is on.
MPMRA *mpMRAFactory(Logger &log);

#endif
