// Fibre Channel MIB module (enterprise 232.16): scalars and
// ztkFcaHostCntlrTable over the adapter ports of the HBA API, the controller
// status check and trap 16028.
#ifndef ZTKFCA_H
#define ZTKFCA_H

#include "FcHbaApi.h"
#include "mib_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A forward declaration is enough here, because fca_swver_drivers only takes a pointer to a vector
// of this type. Code that touches the elements needs the full definition.
struct swver_driver;

// One adapter port, held by value inside FCHBA_ADAPTER. The port's name is kept twice, as 8 raw
// bytes and as text, so code that changes one form must change the other.
struct FCHBAPORT {
    uint32_t portFcID;
    uint8_t portWWN[8];
    char portWWNstr[128];
    int portType;
    int portState;
    int portState_at_boot;
    char portSymbolicName[128];
    char OSDeviceName[128];
    int portSupportedSpeed, portSpeed;
    uint32_t portMaxFrameSize;
    uint8_t fabricName[8];
    uint32_t portNumber;
    uint8_t activeFC4Types[32], supportedFC4Types[32];
    uint64_t secondsSinceLastReset, txFrames, txWords, rxFrames, rxWords, LIPCount, NOSCount, errorFrames,
        dumpedFrames, linkFailureCount, lossOfSyncCount, lossOfSignalCount, primitiveSeqProtocolErrCount,
        invalidTxWordCount, invalidCRCCount;
};

// Each record embeds a single port, so an adapter with two ports needs two records to describe
// both, whatever numberOfPorts says. Every member is plain data, with no pointers to own or free,
// so a record can be copied by assignment.
struct FCHBA_ADAPTER {
    int adapterNumber;
    uint32_t hba_handle;
    char adapterName[128];
    char manufacturer[128];
    char serialNumber[128];
    char model[128];
    char modelDescription[256];
    char nodeWWNstr[128];
    uint8_t nodeWWN[8];
    char nodeSymbolicName[128];
    char hardwareVersion[128];
    char driverVersion[64];
    char optionROMVersion[64];
    char firmwareVersion[64];
    int numberOfPorts;
    int fcoe;
    char driverName[64];
    char driverDate[128];
    uint32_t slotnum;
    uint32_t subSystemID;
    // These have the same widths as the bus, devfn and domain outputs of getTalvikPCIInfo, which
    // writes them only when it returns 0.
    uint8_t busID, devFuncID, domainID;
    int talvikPass;
    FCHBAPORT port;
};

// One table row. The text columns are fixed buffers, each followed by its length, and fca_columns
// in ztkFca.cpp ties these members to column numbers. A new column needs a member here and an
// entry there.
struct ztkFcaHostCntlrTable_entry {
    vesk_row_index<1> index;
    uint64_t ztkFcaHostCntlrIndex;
    int64_t ztkFcaHostCntlrSlot;
    int64_t ztkFcaHostCntlrModel;
    int64_t ztkFcaHostCntlrStatus;
    int64_t ztkFcaHostCntlrCondition;
    // A value of 16 characters fills this buffer and leaves no space for a terminator, so readers
    // must rely on the length field and not on strlen.
    char ztkFcaHostCntlrWorldWideName[16];
    size_t ztkFcaHostCntlrWorldWideName_len;
    char ztkFcaHostCntlrStorBoxList[32];
    size_t ztkFcaHostCntlrStorBoxList_len;
    int64_t ztkFcaHostCntlrOverallCondition;
    char ztkFcaHostCntlrTapeCntlrList[32];
    size_t ztkFcaHostCntlrTapeCntlrList_len;
    char ztkFcaHostCntlrSerialNumber[128];
    size_t ztkFcaHostCntlrSerialNumber_len;
    char ztkFcaHostCntlrHwLocation[256];
    size_t ztkFcaHostCntlrHwLocation_len;
    char ztkFcaHostCntlrWorldWidePortName[16];
    size_t ztkFcaHostCntlrWorldWidePortName_len;
    char ztkFcaHostCntlrFirmwareVersion[256];
    size_t ztkFcaHostCntlrFirmwareVersion_len;
    char ztkFcaHostCntlrOptionRomVersion[256];
    size_t ztkFcaHostCntlrOptionRomVersion_len;
    char ztkFcaHostCntlrPciLocation[256];
    size_t ztkFcaHostCntlrPciLocation_len;
    // Not listed in fca_columns, so it is internal to the module and never served as a column.
    int64_t oldStatus;
};
typedef ztkFcaHostCntlrTable_entry ztkFcaHostCntlrTable_entry_s;

// ---- Module ----------------------------------------------------------------

void init_ztkFibreArray(void);
// Null until the table has been registered. The container belongs to the table's state, so callers
// must not free it.
netsnmp_container *ztkFcaHostCntlrTable_container(void);
extern time_t fcTimeToScan;

// ---- Fibre Channel data access ----------------------------------------------------

int ztkFca_init(void);
void ztkFca_deinit(void);
int check_bnx2fc(void);
void ztkFca_init_entries(void);
// Sets NumAdapters and NumFcaEntries (one entry per port) from the loaded library.
void getNumFcHbaEntries(void);
void updateFcHbaTable(void);
void cleanString(char *s);
// Debug dump of one record under the token "fcahc:".
void printFcHbaData(const FCHBA_ADAPTER *rec);
void check_OS_FC_link(FCHBA_ADAPTER *rec, const ztkFcaHostCntlrTable_entry *row);
int decodeFcHostStatus(int portState);
int updateFcaHostCondition(int status);
// At startup and on cache loads this is reached through fca_load, which hands its result back
// unchanged and skips the call while a startup delay is pending.
int netsnmp_arch_fcahc_container_load(netsnmp_container *container);
int check_FcaHostCntlr_status(void);
void SendFcaTrap(int trap, const ztkFcaHostCntlrTable_entry *row, int severity);
FCHBA_ADAPTER *getFcaTable(int *count);
// The Fibre Channel drivers of the software-version table, one per record of
// the adapter table; -1 when the adapter table's mutex is not taken.
int fca_swver_drivers(std::vector<swver_driver> *out);
// Guards the adapter table. Taking it can fail, as the -1 of fca_swver_drivers shows, so check the
// result before reading the table and unlock only after a lock that succeeded.
int lock_fca_mutex(void);
int unlock_fca_mutex(void);

#endif
