// SAS topology list: per SAS adapter, the drives, logical drives, storage
// boxes, expanders and tape drives found behind it, with the two entry points
// the SCSI/SAS data access calls (CreateSasLists once, UpdateSasData at every
// refresh). Nodes are zero-filled on allocation; lists are singly linked
// through pNext.
#ifndef SASLIST_H
#define SASLIST_H

#include "csmi.h"

#include <cstdint>

// Lays out the SAS topology as a tree of plain records and declares the functions that build,
// search and free it. A list head leads to the adapter nodes, and an adapter node owns its handle
// and five lists of what was found behind it. Drive, box, expander and tape nodes carry a mark
// that a refresh clears and discovery sets again, which tells vanished devices from present ones.
// Drives refer to boxes and expanders by index through POSITION, not by pointer, so those nodes
// can be freed without leaving dangling links in a drive.
typedef uint8_t BYTE;
typedef long LONG;

struct LX_SAS_HANDLE;
typedef LX_SAS_HANDLE *SAS_HANDLE;

struct ZTK_SAS_HBA {
    uint32_t Index;
    char HWLocation[128];
    BYTE Slot;
    BYTE Model;
    BYTE Condition;
    BYTE OverallCondition;
    BYTE Status;
    BYTE OldStatus, StatusTrapCount;
    char FirmwareVersion[17];
    char BIOSVersion[17];
    char SerialNumber[81];
    uint32_t boardID;
    char driverName[128];
    char driverDesc[128];
    char driverVersion[128];
    char driverDate[128];
    BYTE bus, dev, func;
    char OS_HBA_UID[17];
};

// Says where a device was found. Index is 0 for a phy of the adapter, the Index of an expander for
// one of its phys, or SAS_BOX_POSITION plus a bus index for a box; PhyId is then the phy or the
// bay number.
struct POSITION {
    uint32_t Index;
    uint32_t PhyId;
};
// Marks a box position: box 3 is stored as 0x10000003, and a cast to BYTE gives back the 3.
#define SAS_BOX_POSITION 0x10000000u

struct ZTK_SAS_PHYSICAL {
    uint32_t HbaIndex;
    uint32_t Index;
    uint32_t Capacity;
    uint32_t UsedReallocs;
    BYTE OldStatus, StatusTrapCount;
    // Detailed state, from which SetPhyDrvCondition derives Condition. It has to be final before
    // that call.
    BYTE Status;
    BYTE PredictiveFailure;
    BYTE Condition;
    // 2 is a data member of a logical drive, 3 a spare and 4 neither.
    BYTE MemberLogDrv;
    BYTE RotationalSpeed;
    BYTE Placement;
    BYTE HotPlug;
    BYTE bPhyIdentifier;
    // 3 for SATA, 2 for SSP and 1 when the protocol is neither or not known.
    BYTE bDrvType;
    char HWLocation[128];
    char LocationString[81];
    char Model[41];
    char FWRev[9];
    char SerialNumber[41];
    char OsName[256];
    char szSASAddress[17];
    uint32_t BlockSize;
    uint32_t NumOfBlocks;
    BYTE phyDrvMediaType;
    BYTE phyDrvSSDWearStatus;
    // 0xFFFFFFFF in this field and the two endurance fields below means that the value is unknown.
    uint32_t phyDrvPowerOnHours;
    // Counted in hundredths of a percent: 9500 stands for 95 percent.
    uint32_t phyDrvSSDPercentEnduranceUsed;
    uint32_t phyDrvSSDEstHoursRemaining;
    BYTE phyDrvSupportsWorkLoadLogPage;
    BYTE phyDrvWLLSmart;
    BYTE phyDrvOldSSDWearStatus, phyDrvSSDWearStatusTrapCount;
    // Refreshes left until the slow wear and reallocation reads are due; they run at 0.
    uint32_t phyDrvPollsRemaining;
    BYTE phyDrvSmartSupported;
    BYTE phyDrvVoskCarrierAppFWVersion, phyDrvVoskCarrierBootldrFwVersion;
    BYTE phyDrvAuthenticationStatus;
    BYTE phyDrvVoskCarrierI2CHandle;
    BYTE phyDrvBehindExpander;
    BYTE phyDrvWorkLoadLogInvalid;
    BYTE phyDrvReserved[5];
    char ztkSSboxModel[17];
    char ztkSSboxFWRev[8];
    char ztkSSboxVendor[9];
    char ztkSSboxSerialNumber[24];
};

