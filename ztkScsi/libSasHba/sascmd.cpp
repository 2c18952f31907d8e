// SCSI, ATA and SMP commands sent through the CSMI pass-through requests,
// each taking what it needs from the reply. Every length a reply carries is
// checked against the bytes that came back before it is used.
#include "sasioctl.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Turns questions about drives, enclosures and expanders into pass-through requests and decodes
// the replies into the caller's records. A Target is built from a drive, phy or expander record
// and borrows its address pointer, so the record must outlive it. The public functions fill in a
// command, hand it to ssp_read, stp_read or smp_request, and index fixed offsets of the
// zero-filled result. State lives in the drive record: location lookup supplies the carrier handle
// that the carrier queries need, and authentication must be settled before expander-attached
// carrier versions are accepted.
struct Target {
    BYTE phy;
    BYTE port;
    const BYTE *addr;
};

// A drive record gives no port here; in CSMI, port 0xFF means the port is ignored, so phy and
// address select the device.
Target drive_target(const SAS_LL_PHYDRV *d) { return {d->Data.bPhyIdentifier, 0xFF, d->bSASAddress}; }
Target entity_target(const CSMI_SAS_PHY_ENTITY *e) { return {e->Identify.bPhyIdentifier, e->bPortIdentifier, e->Attached.bSASAddress}; }
Target expander_target(const SAS_LL_EXPANDER *x) { return {x->bPhyIdentifier, x->bPortIdentifier, x->bSASAddress}; }

// A read through SSP: DATA gets LEN bytes (zero beyond what the target sent).
int ssp_read(SAS_LL_HBA *hba, const Target &t, const std::vector<BYTE> &cdb, std::vector<BYTE> *data, size_t len)
{
    // Zeroing comes before anything that can fail, so even after an error callers may index all
    // LEN bytes.
    data->assign(len, 0);
    void *mem;
    // The SSP wrapper sends the structure plus uDataLength bytes, so the allocation must cover
    // both.
    size_t size = sizeof(CSMI_SAS_SSP_PASSTHRU_BUFFER) + len;
    if (SasGetMemory(size, &mem) != 0)
        return -1;
    auto *b = static_cast<CSMI_SAS_SSP_PASSTHRU_BUFFER *>(mem);
    b->bPhyIdentifier = t.phy;
    b->bPortIdentifier = t.port;
    b->bConnectionRate = 0;
    memcpy(b->bDestinationSASAddress, t.addr, 8);
    b->bCDBLength = (BYTE)cdb.size();
    // The copy stops at 16 bytes; the commands built in this file are 6, 10 or 16 bytes long.
    memcpy(b->bCDB, cdb.data(), cdb.size() < 16 ? cdb.size() : 16);
    b->uFlags = CSMI_SAS_SSP_READ;
    b->uDataLength = (uint32_t)len;
    uint32_t got = 0;
    int rc = CsmiSasSspPassThru(hba->hHBA, b, &got);
    // The wrapper caps got at uDataLength, which is len, so this copy fits *data. A short reply
    // still returns 0 and leaves zeros behind it.
    if (rc == 0 && got)
        memcpy(data->data(), b->bDataBuffer, got);
    SasFreeMemory(mem);
    return rc;
}

// A PIO read through STP with a register host-to-device FIS.
int stp_read(SAS_LL_HBA *hba, const Target &t, BYTE command, BYTE count, BYTE lbaLow, std::vector<BYTE> *data, size_t len)
{
    data->assign(len, 0);
    void *mem;
    size_t size = sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER) + len;
    if (SasGetMemory(size, &mem) != 0)
        return -1;
    auto *b = static_cast<CSMI_SAS_STP_PASSTHRU_BUFFER *>(mem);
    b->bPhyIdentifier = t.phy;
    b->bPortIdentifier = t.port;
    memcpy(b->bDestinationSASAddress, t.addr, 8);
    // FIS type 0x27 is register host-to-device, and 0x80 in byte 1 marks it as carrying a command
    // rather than a control update.
    b->bCommandFIS[0] = 0x27;
    b->bCommandFIS[1] = 0x80;
    b->bCommandFIS[2] = command;
    b->bCommandFIS[4] = lbaLow;
    b->bCommandFIS[12] = count;
    b->uFlags = CSMI_SAS_STP_READ | CSMI_SAS_STP_PIO;
    b->uDataLength = (uint32_t)len;
    uint32_t got = 0;
    int rc = CsmiSasStpPassThru(hba->hHBA, b, &got);
    if (rc == 0 && got)
        memcpy(data->data(), b->bDataBuffer, got);
    SasFreeMemory(mem);
    return rc;
}

