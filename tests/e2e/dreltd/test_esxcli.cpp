// vesk_esxcli end to end: the interval in kelmsim's NVRAM variable "XRHVM8"
// (4 bytes, little-endian seconds), the restart request file, the refusals;
// and the supported-server check of both programs on a generation-4 server.
#include "dreltd_host.h"

#include "vtest.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace dreltd_e2e;

namespace {

// Lowest byte first: 300 is 0x12c, so le32(300) gives the bytes 2c 01 00 00.
std::string le32(uint32_t v)
{
    // The brace list keeps zero bytes, so the result is four bytes long for every value. le32(0)
    // is therefore four zero bytes and stays distinct from "", which stands for an absent
    // variable.
    return std::string{(char)(v & 0xff), (char)((v >> 8) & 0xff), (char)((v >> 16) & 0xff), (char)(v >> 24)};
}

// Unlike the other messages this one ends without a newline, and the output is compared in full.
const char *const kRange = "Invalid interval value.  Valid range is from 30 seconds to 7 days.";
const char *const kRestart = "Vesk will be restarted within 2 minutes.\n";

} // namespace

// One server serves all rows, so each run starts from the variable the row before left behind.
// Moving a row changes what later ones must print: the second "-e 5 M" reports "already Enabled"
// only because the first stored 300.
TEST(Esxcli, SetShowClearAndRefusals)
{
    vesk_e2e::SimOptions o;
    o.tag = "esxcli";
    o.snmp = false;
    vesk_e2e::SimServer sim(o);
    ASSERT_TRUE(sim.start()) << sim.error();
    std::string request = sim.path("/opt/vesk/ptrap.text");
    // The 49711-day row guards the range check against overflow: the wrapped value 63104 lies
    // between 30 and 604800, so a check made after 32-bit arithmetic would accept it.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string nvram; // the variable afterwards ("" = absent)
        bool restart;      // the request file was created
    } cases[] = {
        {{"-s"}, 0, "Current Periodic Test Trap Interval is [0] seconds.\nPeriodic Test Trap is Disabled.\n",
         le32(0), false}, // absent: written as 0
        {{"-e", "5", "M"}, 0,
         "Periodic Test Trap has been Enabled with interval of [5 minute(s)] or [300 second(s)]\n" +
             std::string(kRestart),
         le32(300), true},
        {{"-e", "5", "M"}, 0, "Periodic Test Trap is already Enabled with the same Interval [300 second(s)].\n",
         le32(300), false},
        {{"-s"}, 0, "Current Periodic Test Trap Interval is [300] seconds.\nPeriodic Test Trap is Enabled.\n",
         le32(300), false},
        {{"-e", "49711", "D"}, 255, kRange, le32(300), false}, // 4295030400 s: wraps to 63104 in 32 bits
        {{"-e"}, 255, kRange, le32(300), false},
        {{"-e", "5"}, 255, kRange, le32(300), false},
        {{"-e", "29", "S"}, 255, kRange, le32(300), false},
        {{"-e", "8", "D"}, 255, kRange, le32(300), false},
        {{"-e", "1", "m"}, 255, "Invalid units.\n", le32(300), false},
        {{"-e", "30", "S"}, 0,
         "Periodic Test Trap has been Enabled with interval of [30 second(s)] \n" + std::string(kRestart), le32(30),
         true},
        {{"-e", "7", "D"}, 0,
         "Periodic Test Trap has been Enabled with interval of [7 day(s)] or [604800 second(s)]\n" +
             std::string(kRestart),
         le32(604800), true},
        {{"-e", "2", "Hours"}, 0,
         "Periodic Test Trap has been Enabled with interval of [2 hour(s)] or [7200 second(s)]\n" +
             std::string(kRestart),
         le32(7200), true},
        {{"-d"}, 0, "Periodic Test Trap has been Disabled.\n" + std::string(kRestart), le32(0), true},
        {{"-d"}, 0, "Periodic Test Trap is already Disabled.\n", le32(0), false},
    };
    for (const Case &c : cases) {
        std::string what;
        for (auto &a : c.args)
            what += a + " ";
        SCOPED_TRACE(what);
        // Removed before each run, so a request file found afterwards was created by this run and
        // not by an earlier row.
        unlink(request.c_str());
        std::string out;
        EXPECT_EQ(run_product(sim, VESK_ESXCLI, c.args, &out), c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(nvram(sim, "XRHVM8"), c.nvram);
        EXPECT_EQ(vtest::file_exists(request), c.restart);
    }
}

