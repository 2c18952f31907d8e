// The RAID management library's command interface as veskd uses it: the
// command record, the pass-through input, the controller list, the command
// numbers, and the reply buffers with the fields that are read.
#ifndef STORELIB_IF_H
#define STORELIB_IF_H

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {

// The members fall on their natural alignment, 4 + 4 + 8 + 8 + 4 + 4 = 32 bytes before pData, so
// no packing is needed. The total of 40 holds only with 8-byte pointers.
struct SL_LIB_CMD_PARAM_T {
    uint8_t cmdType;
    uint8_t cmd;
    uint8_t AppsSupportEXTConfig;
    uint8_t reserved0;
    uint32_t ctrlId;
    uint8_t pdRef[8];    // drive commands: pdRef.deviceId in the first 16 bits
    uint8_t cmdParam[8];
    uint32_t reserved1;
    // Bytes at pData. Fixed-size replies need exactly their record's size; the drive list takes
    // any size from its head up.
    uint32_t dataSize;
    void *pData;
};
static_assert(sizeof(SL_LIB_CMD_PARAM_T) == 40, "command record");
static_assert(offsetof(SL_LIB_CMD_PARAM_T, dataSize) == 28 && offsetof(SL_LIB_CMD_PARAM_T, pData) == 32,
              "command record layout");

#pragma pack(push, 1)
// Packing matters here: the members before pData take 28 bytes, and natural alignment would move
// the pointer to 32 and grow the record to 40.
struct SL_DCMD_INPUT_T {
    // Bytes at this record's own pData, separate from the command record's dataSize, which is 36
    // for a pass-through.
    uint32_t dataTransferLength;
    uint32_t opCode;
    uint32_t controlCode;
    uint8_t flags;
    uint8_t reserved[3];
    // Arguments of the operation: the enclosure list wants 1 in the first byte and zeros after it,
    // the connector query all zeros.
    uint8_t mbox[12];
    void *pData;
};
#pragma pack(pop)
static_assert(sizeof(SL_DCMD_INPUT_T) == 36, "pass-through input");

enum { SL_MAX_CONTROLLERS = 64 };
// The head takes 4 bytes and the ids 64 * 4, hence 260. Only the first count ids are meaningful.
struct SL_CTRL_LIST_T {
    uint16_t count;
    uint8_t flags;
    uint8_t reserved;
    uint32_t ctrlId[SL_MAX_CONTROLLERS];
};
static_assert(sizeof(SL_CTRL_LIST_T) == 260, "controller list");

// Must keep the signature of ProcessLibCommand below, as a call through a mismatched pointer type
// is undefined.
typedef uint32_t (*ProcessLibCommandFunc)(SL_LIB_CMD_PARAM_T *);
uint32_t ProcessLibCommand(SL_LIB_CMD_PARAM_T *param);

} // extern "C"

enum {
    SL_SYSTEM_CMD_TYPE = 0,
    SL_CTRL_CMD_TYPE = 1,
    SL_PD_CMD_TYPE = 2,
    SL_PASSTHRU_CMD_TYPE = 6,
};
// Numbers are unique only within a group: 0 is initialise, controller information or drive
// information depending on cmdType. Test both fields together.
enum {
    SL_INIT_LIB = 0,
    SL_EXIT_LIB = 9,
    SL_GET_CTRL_INFO = 0,
    SL_GET_PD_LIST = 4,
    SL_GET_PCI_INFO = 11,
    SL_GET_DRIVER_VER = 19,
    SL_GET_PD_INFO = 0,
    SL_GET_LD_OF_PD = 16,
    SL_DCMD_PASSTHRU = 3,
};
// Operation codes go in SL_DCMD_INPUT_T::opCode, not in the command record's cmd.
#define MR_DCMD_SAS_CONFIG_GET_CONNECTORS 0x07030000u
#define MR_DCMD_ENCL_GET_LIST 0x09010000u
#define SL_DIR_READ 2

// Statuses: 0 success; the binding's own "cannot load"; the library's refusals.
#define SL_SUCCESS 0u
#define SL_ERR_LOAD 0x8002u
#define SL_ERR_INVALID_CMD 0x8003u      // unknown group or command
#define SL_ERR_INVALID_PARAM 0x8004u    // size, buffer, reserved field or direction wrong
#define SL_ERR_INVALID_CTRL 0x8005u     // no such controller
#define SL_ERR_NOT_INITIALIZED 0x8006u  // a command before the initialise command
#define SL_ERR_INVALID_DEVICE 0x8007u   // no such drive on the controller

