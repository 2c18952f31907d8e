// CSMI-SAS request records as the SAS control devices take them: an
// IOCTL_HEADER followed by the request's payload, natural alignment, all
// multi-byte fields in host order. The sizes are those the drivers expect;
// the static_asserts keep them.
#ifndef CSMI_H
#define CSMI_H

#include <cstddef>
#include <cstdint>

// The codes share the upper half 0xCC77 and differ only in the lower one. The lower numbers have
// gaps (0x0003 is followed by 0x000A), so they cannot index a dense table. The suffix keeps them
// unsigned.
#define CC_CSMI_SAS_GET_DRIVER_INFO 0xCC770001u
#define CC_CSMI_SAS_GET_CNTLR_CONFIG 0xCC770002u
#define CC_CSMI_SAS_GET_CNTLR_STATUS 0xCC770003u
#define CC_CSMI_SAS_GET_RAID_INFO 0xCC77000Au
#define CC_CSMI_SAS_GET_RAID_CONFIG 0xCC77000Bu
#define CC_CSMI_SAS_GET_PHY_INFO 0xCC770014u
#define CC_CSMI_SAS_SMP_PASSTHRU 0xCC770017u
#define CC_CSMI_SAS_SSP_PASSTHRU 0xCC770018u
#define CC_CSMI_SAS_STP_PASSTHRU 0xCC770019u
#define CC_CSMI_SAS_GET_SATA_SIGNATURE 0xCC770020u
#define CC_CSMI_SAS_GET_SCSI_ADDRESS 0xCC770021u
#define CC_CSMI_SAS_GET_DEVICE_ADDRESS 0xCC770022u
#define CC_CSMI_SAS_GET_CONNECTOR_INFO 0xCC770024u
#define CC_CSMI_SAS_GET_LOCATION 0xCC770025u
#define CC_CSMI_SAS_GET_VOSK_CARRIER_INFO 0xCC770026u
#define CC_CSMI_SAS_READ_I2C 0xCC770028u

// Host-information ioctl of the driver (a read of 112 bytes).
#define ORVA_HOST_INFO_IOCTL 0x80705A14u

// Outcomes the driver reports in IOCTL_HEADER.ReturnCode. They are separate from the result of the
// ioctl call itself, so a caller has to look at both.
#define CSMI_SAS_STATUS_SUCCESS 0u
#define CSMI_SAS_STATUS_FAILED 1u
#define CSMI_SAS_STATUS_BAD_CNTL_CODE 2u
#define CSMI_SAS_STATUS_INVALID_PARAMETER 3u

// These are values, not flags: 0x30 equals 0x10 | 0x20, so a bit test for an end device would also
// match a fanout expander. Compare for equality.
#define CSMI_SAS_NO_DEVICE_ATTACHED 0x00
#define CSMI_SAS_END_DEVICE 0x10
#define CSMI_SAS_EDGE_EXPANDER_DEVICE 0x20
#define CSMI_SAS_FANOUT_EXPANDER_DEVICE 0x30

// One bit per protocol, so a port that speaks several carries their sum, such as 0x0A for SMP and
// SSP together. Test single bits here.
#define CSMI_SAS_PROTOCOL_SATA 0x01
#define CSMI_SAS_PROTOCOL_SMP 0x02
#define CSMI_SAS_PROTOCOL_STP 0x04
#define CSMI_SAS_PROTOCOL_SSP 0x08

// Validity bits for bLocationFlags of a location identifier. A field whose bit is clear must not
// be relied on.
#define CSMI_SAS_LOCATION_SAS_ADDRESS_VALID 0x01
#define CSMI_SAS_LOCATION_BAY_IDENTIFIER_VALID 0x20

// The members end at byte 18 and alignment to 4 pads the record to 20, so payloads start at offset
// 20. Packing this struct would shift the payload fields of every record that begins with it.
struct IOCTL_HEADER {
    uint32_t IOControllerNumber;
    uint32_t Length;
    uint32_t ReturnCode;
    uint32_t Timeout;
    uint16_t Direction;
};
static_assert(sizeof(IOCTL_HEADER) == 20, "IOCTL_HEADER");