struct SAS_LL_PHYDRV {
    SAS_LL_PHYDRV *pNext;
    ZTK_SAS_PHYSICAL Data;
    BYTE bSASAddress[8];
    POSITION Position;
    // 0 until this refresh has dealt with the drive, then 1. This is not the device state, which
    // is Data.Status.
    BYTE Status;
    BYTE BayId;
    // 1 for a drive that a RAID set names but discovery did not find.
    BYTE bGhost;
    BYTE SSDWearStatus;
};

#define SAS_MAX_DRV_LIST 16
// The first NumEntries values are valid and ascending, which lets FindLowestPhy look at the first
// one alone.
struct SAS_DRV_LIST {
    uint32_t NumEntries;
    uint32_t drives[SAS_MAX_DRV_LIST];
};

struct ZTK_SAS_LOGICAL {
    uint32_t HbaIndex;
    uint32_t Index;
    uint32_t Capacity;
    uint32_t StripeSize;
    // Index of the drive being rebuilt, or 0xFFFFFFFF when there is none.
    uint32_t RebuildingDisk;
    BYTE RebuildingPercent;
    BYTE RaidLevel;
    BYTE Condition;
    BYTE OldStatus;
    char HWLocation[128];
    char OsName[12];
    BYTE StatusTrapCount;
    BYTE Status;
    SAS_DRV_LIST DiskIds;
    SAS_DRV_LIST SpareIds;
};

struct SAS_LL_LOGDRV {
    SAS_LL_LOGDRV *pNext;
    ZTK_SAS_LOGICAL Data;
};

// Expanders draw Index from the same counter as drives. A Status of 0 means that the phys are
// still to be queried in this refresh.
struct SAS_LL_EXPANDER {
    SAS_LL_EXPANDER *pNext;
    uint32_t Index;
    POSITION Position;
    BYTE bPhyIdentifier, bPortIdentifier;
    BYTE bNegotiatedLinkRate;
    BYTE bTargetPortProtocol;
    BYTE bSASAddress[8];
    BYTE NumberOfPhys;
    BYTE Status;
    BYTE BoxIndex;
};

struct ZTK_SAS_TAPE_DRV {
    uint32_t HbaIndex;
    // One more than the phy number, so phy 0 gives tape 1.
    uint32_t Index;
    BYTE Condition;
    BYTE OldStatus, StatusTrapCount;
    BYTE Status;
    char HWLocation[128];
    char LocationString[81];
    char Name[129];
    char FWRev[9];
    char SerialNumber[65];
    char szSASAddress[17];
};

struct SAS_LL_TAPE_DRV {
    SAS_LL_TAPE_DRV *pNext;
    ZTK_SAS_TAPE_DRV Data;
    BYTE DataStatus;
    BYTE bSASAddress[7];
};

struct BAD_SYS_BITS {
    BYTE b1Initialized : 1, b1BadSystem : 1, b1FirstWarning : 1, bReserved : 5;
};

struct ZTK_STORAGE_SYSTEM {
    BYTE ztkSSboxOldCntlrIndex;
    BYTE ztkSSboxBusIndex;
    BYTE ztkSSboxType;
    char ztkSSboxModel[17];
    char ztkSSboxFWRev[8];
    char ztkSSboxVendor[9];
    BYTE ztkSSboxFanStatus;
    BYTE ztkSSboxCondition;
    BYTE ztkSSboxTempStatus;
    BYTE ztkSSboxSidePanelStatus;
    BYTE ztkSSboxFtpsStatus;
    BYTE ztkSSboxBackPlaneVersion;
    BYTE ztkSSboxTotalBays;
    BYTE ztkSSboxPlacement;
    BYTE ztkSSboxDuplexOption;
    BYTE ztkSSboxBoardRevision;
    char ztkSSboxSerialNumber[24];
    BYTE ztkSSboxFanTrapStatus;
    BYTE ztkSSboxFanCondition;
    BYTE ztkSSboxTempTrapStatus;
    BYTE ztkSSboxTempCondition;
    BYTE ztkSSboxFtpsTrapStatus;
    uint32_t ztkSSboxNewCntlrIndex;
    char ztkSSboxHardwareLocation[128];
    BYTE ztkSSboxFtpsCondition;
    BYTE ztkSSboxBackplaneSpeed;
    BAD_SYS_BITS ztkSSboxBadSystemBits;
    BYTE ztkSSboxConnectionType;
    // A name of four characters leaves no terminator, so read this through CopyField.
    char ztkSSboxHostConnector[4];
    BYTE ztkSSboxBoxOnConnector;
    BYTE ztkSSboxOldFanStatus, ztkSSboxOldTempStatus, ztkSSboxOldFtpsStatus;
    BYTE ztkSSboxConnectionStatus;
    BYTE ztkSSboxTargetBasedManagement;
    BYTE ztkSSboxConnectionStatusTrapCount, ztkSSReserved;
    char ztkSSboxLocationString[64];
    char ztkSSboxInitiatorSasAddress[17], ztkSSboxTargetSasAddress[17];
    char ztkSSboxLocalManageIpAddress[64], ztkSSboxPartnerManageIpAddress[64];
    BYTE ztkSSboxSupportsDriveAuthentication;
    // Element codes by slot number. Entry 0 belongs to the overall element of the type, so the
    // slots start at 1.
    BYTE ztkSSboxArrayDeviceElementStatus[256];
    BYTE ztkSSReserved2[5];
};