// An SMP request; RESPONSE gets the response frame (SIZE bytes, zero-filled
// beyond what came back). Returns -1 when the response is empty.
int smp_request(SAS_LL_HBA *hba, const Target &t, BYTE function, const BYTE *extra, uint32_t reqLen, BYTE *response, size_t size)
{
    memset(response, 0, size);
    void *mem;
    if (SasGetMemory(sizeof(CSMI_SAS_SMP_PASSTHRU_BUFFER), &mem) != 0)
        return -1;
    auto *b = static_cast<CSMI_SAS_SMP_PASSTHRU_BUFFER *>(mem);
    b->bPhyIdentifier = t.phy;
    b->bPortIdentifier = t.port;
    memcpy(b->bDestinationSASAddress, t.addr, 8);
    b->Request[0] = 0x40;
    b->Request[1] = function;
    // The first 4 request bytes are the frame head, so reqLen counts them too: 12 means 8 bytes
    // taken from EXTRA.
    if (extra && reqLen > 4)
        memcpy(b->Request + 4, extra, reqLen - 4);
    b->uRequestLength = reqLen;
    int rc = CsmiSasSmpPassThru(hba->hHBA, b);
    if (rc == 0) {
        // The reported count is limited first by the driver's response array, then by the caller's
        // SIZE, so neither side of the copy is overrun.
        size_t n = b->uResponseBytes < sizeof b->Response ? b->uResponseBytes : sizeof b->Response;
        if (n == 0)
            rc = -1;
        memcpy(response, b->Response, n < size ? n : size);
    }
    SasFreeMemory(mem);
    return rc;
}

uint32_t be16(const BYTE *p) { return (uint32_t)p[0] << 8 | p[1]; }
// The casts come before the shifts because a BYTE promotes to int, where shifting a value of 128
// or more left by 24 would reach the sign bit.
uint32_t be32(const BYTE *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// MODE SENSE(6) page PAGE with DBD; the reply bytes in *DATA.
int mode_sense(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, BYTE page, std::vector<BYTE> *data)
{
    return ssp_read(hba, drive_target(d), {0x1A, 0x08, page, 0, 255, 0}, data, 255);
}

// The top two bits of PCPAGE are the page control and the low six the page code: 0x6F is
// cumulative values of page 0x2F. The allocation length goes in high byte first, so 1204 (0x04B4)
// becomes 0x04, 0xB4.
int log_sense(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, BYTE pcPage, size_t alloc, std::vector<BYTE> *data)
{
    return ssp_read(hba, drive_target(d), {0x4D, 0, pcPage, 0, 0, 0, 0, (BYTE)(alloc >> 8), (BYTE)alloc, 0}, data, alloc);
}

// The work-load log parameter at OFFSET of a reply of SIZE bytes: version
// at V, hours at H, endurance used at P, SMART bit in byte S.
struct WllLayout {
    size_t version, hours, used, smart;
};
// Returns -1 or 1 without touching *hours and *used. The SMART flag is only ever set here, so an
// earlier 1 survives a reply with the bit clear.
int take_workload(const std::vector<BYTE> &r, size_t base, const WllLayout &l, SAS_LL_PHYDRV *d, uint32_t *hours, uint32_t *used)
{
    // Version is the highest offset in both layouts used, so this one check also covers hours,
    // used and the SMART byte.
    if (base + l.version + 4 > r.size())
        return -1;
    // Byte order comparison: "QV02" and an all-zero reply rank below "QV03", while later versions
    // such as "QV04" pass.
    if (memcmp(&r[base + l.version], "QV03", 4) < 0)
        return 1;
    *hours = be16(&r[base + l.hours]);
    *used = be16(&r[base + l.used]);
    if (r[base + l.smart] & 0x08)
        d->Data.phyDrvWLLSmart = 1;
    return 0;
}

} // namespace