// ---- Reply buffers ------------------------------------------------------------------
// Packed records in the host's order; only the fields veskd uses are named,
// the rest is reserved.
#pragma pack(push, 1)

struct MR_CTRL_PCI_IDS {
    uint16_t vendorId;
    uint16_t deviceId;
    uint16_t subVendorId;
    uint16_t subDevId;
};
// The reserved runs keep the named fields at their offsets. Naming a field inside a run means
// splitting that run so the total stays 2384; the assertions below catch a slip.
struct MR_CTRL_INFO {
    MR_CTRL_PCI_IDS pci;
    // 8 bytes of ids plus 184 put the version text at 192.
    uint8_t reserved0[184];
    char image0Version[32]; // version text of flash image component 0
    uint8_t reserved1[1120];
    // Like the other texts here, it has no terminator when it fills the field, so read it with its
    // length as the limit.
    char productName[80];
    char serialNo[32];
    uint8_t reserved2[24];
    uint16_t pdDiskPresentCount;
    uint8_t reserved3[22];
    uint32_t adapterOperations; // CI_SUPPORT_ENCL_ENUMERATION
    uint8_t reserved4[92];
    char packageVersion[96];
    uint8_t reserved5[688];
};

struct MR_DRV_DRIVER_VERSION {
    uint8_t reserved0[40];
    // A name of 20 characters leaves no zero byte, and driverVersion follows directly.
    char driverName[20];
    char driverVersion[32];
    uint8_t reserved1[20];
};

struct MR_DRV_PCI_INFORMATION {
    uint32_t busNumber;
    uint8_t deviceNumber;
    uint8_t functionNumber;
    uint8_t reserved[106];
};

// One drive of the drive list.
struct MR_PD_ADDRESS {
    uint16_t deviceId;
    uint16_t enclDeviceId;
    uint8_t reserved0;
    uint8_t slotNumber;
    uint8_t reserved1[2];
    uint64_t sasAddr[2]; // per port; veskd reads the first
};
struct MR_PD_LIST {
    uint32_t size;  // bytes filled
    uint32_t count;
    // 8 + 256 * 24 = 6152 bytes. A caller passing a larger buffer may get more than 256 entries,
    // so walk by count within the size passed, not by this bound.
    MR_PD_ADDRESS addr[256]; // veskd's room; the library fills what the caller's size holds
};

// Standard SCSI inquiry data as the drive information carries it.
struct MR_PD_INQUIRY_DATA {
    uint8_t header[8];
    // The four texts are padded with blanks and not terminated; trim trailing blanks after
    // reading.
    char vendorId[8];
    char productId[16];
    char productRevision[4];
    char serialNo[32];
    uint8_t reserved[28];
};
struct MR_PD_INFO {
    uint16_t deviceId;
    uint8_t reserved0[2];
    MR_PD_INQUIRY_DATA inquiryData;
    uint8_t reserved1[88];
    // Shift right by 12 before comparing: 0x3000 >> 12 is 3, PI_INTERFACE_SATA.
    uint16_t interfaceType; // bits 15..12 (PI_INTERFACE_SATA)
    uint8_t reserved2[42];
    uint64_t rawSize; // blocks
    // 232 + 8 + 130 puts mediaType at 370, an offset the packing keeps free of padding.
    uint8_t reserved3[130];
    uint8_t mediaType; // non-zero: solid state
    uint8_t reserved4[31];
    uint8_t temperature; // PI_TEMPERATURE_UNKNOWN
    uint8_t reserved5;
    uint16_t userDataBlockSize;
    uint8_t reserved6[2];
    uint32_t properties; // PI_PROP_*
    uint8_t reserved7[100];
};

struct SL_LD_OF_PD_T {
    uint32_t count;
    uint8_t targetId[256];
};

struct MR_SAS_CONNECTOR {
    uint8_t reserved[4];
    char name[16];
};
struct MR_SAS_CONNECTORS {
    uint32_t count;
    uint8_t reserved[4];
    MR_SAS_CONNECTOR connectors[8];
};