// Embedded in SAS_LL_BOX and pointed to by the registry, so the node around it must not move or be
// freed while registered. bStorageInstance is its place in the registry.
struct STOR_BOX_INSTANCE {
    BYTE bStorageInstance;
    BYTE bIsInited;
    ZTK_STORAGE_SYSTEM RegStorSys;
};

struct SAS_LL_BOX {
    SAS_LL_BOX *pNext;
    POSITION Position;
    STOR_BOX_INSTANCE SsBox;
    BYTE bSASAddress[8];
    char szSASAddress[17];
    BYTE Explored;
    BYTE Status;
    BYTE isTrapPending;
};

// Must stay below 256, because bNumInstance is a single byte.
#define SAS_MAX_BOXES 128
struct STORAGE_LIST {
    BYTE bNumInstance;
    BYTE bNumInited;
    STOR_BOX_INSTANCE *stor_boxes[SAS_MAX_BOXES];
};

struct SAS_LL_HBA {
    SAS_LL_HBA *pNext;
    SAS_HANDLE hHBA;
    SAS_LL_PHYDRV *pPhyDrvHead;
    SAS_LL_LOGDRV *pLogDrvHead;
    SAS_LL_BOX *pBoxHead;
    SAS_LL_EXPANDER *pExpanderHead;
    SAS_LL_TAPE_DRV *pTapeDrvHead;
    ZTK_SAS_HBA Data;
    uint32_t PhyDrvCount;
    uint32_t BoxCount;
    // Last index handed out to a drive or an expander. It is raised before use, so the first is 1
    // and 0 stays free for the adapter itself in POSITION.
    uint32_t NextIndex;
    uint32_t NextBoxIndex;
    uint32_t ulHbaDisableFlags;
    BYTE bAgentStart;
    // Copied from the list head after a refresh, so a new adapter works with 0 during its first
    // one.
    uint32_t ulPollTime;
};

#define SAS_DISABLE_REALLOCS 0x1u
#define SAS_DISABLE_SMART 0x2u
#define SAS_DISABLE_TAPE 0x4u

struct SAS_LL_HEAD {
    SAS_LL_HBA *pHead;
    uint32_t PollTime;
    BYTE bOverallCondition;
    BYTE bCommonCodeMajorVersion, bCommonCodeMinorVersion, bCommonCodePassNumber;
    BYTE bForceRecreate;
    uint32_t ulDisableFlags;
    BYTE bAgentStart;
    BYTE bInitFlag;
};

// ---- Entry points ----------------------------------------------------------

LONG CreateSasLists(SAS_LL_HEAD *pSasList, int sasHostCount);
// The HBA list step of CreateSasLists.
LONG CreateSasHbaList(SAS_LL_HEAD *pSasList, int sasHostCount);
LONG UpdateSasData(SAS_LL_HEAD *pSasList);

// ---- Memory ----------------------------------------------------------------

int SasGetMemory(size_t size, void **out);
int SasFreeMemory(void *p);

// ---- List primitives -------------------------------------------------------

extern STORAGE_LIST storage_boxes;

// The insert functions that take a plain HEAD return the new head, which the caller must store.
// The sort key of the node has to be set before the call.
SAS_LL_HBA *InsertHba(SAS_LL_HBA *head, SAS_LL_HBA *node);
SAS_LL_PHYDRV *InsertPhyDrv(SAS_LL_PHYDRV *head, SAS_LL_PHYDRV *node);
SAS_LL_LOGDRV *InsertLogDrv(SAS_LL_LOGDRV *head, SAS_LL_LOGDRV *node);
SAS_LL_TAPE_DRV *InsertTapeDrv(SAS_LL_TAPE_DRV *head, SAS_LL_TAPE_DRV *node);
SAS_LL_BOX *InsertBox(SAS_LL_BOX *head, SAS_LL_BOX *node);
void InsertExpander(SAS_LL_EXPANDER **head, SAS_LL_EXPANDER *node);

