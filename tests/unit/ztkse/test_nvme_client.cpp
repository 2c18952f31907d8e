// The NVMe management client's tool functions against the simulated driver:
// every request the driver receives is compared byte by byte with the
// request laid out by hand from the pass-through format, and the results of
// the driver's answers (firmware slots, namespaces, formats) are checked.
#include "vtest.h"

#include "nvme_mgmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// One request as the driver journals it.
struct Request {
    std::string adapter;
    unsigned code = 0;
    std::string bytes; // the 120 bytes in hex, buffer addresses 0
    bool buffer = false;
    std::string data; // bytes sent to the disk in hex, "-" when none
};

// The 120 bytes of a request, zero but for the fields set.
struct Layout {
    uint8_t b[120] = {};
    Layout &put(size_t off, uint64_t v, int n)
    {
        for (int i = 0; i < n; i++)
            b[off + i] = (uint8_t)(v >> (8 * i));
        return *this;
    }
    Layout &opcode(uint8_t op) { return put(0, op, 4); }
    Layout &nsid(uint32_t v) { return put(4, v, 4); }
    Layout &cdw(int n, uint32_t v) { return put(40 + 4 * (n - 10), v, 4); }
    Layout &ns_selector(uint8_t v) { return put(80, v, 1); }
    Layout &direction(uint8_t v) { return put(81, v, 1); }
    Layout &length(uint32_t v) { return put(88, v, 4); }
    Layout &timeout(uint64_t v) { return put(96, v, 8); }
    std::string hex() const { return hex_of(b, sizeof b); }
    static std::string hex_of(const void *p, size_t n)
    {
        std::string out;
        char h[3];
        for (size_t i = 0; i < n; i++) {
            snprintf(h, sizeof h, "%02x", static_cast<const uint8_t *>(p)[i]);
            out += h;
        }
        return out;
    }
};

const uint32_t kAll = 0xFFFFFFFFu;

struct Driver {
    vtest::TempDir root{"nvmecli"};
    nvme_adapter_list list{};
    nvme_handle *h = nullptr;
    explicit Driver(const std::string &disk_lines = "")
    {
        setenv("VESK_ROOT", root.path().c_str(), 1);
        vtest::mkdirs(root / "sim/nvme");
        vtest::write_file(root / "sim/nvme/adapters", "vmhba8 nvmeMgmt-nvme00af0000 1\n");
        vtest::write_file(root / "sim/nvme/vmhba8.nvme", "model \"MZXLR1T6HBJR\"\nserial \"S5GY\"\nfirmware \"HPK2\"\n"
                                                         "blocks 1000\n" + disk_lines);
        vtest::write_file(root / "sim/nvme/requests", "");
        EXPECT_EQ(Nvme_GetAdapterList(&list), 0);
        h = Nvme_Open(&list, "vmhba8");
        EXPECT_NE(h, nullptr);
    }
    ~Driver() { Nvme_Close(h); }
    void set(const std::string &lines) const
    {
        vtest::write_file(root / "sim/nvme/vmhba8.nvme", vtest::read_file(root / "sim/nvme/vmhba8.nvme") + lines);
    }
    // The requests received since the last call.
    std::vector<Request> requests() const
    {
        std::vector<Request> out;
        std::istringstream in(vtest::read_file(root / "sim/nvme/requests"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream w(line);
            Request r;
            std::string buf;
            w >> r.adapter >> r.code >> r.bytes >> buf >> r.data;
            r.buffer = buf == "buf";
            out.push_back(r);
        }
        vtest::write_file(root / "sim/nvme/requests", "");
        return out;
    }
    // The firmware revision the disk identifies with.
    std::string firmware() const
    {
        std::vector<uint8_t> id(4096);
        EXPECT_EQ(Nvme_Identify(h, -1, id.data()), 0);
        requests();
        return std::string(id.begin() + 64, id.begin() + 72);
    }
    // The size of namespace NS in blocks; -1 when the disk refuses it.
    long long namespace_blocks(int ns) const
    {
        std::vector<uint8_t> id(4096);
        int rc = Nvme_Identify(h, ns, id.data());
        requests();
        if (rc != 0)
            return -1;
        long long v = 0;
        for (int i = 7; i >= 0; i--)
            v = v << 8 | id[i];
        return v;
    }
};

void expect_one(const std::vector<Request> &got, const Layout &want, bool buffer, const std::string &data = "-",
                unsigned code = 1)
{
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].adapter, "vmhba8");
    EXPECT_EQ(got[0].code, code);
    EXPECT_EQ(got[0].bytes, want.hex());
    EXPECT_EQ(got[0].buffer, buffer);
    EXPECT_EQ(got[0].data, data);
}

