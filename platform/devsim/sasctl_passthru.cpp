// Simulated SAS controllers: the pass-through requests (SMP to expanders,
// SSP and STP to the drives and enclosures behind them) and the SCSI and ATA
// targets that answer them.
#include "sasctl.h"

namespace devsim {
namespace sasctl {

namespace {

// Plays the targets behind the controller. answer_passthru finds the device by SAS address, or by
// phy for the SATA signature, and builds the reply; SMP frames are answered there, SSP commands go
// through scsi and its page builders, and STP uses identify. The pass-through replies are built in
// a Bytes value first and then copied into the request buffer. A target that cannot be reached
// shows in bConnectionStatus while the CSMI return code stays 0, so callers must look at both.
void put_be(Bytes &b, size_t off, int bytes, uint64_t v)
{
    // Most significant byte first: 0x0123 in two bytes stores 0x01, then 0x23. B must already
    // reach off + bytes, and higher bits of V are dropped.
    for (int i = 0; i < bytes; i++)
        b[off + i] = (uint8_t)(v >> (8 * (bytes - 1 - i)));
}

// Refuses a command: check condition status and no data. No sense data is kept to tell the reasons
// apart.
Scsi check() { return Scsi{2, {}}; }

Bytes inquiry(const Dev &d)
{
    Bytes b(116, 0);
    b[0] = d.kind == TAPE ? 0x01 : d.kind == ENCLOSURE ? 0x0D : 0x00;
    b[2] = 6;
    b[3] = 2;
    // Additional length, counted from the byte after this one: 116 - 5 = 111.
    b[4] = 111;
    // A SATA drive behind a SAS controller shows "ATA" as its vendor, not the vendor from the
    // file.
    put_text(b, 8, 8, d.sata ? "ATA" : d.vendor);
    put_text(b, 16, 16, d.model);
    put_text(b, 32, 4, d.firmware);
    if (d.kind == ENCLOSURE && d.carriers)
        b[54] |= 0x04;
    return b;
}

// Serial number page, sized to the serial. Its length is held in one byte, and scsi calls this
// only for a serial that is not empty.
Bytes vpd_serial(const Dev &d)
{
    Bytes b(4 + d.serial.size(), 0);
    b[1] = 0x80;
    b[3] = (uint8_t)d.serial.size();
    put_text(b, 4, d.serial.size(), d.serial);
    return b;
}

// SES pages of an enclosure.
Bytes ses_page(const Adapter &a, const Dev &e, int page)
{
    // One row per element type. Pages 0x01 and 0x02 walk the same list, so the counts in the first
    // match the order of the status elements in the second.
    struct Type {
        uint8_t type;
        int n;
        const std::vector<int> *codes;
    };
    // One code per slot from 1 to e.slots. A slot without a bay line gets 5, and codes for bays
    // beyond e.slots are not shown.
    std::vector<int> slotv;
    for (int i = 1; i <= e.slots; i++) {
        auto it = e.slot_codes.find(i);
        slotv.push_back(it == e.slot_codes.end() ? 5 : it->second);
    }
    std::vector<Type> types = {{0x17, e.slots, &slotv}, {0x02, (int)e.psu.size(), &e.psu},
                               {0x03, (int)e.fan.size(), &e.fan}, {0x04, (int)e.temp.size(), &e.temp}};
    Bytes b(8, 0);
    b[0] = (uint8_t)page;
    if (page == 0x01) {
        // Bytes that follow byte 11 in the enclosure descriptor, so the type headers start at 12 +
        // 36 = 48. With four types the page is 64 bytes and declares 60.
        const size_t enc_len = 36;
        b.resize(12 + enc_len + 4 * types.size(), 0);
        b[10] = (uint8_t)types.size();
        b[11] = enc_len;
        put_text(b, 20, 8, e.vendor);
        put_text(b, 28, 16, e.model);
        size_t o = 12 + enc_len;
        for (const Type &t : types) {
            b[o] = t.type;
            b[o + 1] = (uint8_t)t.n;
            o += 4;
        }
    } else if (page == 0x02) {
        // Each type opens with an overall element, even when it has no others. Two slots and one
        // power supply give 8 + 4 * 4 + 3 * 4 = 36 bytes.
        for (const Type &t : types) {
            b.push_back(0); // overall element: unsupported
            b.push_back(0), b.push_back(0), b.push_back(0);
            for (int c : *t.codes) {
                b.push_back((uint8_t)c);
                b.push_back(0), b.push_back(0), b.push_back(0);
            }
        }
    } else if (page == 0x0A) {
        // Every slot gets a descriptor; an empty one, or one whose drive is absent or undefined,
        // has no phy descriptor.
        for (int bay = 1; bay <= e.slots; bay++) {
            auto it = e.bays.find(bay);
            const Dev *d = nullptr;
            if (it != e.bays.end()) {
                auto di = a.devs.find(it->second);
                if (di != a.devs.end() && di->second.present)
                    d = &di->second;
            }
            int phys = d ? 1 : 0;
            // With EIP: element index at byte 3, the SAS part at byte 4 with
            // its slot number at byte 7 and the phy descriptors at byte 8.
            // Without: the SAS part at byte 2, the phy descriptors at byte 4.
            size_t sas = e.no_eip ? 2 : 4, ph = e.no_eip ? 4 : 8;
            Bytes desc(ph + 28 * phys, 0);
            desc[0] = (e.no_eip ? 0 : 0x10) | 0x06; // SAS
            // The length leaves out the first two bytes. With element indexes an occupied slot
            // takes 8 + 28 = 36 bytes and declares 34; an empty one takes 8 and declares 6.
            desc[1] = (uint8_t)(desc.size() - 2);
            desc[sas] = (uint8_t)phys;
            if (!e.no_eip) {
                desc[3] = (uint8_t)bay;
                desc[7] = (uint8_t)bay;
            }
            if (d) {
                desc[ph] = 0x10;
                desc[ph + 3] = d->sata ? 0x01 : 0x08;
                // The enclosure's address goes in as the attached one and the drive's own address
                // follows it, which is the one that identifies the drive.
                memcpy(&desc[ph + 4], e.addr.b, 8);
                memcpy(&desc[ph + 12], d->addr.b, 8);
            }
            b.insert(b.end(), desc.begin(), desc.end());
        }
    } else {
        // Empty means the page is not supported; scsi turns it into a check condition.
        return Bytes();
    }
    // Counted from byte 4. An override changes only the declared number, so a page can claim more
    // or less than it holds.
    unsigned len = (unsigned)(b.size() - 4);
    auto ov = e.page_length.find(page);
    if (ov != e.page_length.end())
        len = ov->second;
    put_be(b, 2, 2, len);
    return b;
}

} // namespace

// A longer text is cut and no NUL is added: "A1B2C" in width 4 gives "A1B2". B must already reach
// off + width.
void put_text(Bytes &b, size_t off, size_t width, const std::string &s)
{
    for (size_t i = 0; i < width; i++)
        b[off + i] = i < s.size() ? (uint8_t)s[i] : ' ';
}

// INQUIRY is answered for each kind of device, the diagnostic pages for enclosures and the rest
// for disks, so a tape knows only INQUIRY. Each command insists on its exact CDB length. CDB must
// hold at least LEN bytes, and LEN must not be 0.
Scsi scsi(const Adapter &a, const Dev &d, const uint8_t *cdb, int len)
{
    uint8_t op = cdb[0];
    Scsi r;
    if (op == 0x12) {
        if (len != 6)
            return check();
        if (!(cdb[1] & 1)) {
            r.data = inquiry(d);
        } else if (cdb[2] == 0x80 && !d.serial.empty()) {
            r.data = vpd_serial(d);
        } else {
            return check();
        }
        return r;
    }
    if (d.kind == ENCLOSURE) {
        // RECEIVE DIAGNOSTIC RESULTS is the only other command here, and its page code counts only
        // with the PCV bit set.
        if (op != 0x1C || len != 6 || !(cdb[1] & 1))
            return check();
        r.data = ses_page(a, d, cdb[2]);
        return r.data.empty() ? check() : r;
    }
    if (d.kind != DISK)
        return check();
    // READ CAPACITY reports the last block address, not the count: 1000 blocks give 999. The test
    // keeps 0 blocks from wrapping.
    uint64_t last = d.blocks ? d.blocks - 1 : 0;
    switch (op) {
    case 0x25:
        if (len != 10)
            return check();
        r.data.assign(8, 0);
        // An address beyond 32 bits is reported as all ones, the standard sign to use READ
        // CAPACITY(16).
        put_be(r.data, 0, 4, last > 0xFFFFFFFFull ? 0xFFFFFFFFull : last);
        put_be(r.data, 4, 4, d.block_size);
        return r;
    case 0x9E:
        if (len != 16 || (cdb[1] & 0x1F) != 0x10)
            return check();
        r.data.assign(32, 0);
        put_be(r.data, 0, 8, last);
        put_be(r.data, 8, 4, d.block_size);
        return r;
    case 0x1A: {
        if (len != 6)
            return check();
        // Drops the two page control bits, so current, default and changeable values all get the
        // same answer.
        uint8_t page = cdb[2] & 0x3F;
        if (page == 0x1C) {
            r.data.assign(4 + 12, 0);
            r.data[4] = 0x1C;
            r.data[5] = 10;
            r.data[6] = d.smart_disabled ? 0x08 : 0;
        } else if (page == 0x04 && !d.sata) {
            // Four header bytes and a 24-byte geometry page, whose length byte leaves out its own
            // first two. The rotation rate is at page offset 20, hence 24.
            r.data.assign(4 + 24, 0);
            r.data[4] = 0x04;
            r.data[5] = 22;
            put_be(r.data, 24, 2, (uint64_t)d.rpm);
        } else {
            return check();
        }
        // The mode data length does not count itself: 16 bytes give 15.
        r.data[0] = (uint8_t)(r.data.size() - 1);
        return r;
    }
    case 0x4D: {
        if (len != 10)
            return check();
        uint8_t page = cdb[2] & 0x3F;
        if (page == 0x00) {
            std::vector<uint8_t> pages = {0x00, 0x2F};
            if (d.ssd)
                pages.push_back(0x11);
            r.data.assign(4 + pages.size(), 0);
            put_be(r.data, 2, 2, pages.size());
            memcpy(&r.data[4], pages.data(), pages.size());
        } else if (page == 0x2F) {
            r.data.assign(12, 0);
            r.data[0] = 0x2F;
            // Eight bytes follow the header: a parameter header of four, then four of data
            // starting at byte 8 with the sense code. 0x5D there is a predicted failure.
            put_be(r.data, 2, 2, 8);
            r.data[7] = 4;
            r.data[8] = d.smart_trip ? 0x5D : 0;
            r.data[9] = 0;
        } else {
            return check();
        }
        return r;
    }
    case 0x37:
        if (len != 10 || d.sata)
            return check();
        r.data.assign(4, 0);
        r.data[1] = 0x05; // grown list, physical sector format
        // Only the header is returned. The list length assumes 8 bytes per defect, so three
        // defects declare 24.
        put_be(r.data, 2, 2, (uint64_t)d.defects * 8);
        return r;
    }
    return check();
}

Bytes identify(const Dev &d)
{
    Bytes b(512, 0);
    auto text = [&](size_t word, size_t chars, const std::string &s) {
        for (size_t i = 0; i < chars; i++) {
            char c = i < s.size() ? s[i] : ' ';
            // ATA strings hold the first character of each pair in the high byte of a
            // little-endian word, so i ^ 1 swaps neighbours: "AB" at word 10 puts B in byte 20 and
            // A in byte 21.
            b[2 * word + (i ^ 1)] = (uint8_t)c;
        }
    };
    text(10, 20, d.serial);
    text(23, 8, d.firmware);
    text(27, 40, d.model);
    // Word 217 holds the rotation rate, low byte first, and 1 means non-rotating. 10000 is 0x2710,
    // stored as 0x10, 0x27.
    uint16_t rot = d.ssd ? 1 : (uint16_t)d.rpm;
    b[434] = (uint8_t)rot;
    b[435] = (uint8_t)(rot >> 8);
    return b;
}

int answer_passthru(const Adapter &a, uint32_t code, uint8_t *buf, size_t /*size*/, bool garble)
{
    switch (code) {
    case CC_CSMI_SAS_SMP_PASSTHRU: {
        auto *b = reinterpret_cast<CSMI_SAS_SMP_PASSTHRU_BUFFER *>(buf);
        memset(b->Response, 0, sizeof b->Response);
        b->bConnectionStatus = 0;
        b->uResponseBytes = 0;
        const Dev *x = find_addr(a, b->bDestinationSASAddress);
        // A bad frame type or length is reported like a missing expander, so later code can rely
        // on an SMP request of at least four bytes.
        if (!x || x->kind != EXPANDER || !x->present || b->Request[0] != 0x40 || b->uRequestLength < 4 ||
            b->uRequestLength > sizeof b->Request) {
            b->bConnectionStatus = 2; // no destination
            return 0;
        }
        Bytes r(4, 0);
        // Response frame: type 0x41, the function echoed, then the result, where 0 means accepted.
        // Refused functions keep just these four bytes.
        r[0] = 0x41;
        r[1] = b->Request[1];
        switch (b->Request[1]) {
        case 0x00:
            r.resize(32, 0);
            r[9] = (uint8_t)x->phys;
            break;
        case 0x01:
            r.resize(60, 0);
            put_text(r, 12, 8, x->vendor);
            put_text(r, 20, 16, x->model);
            put_text(r, 36, 4, x->firmware);
            break;
        case 0x10: {
            // The phy number is at byte 9, so the four bytes checked above are not enough here.
            if (b->uRequestLength < 12) {
                r[2] = 0x02; // invalid request frame length... function failed
                break;
            }
            int phy = b->Request[9];
            // Phys count from 0: an expander with 24 accepts 0 to 23.
            if (phy >= x->phys) {
                r[2] = 0x10; // phy does not exist
                break;
            }
            r.resize(56, 0);
            r[9] = (uint8_t)phy;
            memcpy(&r[16], x->addr.b, 8);
            const Dev *d = nullptr;
            // The enclosure processor's phy wins over a link with the same number.
            bool virt = phy == x->virtual_phy;
            if (virt)
                d = find_dev(a, x->enclosure);
            else if (x->links.count(phy))
                d = find_dev(a, x->links.at(phy));
            // With nothing attached, the type, protocol and address stay zero, but the function
            // still succeeds.
            if (d && d->present) {
                r[12] = (uint8_t)((d->kind == EXPANDER ? 2 : 1) << 4);
                r[15] = d->kind == EXPANDER ? 0x02 : d->sata ? 0x01 : 0x08;
                memcpy(&r[24], d->addr.b, 8);
                if (virt)
                    r[43] = 0x80;
            }
            break;
        }
        default:
            r[2] = 0x01; // unknown function
        }
        memcpy(b->Response, r.data(), r.size());
        b->uResponseBytes = garble ? 0xFFFFFFFFu : (uint32_t)r.size();
        return 0;
    }
    case CC_CSMI_SAS_SSP_PASSTHRU: {
        auto *b = reinterpret_cast<CSMI_SAS_SSP_PASSTHRU_BUFFER *>(buf);
        b->bConnectionStatus = 0;
        b->bStatus = 0;
        b->uDataBytes = 0;
        const Dev *d = find_addr(a, b->bDestinationSASAddress);
        if (!d || !d->present || d->kind == EXPANDER) {
            b->bConnectionStatus = 2;
            return 0;
        }
        // The target was reached, so a bad CDB length is a check condition and not a connection
        // error. It also ensures scsi has the bytes it reads.
        if (b->bCDBLength < 6 || b->bCDBLength > 16) {
            b->bStatus = 2;
            return 0;
        }
        Scsi s = scsi(a, *d, b->bCDB, b->bCDBLength);
        b->bStatus = s.status;
        // Cut to what the caller asked for; uDataBytes tells the bytes copied, not those
        // available. uDataLength must lie within the buffer the caller checked.
        size_t n = s.data.size() < b->uDataLength ? s.data.size() : b->uDataLength;
        if (n)
            memcpy(b->bDataBuffer, s.data.data(), n);
        b->uDataBytes = garble ? 0xFFFFFFFFu : (uint32_t)n;
        return 0;
    }
    case CC_CSMI_SAS_STP_PASSTHRU: {
        auto *b = reinterpret_cast<CSMI_SAS_STP_PASSTHRU_BUFFER *>(buf);
        b->bConnectionStatus = 0;
        b->uDataBytes = 0;
        memset(b->bStatusFIS, 0, sizeof b->bStatusFIS);
        const Dev *d = find_addr(a, b->bDestinationSASAddress);
        if (!d || !d->present || !d->sata) {
            b->bConnectionStatus = 2;
            return 0;
        }
        Bytes data;
        uint8_t cmd = b->bCommandFIS[2];
        // Only a host-to-device register FIS (0x27) carries a command. Whatever is not recognised
        // leaves data empty, and that alone marks the error status below.
        if (b->bCommandFIS[0] != 0x27)
            data.clear();
        else if (cmd == 0xEC)
            data = identify(*d);
        else if (cmd == 0x2F && b->bCommandFIS[4] == 0) {
            // Log directory for READ LOG EXT at log address 0: version 1 and no further logs
            // listed.
            data.assign(512, 0);
            data[0] = 1;
        }
        b->bStatusFIS[0] = 0x34;
        b->bStatusFIS[2] = data.empty() ? 0x51 : 0x50; // error or ready
        size_t n = data.size() < b->uDataLength ? data.size() : b->uDataLength;
        if (n)
            memcpy(b->bDataBuffer, data.data(), n);
        b->uDataBytes = garble ? 0xFFFFFFFFu : (uint32_t)n;
        return 0;
    }
    case CC_CSMI_SAS_GET_SATA_SIGNATURE: {
        auto *b = reinterpret_cast<CSMI_SAS_SATA_SIGNATURE_BUFFER *>(buf);
        // This request names a controller phy, so only a drive attached directly to it can match,
        // not one behind an expander.
        auto it = a.phys.find(b->bPhyIdentifier);
        const Dev *d = it == a.phys.end() ? nullptr : find_dev(a, it->second.dev);
        if (!d || !d->sata)
            return CSMI_SAS_STATUS_FAILED;
        memset(b->bSignatureFIS, 0, sizeof b->bSignatureFIS);
        b->bSignatureFIS[0] = 0x34;
        b->bSignatureFIS[12] = 1;
        return 0;
    }
    }
    return CSMI_SAS_STATUS_BAD_CNTL_CODE;
}

} // namespace sasctl
} // namespace devsim