// Two 81-byte strings end at 162, an even offset, so the six 16-bit fields follow without padding
// and end at 174. Behind the header that makes 194, padded to 196.
struct CSMI_SAS_DRIVER_INFO {
    char szName[81];
    char szDescription[81];
    uint16_t usMajorRevision, usMinorRevision, usBuildRevision, usReleaseRevision;
    uint16_t usCSMIMajorRevision, usCSMIMinorRevision;
};
struct CSMI_SAS_DRIVER_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_DRIVER_INFO Information;
};
static_assert(sizeof(CSMI_SAS_DRIVER_INFO_BUFFER) == 196, "driver info");

struct CSMI_SAS_PCI_BUS_ADDRESS {
    uint8_t bBusNumber, bDeviceNumber, bFunctionNumber, bReserved;
};
// Padding appears in two places: one byte after szSerialNumber (133 to 134) and two before
// uControllerFlags (150 to 152). With one more at the end the struct takes 180 bytes, 200 with the
// header.
struct CSMI_SAS_CNTLR_CONFIG {
    uint32_t uBaseIoAddress;
    uint32_t uBaseMemoryAddressLow, uBaseMemoryAddressHigh;
    uint32_t uBoardID;
    uint16_t usSlotNumber;
    uint8_t bControllerClass;
    uint8_t bIoBusType;
    // The reserved array holds the union at 32 bytes although a PCI address fills only the first
    // four. Without it the fields that follow would move.
    union {
        CSMI_SAS_PCI_BUS_ADDRESS PciAddress;
        uint8_t bReserved[32];
    } BusAddress;
    char szSerialNumber[81];
    uint16_t usMajorRevision, usMinorRevision, usBuildRevision, usReleaseRevision;
    uint16_t usBIOSMajorRevision, usBIOSMinorRevision, usBIOSBuildRevision, usBIOSReleaseRevision;
    uint32_t uControllerFlags;
    uint16_t usRromMajorRevision, usRromMinorRevision, usRromBuildRevision, usRromReleaseRevision;
    uint16_t usRromBIOSMajorRevision, usRromBIOSMinorRevision, usRromBIOSBuildRevision, usRromBIOSReleaseRevision;
    uint8_t bReserved[7];
};
struct CSMI_SAS_CNTLR_CONFIG_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_CNTLR_CONFIG Configuration;
};
static_assert(sizeof(CSMI_SAS_CNTLR_CONFIG_BUFFER) == 200, "controller config");
// Value of bIoBusType with which BusAddress is to be read as PciAddress.
#define CSMI_SAS_BUS_TYPE_PCI 3

struct CSMI_SAS_CNTLR_STATUS_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint32_t uStatus;
    uint32_t uOfflineReason;
    uint8_t bReserved[28];
};
static_assert(sizeof(CSMI_SAS_CNTLR_STATUS_BUFFER) == 56, "controller status");

struct CSMI_SAS_RAID_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint32_t uNumRaidSets;
    uint32_t uMaxDrivesPerSet;
    uint8_t bReserved[92];
};
static_assert(sizeof(CSMI_SAS_RAID_INFO_BUFFER) == 120, "raid info");

// Byte arrays and single bytes only, so the struct has alignment 1 and no padding. Entries can
// therefore follow the 56-byte configuration header back to back.
struct CSMI_SAS_RAID_DRIVES {
    uint8_t bModel[40];
    uint8_t bFirmware[8];
    uint8_t bSerialNumber[40];
    uint8_t bSASAddress[8];
    uint8_t bSASLun[8];
    uint8_t bDriveStatus;
    uint8_t bDriveUsage;
    uint8_t bReserved[30];
};
static_assert(sizeof(CSMI_SAS_RAID_DRIVES) == 136, "raid drive");
// The configuration header; bDriveCount drive entries follow it.
struct CSMI_SAS_RAID_CONFIG_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint32_t uRaidSetIndex;
    uint32_t uCapacity;
    uint32_t uStripeSize;
    uint8_t bRaidType;
    uint8_t bStatus;
    uint8_t bInformation;
    uint8_t bDriveCount;
    uint8_t bReserved[20];
};
static_assert(sizeof(CSMI_SAS_RAID_CONFIG_BUFFER) == 56, "raid config");
// Bytes needed for a configuration with the given number of drives: 2 drives take 56 + 2 * 136 =
// 328. The literals repeat the two sizes asserted above and must change with them. Widening before
// the multiplication avoids a 32-bit wrap where size_t has 64 bits.
inline size_t csmi_raid_config_size(uint32_t drives) { return 56 + 136 * (size_t)drives; }

