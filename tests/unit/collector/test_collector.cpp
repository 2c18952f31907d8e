/*
 * Tests the collector at two levels. The parsers and path check are called directly with made-up
 * text, while the file-producing functions run in a forked child whose temporary root and PATH
 * lead to fake commands. Parent and child share no memory after the fork, so a test learns what
 * happened from files under that root and from the exit status. The handshake under test is the
 * done file: the collector creates it once a kind's data is ready, and a reader deletes it to ask
 * for fresh data.
 */
#include "collector.h"
#include "vesk_globals.h"
#include "vesk_util.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Hundredths, RoundsDecimalTexts)
{
    // The texts may start with the quote of a CSV field, which is skipped. Digits past the second
    // decimal round rather than truncate: 2.999 becomes 299.9 hundredths, then 300. Text without a
    // number gives 0, and so does 1e400, which is too large for a double.
    const struct {
        const char *in;
        int out;
    } cases[] = {
        {"\"37.5", 3750}, {"\"1.25", 125}, {"0.07", 7}, {"\"3", 300}, {"2.999", 300},
        {"\"", 0},        {"abc", 0},      {"\"12.", 1200}, {"1e400", 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(vesk_hundredths(c.in), c.out) << c.in;
}

// An esxtop batch sample with 3 CPUs: "% Processor Time" in fields 20 to 23
// (the last one the total), "% Util Time" from field 24, cores from 28.
std::string esxtop_sample()
{
    std::vector<std::string> header, values;
    // Field numbers count from 1. A filler field carries its own number as its value, so a parser
    // that reads the wrong column yields a number that tells which one it took.
    for (int k = 1; k <= 31; k++) {
        std::string h = "\"\\\\host\\Filler " + std::to_string(k) + "\"";
        std::string v = "\"" + std::to_string(k) + "\"";
        if (k == 1) h = "\"(PDH-CSV 4.0) (UTC)(0)\"";
        if (k == 2) { h = "\"\\\\host\\Physical Cpu Load\\Cpu Load (1 Minute Avg)\""; v = "\"1.25\""; }
        if (k == 3) { h = "\"\\\\host\\Physical Cpu Load\\Cpu Load (5 Minute Avg)\""; v = "\"0.5\""; }
        if (k == 4) { h = "\"\\\\host\\Physical Cpu Load\\Cpu Load (15 Minute Avg)\""; v = "\"0.07\""; }
        if (k == 5) { h = "\"\\\\host\\Memory\\Machine MBytes\""; v = "\"65536\""; }
        if (k == 6) { h = "\"\\\\host\\Memory\\Free MBytes\""; v = "\"40000\""; }
        if (k == 7) { h = "\"\\\\host\\Memory\\Kernel Reserved MBytes\""; v = "\"1200\""; }
        if (k == 8) { h = "\"\\\\host\\Memory\\Kernel Unreserved MBytes\""; v = "\"800\""; }
        // Four columns stand for three CPUs because the total in field 23 must not be counted.
        // Values 37.5, 12 and 0.01 should come out as 3750, 1200 and 1 hundredths, the last being
        // the smallest step that can be shown.
        if (k >= 20 && k <= 23) {
            h = "\"\\\\host\\Physical Cpu(" + (k == 23 ? std::string("_Total") : std::to_string(k - 20)) +
                ")\\% Processor Time\"";
            v = k == 20 ? "\"37.5\"" : (k == 21 ? "\"12\"" : "\"0.01\"");
        }
        // Field 27 is a fourth utilization column with CPU number 3, one more than the CPU count
        // allows. The first and third CPU have 24.5 and 26.5, so 2450 and 2650 are expected.
        if (k >= 24 && k <= 27) {
            h = "\"\\\\host\\Physical Cpu(" + std::to_string(k - 24) + ")\\% Util Time\"";
            v = "\"" + std::to_string(k) + ".5\"";
        }
        if (k >= 28 && k <= 30) {
            h = "\"\\\\host\\Physical Cpu(" + std::to_string(k - 28) + ")\\% Core Util Time\"";
            v = "\"" + std::to_string(k) + "\"";
        }
        header.push_back(h);
        values.push_back(v);
    }
    // The header line ends with a comma after its last field and the value line does not, so the
    // two lines split into different numbers of fields. The parser has to cope with that
    // difference.
    std::string out;
    for (auto &h : header)
        out += h + ",";
    for (size_t i = 0; i < values.size(); i++)
        out += (i == 0 ? "\n" : "") + values[i] + (i + 1 < values.size() ? "," : "\n");
    return out;
}

TEST(Esxtop, ThreeCpusFromTheirColumns)
{
    static vesk_usage_sample s;
    vesk_parse_esxtop(esxtop_sample(), &s);
    EXPECT_EQ(s.load1, 125);
    EXPECT_EQ(s.load5, 50);
    EXPECT_EQ(s.load15, 7);
    EXPECT_EQ(s.total_mb, 65536);
    EXPECT_EQ(s.free_mb, 40000);
    EXPECT_EQ(s.krsvd_mb, 1200);
    EXPECT_EQ(s.kursvd_mb, 800);
    ASSERT_EQ(s.ncpus, 3);
    EXPECT_EQ(s.cpu_used[0], 3750) << "37.5 percent is 3750 hundredths";
    EXPECT_EQ(s.cpu_used[1], 1200);
    EXPECT_EQ(s.cpu_used[2], 1);
    EXPECT_EQ(s.cpu_util[0], 2450);
    EXPECT_EQ(s.cpu_util[2], 2650);
    ASSERT_EQ(s.ncores, 3);
    EXPECT_EQ(s.core_util[0], 2800);

    // The block repeats the CPU count before each per-CPU list, once for used and once for
    // utilization. Comparing rfind at position 0 with 0 checks that the block starts with this
    // text, not merely that it contains it.
    std::string block = vesk_usage_block(s, 40, 300);
    EXPECT_EQ(block.rfind("cartels 40\r\nworlds 300\r\nloadavg1 125\r\nloadavg5 50\r\nloadavg15 7\r\n"
                          "totalMBytes 65536\r\nfreeMBytes 40000\r\n", 0), 0u) << block;
    EXPECT_NE(block.find("cpus 3\r\ncpuUsed0 3750\r\ncpuUsed1 1200\r\ncpuUsed2 1\r\ncpus 3\r\ncpuUtil0 2450\r\n"),
              std::string::npos) << block;
    EXPECT_NE(block.find("cores 3\r\ncoreUtil0 2800\r\ncoreUtil1 2900\r\ncoreUtil2 3000\r\n"), std::string::npos);
}

TEST(Esxtop, NoCpuColumnsAndGarbage)
{
    // The same sample is reused for all four inputs, so the final check also shows that none of
    // the later ones leaves a CPU count behind. Empty text and 5000 bare commas mainly have to be
    // survived.
    static vesk_usage_sample s;
    vesk_parse_esxtop("\"a\",\"b\",\n\"1\",\"2\"\n", &s);
    EXPECT_EQ(s.ncpus, 0);
    EXPECT_NE(vesk_usage_block(s, 0, 0).find("cpus 0\r\ncpus 0\r\ncores 0\r\n"), std::string::npos);
    vesk_parse_esxtop("", &s);
    vesk_parse_esxtop(std::string(5000, ','), &s);
    vesk_parse_esxtop("\"% Util Time\",\"% Processor Time\",\n\"x\"", &s); // columns in the wrong order
    EXPECT_EQ(s.ncpus, 0);
}

TEST(DevicePath, OnlyDevicesWithSafeCharacters)
{
    // The prefix alone is refused, as are a path that climbs out with dots, one without the
    // leading slash, and names holding a blank or shell characters. Dots, colons, dashes and
    // underscores must stay allowed because real disk names contain them.
    const struct {
        const char *word;
        bool ok;
    } cases[] = {
        {"/vmfs/devices/disks/mpx.vmhba32:C0:T0:L0", true},
        {"/vmfs/devices/disks/t10.ATA_____DISK-1", true},
        {"/vmfs/devices/", false},
        {"/vmfs/devices/../../etc/passwd", false},
        {"/vmfs/devices/disks/x;reboot", false},
        {"/vmfs/devices/disks/$(id)", false},
        {"/etc/passwd", false},
        {"vmfs/devices/disks/a", false},
        {"/vmfs/devices/disks/a b", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(vesk_valid_device_path(c.word), c.ok) << c.word;
}

// A root with fake commands for the collector's processes.
struct Host {
    vtest::TempDir root{"coll"};
    Host()
    {
        vtest::mkdirs(root / "tmp");
        vtest::mkdirs(root / "opt/vesk");
        vtest::mkdirs(root / "bin");
        // One fake program is linked under every command name, and the answers written below are
        // stored per command and argument key. A test changes what a command prints by calling
        // out() again before it starts the child.
        std::string fake = vtest::source_dir() + "/sim/host/bin/fakecmd";
        for (const char *cmd : {"localcli", "esxtop", "ps", "df", "uname", "dd", "python", "esxcfg-route"})
            symlink(fake.c_str(), (root / "bin/" + cmd).c_str());
        out("localcli", "system_version_get", "Product: VMware ESXi\n   Version: 6.7.0\n   Build: Releasebuild-1\n   Update: 3\n");
        out("localcli", "network_nic_list", "Name    PCI Device\n");
        out("localcli", "network_vswitch_standard_list", "vSwitch0\n");
        out("localcli", "network_ip_interface_list", "vmk0\n");
        out("localcli", "network_ip_interface_ipv4_get", "vmk0 10.0.0.2\n");
        out("localcli", "network_ip_interface_ipv6_address_list", "vmk0 fe80::1\n");
        out("localcli", "network_ip_route_ipv4_list", "default 10.0.0.1\n");
        // The two adapters differ by driver so that the collector has to sort them: the vmhba2
        // line is expected in the fc file and the vmhba3 line in the sas2 file.
        out("localcli", "storage_core_adapter_list", "vmhba2 qlnativefc\nvmhba3 lsi_mr3 mpt\n");
        out("localcli", "storage_core_path_list", "sas path\n");
        out("localcli", "storage_core_device_list", "naa.1\n");
        out("localcli", "--formatter_xml_system_snmp_get", "<xml/>\n");
        out("python", "_opt_vesk_intf-mgmt.py", "vmk0 up\n");
        out("esxtop", "-c__opt_vesk_esxtoprc_-b_-n_1", esxtop_sample());
        out("ps", "-cu", "WID CID\n");
        // Line counts matter here: two lines and three lines become "cartels 2" and "worlds 3" in
        // the usage file.
        out("ps", "-C", "1\n2\n");
        out("ps", "default", "1\n2\n3\n");
        out("df", "default", "Filesystem Bytes\n");
        out("uname", "-a", "VMkernel host 6.7.0 #1\n");
    }
    void out(const std::string &cmd, const std::string &key, const std::string &text)
    {
        vtest::write_file(root / ("sim/cmd/" + cmd + "/" + key + ".out"), text);
    }
    // Divides the collector's waiting times: at 20 a scaled second lasts 50 ms, at 4 it lasts 250
    // ms. Set it before in_child(), which copies the value into the child's environment.
    std::string scale = "20";
    std::vector<std::string> env() const
    {
        // The root's bin directory comes first in PATH so the fakes win over system commands of
        // the same name. The system directories stay for whatever has no fake.
        return {"VESK_ROOT=" + root.path(), "PATH=" + root.path() + "/bin:/usr/bin:/bin", "VESK_TIME_SCALE=" + scale,
                "VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0"};
    }
    bool has(const std::string &rel) const { return vtest::file_exists(root / rel); }
};

// Runs FN in a child whose environment is the host's, so the seams see the root.
pid_t in_child(const Host &h, void (*fn)())
{
    // FN is a plain function pointer, so a lambda passed here cannot capture anything. A gtest
    // check that failed inside the child would not reach the parent; report through files or the
    // exit code instead.
    pid_t pid = fork();
    if (pid == 0) {
        // putenv keeps the pointer it is given, so each string is duplicated to outlive the loop's
        // temporary list.
        for (auto &e : h.env())
            putenv(strdup(e.c_str()));
        // Must follow the environment changes, so that the settings are taken from the child's
        // values and not from anything the parent read before the fork.
        vesk_reset_settings_for_tests();
        // Clearing the flag lets the collector loop end by itself, so the child reaches _exit(0)
        // instead of dying from the signal.
        signal(SIGTERM, [](int) { vesk_running = 0; });
        fn();
        // _exit skips the exit handlers and the buffered output inherited from the test program,
        // which would otherwise run or print a second time.
        _exit(0);
    }
    return pid;
}

// Returns the raw wait status, not the exit code. Zero means a normal exit with code 0; for
// anything else use WIFEXITED and WEXITSTATUS.
int wait_child(pid_t pid)
{
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
}

TEST(ClearData, RemovesOnlyThisSystemsFiles)
{
    Host h;
    // The list mixes names to be deleted with near misses: bbother shares a prefix with bbstatic,
    // and vesk-x.log shares one with the data files. The version file starts as "x", so finding
    // 6.7.0 in it later proves it was rewritten.
    for (const char *f : {"tmp/vesk-nic-list.txt", "tmp/vesknic.done", "tmp/vesk.done", "tmp/bbstatic", "tmp/bbFile1.txt",
                          "tmp/ztkhomem", "tmp/bbother", "tmp/other.txt", "tmp/vesk-x.log", "opt/vesk/esxi60U0.txt"})
        vtest::write_file(h.root / f, "x");
    wait_child(in_child(h, [] { vesk_clear_data("all"); }));
    for (const char *gone : {"tmp/vesk-nic-list.txt", "tmp/vesknic.done", "tmp/vesk.done", "tmp/bbstatic",
                             "tmp/bbFile1.txt", "tmp/ztkhomem"})
        EXPECT_FALSE(h.has(gone)) << gone;
    for (const char *kept : {"tmp/bbother", "tmp/other.txt", "tmp/vesk-x.log"})
        EXPECT_TRUE(h.has(kept)) << kept;
    EXPECT_NE(vtest::read_file(h.root / "opt/vesk/esxi60U0.txt").find("6.7.0"), std::string::npos);
}

TEST(ClearData, WorkaroundKeepsDataFilesAndNamesOneFile)
{
    Host h;
    // Version 6.0.0 with update 0 selects the workaround, under which data files stay and only the
    // done files go.
    h.out("localcli", "system_version_get", "   Version: 6.0.0\n   Update: 0\n");
    vtest::write_file(h.root / "tmp/vesk-sas.txt", "old");
    vtest::write_file(h.root / "tmp/vesksas.done", "");
    wait_child(in_child(h, [] {
        vesk_clear_data("all");
        _exit(ESXi60U0WA == 1 ? 0 : 1);
    }));
    EXPECT_TRUE(h.has("tmp/vesk-sas.txt"));
    EXPECT_FALSE(h.has("tmp/vesksas.done"));

    vtest::write_file(h.root / "tmp/one", "");
    vtest::write_file(h.root / "keep", "");
    // Names are taken relative to tmp, so "../keep" would reach the file in the root if it were
    // followed. It must be left alone, while the plain name "one" is deleted.
    int st = wait_child(in_child(h, [] {
        vesk_clear_data("../keep");
        vesk_clear_data("one");
    }));
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(h.has("tmp/one"));
    EXPECT_TRUE(h.has("keep"));
}

TEST(Collector, ProducesKindsInOrderAndAnswersDeletedDoneFiles)
{
    Host h;
    pid_t pid = in_child(h, [] {
        vesk_running = 1;
        init_osType();
        vesk_get_data();
    });
    // Every kind with data appears; the order of the done files follows the table.
    const char *order[] = {"tmp/veskbb.done", "tmp/vesknic.done", "tmp/veskfc.done", "tmp/vesksas.done",
                           "tmp/veskent.done", "tmp/veskfsys.done", "tmp/veskztksw.done", "tmp/veskhrsw.done"};
    std::vector<std::string> seen;
    // Each poll scans in table order, so files that appear between two polls are recorded in that
    // order anyway. Polling every 5 ms against a 50 ms tick is what makes the order check
    // meaningful.
    ASSERT_TRUE(vtest::wait_until([&] {
        for (auto *f : order)
            if (h.has(f) && std::find(seen.begin(), seen.end(), f) == seen.end())
                seen.push_back(f);
        return seen.size() == sizeof order / sizeof order[0];
    }, 20000, 5));
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_EQ(seen[i], order[i]);
    EXPECT_TRUE(h.has("tmp/vesk.done")) << "static data produced at start";
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-fc.txt"), "vmhba2 qlnativefc\n");
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-sas2.txt"), "vmhba3 lsi_mr3 mpt\n");
    // Three command outputs joined in a fixed order: the SNMP settings, the interface script, then
    // the version text.
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-ent.txt"), "<xml/>\nvmk0 up\n"
              "Product: VMware ESXi\n   Version: 6.7.0\n   Build: Releasebuild-1\n   Update: 3\n");
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-mem.txt"), "65536 40000 1200 800\r\n");
    EXPECT_NE(vtest::read_file(h.root / "tmp/vesk-bbUsg.txt").find("cartels 2\r\nworlds 3\r\n"), std::string::npos);

    // A reader takes the network data; fresh data follows within the retry time.
    unlink((h.root / "tmp/vesknic.done").c_str());
    // The old list is deleted too, so finding it again shows that it was written anew along with
    // the done file.
    unlink((h.root / "tmp/vesk-nic-list.txt").c_str());
    EXPECT_TRUE(vtest::wait_until([&] { return h.has("tmp/vesknic.done"); }, 8000, 20));
    EXPECT_TRUE(h.has("tmp/vesk-nic-list.txt"));

    // While the memory lock exists, nothing more is produced.
    vtest::write_file(h.root / "tmp/ztkhomem", "");
    // The usage done file still comes back under the lock, which shows that the loop is alive. The
    // file systems kind staying away afterwards is therefore due to the lock and not to a stopped
    // collector.
    unlink((h.root / "tmp/veskbb.done").c_str());
    ASSERT_TRUE(vtest::wait_until([&] { return h.has("tmp/veskbb.done"); }, 8000, 20));
    unlink((h.root / "tmp/veskfsys.done").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // about 30 scaled seconds
    EXPECT_FALSE(h.has("tmp/veskfsys.done"));
    unlink((h.root / "tmp/ztkhomem").c_str());
    EXPECT_TRUE(vtest::wait_until([&] { return h.has("tmp/veskfsys.done"); }, 10000, 20));

    // The recorder asks for static data.
    unlink((h.root / "tmp/vesk.done").c_str());
    vtest::write_file(h.root / "tmp/bbstatic", "");
    // Both conditions are needed: the static data is back, and the request file has been consumed.
    EXPECT_TRUE(vtest::wait_until([&] { return h.has("tmp/vesk.done") && !h.has("tmp/bbstatic"); }, 10000, 20));

    kill(pid, SIGTERM);
    int st = wait_child(pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// One tick is one scaled second. Kinds still waiting for their reader do not
// use up a tick: with the six kinds before the file systems all waiting, the
// file systems come on the first tick after start and the two running-software
// kinds on the next two, one per tick. (Were a waiting kind to use up its tick,
// the file systems would wait seven ticks.)
TEST(Collector, WaitingKindsDoNotUseUpTheTick)
{
    Host h;
    h.scale = "4"; // a tick of 250 ms
    const double tick_ms = 250;
    // These five done files exist before the start, so their kinds count as waiting for a reader.
    // The usage kind becomes the sixth once its first sample is written.
    for (const char *waiting : {"tmp/vesknic.done", "tmp/veskfc.done", "tmp/vesksas.done", "tmp/veskide.done",
                                "tmp/veskent.done"})
        vtest::write_file(h.root / waiting, "");
    pid_t pid = in_child(h, [] {
        vesk_running = 1;
        init_osType();
        vesk_get_data();
    });
    // The usage sample and the static data at start leave their done files
    // (the usage kind then waits too); the loop starts right after.
    const char *watched[] = {"tmp/vesk.done", "tmp/veskfsys.done", "tmp/veskztksw.done", "tmp/veskhrsw.done"};
    const size_t n = sizeof watched / sizeof watched[0];
    std::vector<std::chrono::steady_clock::time_point> seen(n);
    std::vector<bool> got(n, false);
    bool all = vtest::wait_until([&] {
        for (size_t i = 0; i < n; i++)
            if (!got[i] && h.has(watched[i])) {
                // Only the first sighting sets the time, so seen[i] is when the file appeared, to
                // within the 2 ms polling step plus scheduling delay.
                got[i] = true;
                seen[i] = std::chrono::steady_clock::now();
            }
        return std::find(got.begin(), got.end(), false) == got.end();
    }, 10000, 2);
    // The child is stopped and reaped before the assertion, because a failing ASSERT returns from
    // the test at once and would leave the collector running.
    kill(pid, SIGTERM);
    wait_child(pid);
    ASSERT_TRUE(all);
    auto ms = [&](size_t a, size_t b) {
        return std::chrono::duration<double, std::milli>(seen[b] - seen[a]).count();
    };
    // The limit of five ticks is 1250 ms: loose enough for a slow machine, yet below the 1750 ms
    // that seven ticks would take.
    EXPECT_LT(ms(0, 1), 5 * tick_ms) << "file systems on the first tick, not the seventh";
    // One tick is 250 ms and the limit 200 ms, which leaves room for a late sighting of the first
    // file. Two kinds produced in the same tick would be only moments apart.
    EXPECT_GT(ms(1, 2), 0.8 * tick_ms) << "one producer per tick";
    EXPECT_GT(ms(2, 3), 0.8 * tick_ms) << "one producer per tick";
    EXPECT_LT(ms(0, 3), 8 * tick_ms);
    // The waiting kinds produced nothing.
    for (const char *none : {"tmp/vesk-nic-list.txt", "tmp/vesk-fc.txt", "tmp/vesk-sas2.txt", "tmp/vesk-ent.txt"})
        EXPECT_FALSE(h.has(none)) << none;
}

// The network files are replaced whole: a reader holding the old file keeps
// its content, and no partly written file is ever in place.
TEST(Collector, NetworkFilesReplacedWhole)
{
    Host h;
    vtest::write_file(h.root / "tmp/vesk-ipv4.txt", "old ipv4\n");
    // Opened before the new round but read after it. A replaced file leaves this handle on the old
    // content, whereas rewriting in place would show through it.
    FILE *old = fopen((h.root / "tmp/vesk-ipv4.txt").c_str(), "r");
    ASSERT_NE(old, nullptr);
    wait_child(in_child(h, [] { get_nic_info(); }));
    char line[64] = "";
    ASSERT_NE(fgets(line, sizeof line, old), nullptr);
    fclose(old);
    EXPECT_STREQ(line, "old ipv4\n");
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-ipv4.txt"), "vmk0 10.0.0.2\n");
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-route.txt"), "default 10.0.0.1\n");
    EXPECT_TRUE(h.has("tmp/vesknic.done"));
    // The .part names are the temporary files; none may remain once the round is over.
    for (const char *f : {"vesk-vsw.txt", "vesk-ip.txt", "vesk-ipv4.txt", "vesk-ipv6.txt", "vesk-route.txt",
                          "vesk-nic-list.txt"})
        EXPECT_FALSE(h.has(std::string("tmp/") + f + ".part")) << f;
}

// A failing adapter listing: no done file, the last good list kept, the other
// network files written; the next good round makes the done file.
TEST(Collector, NoNetworkDoneFileWithoutTheAdapterList)
{
    Host h;
    h.out("localcli", "network_nic_list", "");
    // The .rc file makes the fake command exit with 1, so this is a failed command with empty
    // output and not just an empty list.
    vtest::write_file(h.root / "sim/cmd/localcli/network_nic_list.rc", "1\n");
    wait_child(in_child(h, [] { get_nic_info(); }));
    EXPECT_FALSE(h.has("tmp/vesknic.done"));
    EXPECT_FALSE(h.has("tmp/vesk-nic-list.txt"));
    EXPECT_FALSE(h.has("tmp/vesk-nic-list.txt.part"));
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-ipv4.txt"), "vmk0 10.0.0.2\n");
    // The second failing round starts with an earlier list in place. Its extra line "earlier"
    // tells the kept file from a newly produced one.
    vtest::write_file(h.root / "tmp/vesk-nic-list.txt", "Name    PCI Device\nearlier\n");
    wait_child(in_child(h, [] { get_nic_info(); }));
    EXPECT_FALSE(h.has("tmp/vesknic.done"));
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-nic-list.txt"), "Name    PCI Device\nearlier\n");
    unlink((h.root / "sim/cmd/localcli/network_nic_list.rc").c_str());
    h.out("localcli", "network_nic_list", "Name    PCI Device\n");
    wait_child(in_child(h, [] { get_nic_info(); }));
    EXPECT_TRUE(h.has("tmp/vesknic.done"));
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-nic-list.txt"), "Name    PCI Device\n");
}

TEST(Collector, UsbLogRefusesUnsafeDeviceNames)
{
    Host h;
    // The first word contains a semicolon and a shell expansion, so the path check rejects it. The
    // done file must still appear, though no log is copied.
    vtest::write_file(h.root / "tmp/vesk-usbdevname.txt", "/vmfs/devices/disks/x;touch${IFS}/tmp/pwned extra\n");
    wait_child(in_child(h, [] { read_usb_log(); }));
    EXPECT_TRUE(h.has("tmp/veskusb.done"));
    EXPECT_FALSE(h.has("tmp/vesk-usb3.txt"));

    // The key stands for a read of 128 blocks of 512 bytes, the first 64 KiB of the device. The
    // fake answers only if the collector asks for that device and size.
    h.out("dd", "if__vmfs_devices_disks_usb0_bs_512_count_128", "BOOTLOG");
    vtest::write_file(h.root / "tmp/vesk-usbdevname.txt", "/vmfs/devices/disks/usb0\n");
    unlink((h.root / "tmp/veskusb.done").c_str());
    wait_child(in_child(h, [] { read_usb_log(); }));
    EXPECT_EQ(vtest::read_file(h.root / "tmp/vesk-usb3.txt"), "BOOTLOG");
}

} // namespace