namespace {

// INQUIRY (EVPD with PAGE when EVPD) of LEN bytes into OUT; OUT is left as it
// was when the command fails.
int inquiry(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, bool evpd, BYTE page, void *out, BYTE len)
{
    std::vector<BYTE> r;
    int rc = ssp_read(hba, entity_target(e), {0x12, (BYTE)(evpd ? 1 : 0), page, 0, len, 0}, &r, len);
    if (rc == 0)
        memcpy(out, r.data(), len);
    return rc;
}

} // namespace

int CsmiGetIdentifyInfo(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, BUS_INQUIRY_DATA *inq)
{
    // Clearing first means a failed INQUIRY leaves zeros, unlike the two vital-page variants
    // below, which keep the caller's old contents.
    memset(inq, 0, sizeof *inq);
    return inquiry(hba, e, false, 0, inq, sizeof *inq);
}

int CsmiGetZentakInquiry(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, BUS_INQUIRY_DATA *inq)
{
    return inquiry(hba, e, true, 0xCC, inq, sizeof *inq);
}

int CsmiGetTBMInquiry(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, TBM_INQUIRY_DATA *tbm)
{
    return inquiry(hba, e, true, 0x85, tbm, sizeof *tbm);
}

int CsmiGetSerialNumber(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, char *field, size_t size)
{
    // A failed command thus leaves an empty string; SIZE must be at least 1.
    field[0] = '\0';
    std::vector<BYTE> r;
    int rc = ssp_read(hba, entity_target(e), {0x12, 1, 0x80, 0, 255, 0}, &r, 255);
    // The serial number follows the page's 4-byte header, which leaves 251 of the 255 bytes.
    if (rc == 0)
        RemoveLeadingBlanks(field, size, &r[4], 251);
    return rc;
}