// A refusal still exits with 0, so the status alone proves nothing here; the message and the
// untouched NVRAM store carry the test.
TEST(Esxcli, GenerationFourServerIsNotSupported)
{
    vesk_e2e::SimOptions o;
    o.host = "rack4";
    o.tag = "esxcli4";
    o.snmp = false;
    o.prepare = prepare_host;
    vesk_e2e::SimServer sim(o);
    ASSERT_TRUE(sim.start()) << sim.error();
    struct Case {
        const char *program;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {VESK_ESXCLI, {"-e", "5", "M"}, "Vesk Periodic Trap is not supported on this system.\n"},
        {DRELTD, {"-C"}, "Drelt is not supported on this system.\n"},
        {DRELTD, {"-E"}, "Drelt is not supported on this system.\n"},
        {DRELTD, {"-D"}, "Drelt is not supported on this system.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out + c.args[0]);
        std::string out;
        EXPECT_EQ(run_product(sim, c.program, c.args, &out), 0);
        EXPECT_EQ(out, c.out);
    }
    // Even a read would leave a trace, since reading an absent setting writes it as 0. No file for
    // either variable means the server check came before any NVRAM access.
    EXPECT_FALSE(vtest::file_exists(sim.path("/sim/nvram/XRHVM8")));
    EXPECT_FALSE(vtest::file_exists(sim.path("/sim/nvram/XRHVM6")));
    // -R does not check: it starts (and is ended here).
    std::string out;
    EXPECT_EQ(run_product(sim, DRELTD, {"-R"}, &out), 0);
    EXPECT_EQ(out, "Drelt Reverse Mode is Enabled.\nStarting Drelt Reverse Proxy Service...\n");
    // The process must be visible before end_daemons looks for it; ending too early could find no
    // pid and leave a daemon running after the test.
    EXPECT_TRUE(vtest::wait_until([&] { return !daemon_pids(sim.root()).empty(); }, 5000));
    end_daemons(sim.root());
}

// The debug switches count only as root-owned regular files: not another
// owner's file, and not a link to a file root owns.
TEST(Esxcli, DebugSwitchNeedsRootOwner)
{
    vesk_e2e::SimOptions o;
    o.tag = "drelt-debug";
    o.snmp = false;
    o.prepare = prepare_host;
    vesk_e2e::SimServer sim(o);
    ASSERT_TRUE(sim.start()) << sim.error();
    std::string sw = sim.path("/tmp/dreltd.text");
    std::string target = sim.path("/etc/rootfile");
    vtest::write_file(target, "");
    // Giving files away needs root, so the test stops here when run as another user. The target
    // must be root's own, or the link row could be refused for its owner and not for being a link.
    ASSERT_EQ(chown(target.c_str(), 0, 0), 0);
    const struct {
        const char *what;
        uid_t owner; // of the switch file; -1: the switch is a link to TARGET
        bool on;
    } cases[] = {{"owned by another user", 1, false}, {"a link to a root-owned file", (uid_t)-1, false},
                 {"owned by root", 0, true}};
    for (const auto &c : cases) {
        // unlink removes the link itself and leaves its target. Without it the last row would
        // write and chown through the old link, and the switch would still not be a regular file.
        unlink(sw.c_str());
        // (uid_t)-1 is free to serve as a marker because chown takes it as "leave the owner
        // unchanged", never as a user.
        if (c.owner == (uid_t)-1) {
            ASSERT_EQ(symlink(target.c_str(), sw.c_str()), 0);
        } else {
            vtest::write_file(sw, "");
            ASSERT_EQ(chown(sw.c_str(), c.owner, 0), 0);
        }
        std::string out;
        EXPECT_EQ(run_product(sim, DRELTD, {"-C"}, &out), 0);
        // The row that expects the line comes last, as the search is given no starting point and
        // an earlier match could be mistaken for a later run's. Absence can only be shown by
        // waiting out the time, hence the short 500 ms there.
        std::string line = sim.wait_syslog("dreltd Top of main", c.on ? 5000 : 500);
        EXPECT_EQ(!line.empty(), c.on) << c.what;
    }
}