// The enclosure list: its head, then `count` entries of variable length.
struct MR_ENCL_LIST_EXT {
    // Covers entries that did not fit as well. A caller whose buffer was smaller allocates this
    // many bytes and asks again.
    uint32_t totalSize; // bytes needed for the whole list
    uint32_t count;
};
struct MR_ENCL_INFO_EXT {
    // Entries differ in length, so step by this value and not by sizeof. The first starts at byte
    // 8 of the reply; if it has four slots it takes 40 bytes and the next starts at 48.
    uint32_t sizeOfThisEnclInfo; // distance to the next entry
    uint8_t reserved0[2];
    uint16_t deviceId;
    uint16_t slotCount;
    uint8_t reserved1[10];
    uint8_t enclConnectorIndex;
    uint8_t reserved2[7];
    uint16_t pdCount;
    // Declared with one element but followed by the rest in the buffer. Slots count from 1 and
    // index the array directly, so the id for slot 3 lies 30 + 2 * 3 = 36 bytes into the entry.
    uint16_t pdIdList[1]; // slotCount + 1 device ids by slot; EI_EMPTY_SLOT = empty
};

#pragma pack(pop)

// Turns a changed offset into a build error that names the field, since a shifted member would
// otherwise just read wrong bytes.
#define SL_AT(T, m, off) static_assert(offsetof(T, m) == (off), #T "." #m " at " #off)
static_assert(sizeof(MR_CTRL_INFO) == 2384, "controller information");
SL_AT(MR_CTRL_INFO, pci.subVendorId, 4);
SL_AT(MR_CTRL_INFO, pci.subDevId, 6);
SL_AT(MR_CTRL_INFO, image0Version, 192);
SL_AT(MR_CTRL_INFO, productName, 1344);
SL_AT(MR_CTRL_INFO, serialNo, 1424);
SL_AT(MR_CTRL_INFO, pdDiskPresentCount, 1480);
SL_AT(MR_CTRL_INFO, adapterOperations, 1504);
SL_AT(MR_CTRL_INFO, packageVersion, 1600);
static_assert(sizeof(MR_DRV_DRIVER_VERSION) == 112, "driver version");
SL_AT(MR_DRV_DRIVER_VERSION, driverName, 40);
SL_AT(MR_DRV_DRIVER_VERSION, driverVersion, 60);
static_assert(sizeof(MR_DRV_PCI_INFORMATION) == 112, "PCI information");
SL_AT(MR_DRV_PCI_INFORMATION, busNumber, 0);
SL_AT(MR_DRV_PCI_INFORMATION, deviceNumber, 4);
SL_AT(MR_DRV_PCI_INFORMATION, functionNumber, 5);
static_assert(sizeof(MR_PD_ADDRESS) == 24, "drive-list entry");
SL_AT(MR_PD_ADDRESS, deviceId, 0);
SL_AT(MR_PD_ADDRESS, enclDeviceId, 2);
SL_AT(MR_PD_ADDRESS, slotNumber, 5);
SL_AT(MR_PD_ADDRESS, sasAddr, 8);
static_assert(sizeof(MR_PD_LIST) == 6152, "drive list with veskd's room");
SL_AT(MR_PD_LIST, count, 4);
SL_AT(MR_PD_LIST, addr, 8);
static_assert(sizeof(MR_PD_INQUIRY_DATA) == 96, "inquiry data");
static_assert(sizeof(MR_PD_INFO) == 512, "drive information");
SL_AT(MR_PD_INFO, inquiryData, 4);
SL_AT(MR_PD_INFO, inquiryData.vendorId, 12);
SL_AT(MR_PD_INFO, inquiryData.productId, 20);
SL_AT(MR_PD_INFO, inquiryData.productRevision, 36);
SL_AT(MR_PD_INFO, inquiryData.serialNo, 40);
SL_AT(MR_PD_INFO, interfaceType, 188);
SL_AT(MR_PD_INFO, rawSize, 232);
SL_AT(MR_PD_INFO, mediaType, 370);
SL_AT(MR_PD_INFO, temperature, 402);
SL_AT(MR_PD_INFO, userDataBlockSize, 404);
SL_AT(MR_PD_INFO, properties, 408);
static_assert(sizeof(SL_LD_OF_PD_T) == 260, "logical drives of a drive");
static_assert(sizeof(MR_SAS_CONNECTOR) == 20 && sizeof(MR_SAS_CONNECTORS) == 168, "SAS connectors");
SL_AT(MR_SAS_CONNECTOR, name, 4);
SL_AT(MR_SAS_CONNECTORS, connectors, 8);
static_assert(sizeof(MR_ENCL_LIST_EXT) == 8, "enclosure list head");
SL_AT(MR_ENCL_INFO_EXT, deviceId, 6);
SL_AT(MR_ENCL_INFO_EXT, slotCount, 8);
SL_AT(MR_ENCL_INFO_EXT, enclConnectorIndex, 20);
SL_AT(MR_ENCL_INFO_EXT, pdCount, 28);
// The ids start at 30 although sizeof is 32, because the record already includes one of them. Size
// calculations must start from this offset.
SL_AT(MR_ENCL_INFO_EXT, pdIdList, 30);
#undef SL_AT

