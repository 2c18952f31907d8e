#include "pci_test_root.h"

#include "smbios_vmw.h"
#include "supported.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using pcitest::Root;

// Runs the check for GENERATION after reading SMBIOS, as the programs do.
int check(int generation)
{
    SmBiosInit(1);
    int rc = system_is_supported(generation);
    SmBiosDeinit();
    return rc;
}

struct HostCase {
    const char *host;
    int gen4, gen5;
};

class SupportedHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(SupportedHost, EachGenerationOnItsServers)
{
    const HostCase &c = GetParam();
    Root root;
    root.copy_host(c.host);
    EXPECT_EQ(check(4), c.gen4) << c.host;
    EXPECT_EQ(check(5), c.gen5) << c.host;
    for (int other : {0, 3, 6, -1})
        EXPECT_EQ(check(other), 0) << c.host << " generation " << other;
    // The first run saved the listing for later starts.
    EXPECT_TRUE(vtest::file_exists(root.pcilist()));
}

INSTANTIATE_TEST_SUITE_P(Hosts, SupportedHost,
                         ::testing::Values(HostCase{"rack5", 0, 1}, HostCase{"rack4", 1, 0},
                                           // a workstation: the processor is there, the family is not
                                           HostCase{"desk5", 0, 0}),
                         [](const auto &info) { return std::string(info.param.host); });

TEST(Supported, FamilyTest)
{
    Root root;
    const struct {
        const char *system; // type 1 fields, or null for no type 1 record
        int passes;
    } cases[] = {
        {"manufacturer \"Orva\"\nfamily \"Prelvo\"", 1},
        {"manufacturer \"Orva\"\nfamily \"Brantic Blade\"", 1},
        {"manufacturer \"Orvex\"\nfamily \"Prelvo\"", 1},
        {"manufacturer \"Orva\"\nfamily \"Orva Workstation\"", 0},
        {"manufacturer \"Orvex Enterprise\"\nfamily \"Hyperline\"", 0},
        {"manufacturer \"Orva\"\nfamily \"prelvo\"", 0},
        {"manufacturer \"Other Maker Inc.\"\nfamily \"Workstation\"", 1},
        // No family text (a short record) on the maker's server.
        {"manufacturer \"Orva\"\nfamily \"Prelvo\"\nlength 0x19", 0},
        {nullptr, 0},
    };
    for (const auto &c : cases) {
        std::string desc = "structure 0\n    vendor \"Orva\"\nend\n";
        if (c.system) {
            std::string body = c.system;
            std::string len;
            size_t at = body.find("\nlength ");
            if (at != std::string::npos) {
                len = " " + body.substr(at + 1);
                body.resize(at);
            }
            desc += "structure 1 handle 0x0100" + len + "\n" + body + "\nend\n";
        }
        root.smbios(desc);
        ASSERT_EQ(SmBiosInit(1), 0);
        EXPECT_EQ(family_is_supported(), c.passes) << desc;
        SmBiosDeinit();
    }
    unlink(root.smbios_path().c_str());
    SmBiosInit(1);
    EXPECT_EQ(family_is_supported(), 0);
    SmBiosDeinit();
}

// Receives the syslog datagrams the product sends to $VESK_ROOT/dev/log.
class LogSink {
public:
    explicit LogSink(const std::string &path)
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(fd_, (sockaddr *)&sa, sizeof sa), 0) << path;
    }
    ~LogSink() { close(fd_); }
    std::string next(int timeout_ms = 2000)
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1)
            return "";
        char buf[1024];
        ssize_t n = recv(fd_, buf, sizeof buf - 1, 0);
        return n > 0 ? std::string(buf, (size_t)n) : "";
    }

private:
    int fd_ = -1;
};

TEST(Supported, ListingFile)
{
    Root root;
    root.copy_host("rack5");
    std::string rack5 = vtest::read_file(root.listing_out());
    std::string rack4 = vtest::read_file(pcitest::host_dir("rack4") + "/sim/cmd/localcli/hardware_pci_list.out");

    // An existing listing is used unchanged; the command does not run.
    vtest::write_file(root.pcilist(), rack4);
    EXPECT_EQ(check(5), 0);
    EXPECT_EQ(vtest::read_file(root.pcilist()), rack4);

    // An empty one (a failed earlier run) is made again.
    vtest::write_file(root.pcilist(), "");
    EXPECT_EQ(check(5), 1);
    EXPECT_EQ(vtest::read_file(root.pcilist()), rack5);

    // A full listing is used whatever the command's exit status.
    unlink(root.pcilist().c_str());
    root.listing(rack5, 1);
    EXPECT_EQ(check(5), 1);
    EXPECT_EQ(vtest::read_file(root.pcilist()), rack5);

    // No listing and a failing command: logged, not supported, no file left.
    unlink(root.pcilist().c_str());
    root.listing("", 1);
    LogSink log(root / "dev/log");
    EXPECT_EQ(check(5), 0);
    EXPECT_FALSE(vtest::file_exists(root.pcilist()));
    std::string rec = log.next();
    EXPECT_EQ(rec.substr(rec.find("]: ") + 3), "PCI listing command gave no listing (0 bytes of output)") << rec;
    rec = log.next();
    EXPECT_EQ(rec.substr(rec.find("]: ") + 3), "system_is_supported(): Error opening file [" + root.pcilist() + "]\n")
        << rec;
}

TEST(Supported, FunctionMatchIsFourConsecutiveLines)
{
    Root root;
    root.smbios(pcitest::kSupportedSystem);
    auto ids = [](const char *dev, const char *subven, const char *subdev) {
        return std::string("   Vendor ID: 0x103c\n   Device ID: ") + dev + "\n   SubVendor ID: " + subven +
               "\n   SubDevice ID: " + subdev + "\n";
    };
    const struct {
        std::string listing;
        int gen4;
    } cases[] = {
        {ids("0x3307", "0x103c", "0x3381"), 1},
        // Another function of the processor first, then the right one.
        {ids("0x3306", "0x103c", "0x3381") + ids("0x3307", "0x103c", "0x3381"), 1},
        {ids("0x3307", "0x1590", "0x00e4"), 0},
        {ids("0x3307", "0x103c", "0x3382"), 0},
        // A line between the ids breaks the match.
        {"   Vendor ID: 0x103c\n   Device ID: 0x3307\n   Device Class: 0x0880\n   SubVendor ID: 0x103c\n"
         "   SubDevice ID: 0x3381\n", 0},
        // Subsystem lines alone are no vendor line.
        {"   SubVendor ID: 0x103c\n   Device ID: 0x3307\n   SubVendor ID: 0x103c\n   SubDevice ID: 0x3381\n", 0},
        // The listing ends in the middle of the candidate.
        {"   Vendor ID: 0x103c\n   Device ID: 0x3307\n   SubVendor ID: 0x103c", 0},
        {"   Vendor ID: 0x8086\n   Device ID: 0x3307\n   SubVendor ID: 0x103c\n   SubDevice ID: 0x3381\n", 0},
    };
    for (const auto &c : cases) {
        vtest::write_file(root.pcilist(), c.listing);
        EXPECT_EQ(check(4), c.gen4) << c.listing;
    }
}

} // namespace
