// The hypervisor's NIC management library (libnicmgmt.so.0): one entry point,
// NicMgmtCall, that takes a command code, an adapter name and a record to
// fill. This stand-in answers from the NIC fixture of the simulated host
// ($VESK_ROOT/sim/nics.json, see NICS.md).
//
// List-sizing convention of the properties record: each of its three lists
// comes with a caller buffer and, in numFilled, the number of 64-byte entries
// it has room for. When a list needs more room the call fails and numFilled
// tells how many entries it needs; on success numFilled is the number filled.
#ifndef NICMGMT_H
#define NICMGMT_H

#include <cstddef>
#include <cstdint>

extern "C" {

typedef enum {
    NICMGMT_GET_PROPERTIES = 1,
    NICMGMT_GET_STATS = 6,
    NICMGMT_GET_DRIVER_INFO = 10,
} NicMgmtCommandCode;

// Results other than 0.
enum {
    NICMGMT_OK = 0,
    NICMGMT_ERR_INVALID = 0x1,   // bad command, name or record
    NICMGMT_ERR_NOT_FOUND = 0x2, // no such adapter
    NICMGMT_ERR_NO_ROOM = 0x3,   // a list needs more entries (numFilled says how many)
    NICMGMT_ERR_DRIVER = 0x4,    // the driver failed the request
};

#define NICMGMT_NAME_LEN 64
typedef char NicMgmtName[NICMGMT_NAME_LEN];

typedef struct {
    size_t numFilled;
    NicMgmtName *ports;
} NicMgmtSupportedPorts;

typedef struct {
    size_t numFilled;
    NicMgmtName *advModes;
} NicMgmtAdvLinkModes;

typedef struct {
    size_t numFilled;
    NicMgmtName *option;
} NicMgmtWakeOnOptions;

typedef struct NicMgmtProperties {
    char transceiver[256];
    char cableType[256];
    char linkStatus[256];
    char duplexSetting[256];
    char macAddress[256];
    char virtualAddress[256];
    char adminStatus[256];
    char pciAddress[256];
    char description[256];
    int64_t phyAddress;
    int64_t linkSpeed;
    int64_t mtu;
    int64_t currentMessageLevel;
    bool supportsAutoNegotiation;
    bool autoNegotiation;
    bool supportsWakeon;
    bool advertisedAutoNegotiation;
    bool linkDetected;
    bool supportsPause;
    bool pauseAutoNegotiate;
    bool pauseRxStatus;
    bool pauseTxStatus;
    NicMgmtSupportedPorts supportedPortsInfo;
    NicMgmtAdvLinkModes advLinkModesInfo;
    NicMgmtWakeOnOptions wakeOnOptionsInfo;
} NicMgmtProperties;

typedef struct {
    uint64_t packetsRx, packetsTx, bytesRx, bytesTx, droppedRx, droppedTx, multicastPktsRx, broadcastPktsRx,
        multicastPktsTx, broadcastPktsTx, errorsRx, rxLengthErrors, rxOverErrors, rxCrcErrors, rxFrameErrors,
        rxFifoErrors, rxMissedErrors, errorsTx, txAbortedErrors, txCarrierErrors, txFifoErrors,
        txHeartbeatErrors, txWindowErrors;
} NicMgmtStats;

typedef struct {
    char driverName[128];
    char fwVersion[128];
    char version[128];
    char busInfo[128];
} NicMgmtDriverInfo;

// 0 on success; RECORD is the command's record type.
int NicMgmtCall(NicMgmtCommandCode command, const char *vmnic, void *record);

} // extern "C"

#endif
