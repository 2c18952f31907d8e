// Simulated SAS controllers: the device requests (SCSI and SAS addresses,
// locations, drive carriers and their I2C registers).
#include "sasctl.h"

namespace devsim {
namespace sasctl {

// Answers requests about single devices by searching the adapter's device map, using the SAS
// address, the SCSI target id or the I2C handle found in the request. Target ids are positions in
// the map, which is ordered by name, so adding or renaming a device in the file can shift the ids
// of others. Replies are written into the request's own buffer, and the adapter is only read.
int answer_device(const Adapter &a, uint32_t code, uint8_t *buf, size_t /*size*/, bool garble)
{
    switch (code) {
    case CC_CSMI_SAS_GET_SCSI_ADDRESS: {
        auto *b = reinterpret_cast<CSMI_SAS_GET_SCSI_ADDRESS_BUFFER *>(buf);
        const Dev *d = find_addr(a, b->bSASAddress);
        if (!d || !d->present || d->kind == EXPANDER)
            return CSMI_SAS_STATUS_FAILED;
        b->bHostIndex = (uint8_t)a.host_no;
        b->bPathId = 0;
        b->bTargetId = (uint8_t)target_id(a, d);
        b->bLun = 0;
        return 0;
    }
    case CC_CSMI_SAS_GET_DEVICE_ADDRESS: {
        auto *b = reinterpret_cast<CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER *>(buf);
        int i = 0;
        for (const auto &kv : a.devs) {
            // The counter advances first, so every device uses up an id, even an expander, which
            // is then refused. With devices a, b and c where b is an expander, ids 0 and 2 work
            // and 1 fails.
            if (i++ == b->bTargetId && b->bHostIndex == (uint8_t)a.host_no && kv.second.kind != EXPANDER) {
                memcpy(b->bSASAddress, kv.second.addr.b, 8);
                memset(b->bSASLun, 0, 8);
                return 0;
            }
        }
        return CSMI_SAS_STATUS_FAILED;
    }
    case CC_CSMI_SAS_GET_LOCATION: {
        auto *b = reinterpret_cast<CSMI_SAS_GET_LOCATION_BUFFER *>(buf);
        // The caller has to state the identifier size it was built with; a different layout is
        // refused before anything is written behind the header.
        if (b->bLengthOfLocationIdentifier != sizeof(CSMI_SAS_LOCATION_IDENTIFIER))
            return CSMI_SAS_STATUS_INVALID_PARAMETER;
        const Dev *d = nullptr;
        int i = 0;
        for (const auto &kv : a.devs)
            if (i++ == b->bTargetId && b->bHostIndex == (uint8_t)a.host_no && b->bPathId == 0)
                d = &kv.second;
        if (!d || d->kind == EXPANDER || !d->present)
            return CSMI_SAS_STATUS_FAILED;
        auto *l = reinterpret_cast<CSMI_SAS_LOCATION_IDENTIFIER *>(b + 1);
        memset(l, 0, sizeof *l);
        l->bLocationFlags = CSMI_SAS_LOCATION_SAS_ADDRESS_VALID;
        memcpy(l->bSASAddress, d->addr.b, 8);
        // Bay 0 stands for no known bay, so the valid flag is left out.
        if (d->bay) {
            l->bLocationFlags |= CSMI_SAS_LOCATION_BAY_IDENTIFIER_VALID;
            l->bBayIdentifier = (uint8_t)d->bay;
        }
        if (d->carrier)
            l->bI2cDeviceHandle = (uint8_t)d->i2c;
        b->bNumberOfLocationIdentifiers = garble ? 0xFF : 1;
        return 0;
    }
    case CC_CSMI_SAS_GET_VOSK_CARRIER_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_VOSK_CARRIER_INFO_BUFFER *>(buf);
        // An unused handle is a normal answer with both fields 0, not a failure. The loop runs on
        // after a match, so the last carrier by name decides if handles repeat.
        b->bDevicePresent = 0;
        b->bAuthenticationStatus = 0;
        for (const auto &kv : a.devs) {
            const Dev &d = kv.second;
            if (d.carrier && d.present && d.i2c == b->bI2cDeviceHandle) {
                b->bDevicePresent = 1;
                b->bAuthenticationStatus = (uint8_t)d.auth;
            }
        }
        return 0;
    }
    case CC_CSMI_SAS_READ_I2C: {
        auto *b = reinterpret_cast<CSMI_SAS_I2C_TRANSFER_BUFFER *>(buf);
        // The widening keeps the sum from wrapping where size_t has 64 bits, so a huge offset
        // cannot pass as a small one.
        if (b->uOffset + (size_t)b->uTransferLength > sizeof b->bDataBuffer)
            return CSMI_SAS_STATUS_INVALID_PARAMETER;
        for (const auto &kv : a.devs) {
            const Dev &d = kv.second;
            if (d.carrier && d.present && d.i2c == b->bI2cDeviceHandle) {
                // Register image of the carrier: handle at 0, application firmware at 2, boot
                // firmware at 12, zero elsewhere.
                uint8_t regs[13] = {0};
                regs[0] = (uint8_t)d.i2c;
                regs[2] = (uint8_t)d.app_fw;
                regs[12] = (uint8_t)d.boot_fw;
                memset(b->bDataBuffer, 0, sizeof b->bDataBuffer);
                // Reads past the last register give the zeros set above: offset 12 with length 4
                // returns boot_fw and three zeros.
                for (size_t i = 0; i < b->uTransferLength && b->uOffset + i < sizeof regs; i++)
                    b->bDataBuffer[i] = regs[b->uOffset + i];
                return 0;
            }
        }
        return CSMI_SAS_STATUS_FAILED;
    }
    }
    return CSMI_SAS_STATUS_BAD_CNTL_CODE;
}

} // namespace sasctl
} // namespace devsim
