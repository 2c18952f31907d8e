// Simulated SAS controllers: the controller requests (driver, configuration,
// status, RAID sets, phys, connectors).
#include "sasctl.h"

namespace devsim {
namespace sasctl {

// Answers the controller-level CSMI requests from the loaded Adapter, which stays unchanged. The
// switch picks a structure by request code, lays it over buf and fills it in place, so inputs such
// as the RAID set index are read from the same bytes that carry the reply. The caller must already
// have checked that buf is large enough for that structure. Where a request honours garble, the
// reply keeps its layout but carries unterminated texts or absurd counts. A code outside the
// switch ends in CSMI_SAS_STATUS_BAD_CNTL_CODE.
int answer_controller(const Adapter &a, uint32_t code, uint8_t *buf, size_t size, bool garble)
{
    switch (code) {
    case CC_CSMI_SAS_GET_DRIVER_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_DRIVER_INFO_BUFFER *>(buf);
        memset(&b->Information, 0, sizeof b->Information);
        copy_text(b->Information.szName, sizeof b->Information.szName, a.drv_name);
        copy_text(b->Information.szDescription, sizeof b->Information.szDescription, a.drv_desc);
        b->Information.usMajorRevision = (uint16_t)a.drv[0];
        b->Information.usMinorRevision = (uint16_t)a.drv[1];
        b->Information.usBuildRevision = (uint16_t)a.drv[2];
        b->Information.usReleaseRevision = (uint16_t)a.drv[3];
        // The single memset starts at szName and runs on over szDescription, so the two arrays
        // must stay adjacent in the structure.
        if (garble) // texts without their terminating NUL
            memset(b->Information.szName, 'X', sizeof b->Information.szName + sizeof b->Information.szDescription);
        return 0;
    }
    case CC_CSMI_SAS_GET_CNTLR_CONFIG: {
        auto *b = reinterpret_cast<CSMI_SAS_CNTLR_CONFIG_BUFFER *>(buf);
        CSMI_SAS_CNTLR_CONFIG &c = b->Configuration;
        memset(&c, 0, sizeof c);
        c.uBoardID = a.board;
        c.bIoBusType = CSMI_SAS_BUS_TYPE_PCI;
        c.BusAddress.PciAddress = {(uint8_t)a.pci[0], (uint8_t)a.pci[1], (uint8_t)a.pci[2], 0};
        copy_text(c.szSerialNumber, sizeof c.szSerialNumber, a.serial);
        if (garble)
            memset(c.szSerialNumber, 'X', sizeof c.szSerialNumber);
        c.usMajorRevision = (uint16_t)a.fw[0], c.usMinorRevision = (uint16_t)a.fw[1];
        c.usBuildRevision = (uint16_t)a.fw[2], c.usReleaseRevision = (uint16_t)a.fw[3];
        c.usBIOSMajorRevision = (uint16_t)a.bios[0], c.usBIOSMinorRevision = (uint16_t)a.bios[1];
        c.usBIOSBuildRevision = (uint16_t)a.bios[2], c.usBIOSReleaseRevision = (uint16_t)a.bios[3];
        return 0;
    }
    case CC_CSMI_SAS_GET_CNTLR_STATUS: {
        auto *b = reinterpret_cast<CSMI_SAS_CNTLR_STATUS_BUFFER *>(buf);
        b->uStatus = (uint32_t)a.status;
        b->uOfflineReason = 0;
        return 0;
    }
    case CC_CSMI_SAS_GET_PHY_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_PHY_INFO_BUFFER *>(buf);
        // Clears all that follows the IOCTL header, which needs bNumberOfPhys to be the first
        // member after it. Entries without a configured phy stay zero.
        memset(&b->bNumberOfPhys, 0, sizeof *b - sizeof b->IoctlHeader);
        int n = 0;
        for (const auto &kv : a.phys) {
            // The phy number itself is the array index; load_line admits only 0 to 31.
            CSMI_SAS_PHY_ENTITY &e = b->Phy[kv.first];
            e.Identify.bDeviceType = CSMI_SAS_END_DEVICE;
            e.Identify.bInitiatorPortProtocol = CSMI_SAS_PROTOCOL_SSP | CSMI_SAS_PROTOCOL_SMP | CSMI_SAS_PROTOCOL_STP;
            memcpy(e.Identify.bSASAddress, kv.second.addr.b, 8);
            e.Identify.bPhyIdentifier = (uint8_t)kv.first;
            e.bPortIdentifier = (uint8_t)kv.first;
            e.bNegotiatedLinkRate = 0x0A;
            const Dev *d = find_dev(a, kv.second.dev);
            // An unknown or absent device leaves Attached zeroed, as for a phy with nothing
            // plugged in.
            if (d && d->present)
                fill_identify(e.Attached, d);
            n++;
        }
        b->bNumberOfPhys = (uint8_t)(garble ? 0xFF : n);
        return 0;
    }
    case CC_CSMI_SAS_GET_CONNECTOR_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_CONNECTOR_INFO_BUFFER *>(buf);
        memset(b->Reference, 0, sizeof b->Reference);
        if (a.connectors.empty())
            return CSMI_SAS_STATUS_FAILED;
        for (const auto &kv : a.connectors) {
            // The field has a fixed width and no terminating NUL: a three-letter name is followed
            // by 13 blanks.
            Bytes t(16, ' ');
            put_text(t, 0, 16, kv.second);
            memcpy(b->Reference[kv.first].bConnector, t.data(), 16);
        }
        return 0;
    }
    case CC_CSMI_SAS_GET_RAID_INFO: {
        auto *b = reinterpret_cast<CSMI_SAS_RAID_INFO_BUFFER *>(buf);
        // A controller without RAID sets answers with a count of 0.
        b->uNumRaidSets = garble ? 0xFFFFFFFFu : (uint32_t)a.raid.size();
        b->uMaxDrivesPerSet = garble ? 0xFFFFFFFFu : (uint32_t)a.max_drives;
        return 0;
    }
    case CC_CSMI_SAS_GET_RAID_CONFIG: {
        auto *b = reinterpret_cast<CSMI_SAS_RAID_CONFIG_BUFFER *>(buf);
        // The index is a key, not a position: with sets 0 and 5 loaded, asking for 1 is an invalid
        // parameter.
        auto it = a.raid.find((int)b->uRaidSetIndex);
        if (it == a.raid.end())
            return CSMI_SAS_STATUS_INVALID_PARAMETER;
        const RaidSet &r = it->second;
        b->uCapacity = r.capacity;
        b->uStripeSize = r.stripe;
        b->bRaidType = (uint8_t)r.type;
        b->bStatus = (uint8_t)r.status;
        b->bInformation = (uint8_t)r.info;
        // garble wins, then a drive-count from the file, then the real member count. Three members
        // with drive-count 7 report 7, while the loop below still writes at most three entries.
        b->bDriveCount = (uint8_t)(garble ? 0xFF : r.count_override >= 0 ? r.count_override : (int)r.members.size());
        // Entries that fit behind the fixed part. SIZE must be at least sizeof *b, or the unsigned
        // subtraction wraps. With room for two entries and five members, two are written and the
        // count still says 5.
        size_t fits = (size - sizeof *b) / sizeof(CSMI_SAS_RAID_DRIVES);
        auto *e = reinterpret_cast<CSMI_SAS_RAID_DRIVES *>(b + 1);
        for (size_t i = 0; i < r.members.size() && i < fits; i++) {
            memset(&e[i], 0, sizeof e[i]);
            const Dev *d = find_dev(a, r.members[i].disk);
            // A member whose disk is not defined keeps zeroed identity fields but still reports
            // its usage and status.
            if (d) {
                Bytes t(40, ' ');
                put_text(t, 0, 40, d->vendor + " " + d->model);
                memcpy(e[i].bModel, t.data(), 40);
                // The buffer is reused: put_text rewrites the full width that is copied next, so
                // no text of the previous field leaks through.
                put_text(t, 0, 8, d->firmware);
                memcpy(e[i].bFirmware, t.data(), 8);
                put_text(t, 0, 40, d->serial);
                memcpy(e[i].bSerialNumber, t.data(), 40);
                memcpy(e[i].bSASAddress, d->addr.b, 8);
            }
            e[i].bDriveUsage = (uint8_t)r.members[i].usage;
            e[i].bDriveStatus = (uint8_t)r.members[i].status;
        }
        return 0;
    }
    }
    return CSMI_SAS_STATUS_BAD_CNTL_CODE;
}

} // namespace sasctl
} // namespace devsim
