// The RAID management library's command interface as veskd uses it: the
// command record, the pass-through input, the controller list, the command
// numbers, the reply sizes and the offsets of the fields that are read.
// Reply buffers are byte arrays; integers in them are little-endian.
#ifndef STORELIB_IF_H
#define STORELIB_IF_H

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {

struct SL_LIB_CMD_PARAM_T {
    uint8_t cmdType;
    uint8_t cmd;
    uint8_t AppsSupportEXTConfig;
    uint8_t reserved0;
    uint32_t ctrlId;
    uint8_t pdRef[8];    // drive commands: pdRef.deviceId in the first 16 bits
    uint8_t cmdParam[8];
    uint32_t reserved1;
    uint32_t dataSize;
    void *pData;
};
static_assert(sizeof(SL_LIB_CMD_PARAM_T) == 40, "command record");
static_assert(offsetof(SL_LIB_CMD_PARAM_T, dataSize) == 28 && offsetof(SL_LIB_CMD_PARAM_T, pData) == 32,
              "command record layout");

#pragma pack(push, 1)
struct SL_DCMD_INPUT_T {
    uint32_t dataTransferLength;
    uint32_t opCode;
    uint32_t controlCode;
    uint8_t flags;
    uint8_t reserved[3];
    uint8_t mbox[12];
    void *pData;
};
#pragma pack(pop)
static_assert(sizeof(SL_DCMD_INPUT_T) == 36, "pass-through input");

enum { SL_MAX_CONTROLLERS = 64 };
struct SL_CTRL_LIST_T {
    uint16_t count;
    uint8_t flags;
    uint8_t reserved;
    uint32_t ctrlId[SL_MAX_CONTROLLERS];
};
static_assert(sizeof(SL_CTRL_LIST_T) == 260, "controller list");

typedef uint32_t (*ProcessLibCommandFunc)(SL_LIB_CMD_PARAM_T *);
uint32_t ProcessLibCommand(SL_LIB_CMD_PARAM_T *param);

} // extern "C"

enum {
    SL_SYSTEM_CMD_TYPE = 0,
    SL_CTRL_CMD_TYPE = 1,
    SL_PD_CMD_TYPE = 2,
    SL_PASSTHRU_CMD_TYPE = 6,
};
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

// Reply sizes.
enum {
    MR_CTRL_INFO_SIZE = 2384,
    MR_DRV_DRIVER_VERSION_SIZE = 112,
    MR_DRV_PCI_INFORMATION_SIZE = 112,
    MR_PD_INFO_SIZE = 512,
    SL_LD_OF_PD_SIZE = 260,
    MR_SAS_CONNECTORS_SIZE = 168,
    MR_PD_LIST_HEAD = 8,
    MR_PD_ADDRESS_SIZE = 24,
    MR_PD_LIST_VESKD_SIZE = MR_PD_LIST_HEAD + 256 * MR_PD_ADDRESS_SIZE, // 6152
    MR_SAS_CONNECTORS_MAX = 8,
    MR_SAS_CONNECTOR_SIZE = 20,
    MR_ENCL_LIST_HEAD = 8,
    MR_ENCL_INFO_PDLIST = 30,
};

// Field offsets.
enum {
    // MR_CTRL_INFO
    CI_SUB_VENDOR_ID = 4, CI_SUB_DEV_ID = 6, CI_IMAGE0_VERSION = 192, CI_PRODUCT_NAME = 1344,
    CI_SERIAL_NO = 1424, CI_PD_DISK_PRESENT = 1480, CI_ADAPTER_OPERATIONS = 1504, CI_PACKAGE_VERSION = 1600,
    CI_IMAGE0_VERSION_LEN = 32, CI_PRODUCT_NAME_LEN = 80, CI_SERIAL_NO_LEN = 32, CI_PACKAGE_VERSION_LEN = 96,
    // MR_DRV_DRIVER_VERSION
    DV_DRIVER_NAME = 40, DV_DRIVER_NAME_LEN = 20, DV_DRIVER_VERSION = 60, DV_DRIVER_VERSION_LEN = 32,
    // MR_DRV_PCI_INFORMATION
    PCI_BUS = 0, PCI_DEVICE = 4, PCI_FUNCTION = 5,
    // MR_PD_LIST entries
    PDL_COUNT = 4, PDA_DEVICE_ID = 0, PDA_ENCL_DEVICE_ID = 2, PDA_SLOT = 5, PDA_SAS_ADDR = 8,
    // MR_PD_INFO
    PI_VENDOR = 12, PI_VENDOR_LEN = 8, PI_PRODUCT = 20, PI_PRODUCT_LEN = 16, PI_REVISION = 36,
    PI_REVISION_LEN = 4, PI_SERIAL = 40, PI_SERIAL_LEN = 32, PI_INTERFACE = 188, PI_RAW_SIZE = 232,
    PI_MEDIA_TYPE = 370, PI_TEMPERATURE = 402, PI_BLOCK_SIZE = 404, PI_PROPERTIES = 408,
    // MR_SAS_CONNECTORS
    SC_COUNT = 0, SC_FIRST = 8, SC_NAME = 4, SC_NAME_LEN = 16,
    // MR_ENCL_LIST_EXT and MR_ENCL_INFO_EXT
    EL_TOTAL_SIZE = 0, EL_COUNT = 4, EI_SIZE = 0, EI_DEVICE_ID = 6, EI_SLOT_COUNT = 8, EI_CONNECTOR = 20,
    EI_PD_COUNT = 28,
};
#define CI_SUPPORT_ENCL_ENUMERATION (1u << 21)
#define PI_INTERFACE_SATA 3
#define PI_PROP_COMMISSIONED_SPARE (1u << 7)
#define PI_PROP_EMERGENCY_SPARE (1u << 8)
#define PI_TEMPERATURE_UNKNOWN 255
#define EI_EMPTY_SLOT 0xFFFF

// Little-endian fields of a reply buffer.
inline uint64_t sl_get(const uint8_t *buf, size_t at, size_t width)
{
    uint64_t v = 0;
    for (size_t i = 0; i < width; i++)
        v |= (uint64_t)buf[at + i] << (8 * i);
    return v;
}
inline void sl_put(uint8_t *buf, size_t at, size_t width, uint64_t v)
{
    for (size_t i = 0; i < width; i++)
        buf[at + i] = (uint8_t)(v >> (8 * i));
}

#endif