// The remove functions unlink without freeing; the node passes to the caller.
SAS_LL_HBA *RemoveHbaByIndex(SAS_LL_HBA **head, uint32_t index);
// Unlinks the first HBA whose Slot is SLOT (null when none).
SAS_LL_HBA *RemoveHbaBySlot(SAS_LL_HBA **head, BYTE slot);
// Removes and releases the HBA of Index INDEX; -1 when there is none.
int FreeHbaByIndex(SAS_LL_HBA **head, uint32_t index);
// Returns null and changes nothing when NODE is not on the list, so callers free the node just on
// a non-null result.
SAS_LL_PHYDRV *RemovePhyDrv(SAS_LL_PHYDRV **head, SAS_LL_PHYDRV *node);
SAS_LL_LOGDRV *RemoveLogDrv(SAS_LL_LOGDRV **head, SAS_LL_LOGDRV *node);
SAS_LL_BOX *RemoveBox(SAS_LL_BOX **head, SAS_LL_BOX *node);
SAS_LL_EXPANDER *RemoveExpander(SAS_LL_EXPANDER **head, SAS_LL_EXPANDER *node);

SAS_LL_PHYDRV *FindPhyDrv(SAS_LL_PHYDRV *head, uint32_t index);
SAS_LL_PHYDRV *FindPhyDrvByPosition(SAS_LL_PHYDRV *head, const POSITION *pos);
SAS_LL_EXPANDER *FindExpanderByPosition(SAS_LL_EXPANDER *head, const POSITION *pos);
SAS_LL_PHYDRV *FindPhyDrvBySasAddress(SAS_LL_PHYDRV *head, const BYTE *addr);
SAS_LL_BOX *FindBoxBySasAddress(SAS_LL_BOX *head, const BYTE *addr);
SAS_LL_EXPANDER *FindExpanderBySasAddress(SAS_LL_EXPANDER *head, const BYTE *addr);
// ADDR may be null, in which case the serial number decides.
SAS_LL_PHYDRV *FindPhyDrvByName(SAS_LL_PHYDRV *head, const BYTE *addr, const BYTE *serial, size_t serialSize);
SAS_LL_PHYDRV *FindPhyDrvByConfig(SAS_LL_PHYDRV *head, const CSMI_SAS_RAID_DRIVES *entry);
SAS_LL_LOGDRV *FindLogDrv(SAS_LL_LOGDRV *head, uint32_t index);
// Among the logical drives without an OsName, the one whose first data member
// has the lowest drive Index (null when none has a member).
SAS_LL_LOGDRV *FindLowestPhy(SAS_LL_LOGDRV *head);
SAS_LL_BOX *FindBoxByIndex(SAS_LL_BOX *head, BYTE busIndex);
SAS_LL_TAPE_DRV *FindTapeDrvByIndex(SAS_LL_TAPE_DRV *head, uint32_t index);
uint32_t FindNextBoxNumber(SAS_LL_BOX *head, const char *connector);

// The list free functions leave the caller's head pointer as it was, so it must be reset or
// dropped afterwards.
void FreePhysDrvList(SAS_LL_PHYDRV *head);
void FreeLogDrvList(SAS_LL_LOGDRV *head);
void FreeExpanderList(SAS_LL_EXPANDER *head);
void FreeBoxList(SAS_LL_BOX *head);
int FreeHbaData(SAS_LL_HBA *hba);
void FreeSasList(SAS_LL_HEAD *head);

// Drive-list of a logical drive: inserts VALUE in ascending order; -1 (list
// unchanged) when the list already holds MAX entries.
int InsertItemInList(SAS_DRV_LIST *list, uint32_t max, uint32_t value);

// Box registry.
int BoxInsertInstance(STOR_BOX_INSTANCE *box);
int BoxDeleteInstance(STOR_BOX_INSTANCE *box);

// ---- Text routines ---------------------------------------------------------

void HexArrayToString(char *dest, const BYTE *bytes, size_t count);
void RemoveTrailingBlanks(char *s);
void RemoveLeadingBlanks(char *result, size_t resultSize, const BYTE *field, size_t fieldLen);
// Copies a fixed field of LEN bytes into a text of SIZE bytes (cut, terminated).
void CopyField(char *dest, size_t size, const void *field, size_t len);

#endif
