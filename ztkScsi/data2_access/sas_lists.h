// veskd's model of its SAS controllers, their enclosures and drives, built
// from the RAID management library.
#ifndef SAS_LISTS_H
#define SAS_LISTS_H

#include <cstdint>

struct POSITION {
    uint32_t Index;
    uint32_t PhyId;
};

struct STORBOX {
    STORBOX *pNext;
    uint32_t Index;
    uint8_t DataStatus;
    POSITION Position;       // {controller Index, connector index}
    uint16_t deviceId;
    uint32_t slotCount;
    uint8_t enclConnectorIndex;
    char portName[16];
    uint16_t pdCount;
    uint16_t pdIdList[1];    // slotCount + 1 entries; 0xFFFF = empty
};

struct PHYDRV {
    PHYDRV *pNext;
    uint32_t Index;
    uint32_t HbaIndex;
    POSITION Position;       // {connector index, slot}
    uint8_t DataStatus;
    uint16_t enclDeviceId;
    uint16_t deviceId;
    uint32_t driveSize;      // MiB
    uint32_t currTemperature;
    uint8_t driveType;
    uint8_t mediaType;       // 3 solid state, 2 rotating
    uint8_t slotNumber;
    uint8_t Status;
    uint8_t OldStatus;
    uint8_t Condition;
    uint32_t UsedReallocs;
    uint8_t MemberLogDrv;    // 2 member, 3 spare, 4 not a member
    uint8_t RotationalSpeed;
    uint8_t HotPlug;
    uint8_t SSDWearStatus;
    uint32_t PowerOnHours;
    uint32_t SSDPercentEnduranceUsed;
    uint32_t SSDEstHoursRemaining;
    uint8_t VoskCarrierAppFWVersion;
    uint8_t VoskCarrierBootldrFwVersion;
    uint8_t AuthenticationStatus;
    char OsName[256];
    char portName[16];
    char drvLocationStr[80];
    char sasAddress[32];
    char model[41];
    char fwrev[9];
    char serialnum[41];
};

struct SASHBA {
    uint32_t Index;
    uint32_t NextIndex;
    uint32_t busNumber;
    uint8_t deviceNumber;
    uint8_t functionNumber;
    uint8_t Status;
    uint8_t Condition;
    uint8_t OverallCondition;
    uint32_t supportEnclEnumeration;
    uint8_t Slot;
    uint8_t Model;
    char serialNo[32];
    char productName[80];
    char FWpackageVersion[96];
    char BiosVersion[32];
    char HWLocation[128];
    char OS_HBA_UID[64];
    char driverName[128];
    char driverVersion[128];
    char driverDate[128];
    char driverDesc[128];
    uint32_t driveCount;
    uint32_t boxCount;
    STORBOX *pStorBox;
    PHYDRV *pPhyDrv;
};

struct SAS_HEAD {
    uint32_t count;
    SASHBA *pHead;
};

extern SAS_HEAD gSasList;

// Drive statuses.
enum {
    SAS_PD_OK = 2, SAS_PD_NO_MODEL = 4, SAS_PD_NO_SIZE = 5, SAS_PD_WORN = 10,
    SAS_PD_ABSENT_OK = 6, SAS_PD_ABSENT_NO_MODEL = 8, SAS_PD_ABSENT_NO_SIZE = 9, SAS_PD_ABSENT_WORN = 11,
};

void CreateSasLists(SAS_HEAD *list, uint32_t count);
void UpdateSasData(SAS_HEAD *list);
// Frees every record (module stop).
void FreeSasLists(SAS_HEAD *list);
void SetPhyDrvCondition(PHYDRV *drv);
// Position of the drive-list entry of device D in enclosure ENCL (the
// enclosure's own entries skipped); -1 when none matches.
int FindPdinList(const void *pd_list, uint16_t encl, uint16_t d); // an MR_PD_LIST

#endif
