// One wrapper per CSMI request: header set up, then the ioctl.
#include "sasioctl.h"

#include <cstddef>

namespace {

// The head of an SMP response frame.
struct SMP_RESPONSE_HEAD {
    // Used just for offsetof, so the order matters: bFunctionResult must stay at byte 2 of the
    // response.
    BYTE bFrameType, bFunction, bFunctionResult, bResponseLength;
};

// BUFFER must start with an IOCTL_HEADER and SIZE must count the whole buffer, header included; a
// smaller SIZE would make the unsigned subtraction for Length wrap.
int send(SAS_HANDLE h, uint32_t code, void *buffer, size_t size)
{
    IOCTL_HEADER *hdr = static_cast<IOCTL_HEADER *>(buffer);
    hdr->Timeout = 60;
    // Cleared so that a code left from an earlier use of the buffer is not mistaken for this
    // request's.
    hdr->ReturnCode = 0;
    hdr->Length = (uint32_t)(size - sizeof(IOCTL_HEADER));
    return SasDeviceIoControl(h, code, buffer, size, nullptr);
}

// Takes the size from the pointer's type, so it suits requests without trailing data; those whose
// length varies call send with an explicit size.
template <typename B>
int send_fixed(SAS_HANDLE h, uint32_t code, B *b)
{
    return send(h, code, b, sizeof *b);
}

// Data bytes a pass-through reply says it moved, capped at the request's.
uint32_t data_moved(uint32_t reported, uint32_t asked)
{
    // With 255 bytes asked and 512 reported the result is 255, which keeps the callers' copies
    // inside their buffers.
    return reported < asked ? reported : asked;
}

} // namespace

int CsmiSasGetDriverInfo(SAS_HANDLE h, CSMI_SAS_DRIVER_INFO_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_DRIVER_INFO, b); }
int CsmiSasGetControllerConfig(SAS_HANDLE h, CSMI_SAS_CNTLR_CONFIG_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_CNTLR_CONFIG, b); }
int CsmiSasGetControllerStatus(SAS_HANDLE h, CSMI_SAS_CNTLR_STATUS_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_CNTLR_STATUS, b); }
int CsmiSasGetRaidInfo(SAS_HANDLE h, CSMI_SAS_RAID_INFO_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_RAID_INFO, b); }
// The caller passes the allocated size, since the structure's type alone does not tell how much
// room the reply has.
int CsmiSasGetRaidConfig(SAS_HANDLE h, CSMI_SAS_RAID_CONFIG_BUFFER *b, size_t size) { return send(h, CC_CSMI_SAS_GET_RAID_CONFIG, b, size); }
int CsmiSasGetPhyInfo(SAS_HANDLE h, CSMI_SAS_PHY_INFO_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_PHY_INFO, b); }
int CsmiSasGetSataSignature(SAS_HANDLE h, CSMI_SAS_SATA_SIGNATURE_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_SATA_SIGNATURE, b); }
int CsmiSasGetScsiAddress(SAS_HANDLE h, CSMI_SAS_GET_SCSI_ADDRESS_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_SCSI_ADDRESS, b); }
int CsmiSasGetDeviceAddress(SAS_HANDLE h, CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_DEVICE_ADDRESS, b); }
int CsmiSasGetConnectorInfo(SAS_HANDLE h, CSMI_SAS_CONNECTOR_INFO_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_CONNECTOR_INFO, b); }
int CsmiSasGetLocation(SAS_HANDLE h, CSMI_SAS_GET_LOCATION_BUFFER *b, size_t size) { return send(h, CC_CSMI_SAS_GET_LOCATION, b, size); }
int CsmiSasGetVoskCarrierInfo(SAS_HANDLE h, CSMI_SAS_VOSK_CARRIER_INFO_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_GET_VOSK_CARRIER_INFO, b); }
int CsmiSasReadI2C(SAS_HANDLE h, CSMI_SAS_I2C_TRANSFER_BUFFER *b) { return send_fixed(h, CC_CSMI_SAS_READ_I2C, b); }

int CsmiSasSmpPassThru(SAS_HANDLE h, CSMI_SAS_SMP_PASSTHRU_BUFFER *b)
{
    int rc = send_fixed(h, CC_CSMI_SAS_SMP_PASSTHRU, b);
    if (rc != 0)
        return rc;
    // The ioctl can succeed while the expander refuses: a failed connection or nonzero function
    // result becomes -2, distinct from the ioctl's own code.
    return b->bConnectionStatus != 0 || b->Response[offsetof(SMP_RESPONSE_HEAD, bFunctionResult)] != 0 ? -2 : 0;
}

int CsmiSasSspPassThru(SAS_HANDLE h, CSMI_SAS_SSP_PASSTHRU_BUFFER *b, uint32_t *dataBytes)
{
    // uDataLength must be set beforehand, and the allocation must extend that far past the
    // structure.
    int rc = send(h, CC_CSMI_SAS_SSP_PASSTHRU, b, sizeof *b + b->uDataLength);
    if (rc != 0)
        return rc;
    // A nonzero SCSI status, such as 2 for CHECK CONDITION, counts as failure and leaves
    // *dataBytes untouched, so callers start it at 0.
    if (b->bConnectionStatus != 0 || b->bStatus != 0)
        return -2;
    if (dataBytes)
        *dataBytes = data_moved(b->uDataBytes, b->uDataLength);
    return 0;
}

// Sized like the SSP request, but the result is the ioctl's code alone. The moved byte count is
// optional: a null dataBytes skips it.
int CsmiSasStpPassThru(SAS_HANDLE h, CSMI_SAS_STP_PASSTHRU_BUFFER *b, uint32_t *dataBytes)
{
    int rc = send(h, CC_CSMI_SAS_STP_PASSTHRU, b, sizeof *b + b->uDataLength);
    if (rc != 0)
        return rc;
    if (dataBytes)
        *dataBytes = data_moved(b->uDataBytes, b->uDataLength);
    return 0;
}
