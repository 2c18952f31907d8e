// SMBIOS reader: one copy of the hypervisor's SMBIOS image, taken at start-up,
// decoded on request into arrays of fixed-size records of one type.
//
//   SmBiosInit(smbiosOnly)   reads /vmfs/devices/char/mem/smbios (through the
//                            root prefix); 0 when the table is available, -1
//                            otherwise. smbiosOnly 0 also builds the firmware
//                            table (fwtable.h).
//   getSmbiosRecordsByType   0 and a calloc'ed array of every structure of the
//                            type in table order (the caller frees it with
//                            free()); -1, no array and count 0 otherwise.
//   SmBiosDeinit             frees the copy and the firmware table.
//
// Types served: 0, 1, 9, 41, 195, 203, 240. Texts are cut to their field
// width less one; a string number of 0 or past the string set reads
// "Undefined". A field whose bytes lie beyond a structure's formatted length
// stays 0 (or empty).
#ifndef SMBIOS_VMW_H
#define SMBIOS_VMW_H

#include <cstdint>

#define SMBIOS_DEVICE_PATH "/vmfs/devices/char/mem/smbios"
#define SMBIOS_IMAGE_SIZE 65536
#define SMBIOS_UNDEFINED_STR "Undefined"

#define SMBIOS_TYPE_BIOS 0
#define SMBIOS_TYPE_SYSTEM 1
#define SMBIOS_TYPE_CHASSIS 3
#define SMBIOS_TYPE_SYSTEM_SLOT 9
#define SMBIOS_TYPE_ONBOARD_DEVICES_EX 41
#define SMBIOS_TYPE_SERV_SYS_ID 195
#define SMBIOS_TYPE_DEVICE_COR 203
#define SMBIOS_TYPE_FW_INV 240

// Records are laid out end to end (no padding), as the image's fields are.
#pragma pack(push, 1)

// SMBIOS 2.x entry point, as it lies in the image.
typedef struct _SMBIOSEntryPoint {
    char sAnchorString[4]; // "_SM_"
    uint8_t byChecksum;
    uint8_t byEPSLength;
    uint8_t byMajorVer;
    uint8_t byMinorVer;
    uint16_t wMaxStructSize;
    uint8_t byRevision;
    uint8_t byReserved[5];
    char sIntermediateAS[5]; // "_DMI_"
    uint8_t byIntermediateCS;
    uint16_t wSTLength;
    uint32_t dwSTAddr;
    uint16_t wNumStructures;
    uint8_t byBCDRevision;
} SMBIOSEntryPoint;

typedef struct _SMBIOS_HEADER {
    uint8_t byType;
    uint8_t byLength;
    uint16_t wHandle;
} SMBIOS_HEADER;

// Type 0.
typedef struct _SMBIOS_BIOS_INFORMATION {
    SMBIOS_HEADER header;
    char vendor[128];
    char version[64];
    char releaseDate[64]; // mm/dd/yyyy
    uint32_t address;     // the 16-bit starting segment, unscaled
    uint16_t romSize;     // (signed byte 0x09 + 1) * 64
    uint8_t characteristics[8];
    uint8_t extCharacteristics1;
    uint8_t extCharacteristics2;
} SMBIOS_BIOS_INFORMATION;

// Type 1.
typedef struct _SMBIOS_SYSTEM_INFORMATION {
    SMBIOS_HEADER header;
    uint8_t manufacturer[64];
    uint8_t productName[128];
    uint8_t version[128];
    uint8_t serialNumber[128];
    uint8_t systemUUID[255];
    uint8_t wakeupType;
    uint8_t skuNumber[128];
    uint8_t family[64];
} SMBIOS_SYSTEM_INFORMATION;

// Type 3.
typedef struct _SMBIOS_CHASSIS_INFORMATION {
    SMBIOS_HEADER header;
    char manufacturer[64];
    uint8_t type; // enclosure type, without the lock bit (0x80)
    uint8_t lockPresent;
    char version[64];
    char serialNumber[128];
    char assetTag[64];
} SMBIOS_CHASSIS_INFORMATION;

// Type 9.
typedef struct _SMBIOS_SYSTEMSLOT {
    SMBIOS_HEADER header;
    char slotDesignation[128];
    uint8_t slotType;
    uint8_t dataBusWidth;
    uint8_t currentUsage;
    uint8_t slotLength;
    uint16_t slotID;
    uint8_t characteristics1;
    uint8_t characteristics2;
    uint16_t segmentGroupNum;
    uint8_t busNum;
    uint8_t devFuncNum; // device in bits 7-3, function in bits 2-0
} SMBIOS_SYSTEMSLOT;

// Type 41.
typedef struct _SMBIOS_ONBOARD_DEVICES_EX_INFORMATION {
    SMBIOS_HEADER header;
    char byReference[128];
    uint8_t byDeviceType : 7; // the enabled bit is not carried
    uint8_t : 1;
    uint8_t byDevTypeInstance;
    uint16_t wSegment;
    uint8_t byBusNumber;
    uint8_t byFunctionNumber : 3;
    uint8_t byDeviceNumber : 5;
} SMBIOS_ONBOARD_DEVICES_EX_INFORMATION;

// Type 195.
typedef struct _ZTKSMBIOS_SERV_SYS_ID {
    SMBIOS_HEADER header;
    uint8_t serverSystemIdStr[32];
} ZTKSMBIOS_SERV_SYS_ID;

// Type 203.
typedef struct _ZTKSMBIOS_DEVICE_COR {
    SMBIOS_HEADER header;
    uint16_t devHandle; // the type 9 or type 41 structure of the device
    uint16_t smbusHandle;
    uint16_t pciVendor;
    uint16_t pciDevice;
    uint16_t pciSubVen;
    uint16_t pciSubDev;
    uint8_t pciClass;
    uint8_t pciSubClass;
    uint16_t parentHandle;
    uint16_t flags;
    uint8_t devType;
    uint8_t devLoc;
    uint8_t devInst;
    uint8_t devSubInst;
    uint8_t bay;
    uint8_t enc;
    char uefiPath[128];
    char uefiName[128];
    char Name[128];
    char uefiLoc[128];
    uint16_t map2dev;
} ZTKSMBIOS_DEVICE_COR;

// Type 240.
typedef struct _ZTKSMBIOS_FW_INV {
    SMBIOS_HEADER header;
    uint16_t devHandle; // the type 203 structure of the device
    uint32_t fwPackageVer;
    char fwPackageVerStr[128];
} ZTKSMBIOS_FW_INV;

#pragma pack(pop)

int SmBiosInit(int smbiosOnly);
// TYPE's records into *RECORDS (freed by the caller); COUNT may be null.
// A null RECORDS answers -1.
int getSmbiosRecordsByType(int type, void **records, int *count);
void SmBiosDeinit(void);

// Typed form: getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM_SLOT, &slots, &n).
template <typename T>
inline int getSmbiosRecordsByType(int type, T **records, int *count)
{
    void *p = nullptr;
    int rc = getSmbiosRecordsByType(type, records ? &p : nullptr, count);
    if (records)
        *records = static_cast<T *>(p);
    return rc;
}

#endif