struct CSMI_SAS_IDENTIFY {
    uint8_t bDeviceType;
    uint8_t bRestricted;
    uint8_t bInitiatorPortProtocol;
    uint8_t bTargetPortProtocol;
    uint8_t bRestricted2[8];
    uint8_t bSASAddress[8];
    uint8_t bPhyIdentifier;
    uint8_t bSignalClass;
    uint8_t bReserved[6];
};
// Two 28-byte identify records, the phy's own and that of its attached neighbour, surround eight
// single bytes, which gives 64.
struct CSMI_SAS_PHY_ENTITY {
    CSMI_SAS_IDENTIFY Identify;
    uint8_t bPortIdentifier;
    uint8_t bNegotiatedLinkRate;
    uint8_t bMinimumLinkRate;
    uint8_t bMaximumLinkRate;
    uint8_t bPhyChangeCount;
    uint8_t bAutoDiscover;
    uint8_t bPhyFeatures;
    uint8_t bReserved;
    CSMI_SAS_IDENTIFY Attached;
};
static_assert(sizeof(CSMI_SAS_PHY_ENTITY) == 64, "phy entity");
// The array has 32 entries whatever bNumberOfPhys says, so the request has one fixed size: 20 + 4
// + 32 * 64 = 2072. Entries from bNumberOfPhys on carry no phy.
struct CSMI_SAS_PHY_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bNumberOfPhys;
    uint8_t bReserved[3];
    CSMI_SAS_PHY_ENTITY Phy[32];
};
static_assert(sizeof(CSMI_SAS_PHY_INFO_BUFFER) == 2072, "phy info");

// Request and reply share one buffer: the part up to Request is filled by the caller, the part
// from bConnectionStatus on by the driver. Each frame area starts with four head bytes, which
// leaves 1016 of its 1020 for the rest of the frame.
struct CSMI_SAS_SMP_PASSTHRU_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t bConnectionRate;
    uint8_t bReserved;
    uint8_t bDestinationSASAddress[8];
    uint32_t uRequestLength;
    uint8_t Request[1020]; // frame type, function, 2 reserved, request bytes
    uint8_t bConnectionStatus;
    uint8_t bReserved2[3];
    uint32_t uResponseBytes;
    uint8_t Response[1020]; // frame type, function, function result, reserved, response bytes
};
static_assert(sizeof(CSMI_SAS_SMP_PASSTHRU_BUFFER) == 2084, "smp pass-through");

// The caller fills the fields up to uDataLength, and the reply starts at bConnectionStatus.
// bDataBuffer marks the start of data of variable length at offset 360, while sizeof is 364
// because of tail padding. Locate data by the member's offset, not by the size of the struct.
struct CSMI_SAS_SSP_PASSTHRU_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t bConnectionRate;
    uint8_t bReserved;
    uint8_t bDestinationSASAddress[8];
    uint8_t bLun[8];
    uint8_t bCDBLength;
    uint8_t bAdditionalCDBLength;
    uint8_t bReserved2[2];
    uint8_t bCDB[16];
    uint32_t uFlags;
    uint8_t bAdditionalCDB[24];
    uint32_t uDataLength;
    uint8_t bConnectionStatus;
    uint8_t bReserved3[3];
    uint8_t bDataPresent;
    uint8_t bStatus;
    uint8_t bResponseLength[2];
    uint8_t bResponse[256];
    uint32_t uDataBytes;
    uint8_t bDataBuffer[1];
};
static_assert(sizeof(CSMI_SAS_SSP_PASSTHRU_BUFFER) == 364, "ssp pass-through");
#define CSMI_SAS_SSP_READ 0x01

// Built like the SSP record, with ATA frames in place of a command block and sense. Data starts at
// offset 156, four bytes before the padded size of 160.
struct CSMI_SAS_STP_PASSTHRU_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t bConnectionRate;
    uint8_t bReserved;
    uint8_t bDestinationSASAddress[8];
    uint8_t bReserved2[4];
    uint8_t bCommandFIS[20];
    uint32_t uFlags;
    uint32_t uDataLength;
    uint8_t bConnectionStatus;
    uint8_t bReserved3[3];
    uint8_t bStatusFIS[20];
    uint32_t uSCR[16];
    uint32_t uDataBytes;
    uint8_t bDataBuffer[1];
};
static_assert(sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER) == 160, "stp pass-through");
#define CSMI_SAS_STP_READ 0x01
#define CSMI_SAS_STP_PIO 0x10