// Asks READ CAPACITY(10) first and goes to the 16-byte form only when the last block number does
// not fit in 32 bits. If either command that is sent fails, all three size fields become 0.
int CsmiGetCapacity(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    ZTK_SAS_PHYSICAL &p = d->Data;
    std::vector<BYTE> r;
    int rc = ssp_read(hba, drive_target(d), {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, &r, 8);
    uint64_t last = 0, blk = 0;
    bool sixteen = false;
    if (rc == 0) {
        last = be32(&r[0]);
        blk = be32(&r[4]);
        // All ones is the drive's sign that the last block address is too large for this reply,
        // not a real address.
        if (last == 0xFFFFFFFFu) {
            sixteen = true;
            rc = ssp_read(hba, drive_target(d), {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, &r, 32);
            if (rc == 0) {
                last = (uint64_t)be32(&r[0]) << 32 | be32(&r[4]);
                blk = be32(&r[8]);
            }
        }
    }
    if (rc != 0) {
        p.Capacity = p.BlockSize = p.NumOfBlocks = 0;
        return rc;
    }
    // A block length of 0, or one above 1 MiB, leaves the capacity unknown
    // rather than dividing by zero.
    uint64_t perMiB = blk ? 1048576 / blk : 0;
    p.Capacity = perMiB ? (uint32_t)((last + 1) / perMiB) : 0;
    p.BlockSize = (uint32_t)blk;
    // The reply holds the last address, hence the + 1. The 10-byte form cannot overflow, as its
    // largest accepted value is 0xFFFFFFFE; after the 16-byte form 0 is stored, so readers must
    // use Capacity.
    p.NumOfBlocks = sixteen ? 0 : (uint32_t)(last + 1);
    return 0;
}

// Stores 1 when the page could not be read, 2 when its exception-disable bit is set and 3 when
// reporting is enabled. GetCsmiSmartStatus takes 0 to mean not asked yet.
int CsmiIsSmartSupported(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    std::vector<BYTE> r;
    int rc = mode_sense(hba, d, 0x1C, &r);
    // Mode parameter header (4 bytes, no block descriptors), then the page.
    if (rc != 0 || r[0] < 3 + 3)
        d->Data.phyDrvSmartSupported = 1;
    else
        d->Data.phyDrvSmartSupported = (r[4 + 2] & 0x08) ? 2 : 3;
    return rc;
}

// Queries support once if it is still unknown, and reads the log page only for state 3. Any other
// state gives PredictiveFailure 1 and returns 0, even if the support query itself failed.
int GetCsmiSmartStatus(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    if (d->Data.phyDrvSmartSupported == 0)
        CsmiIsSmartSupported(hba, d);
    if (d->Data.phyDrvSmartSupported != 3) {
        d->Data.PredictiveFailure = 1;
        return 0;
    }
    std::vector<BYTE> r;
    int rc = log_sense(hba, d, 0x6F, 1204, &r);
    if (rc != 0)
        d->Data.PredictiveFailure = 1;
    else if (r[8] == 0x5D)
        d->Data.PredictiveFailure = (BYTE)(3 + (r[9] >> 4));
    else
        d->Data.PredictiveFailure = 2;
    return rc;
}

int CsmiGetDriveSpeed(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    std::vector<BYTE> r;
    int rc = mode_sense(hba, d, 0x04, &r);
    BYTE speed = 1;
    // Page length 22 counts from page byte 2, so it reaches page byte 23 and includes the rotation
    // rate at page bytes 20-21, which are r[24] and r[25] after the 4-byte header.
    if (rc == 0 && r[5] >= 22) {
        uint32_t rpm = be16(&r[24]);
        // Each class accepts 99 rpm either side of its nominal 7200, 10000 or 15000. Anything
        // else, including a failed read or a rate of 0, stays at 1.
        if (rpm >= 7101 && rpm <= 7101 + 198)
            speed = 2;
        else if (rpm >= 9901 && rpm <= 9901 + 198)
            speed = 3;
        else if (rpm > 14900 && rpm < 15100)
            speed = 4;
    }
    d->Data.RotationalSpeed = speed;
    return rc;
}

int CsmiGetUsedReallocs(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    std::vector<BYTE> r;
    // 0x0D asks for the grown defect list in format 5. The allocation length of 4 fetches just the
    // header, since the list length is enough to count entries.
    int rc = ssp_read(hba, drive_target(d), {0x37, 0, 0x0D, 0, 0, 0, 0, 0, 4, 0}, &r, 255);
    if (rc != 0)
        return rc;
    uint32_t len = be16(&r[2]);
    // The drive may answer in a format other than the one requested, so the entry size follows the
    // format returned: 24 bytes are 3 entries in format 5 but 6 in format 0.
    switch (r[1] & 0x07) {
    case 0:
    case 6:
        d->Data.UsedReallocs = len / 4;
        break;
    case 4:
    case 5:
        d->Data.UsedReallocs = len / 8;
        break;
    default:
        d->Data.UsedReallocs = 0;
    }
    return 0;
}

int SspReceiveDiagnosticResults(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, BYTE page, BYTE *buf, size_t size)
{
    std::vector<BYTE> r;
    int rc = ssp_read(hba, entity_target(e), {0x1C, 0x01, page, (BYTE)(size >> 8), (BYTE)size, 0}, &r, size + 6);
    // The copy runs even after a failure, when r holds zeros, so BUF never keeps old contents.
    memcpy(buf, r.data(), size);
    return rc;
}

int CsmiCheckSasPhyDrvSSDSupport(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, bool *ssd, bool *wll)
{
    *ssd = *wll = false;
    std::vector<BYTE> r;
    int rc = log_sense(hba, d, 0x40, 252, &r);
    if (rc != 0)
        return rc;
    // The list length is the reply's own claim, so it is limited to the 248 bytes after the header
    // before it bounds the loop.
    size_t n = be16(&r[2]);
    if (n > r.size() - 4)
        n = r.size() - 4;
    for (size_t i = 0; i < n; i++) {
        BYTE code = r[4 + i] & 0x3F;
        *ssd |= code == 0x11;
        *wll |= code == 0x36;
    }
    return 0;
}

// Identify word 217 (bytes 434-435, low byte first) equal to 1 means non-rotating media. Only then
// is the log directory read, where a nonzero word 0xB6 means that log has pages. If that second
// read fails, *ssd stays true beside the error code.
int CsmiCheckSataPhyDrvSSDSupport(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, bool *ssd, bool *wll)
{
    *ssd = *wll = false;
    std::vector<BYTE> r;
    int rc = stp_read(hba, drive_target(d), 0xEC, 1, 0, &r, 512);
    if (rc != 0)
        return rc;
    *ssd = (r[434] | r[435] << 8) == 1;
    if (!*ssd)
        return 0;
    rc = stp_read(hba, drive_target(d), 0x2F, 1, 0, &r, 512);
    if (rc == 0)
        *wll = (r[0] | r[1] << 8) != 0 && (r[2 * 0xB6] | r[2 * 0xB6 + 1] << 8) != 0;
    return rc;
}

int CsmiGetSasPhyDrvWorkloadLoggingInfo(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, uint32_t *hours, uint32_t *used)
{
    std::vector<BYTE> r;
    int rc = log_sense(hba, d, 0x76, 128, &r);
    if (rc != 0)
        return rc;
    // Offsets here count from after the 4-byte log page header; adding the base gives 64, 18, 26
    // and 14, the same absolute positions as in the SATA variant.
    return take_workload(r, 4, {60, 14, 22, 10}, d, hours, used);
}

int CsmiGetSataPhyDrvWorkloadLoggingInfo(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, uint32_t *hours, uint32_t *used)
{
    std::vector<BYTE> r;
    int rc = stp_read(hba, drive_target(d), 0x2F, 1, 0xB6, &r, 128);
    if (rc != 0)
        return rc;
    return take_workload(r, 0, {64, 18, 26, 14}, d, hours, used);
}

int CsmiGetExpndrAttchdVoskCarrierData(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, SAS_LL_PHYDRV *d, BYTE bay)
{
    Target t = entity_target(e);
    t.port = 0xFF;
    std::vector<BYTE> r;
    int rc = ssp_read(hba, t, {0x26, 0, bay, 0, 0, 0, 0x23, 0, 16, 0}, &r, 16);
    // Versions are kept only for a carrier already marked authenticated (4), so that status must
    // be set beforehand. Otherwise both become 0, even when the command succeeds. Bytes 2 and 12
    // match the register map below.
    bool take = rc == 0 && d->Data.phyDrvAuthenticationStatus == 4;
    d->Data.phyDrvVoskCarrierAppFWVersion = take ? r[2] : 0;
    d->Data.phyDrvVoskCarrierBootldrFwVersion = take ? r[12] : 0;
    return rc;
}

namespace {
// The carrier's I2C register map, read from offset 0.
struct VOSK_CARRIER_REGISTERS {
    BYTE bI2cAddress, bCarrierType, bAppFwVersion, bControls[2], bActivityTest, bStatus, bEepromPage, bStrapValues,
        bBoxNumber, bCapabilities, bEepromWriteProtect, bBootldrFwVersion;
};
// The struct's size is the transfer length and its offsets index the raw reply, so a member added
// or moved would read the wrong register.
static_assert(sizeof(VOSK_CARRIER_REGISTERS) == 13, "the carrier's 13 registers");
} // namespace

int CsmiGetDirectAttachedVoskCarrierData(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    CSMI_SAS_I2C_TRANSFER_BUFFER b;
    memset(&b, 0, sizeof b);
    // The handle comes from FindMatchingPhyDrvLocation, which must have matched this drive first.
    b.bI2cDeviceHandle = d->Data.phyDrvVoskCarrierI2CHandle;
    b.uOffset = 0;
    b.uTransferLength = sizeof(VOSK_CARRIER_REGISTERS);
    int rc = CsmiSasReadI2C(hba->hHBA, &b);
    d->Data.phyDrvVoskCarrierAppFWVersion = rc == 0 ? b.bDataBuffer[offsetof(VOSK_CARRIER_REGISTERS, bAppFwVersion)] : 0;
    d->Data.phyDrvVoskCarrierBootldrFwVersion =
        rc == 0 ? b.bDataBuffer[offsetof(VOSK_CARRIER_REGISTERS, bBootldrFwVersion)] : 0;
    return rc;
}

int CsmiGetVoskCarrierAuthenticationStatus(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    ZTK_SAS_PHYSICAL &p = d->Data;
    CSMI_SAS_VOSK_CARRIER_INFO_BUFFER b;
    memset(&b, 0, sizeof b);
    b.bI2cDeviceHandle = p.phyDrvVoskCarrierI2CHandle;
    int rc = CsmiSasGetVoskCarrierInfo(hba->hHBA, &b);
    // An absent device is not an error: it gets status 1 and zero versions, and the request's 0 is
    // returned.
    if (rc != 0 || !b.bDevicePresent) {
        p.phyDrvAuthenticationStatus = 1;
        p.phyDrvVoskCarrierAppFWVersion = p.phyDrvVoskCarrierBootldrFwVersion = 0;
        return rc;
    }
    // Driver values map as 1 to 4, 255 to 3 and 0 to 2. For 1 the version read's result is
    // ignored, so status 4 can go with zero versions. Any other value leaves the drive's fields as
    // they were.
    switch (b.bAuthenticationStatus) {
    case 1:
        p.phyDrvAuthenticationStatus = 4;
        CsmiGetDirectAttachedVoskCarrierData(hba, d);
        break;
    case 255:
    case 0:
        p.phyDrvAuthenticationStatus = b.bAuthenticationStatus ? 3 : 2;
        p.phyDrvVoskCarrierAppFWVersion = p.phyDrvVoskCarrierBootldrFwVersion = 0;
        break;
    }
    return 0;
}

int CsmiSmpReportGeneral(SAS_LL_HBA *hba, SAS_LL_EXPANDER *x)
{
    BYTE resp[64];
    int rc = smp_request(hba, expander_target(x), 0x00, nullptr, 4, resp, sizeof resp);
    if (rc == 0)
        x->NumberOfPhys = resp[9];
    return rc;
}

int CsmiSmpReportManufacturerInformation(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, BYTE *response, size_t size)
{
    return smp_request(hba, entity_target(e), 0x01, nullptr, 4, response, size);
}

int CsmiSmpDiscoverRequest(SAS_LL_HBA *hba, SAS_LL_EXPANDER *x, BYTE phy, BYTE *response, size_t size)
{
    BYTE extra[8] = {0, 0, 0, 0, 0, phy, 0, 0}; // request bytes 4-11; phy at byte 9
    return smp_request(hba, expander_target(x), 0x10, extra, 12, response, size);
}

int CsmiGetPortId(SAS_LL_HBA *hba, BYTE phy, char *text, size_t size)
{
    // PHY indexes the connector reference array below, so it is bounded before anything is
    // allocated.
    if (phy >= 32)
        return -1;
    void *mem;
    if (SasGetMemory(sizeof(CSMI_SAS_CONNECTOR_INFO_BUFFER), &mem) != 0)
        return -1;
    auto *b = static_cast<CSMI_SAS_CONNECTOR_INFO_BUFFER *>(mem);
    int rc = CsmiSasGetConnectorInfo(hba->hHBA, b);
    if (rc == 0) {
        CopyField(text, size < 5 ? size : 5, b->Reference[phy].bConnector, 4);
        RemoveTrailingBlanks(text);
    }
    SasFreeMemory(mem);
    return rc;
}

// On success the caller owns the buffer and must release it with SasFreeMemory; on failure *buf is
// null and *size is not set.
int CsmiGetLocationBuffer(CSMI_SAS_GET_LOCATION_BUFFER **buf, size_t *size)
{
    void *mem;
    *buf = nullptr;
    if (SasGetMemory(CSMI_LOCATION_BUFFER_SIZE, &mem) != 0)
        return -1;
    *buf = static_cast<CSMI_SAS_GET_LOCATION_BUFFER *>(mem);
    *size = CSMI_LOCATION_BUFFER_SIZE;
    return 0;
}

int CsmiGetLocation(SAS_LL_HBA *hba, BYTE host, BYTE path, BYTE target, BYTE lun, CSMI_SAS_GET_LOCATION_BUFFER *buf, size_t size)
{
    if (!buf)
        return 1;
    memset(buf, 0, size);
    buf->bHostIndex = host;
    buf->bPathId = path;
    buf->bTargetId = target;
    buf->bLun = lun;
    // Tells the driver the entry size that CsmiLocationAt later uses as its stride.
    buf->bLengthOfLocationIdentifier = sizeof(CSMI_SAS_LOCATION_IDENTIFIER);
    return CsmiSasGetLocation(hba->hHBA, buf, size);
}

const CSMI_SAS_LOCATION_IDENTIFIER *CsmiLocationAt(const CSMI_SAS_GET_LOCATION_BUFFER *buf, size_t size, unsigned i)
{
    size_t off = sizeof *buf + (size_t)i * sizeof(CSMI_SAS_LOCATION_IDENTIFIER);
    // The entry must lie within both the reply's own count and the buffer's SIZE, so an overstated
    // count cannot lead past the end. The returned pointer is valid while BUF is.
    if (!buf || i >= buf->bNumberOfLocationIdentifiers || off + sizeof(CSMI_SAS_LOCATION_IDENTIFIER) > size)
        return nullptr;
    return reinterpret_cast<const CSMI_SAS_LOCATION_IDENTIFIER *>(reinterpret_cast<const BYTE *>(buf) + off);
}

bool FindMatchingPhyDrvLocation(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, BYTE host, BYTE path, BYTE target, BYTE lun)
{
    CSMI_SAS_GET_LOCATION_BUFFER *buf;
    size_t size;
    if (CsmiGetLocationBuffer(&buf, &size) != 0)
        return false;
    bool found = false;
    // Several identifiers would leave it unclear which bay is the drive's, so exactly one is
    // required.
    if (CsmiGetLocation(hba, host, path, target, lun, buf, size) == 0 && buf->bNumberOfLocationIdentifiers == 1) {
        const CSMI_SAS_LOCATION_IDENTIFIER *l = CsmiLocationAt(buf, size, 0);
        const uint32_t both = CSMI_SAS_LOCATION_SAS_ADDRESS_VALID | CSMI_SAS_LOCATION_BAY_IDENTIFIER_VALID;
        if (l && (l->bLocationFlags & both) == both && memcmp(l->bSASAddress, d->bSASAddress, 8) == 0) {
            d->BayId = l->bBayIdentifier;
            d->Data.phyDrvVoskCarrierI2CHandle = l->bI2cDeviceHandle;
            found = true;
        }
    }
    // The identifier points into this buffer, so its fields are copied to the drive before the
    // release.
    SasFreeMemory(buf);
    return found;
}

// Resolves the SAS address to a host, path, target and LUN, then uses those to fill in the bay and
// carrier handle. A failed location match is not reported; the return value is that of the address
// lookup alone.
int GetDriveName(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d)
{
    CSMI_SAS_GET_SCSI_ADDRESS_BUFFER a;
    memset(&a, 0, sizeof a);
    memcpy(a.bSASAddress, d->bSASAddress, 8);
    int rc = CsmiSasGetScsiAddress(hba->hHBA, &a);
    if (rc == 0)
        FindMatchingPhyDrvLocation(hba, d, a.bHostIndex, a.bPathId, a.bTargetId, a.bLun);
    d->Data.OsName[0] = '\0';
    return rc;
}