TEST(NvmeClient, PassthroughWithTheCallersCommandCode)
{
    Driver d;
    // Get Features 04h through command code 1: the driver's answer.
    usr_io uio{};
    uio.cmd.cdw0 = 0x0A;
    uio.cmd.cdw10 = 0x04;
    uio.direction = 1;
    uio.timeoutUs = 2000000;
    EXPECT_EQ(Nvme_AdminPassthru_error(d.h, 1, &uio), 0);
    EXPECT_EQ(uio.comp.dw0, 343u) << "70 degrees in kelvin";
    expect_one(d.requests(), Layout().opcode(0x0A).cdw(10, 4).direction(1).timeout(2000000), false);
    // Another command code reaches the driver, which does not serve it.
    usr_io other{};
    EXPECT_EQ(Nvme_AdminPassthru_error(d.h, 7, &other), VMK_NOT_SUPPORTED);
    expect_one(d.requests(), Layout(), false, "-", 7);
    // The driver's own status of a refused command.
    usr_io bad{};
    bad.cmd.cdw0 = 0x0A;
    bad.cmd.cdw10 = 0x07; // a feature the disk does not have
    EXPECT_EQ(Nvme_AdminPassthru_error(d.h, 1, &bad), (int)0x0bad0001);
}

TEST(NvmeClient, NamespaceCreateAndDelete)
{
    Driver d("namespaces 4\nnvm-units 16\nunit-blocks 100\n");
    // Four namespaces exist; the second is deleted, then created again over
    // units 2 to 9.
    EXPECT_EQ(Nvme_DeleteNamespace_IDT(d.h, 2), 0);
    expect_one(d.requests(), Layout().opcode(0xC1).nsid(2).cdw(12, 2).ns_selector(2).timeout(2000000), false);
    EXPECT_EQ(d.namespace_blocks(2), -1);
    EXPECT_EQ(Nvme_CreateNamespace_IDT(d.h, 2, 2, 8), 0);
    expect_one(d.requests(),
               Layout().opcode(0xC1).nsid(2).cdw(12, 3).cdw(13, 2).cdw(14, 8).ns_selector(2).timeout(2000000), false);
    EXPECT_EQ(d.namespace_blocks(2), 800);
    EXPECT_EQ(d.namespace_blocks(1), 1000) << "the others are unchanged";
    // Refused: a namespace that exists, overlapping units, units beyond the
    // disk, deleting one that is not there.
    const struct {
        const char *what;
        int rc;
    } refused[] = {
        {"exists", Nvme_CreateNamespace_IDT(d.h, 2, 12, 2)},
        {"overlap", (Nvme_DeleteNamespace_IDT(d.h, 3), Nvme_CreateNamespace_IDT(d.h, 3, 9, 2))},
        {"beyond", Nvme_CreateNamespace_IDT(d.h, 3, 10, 7)},
        {"absent", Nvme_DeleteNamespace_IDT(d.h, 3)},
    };
    for (auto &r : refused)
        EXPECT_EQ(r.rc, (int)0x0bad0001) << r.what;
    EXPECT_EQ(Nvme_CreateNamespace_IDT(d.h, 3, 10, 6), 0) << "units 10 to 15 are free";
}

TEST(NvmeClient, FirmwareImageFromAFile)
{
    vtest::TempDir dir{"fw"};
    std::string image;
    for (int i = 0; i < 10000; i++)
        image += (char)(i * 7);
    vtest::write_file(dir / "fw.bin", image);
    char *buf = nullptr;
    int size = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Nvme_FWLoadImage((dir / "fw.bin").c_str(), &buf, &size), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Load firmware success. fw_size = 10000 Byte\n");
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(std::string(buf, size), image);
    free(buf);
    const struct {
        std::string path;
        int rc;
        std::string said;
    } bad[] = {
        {dir / "missing.bin", -2, "cannot open fw file\n"},
        {dir.path(), -1, dir.path() + " is not a file\n"},
    };
    for (auto &b : bad) {
        buf = reinterpret_cast<char *>(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Nvme_FWLoadImage(b.path.c_str(), &buf, &size), b.rc) << b.path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), b.said);
        EXPECT_EQ(buf, nullptr);
    }
}

TEST(NvmeClient, FirmwareDownloadInChunks)
{
    Driver d;
    // 20000 bytes: chunks of 8192, 8192 and 3616 bytes at dword offsets 0,
    // 2048 and 4096.
    std::string image = "NEWFW001";
    while (image.size() < 20000)
        image += (char)(image.size() * 13);
    EXPECT_EQ(Nvme_FWDownload(d.h, 2, image.data(), (int)image.size()), 0);
    std::vector<Request> got = d.requests();
    ASSERT_EQ(got.size(), 3u);
    const struct {
        uint32_t offset, len;
    } chunks[] = {{0, 8192}, {8192, 8192}, {16384, 3616}};
    for (int i = 0; i < 3; i++) {
        const Layout want =
            Layout().opcode(0x11).nsid(kAll).cdw(10, chunks[i].len / 4 - 1).cdw(11, chunks[i].offset / 4)
                .length(chunks[i].len).timeout(2000000);
        EXPECT_EQ(got[i].bytes, want.hex()) << i;
        EXPECT_TRUE(got[i].buffer);
        EXPECT_EQ(got[i].data, Layout::hex_of(image.data() + chunks[i].offset, chunks[i].len)) << i;
    }
    EXPECT_EQ(vtest::read_file(d.root / "sim/nvme/vmhba8.fw"), image) << "the disk holds the whole image";
    // An image of 10 bytes goes as three dwords, the last padded with zeros.
    EXPECT_EQ(Nvme_FWDownload(d.h, 2, "0123456789", 10), 0);
    expect_one(d.requests(), Layout().opcode(0x11).nsid(kAll).cdw(10, 2).length(12).timeout(2000000), true,
               Layout::hex_of("0123456789\0\0", 12));
    // The first failing chunk ends the download with its status.
    d.set("fail fw-download 6\n");
    EXPECT_EQ(Nvme_FWDownload(d.h, 2, image.data(), (int)image.size()), 6);
    EXPECT_EQ(d.requests().size(), 1u);
}