// Reply sizes.
enum {
    // Enumerators rather than sizeof at each use give code that handles replies as plain bytes one
    // set of constants tied to the records.
    MR_CTRL_INFO_SIZE = sizeof(MR_CTRL_INFO),
    MR_DRV_DRIVER_VERSION_SIZE = sizeof(MR_DRV_DRIVER_VERSION),
    MR_DRV_PCI_INFORMATION_SIZE = sizeof(MR_DRV_PCI_INFORMATION),
    MR_PD_INFO_SIZE = sizeof(MR_PD_INFO),
    SL_LD_OF_PD_SIZE = sizeof(SL_LD_OF_PD_T),
    MR_SAS_CONNECTORS_SIZE = sizeof(MR_SAS_CONNECTORS),
    MR_PD_LIST_HEAD = offsetof(MR_PD_LIST, addr),
    MR_PD_ADDRESS_SIZE = sizeof(MR_PD_ADDRESS),
    MR_PD_LIST_VESKD_SIZE = sizeof(MR_PD_LIST), // 6152, room for 256 entries
    // 160 / 20 = 8 places.
    MR_SAS_CONNECTORS_MAX = sizeof(MR_SAS_CONNECTORS::connectors) / sizeof(MR_SAS_CONNECTOR),
    MR_SAS_CONNECTOR_SIZE = sizeof(MR_SAS_CONNECTOR),
    MR_ENCL_LIST_HEAD = sizeof(MR_ENCL_LIST_EXT),
    MR_ENCL_INFO_PDLIST = offsetof(MR_ENCL_INFO_EXT, pdIdList),
};