struct CSMI_SAS_SATA_SIGNATURE_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bPhyIdentifier;
    uint8_t bReserved[3];
    uint8_t bSignatureFIS[20];
};
static_assert(sizeof(CSMI_SAS_SATA_SIGNATURE_BUFFER) == 44, "sata signature");

// Maps a SAS address and LUN to a host, path, target and LUN. The record for the opposite lookup
// has the same size but the two groups in reverse order, so the structs are not interchangeable.
struct CSMI_SAS_GET_SCSI_ADDRESS_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bSASAddress[8];
    uint8_t bSASLun[8];
    uint8_t bHostIndex, bPathId, bTargetId, bLun;
};
static_assert(sizeof(CSMI_SAS_GET_SCSI_ADDRESS_BUFFER) == 40, "scsi address");

struct CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bHostIndex, bPathId, bTargetId, bLun;
    uint8_t bSASAddress[8];
    uint8_t bSASLun[8];
};
static_assert(sizeof(CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER) == 40, "device address");

// 36 bytes per connector, and the buffer below has 32 of them: 20 + 32 * 36 = 1172.
struct CSMI_SAS_CONNECTOR_INFO {
    uint32_t uPinout;
    uint8_t bConnector[16];
    uint8_t bLocation;
    uint8_t bReserved[15];
};
struct CSMI_SAS_CONNECTOR_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_CONNECTOR_INFO Reference[32];
};
static_assert(sizeof(CSMI_SAS_CONNECTOR_INFO_BUFFER) == 1172, "connector info");

struct CSMI_SAS_LOCATION_IDENTIFIER {
    uint32_t bLocationFlags;
    uint8_t bSASAddress[8];
    uint8_t bSASLun[8];
    uint8_t bEnclosureIdentifier[8];
    uint8_t bEnclosureName[32];
    uint8_t bBayPrefix[32];
    uint8_t bBayIdentifier;
    uint8_t bLocationState;
    uint8_t bI2cDeviceHandle;
    uint8_t bReserved;
};
static_assert(sizeof(CSMI_SAS_LOCATION_IDENTIFIER) == 96, "location identifier");
// The location header; bNumberOfLocationIdentifiers identifiers follow it.
struct CSMI_SAS_GET_LOCATION_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bHostIndex, bPathId, bTargetId, bLun;
    uint8_t bIdentify;
    uint8_t bNumberOfLocationIdentifiers;
    uint8_t bLengthOfLocationIdentifier;
    uint8_t bReserved;
};
static_assert(sizeof(CSMI_SAS_GET_LOCATION_BUFFER) == 28, "location");
// Room for the largest count that bNumberOfLocationIdentifiers, a single byte, can express: 28 +
// 255 * 96 = 24508.
#define CSMI_LOCATION_BUFFER_SIZE 24508

struct CSMI_SAS_VOSK_CARRIER_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bI2cDeviceHandle;
    uint8_t bDevicePresent;
    uint8_t bAuthenticationStatus;
    uint8_t bReserved[30];
};
static_assert(sizeof(CSMI_SAS_VOSK_CARRIER_INFO_BUFFER) == 56, "carrier info");

// bPad puts uOffset on an even offset explicitly. The transfer length stands behind the fixed
// 512-byte data area, at offset 536, so it does not move when fewer bytes are transferred.
struct CSMI_SAS_I2C_TRANSFER_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bI2cDeviceHandle;
    uint8_t bPad;
    uint16_t uOffset;
    uint8_t bDataBuffer[512];
    uint16_t uTransferLength;
};
static_assert(sizeof(CSMI_SAS_I2C_TRANSFER_BUFFER) == 540, "i2c transfer");

struct orva_header_t {
    uint32_t iocnum, host, channel, id, lun;
};
struct orva_host_info_t {
    orva_header_t hdr;
    uint16_t vendor, device, subsystem_vendor, subsystem_id;
    uint8_t devfn, bus;
    uint16_t host_no;
    uint8_t fw_version[16];
    uint8_t serial_number[24];
    uint32_t ioc_status, bus_phys_width, base_io_addr, upic_info;
    uint64_t hard_resets, soft_resets, timeouts;
};
// The size is also encoded in ORVA_HOST_INFO_IOCTL, whose upper half 0x8070 holds the read
// direction and 0x70 = 112 bytes. Changing the struct means changing the request number too. The
// 64-bit counters start at offset 88, a multiple of 8, so no padding is needed.
static_assert(sizeof(orva_host_info_t) == 112, "host info");

#endif