TEST(NvmeClient, FirmwareSlotsAndActivation)
{
    Driver d("fw-slot 2 HPK1\n");
    // Slot 1 holds the running firmware, slot 2 HPK1: slot 3 is the first free.
    int slot = 0;
    EXPECT_EQ(Nvme_FWFindSlot(d.h, &slot), 0);
    EXPECT_EQ(slot, 3);
    expect_one(d.requests(), Layout().opcode(0x02).nsid(kAll).cdw(10, 0x007F0003).direction(1).length(512)
                                 .timeout(2000000), true);

    const std::string image = std::string("NEWFW001") + std::string(56, 'x');
    ASSERT_EQ(Nvme_FWDownload(d.h, slot, image.data(), (int)image.size()), 0);
    d.requests();
    // Store in slot 3 and activate at the next reset: 1, the running
    // firmware is unchanged, slot 3 is taken.
    EXPECT_EQ(Nvme_FWActivate(d.h, 3, 1), 1);
    expect_one(d.requests(), Layout().opcode(0x10).nsid(kAll).cdw(10, 3 | 1 << 3).direction(1).timeout(2000000),
               false);
    EXPECT_EQ(d.firmware(), "HPK2    ");
    EXPECT_EQ(Nvme_FWFindSlot(d.h, &slot), 0);
    EXPECT_EQ(slot, 4);
    d.requests();
    // Activating the stored slot waits for a reset too: 1. Stored again and
    // activated now: 0, and the disk runs it.
    EXPECT_EQ(Nvme_FWActivate(d.h, 3, 2), 1);
    ASSERT_EQ(Nvme_FWDownload(d.h, 3, image.data(), (int)image.size()), 0);
    EXPECT_EQ(Nvme_FWActivate(d.h, 3, 3), 0);
    expect_one(std::vector<Request>(1, d.requests().back()),
               Layout().opcode(0x10).nsid(kAll).cdw(10, 3 | 3 << 3).direction(1).timeout(2000000), false);
    EXPECT_EQ(d.firmware(), "NEWFW001");
    // Failures: an empty slot, no downloaded image, the command failing.
    EXPECT_EQ(Nvme_FWActivate(d.h, 6, 2), -5);
    EXPECT_EQ(Nvme_FWActivate(d.h, 4, 0), -5);
    d.set("fail fw-activate 9\n");
    EXPECT_EQ(Nvme_FWActivate(d.h, 3, 2), -5);
}

TEST(NvmeClient, NoFreeFirmwareSlot)
{
    Driver d("fw-slot 2 A\nfw-slot 3 B\nfw-slot 4 C\nfw-slot 5 D\nfw-slot 6 E\nfw-slot 7 F\n");
    int slot = 0;
    EXPECT_EQ(Nvme_FWFindSlot(d.h, &slot), -22);
    d.set("fail firmware-log 5\n");
    EXPECT_EQ(Nvme_FWFindSlot(d.h, &slot), -5);
}

TEST(NvmeClient, FormatNvm)
{
    Driver d;
    // Secure erase 1, protection information at the start (pil 1), format 0.
    EXPECT_EQ(Nvme_FormatNvm(d.h, 1, 1, 0, 0, 0, 1), 0);
    expect_one(d.requests(), Layout().opcode(0x80).nsid(1).cdw(10, 1 << 8 | 1 << 9).ns_selector(1).timeout(4000000),
               false);
    // Every field in its bits: ses 2, pil 1, pi 3, ms 1, lbaf 5 (a format the
    // disk does not have).
    EXPECT_EQ(Nvme_FormatNvm(d.h, 2, 1, 3, 1, 5, (int)kAll), (int)0x0bad0001);
    expect_one(d.requests(),
               Layout().opcode(0x80).nsid(kAll).cdw(10, 5 | 1 << 4 | 3 << 5 | 1 << 8 | 2 << 9).ns_selector(0xFF)
                   .timeout(4000000),
               false);
    EXPECT_EQ(Nvme_FormatNvm(d.h, 0, 0, 0, 0, 0, 2), (int)0x0bad0001) << "no namespace 2";
    d.set("fail format 3\n");
    EXPECT_EQ(Nvme_FormatNvm(d.h, 0, 0, 0, 0, 0, 1), 3);
}

} // namespace