// Field offsets in the reply buffers, as the records lay them out.
enum {
    // MR_CTRL_INFO
    CI_SUB_VENDOR_ID = offsetof(MR_CTRL_INFO, pci.subVendorId),
    // Derived with offsetof, so these follow the records when a layout changes.
    CI_SUB_DEV_ID = offsetof(MR_CTRL_INFO, pci.subDevId),
    CI_IMAGE0_VERSION = offsetof(MR_CTRL_INFO, image0Version),
    CI_PRODUCT_NAME = offsetof(MR_CTRL_INFO, productName),
    CI_SERIAL_NO = offsetof(MR_CTRL_INFO, serialNo),
    CI_PD_DISK_PRESENT = offsetof(MR_CTRL_INFO, pdDiskPresentCount),
    CI_ADAPTER_OPERATIONS = offsetof(MR_CTRL_INFO, adapterOperations),
    CI_PACKAGE_VERSION = offsetof(MR_CTRL_INFO, packageVersion),
    CI_IMAGE0_VERSION_LEN = sizeof(MR_CTRL_INFO::image0Version),
    CI_PRODUCT_NAME_LEN = sizeof(MR_CTRL_INFO::productName),
    CI_SERIAL_NO_LEN = sizeof(MR_CTRL_INFO::serialNo),
    CI_PACKAGE_VERSION_LEN = sizeof(MR_CTRL_INFO::packageVersion),
    // MR_DRV_DRIVER_VERSION
    DV_DRIVER_NAME = offsetof(MR_DRV_DRIVER_VERSION, driverName),
    DV_DRIVER_NAME_LEN = sizeof(MR_DRV_DRIVER_VERSION::driverName),
    DV_DRIVER_VERSION = offsetof(MR_DRV_DRIVER_VERSION, driverVersion),
    DV_DRIVER_VERSION_LEN = sizeof(MR_DRV_DRIVER_VERSION::driverVersion),
    // MR_DRV_PCI_INFORMATION
    PCI_BUS = offsetof(MR_DRV_PCI_INFORMATION, busNumber),
    PCI_DEVICE = offsetof(MR_DRV_PCI_INFORMATION, deviceNumber),
    PCI_FUNCTION = offsetof(MR_DRV_PCI_INFORMATION, functionNumber),
    // MR_PD_LIST and its entries
    PDL_COUNT = offsetof(MR_PD_LIST, count),
    // The PDA_ offsets count from the start of an entry, not of the reply. The slot of the second
    // drive is at 8 + 1 * 24 + 5 = 37.
    PDA_DEVICE_ID = offsetof(MR_PD_ADDRESS, deviceId),
    PDA_ENCL_DEVICE_ID = offsetof(MR_PD_ADDRESS, enclDeviceId),
    PDA_SLOT = offsetof(MR_PD_ADDRESS, slotNumber),
    PDA_SAS_ADDR = offsetof(MR_PD_ADDRESS, sasAddr),
    // MR_PD_INFO
    PI_VENDOR = offsetof(MR_PD_INFO, inquiryData.vendorId),
    PI_VENDOR_LEN = sizeof(MR_PD_INQUIRY_DATA::vendorId),
    PI_PRODUCT = offsetof(MR_PD_INFO, inquiryData.productId),
    PI_PRODUCT_LEN = sizeof(MR_PD_INQUIRY_DATA::productId),
    PI_REVISION = offsetof(MR_PD_INFO, inquiryData.productRevision),
    PI_REVISION_LEN = sizeof(MR_PD_INQUIRY_DATA::productRevision),
    PI_SERIAL = offsetof(MR_PD_INFO, inquiryData.serialNo),
    PI_SERIAL_LEN = sizeof(MR_PD_INQUIRY_DATA::serialNo),
    PI_INTERFACE = offsetof(MR_PD_INFO, interfaceType),
    PI_RAW_SIZE = offsetof(MR_PD_INFO, rawSize),
    PI_MEDIA_TYPE = offsetof(MR_PD_INFO, mediaType),
    PI_TEMPERATURE = offsetof(MR_PD_INFO, temperature),
    PI_BLOCK_SIZE = offsetof(MR_PD_INFO, userDataBlockSize),
    PI_PROPERTIES = offsetof(MR_PD_INFO, properties),
    // MR_SAS_CONNECTORS
    SC_COUNT = offsetof(MR_SAS_CONNECTORS, count),
    SC_FIRST = offsetof(MR_SAS_CONNECTORS, connectors),
    // Relative to one connector: the name of connector 2 is at SC_FIRST + 2 * 20 + SC_NAME = 8 +
    // 40 + 4 = 52.
    SC_NAME = offsetof(MR_SAS_CONNECTOR, name),
    SC_NAME_LEN = sizeof(MR_SAS_CONNECTOR::name),
    // MR_ENCL_LIST_EXT and MR_ENCL_INFO_EXT
    EL_TOTAL_SIZE = offsetof(MR_ENCL_LIST_EXT, totalSize),
    EL_COUNT = offsetof(MR_ENCL_LIST_EXT, count),
    // The EI_ offsets count from the start of an enclosure entry, which itself moves with the
    // lengths of those before it.
    EI_SIZE = offsetof(MR_ENCL_INFO_EXT, sizeOfThisEnclInfo),
    EI_DEVICE_ID = offsetof(MR_ENCL_INFO_EXT, deviceId),
    EI_SLOT_COUNT = offsetof(MR_ENCL_INFO_EXT, slotCount),
    EI_CONNECTOR = offsetof(MR_ENCL_INFO_EXT, enclConnectorIndex),
    EI_PD_COUNT = offsetof(MR_ENCL_INFO_EXT, pdCount),
};
// A single bit, 0x200000, so test it with & and not by equality.
#define CI_SUPPORT_ENCL_ENUMERATION (1u << 21)
// The value of the four-bit code after shifting, not a mask for interfaceType.
#define PI_INTERFACE_SATA 3
#define PI_PROP_COMMISSIONED_SPARE (1u << 7)
#define PI_PROP_EMERGENCY_SPARE (1u << 8)
// The largest value of the one-byte field, which leaves 0 to 254 for readings.
#define PI_TEMPERATURE_UNKNOWN 255
// Fills the whole 16-bit id, so a drive with device id 0xFFFF could not be told from an empty
// slot.
#define EI_EMPTY_SLOT 0xFFFF

// Little-endian fields of a reply buffer.
inline uint64_t sl_get(const uint8_t *buf, size_t at, size_t width)
{
    // Assembling byte by byte needs no alignment and does not depend on the host's byte order.
    // Bytes 00 00 20 00 read with width 4 give 0x200000. WIDTH must not exceed 8, and the caller
    // must make sure at + width lies within the buffer, as nothing is checked here.
    uint64_t v = 0;
    for (size_t i = 0; i < width; i++)
        v |= (uint64_t)buf[at + i] << (8 * i);
    return v;
}
inline void sl_put(uint8_t *buf, size_t at, size_t width, uint64_t v)
{
    // Writes the lowest byte first and drops what does not fit: 0x12345 with width 2 is stored as
    // 45 23. The same limits on AT and WIDTH apply as for sl_get.
    for (size_t i = 0; i < width; i++)
        buf[at + i] = (uint8_t)(v >> (8 * i));
}

#endif
