// The health-log recorder end to end: veskhelper on the fixture hosts rack4
// (6.7.0) and rack4v7 (7.0.3) with kelmsim's health log, time-scaled. Expected
// record values are derived from the hosts' fixture files (commands under
// sim/cmd, file times in sim/mtimes, the package database, the usage sample of
// esxtop). No test may leave a request that kelmsim flags.
#include "sim_server.h"
#include "snmp_answers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using Fields = std::vector<std::pair<std::string, std::string>>;

const std::vector<int> kUploadOrder = {1, 2, 3, 21, 5, 16, 6, 7, 18, 19, 20, 8, 9, 10, 11, 12, 22, 13, 15};

// ---- fixture-derived expectations ------------------------------------------------

Fields service(const char *flags, const char *name, const char *file, const char *ts, const char *vendor)
{
    return {{"Flags", flags}, {"Name", name}, {"File", file}, {"Version", "N/A"}, {"Timestamp", ts}, {"Vendor", vendor}};
}

// The driver file line "name | file | timestamp | version | vendor | pci" read
// back field by field, blanks kept; the record's order is name, file,
// version, timestamp, vendor, then the PCI text, which no field describes.
Fields driver(const char *flags, const std::string &name, const std::string &version, const std::string &ts,
              const std::string &vendor, const std::string &pci)
{
    return {{"Flags", flags},
            {"Name", name + " "},
            {"File", "  /usr/lib/vmware/vmkmod/" + name + " "},
            {"Version", "  " + version + " "},
            {"Timestamp", ts.empty() ? "  " : " " + ts + " "},
            {"Vendor", " " + vendor + " "},
            {"(text 1)", " " + pci}};
}
// One fixture host: its identity and the records that differ between hosts.
struct HostCase {
    std::string name;
    std::vector<std::string> identity;
    Fields os_info;
    std::vector<Fields> services, drivers;
    // The process listing the service list comes from, a line added to it,
    // and the service record that line gives.
    std::string listing, added_line;
    Fields added_service;
};

std::vector<std::string> identity(const std::string &release, const std::string &build)
{
    return {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=" + release,
            "VESK_UNAME_VERSION=#1 SMP Release build-" + build, "TZ=UTC0"};
}

std::vector<Fields> drivers(const std::vector<std::string> &ts)
{
    return {
        driver("1", "ntg3", "4.1.5.0-0vmw.670.3.73.14320388", ts[0], "VMW",
               "0000:03:00:00 0000:03:00:01 0000:03:00:02 0000:03:00:03"),
        driver("0", "vmw_ahci", "2.0.5-1vmw.670.3.73.14320388", ts[1], "VMware", "0000:00:1f:02"),
        driver("0", "kelmio", "670.10.16.0-1OEM.670.0.0.8169922", ts[2], "Orva", "0000:01:00:02"),
        driver("2", "vmkusb", "0.1-1vmw.670.3.73.14320388", ts[3], "VMW", "0000:00:1a:00 0000:00:1d:00 0000:01:00:04"),
    };
}

const HostCase &host_case(const std::string &name)
{
    static const HostCase rack4 = {
        "rack4",
        identity("6.7.0", "17700523"),
        {{"Type", "5"}, {"Vendor", "5"}, {"Bits", "64"}, {"Major Version", "6"}, {"Minor Version", "7"},
         {"Build Number", "5803"}, // 17700523 mod 65536
         {"Patch Number", "0"}, {"Service Pack", "0"}, {"OS Name", "VMware ESXi"},
         {"OS Version", "6.7.0 Build-17700523 Update 3 Patch 135"}},
        {
            service("1", "hostd", "hostd", "2021-03-15 04:07:13.000000000", "VMware"), // found as /bin/hostd
            service("0", "vpxa", "/usr/lib/vmware/vpxa/bin/vpxa", "2021-03-15 04:07:20.000000000", "VMware"),
            service("0", "snmpd", "/sbin/snmpd", "2021-03-15 04:06:58.000000000", "VMware"),
            service("0", "veskhelper", "/opt/vesk/bin/veskhelper", "2020-06-30 14:05:12.000000000", "VMware"),
            service("0", "vesk-dc", "/opt/vesk/bin/veskhelper", "2020-06-30 14:05:12.000000000", "Orva"),
            service("2", "vesk-hlx", "/opt/vesk/bin/veskhelper", "2020-06-30 14:05:12.000000000", "Orva"),
        },
        drivers({"2021-03-15 04:05:01.000000000 +0000", "2021-03-15 04:05:02.000000000 +0000",
                 "2020-06-30 14:05:12.000000000 +0000", ""}),
        "/sim/cmd/ps/-Ccu.out",
        "529000   529000   vrq-provider                                /sbin/vrqprovider\n",
        service("2", "vrq-provider", "/sbin/vrqprovider", " ", "Orva"), // no file: no time stamp
    };
    // 7.0.3 lists processes with "ps -C": two words a line, the command the
    // last; no program file of the host is there, so no time stamp.
    static const HostCase rack4v7 = [] {
        HostCase h;
        h.name = "rack4v7";
        h.identity = identity("7.0.3", "21424296");
        h.os_info = {{"Type", "5"}, {"Vendor", "5"}, {"Bits", "64"}, {"Major Version", "7"}, {"Minor Version", "0"},
                     {"Build Number", "59560"}, // 21424296 mod 65536
                     {"Patch Number", "0"}, {"Service Pack", "0"}, {"OS Name", "VMware ESXi"},
                     {"OS Version", "7.0.3 Build-21424296 Update 3 Patch 95"}};
        const char *const names[] = {"vmkeventd", "vmkiscsid", "hostd", "vpxa", "sfcbd", "snmpd",
                                     "rhttpproxy", "dcui", "ntpd", "lwsmd", "veskhelper"};
        for (size_t i = 0; i < std::size(names); i++)
            h.services.push_back(service(i == 0 ? "1" : i + 1 == std::size(names) ? "2" : "0", names[i], names[i], " ",
                                         "VMware"));
        h.drivers = drivers({"2022-09-01 10:20:30.500000000 +0000", "", "", ""});
        h.listing = "/sim/cmd/ps/-C.out";
        h.added_line = "529000   vrq-provider\n";
        h.added_service = service("2", "vrq-provider", "vrq-provider", " ", "Orva");
        return h;
    }();
    return name == "rack4v7" ? rack4v7 : rack4;
}

const std::vector<std::string> kSoftware = {"esx-base", "kelmio",     "lpfc", "lsi-msgpt2", "ntg3",
                                            "orva-build", "vesk",     "vmkusb", "vmw-ahci", "tools-light"};

const Fields kOsUsage = {{"Cartel Count", "13"}, // lines of "ps -C"
                         {"World Count", "37"},  // lines of "ps"
                         {"CPU Load Avg (1 min)", "25"},
                         {"CPU Load Avg (5 min)", "18"},
                         {"CPU Load Avg (15 min)", "11"}};
const Fields kMemory = {{"Physical Memory MBytes Used", "21699"}, // 4120 + 17579 + 0
                        {"Physical Memory MBytes Free", "240311"},
                        {"Kernel Memory MBytes Used", "4120"},
                        {"NonKernel Memory MBytes Used", "17579"}};
const Fields kProcessors = {{"[0] PCPU 0 USED %", "1050"}, {"[0] PCPU 0 UTIL %", "2025"},
                            {"[1] PCPU 0 USED %", "1150"}, {"[1] PCPU 0 UTIL %", "2125"},
                            {"[2] PCPU 0 USED %", "1250"}, {"[2] PCPU 0 UTIL %", "2225"},
                            {"[3] PCPU 0 USED %", "1350"}, {"[3] PCPU 0 UTIL %", "2325"}};

struct Volume {
    const char *uuid, *name, *capacity, *unit, *used;
};
const std::vector<Volume> kVolumes = {
    {"5f1a2b3c-8d4e6f70-1a2b-3cecef0a1b2c", "datastore1", "1906944", "MB", "23"}, // 1999575711744 / 2^20
    {"5f1a2b3c-2e3f4a5b-6c7d-3cecef0a1b2c", "OSDATA-5f1a2b3c", "32512", "MB", "9"},
    {"9a8b7c6d-5e4f3a2b-1c0d-9e8f7a6b5c4d", "BOOTBANK1", "4094", "MB", "5"}, // 4293591040 / 2^20, rounded down
    {"1a2b3c4d-5e6f7a8b-9c0d-1e2f3a4b5c6d", "BOOTBANK2", "4094", "MB", "4"},
};

// The codes of static records (OS identity, services, drivers, software)
// among CODES, in order.
std::vector<int> statics_of(const std::vector<int> &codes)
{
    std::vector<int> out;
    for (int c : codes)
        if (c == 3 || c == 5 || c == 6 || c == 7)
            out.push_back(c);
    return out;
}

// The static records of one pass on HOST, in order: OS identity, services,
// drivers, software.
std::vector<int> static_codes(const HostCase &host)
{
    std::vector<int> c = {3};
    c.insert(c.end(), host.services.size(), 6);
    c.insert(c.end(), host.drivers.size(), 5);
    c.insert(c.end(), kSoftware.size(), 7);
    return c;
}

// The record codes of a first pass: boot, the static records, usage, every
// volume's information and usage.
std::vector<int> first_pass_codes(const HostCase &host)
{
    std::vector<int> want = {1};
    for (int c : static_codes(host))
        want.push_back(c);
    for (int c : {11, 12, 13})
        want.push_back(c);
    want.insert(want.end(), kVolumes.size(), 21);
    want.insert(want.end(), kVolumes.size(), 22);
    return want;
}

// ---- journal views ---------------------------------------------------------------

Fields fields_of(const json &hl)
{
    Fields f;
    for (const auto &p : hl.value("fields", json::array()))
        f.push_back({p[0].get<std::string>(), p[1].get<std::string>()});
    return f;
}

bool is_record(const json &hl)
{
    std::string s = hl.value("hl", "");
    return (s == "log-blob" || s == "log-array") && hl.value("rcode", -1) == 0;
}

class Recorder : public ::testing::TestWithParam<std::string> {
protected:
    const HostCase &host() const { return host_case(GetParam()); }
    void start(int scale = 60, const std::function<void(const std::string &)> &prepare = nullptr)
    {
        SimOptions o;
        o.host = host().name;
        o.tag = "hlx";
        o.time_scale = scale;
        o.prepare = prepare;
        sim.reset(new SimServer(o));
        ASSERT_TRUE(sim->start()) << sim->error();
    }
    void start_agent()
    {
        agent = &sim->start_product({VESKHELPER, "-f"}, host().identity);
        ASSERT_TRUE(vtest::wait_until([&] { return (recorder = child("vesk-hlx")) > 0; }, 10000));
    }
    // A server with the agent whose recorder has logged its first pass and
    // answered the first status check: the channel was closed with reset
    // after SUPPORTED, so that check uploads the descriptors and logs the
    // static records again, and a full volume pass ends it.
    void first_pass()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(start_agent());
        ASSERT_TRUE(wait_records(22, 2 * kVolumes.size())) << vtest::read_file(sim->product_log("veskhelper"));
    }
    void TearDown() override
    {
        for (const char *name : {"vesk-hlx", "vesk-dc"})
            if (pid_t p = child(name))
                kill(p, SIGTERM);
        // No request of the recorder breaks the protocol.
        if (sim)
            for (const json &h : requests())
                if (h.contains("flagged"))
                    ADD_FAILURE() << "flagged request: " << h.dump();
    }
    // The agent's child process named NAME (0 when none).
    pid_t child(const char *name)
    {
        if (!agent)
            return 0;
        auto procs = vesk_e2e::children_of(agent->pid());
        return procs.count(name) ? procs[name] : 0;
    }
    // Health-log requests from the host (the "hl" object, with "idx": the
    // journal index), from journal index FROM on.
    std::vector<json> requests(size_t from = 0)
    {
        std::vector<json> out;
        auto j = sim->journal();
        for (size_t i = from; i < j.size(); i++)
            if (j[i].value("dir", "") == "in" && j[i].contains("hl")) {
                json h = j[i]["hl"];
                h["idx"] = i;
                out.push_back(h);
            }
        return out;
    }
    std::vector<json> records(size_t from = 0)
    {
        std::vector<json> out;
        for (const json &h : requests(from))
            if (is_record(h))
                out.push_back(h);
        return out;
    }
    static std::vector<int> codes(const std::vector<json> &recs)
    {
        std::vector<int> c;
        for (const json &r : recs)
            c.push_back(r.value("code", -1));
        return c;
    }
    // Waits until N records of CODE were logged from journal index FROM on.
    bool wait_records(int code, size_t n, size_t from = 0, int timeout_ms = 30000)
    {
        return vtest::wait_until(
            [&] {
                size_t k = 0;
                for (const json &r : records(from))
                    k += r.value("code", -1) == code;
                return k >= n;
            },
            timeout_ms, 50);
    }
    // The log's record count by "hl-table", and the records answered 0 from
    // journal index FROM up to that command: the two must agree.
    std::pair<size_t, size_t> table_and_records(size_t from)
    {
        json table = sim->ctl("hl-table");
        auto j = sim->journal();
        size_t end = j.size();
        while (end > from && !(j[end - 1].value("ev", "") == "control" && j[end - 1].value("line", "") == "hl-table"))
            end--;
        size_t n = 0;
        for (size_t i = from; i + 1 < end; i++)
            n += j[i].value("dir", "") == "in" && j[i].contains("hl") && is_record(j[i]["hl"]);
        return {table.value("records", (size_t)0), n};
    }
    // Journal index of the record that EV and LINE (when given) match, the
    // last one, or 0.
    size_t event_index(const std::string &ev, const std::string &line = "")
    {
        auto j = sim->journal();
        for (size_t i = j.size(); i-- > 0;)
            if (j[i].value("ev", "") == ev && (line.empty() || j[i].value("line", "") == line))
                return i;
        return 0;
    }
    size_t control_index(const std::string &line) { return event_index("control", line); }
    size_t mark()
    {
        sim->ctl("mark test");
        return sim->journal().size();
    }
    // The code descriptors among REQ, in order.
    static std::vector<int> described(const std::vector<json> &req)
    {
        std::vector<int> d;
        for (const json &h : req)
            if (h["hl"] == "descriptor" && h["selection"] == 2)
                d.push_back(h["code"]);
        return d;
    }
    // Volume information and usage records, in order, from REC on.
    void expect_volumes(const std::vector<json> &recs, size_t at)
    {
        ASSERT_GE(recs.size(), at + 2 * kVolumes.size());
        for (size_t i = 0; i < kVolumes.size(); i++) {
            const Volume &v = kVolumes[i];
            EXPECT_EQ(fields_of(recs[at + i]), (Fields{{"Index", std::to_string(i + 1)},
                                                       {"Maximum Capacity", v.capacity},
                                                       {"Volume Identifier", v.uuid},
                                                       {"Volume Name", v.name},
                                                       {"Capacity Unit", v.unit}}));
            EXPECT_EQ(fields_of(recs[at + kVolumes.size() + i]),
                      (Fields{{"Volume Utilization", v.used}, {"Volume Identifier", v.uuid}}));
        }
    }
    std::unique_ptr<SimServer> sim;
    vtest::Proc *agent = nullptr;
    pid_t recorder = 0;
};

// ---- a fresh log ------------------------------------------------------------------

TEST_P(Recorder, FreshLogRegistersDescribesThenLogsStaticAndTimedRecords)
{
    start();
    start_agent();
    ASSERT_TRUE(wait_records(22, 2 * kVolumes.size())) << vtest::read_file(sim->product_log("veskhelper"));

    std::vector<json> req = requests();
    ASSERT_GE(req.size(), 5u);
    EXPECT_EQ(req[0]["hl"], "supported");
    EXPECT_EQ(req[1]["hl"], "info");
    EXPECT_EQ(req[2]["hl"], "allocate");
    EXPECT_EQ(req[2]["name"], "VESK");
    EXPECT_EQ(req[3]["hl"], "register");
    EXPECT_EQ((std::vector<json>{req[3]["flags"], req[3]["size"], req[3]["count"]}),
              (std::vector<json>{"0x00000000", 962, 0}));
    EXPECT_EQ(req[4]["hl"], "register");
    EXPECT_EQ((std::vector<json>{req[4]["flags"], req[4]["size"], req[4]["count"]}),
              (std::vector<json>{"0x0c000000", 8, 4}))
        << "four processors in the usage sample";
    std::vector<int> codes_described;
    size_t field_descriptors = 0;
    for (size_t i = 5; i < req.size() && req[i]["hl"] == "descriptor"; i++) {
        EXPECT_EQ(req[i]["rcode"], 0) << req[i].dump();
        if (req[i]["selection"] == 2)
            codes_described.push_back(req[i]["code"]);
        else
            field_descriptors++;
    }
    EXPECT_EQ(codes_described, kUploadOrder);
    EXPECT_EQ(field_descriptors, 82u);

    // SUPPORTED's answer (1) closed the channel with reset: the first status
    // check uploads every descriptor again and logs the static records again,
    // then the usage records and a full volume pass follow.
    std::vector<int> want = first_pass_codes(host());
    size_t first = want.size();
    for (int c : static_codes(host()))
        want.push_back(c);
    for (int c : {11, 12, 13})
        want.push_back(c);
    want.insert(want.end(), kVolumes.size(), 21);
    want.insert(want.end(), kVolumes.size(), 22);
    std::vector<json> recs = records();
    ASSERT_GE(recs.size(), want.size());
    std::vector<int> got = codes(recs);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + (long)want.size()), want);
    std::vector<json> between;
    for (const json &h : requests())
        if (h["idx"] > recs[first - 1]["idx"] && h["idx"] < recs[first]["idx"])
            between.push_back(h);
    ASSERT_GE(between.size(), 3u);
    EXPECT_EQ(between[0]["hl"], "info");
    EXPECT_EQ(between[1]["hl"], "status");
    EXPECT_EQ(between[1]["status"], 0) << "not a cleared log: the reset asks for the re-log";
    EXPECT_EQ(described(between), kUploadOrder);

    size_t at = 0;
    EXPECT_EQ(fields_of(recs[at++]), Fields{});
    EXPECT_EQ(fields_of(recs[at++]), host().os_info);
    for (const Fields &f : host().services)
        EXPECT_EQ(fields_of(recs[at++]), f);
    for (const Fields &f : host().drivers)
        EXPECT_EQ(fields_of(recs[at++]), f);
    for (size_t i = 0; i < kSoftware.size(); i++, at++) {
        Fields f = fields_of(recs[at]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[0].second, i == 0 ? "1" : i + 1 == kSoftware.size() ? "2" : "0");
        EXPECT_EQ(f[2].second, kSoftware[i]);
    }
    EXPECT_EQ(fields_of(recs[1 + host().services.size() + host().drivers.size() + 1]),
              (Fields{{"Flags", "1"},
                      {"Vendor", "VMware"},
                      {"Name", "esx-base"},
                      {"Version", "6.7.0-3.73.14320388"},
                      {"Timestamp", "2020-02-11T09:41:27.518443+00:00"}}));
    EXPECT_EQ(fields_of(recs[at - 1]), (Fields{{"Flags", "2"},
                                               {"Vendor", "VMware"},
                                               {"Name", "tools-light"},
                                               {"Version", "10.3.10.12406962-14141615"},
                                               {"Timestamp", "2020-02-11T09:41:27.518443+00:00"}}));
    EXPECT_EQ(fields_of(recs[at++]), kOsUsage);
    EXPECT_EQ(fields_of(recs[at++]), kMemory);
    EXPECT_EQ(fields_of(recs[at++]), kProcessors);
    expect_volumes(recs, at);
    for (size_t i = first; i < first + static_codes(host()).size(); i++)
        EXPECT_EQ(fields_of(recs[i]), fields_of(recs[i - first + 1])) << "the re-log is the same static set";

    for (const json &h : requests())
        EXPECT_EQ(h.value("rcode", -1), h["hl"] == "supported" ? 1 : h["hl"] == "allocate" ? 33 : 0) << h.dump();
    json table = sim->ctl("hl-table");
    EXPECT_GE(table["records"].get<size_t>(), want.size());
    EXPECT_NE(table["table"].get<std::string>().find("Configuration  Driver: Flags=1; Name=ntg3 ; File=  "
                                                     "/usr/lib/vmware/vmkmod/ntg3 ;"),
              std::string::npos);
}

TEST_P(Recorder, HandShakesWithTheCollectorTurn)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    // Each consumed usage sample brings a fresh one and fresh memory figures.
    auto mtime = [&] {
        struct stat st;
        return stat(sim->path("/tmp/vesk-mem.txt").c_str(), &st) == 0
                   ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec
                   : 0LL;
    };
    long long before = mtime();
    size_t usage = 0;
    for (const json &r : records())
        usage += r["code"] == 11;
    ASSERT_TRUE(wait_records(11, usage + 2));
    EXPECT_GT(mtime(), before);
    EXPECT_EQ(vtest::read_file(sim->path("/tmp/vesk-mem.txt")), "262010 240311 3120 1000\r\n");

    // A process starts. Each static pass asks for fresh lists and reads the
    // answer to the previous request (or waits for one), so by the second
    // re-log the list of services has it.
    std::string ps = sim->path(host().listing);
    vtest::write_file(ps, vtest::read_file(ps) + host().added_line);
    size_t from = 0;
    for (int round = 0; round < 2; round++) {
        from = mark();
        ASSERT_TRUE(sim->ctl("hl-clear")["ok"]);
        ASSERT_TRUE(wait_records(22, kVolumes.size(), from)) << "round " << round;
    }
    std::vector<Fields> services;
    for (const json &r : records(from))
        if (r["code"] == 6)
            services.push_back(fields_of(r));
    std::vector<Fields> want = host().services;
    want.back()[0].second = "0";
    want.push_back(host().added_service);
    EXPECT_EQ(services, want);
}

TEST_P(Recorder, ShutdownRecordOnSigtermThenTheFeedersGo)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    size_t from = mark();
    ASSERT_EQ(kill(recorder, SIGTERM), 0);
    ASSERT_TRUE(vtest::wait_until([&] {
        auto r = requests(from);
        return r.size() >= 2 && r.back()["hl"] == "unregister" && r[r.size() - 2]["hl"] == "unregister";
    }));
    auto r = requests(from);
    std::vector<json> tail(r.end() - 4, r.end());
    EXPECT_EQ((std::vector<std::string>{tail[0]["hl"], tail[1]["hl"], tail[2]["hl"], tail[3]["hl"]}),
              (std::vector<std::string>{"details", "log-blob", "unregister", "unregister"}));
    EXPECT_EQ(tail[1]["code"], 2);
    EXPECT_EQ(tail[1]["code_name"], "OS Shutdown");
    EXPECT_TRUE(vtest::wait_until([&] { return child("vesk-hlx") == 0; }, 5000));
}

TEST_P(Recorder, VolumePassesReportOnlyWhatChanged)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    auto replace = [](std::string text, const std::string &from, const std::string &to) {
        size_t at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    auto volume_records = [&](size_t from) {
        std::vector<std::pair<int, Fields>> v;
        for (const json &r : records(from))
            if (r["code"] == 21 || r["code"] == 22)
                v.push_back({r["code"], fields_of(r)});
        return v;
    };
    // One percentage changes: one usage record, for that volume only.
    std::string df = sim->path("/sim/cmd/df/-u.out");
    size_t from = mark();
    vtest::write_file(df, replace(vtest::read_file(df), "  23% ", "  24% "));
    ASSERT_TRUE(wait_records(22, 1, from));
    vtest::wait_until([] { return false; }, 1500);
    EXPECT_EQ(volume_records(from),
              (std::vector<std::pair<int, Fields>>{
                  {22, {{"Volume Utilization", "24"}, {"Volume Identifier", kVolumes[0].uuid}}}}));

    // A volume is added: the count changes, every volume is reported again.
    const std::string uuid = "7a7a7a7a-8d4e6f70-1a2b-3cecef0a1b2c";
    std::string list = sim->path("/sim/cmd/localcli/storage_filesystem_list.out");
    std::string text = vtest::read_file(list);
    std::string first = vtest::split_lines(text)[2];
    std::string added = replace(replace(replace(first, kVolumes[0].uuid, uuid), kVolumes[0].uuid, uuid), "datastore1",
                                "datastore2");
    added = replace(added, "1999575711744", "1048577      "); // one byte over 1 MiB: 1 MB
    std::string df_text = vtest::read_file(df);
    std::string df_added = replace(replace(vtest::split_lines(df_text)[1], kVolumes[0].uuid, uuid), "  24% ", "  50% ");
    from = mark();
    vtest::write_file(df, df_text + df_added + "\n");
    vtest::write_file(list, text + added + "\n");
    ASSERT_TRUE(wait_records(22, kVolumes.size() + 1, from));
    std::vector<std::pair<int, Fields>> v = volume_records(from);
    ASSERT_EQ(v.size(), 2 * (kVolumes.size() + 1));
    for (size_t i = 0; i < kVolumes.size(); i++)
        EXPECT_EQ(v[i].second[3].second, kVolumes[i].name);
    EXPECT_EQ(v[kVolumes.size()], (std::pair<int, Fields>{21, {{"Index", "5"},
                                                               {"Maximum Capacity", "1"},
                                                               {"Volume Identifier", uuid},
                                                               {"Volume Name", "datastore2"},
                                                               {"Capacity Unit", "MB"}}}));
    std::vector<std::string> used;
    for (size_t i = kVolumes.size() + 1; i < v.size(); i++)
        used.push_back(v[i].second[0].second);
    EXPECT_EQ(used, (std::vector<std::string>{"24", "9", "5", "4", "50"}));
}

// ---- the processor's side changes -------------------------------------------------

TEST_P(Recorder, ClearedLogRelogsStaticRecordsOnceWithoutDescriptors)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    size_t from = mark();
    ASSERT_TRUE(sim->ctl("hl-clear")["ok"]);
    ASSERT_TRUE(wait_records(22, kVolumes.size(), from)) << "the re-log ends with a full volume pass";
    vtest::wait_until([] { return false; }, 3000); // three more status checks
    std::vector<json> req = requests(from);
    size_t cleared = 0, descriptors = 0, allocations = 0;
    for (const json &h : req) {
        cleared += h["hl"] == "status" && h["status"] == 0x8000;
        descriptors += h["hl"] == "descriptor";
        allocations += h["hl"] == "allocate";
    }
    EXPECT_EQ(cleared, 1u);
    EXPECT_EQ(descriptors, 0u);
    EXPECT_EQ(allocations, 0u);
    std::vector<int> c = codes(records(control_index("hl-clear")));
    EXPECT_EQ(statics_of(c), static_codes(host())) << "once";
    EXPECT_EQ(std::count(c.begin(), c.end(), 21), (long)kVolumes.size());
    EXPECT_EQ(std::count(c.begin(), c.end(), 1), 0) << "no boot record: the marker is there";
    auto counts = table_and_records(control_index("hl-clear"));
    EXPECT_EQ(counts.first, counts.second) << "the log holds what came after the clear";
}

TEST_P(Recorder, ProcessorResetRegistersAgainAndResendsEverythingOnce)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    size_t from = mark();
    ASSERT_TRUE(sim->ctl("reset")["ok"]);
    ASSERT_TRUE(wait_records(22, kVolumes.size(), from)) << vtest::read_file(sim->product_log("veskhelper"));
    vtest::wait_until([] { return false; }, 3000);

    std::vector<json> req = requests(from);
    size_t allocations = 0;
    for (const json &h : req)
        allocations += h["hl"] == "allocate";
    EXPECT_EQ(allocations, 1u);
    EXPECT_EQ(described(req), kUploadOrder) << "all descriptors again, once";
    std::vector<int> c = codes(records(from));
    EXPECT_EQ(statics_of(c), static_codes(host()));

    // Nothing lost or doubled: the log holds every record that was answered 0,
    // those of before the reset included, once each.
    auto counts = table_and_records(0);
    EXPECT_EQ(counts.first, counts.second);
    std::vector<unsigned> numbers;
    for (const json &r : records())
        numbers.push_back(r["record"]);
    for (size_t i = 0; i < numbers.size(); i++)
        EXPECT_EQ(numbers[i], i + 1);

    // The agent's AgentX session came back too: a new hello, and answers.
    EXPECT_TRUE(vtest::wait_until([&] {
        auto j = sim->journal();
        for (size_t i = from; i < j.size(); i++)
            if (j[i].value("dir", "") == "in" && j[i].value("cmd", 0) == 0x0093 && j[i].value("op", 0) == 1)
                return true;
        return false;
    }, 20000));
    EXPECT_TRUE(vtest::wait_until([&] {
        std::string out;
        return sim->snmpget({".1.3.6.1.4.1.232.11.2.2.1.0"}, &out) == 0 && out.find("STRING") != std::string::npos;
    }, 20000));
}

// The processor resets while the static re-log of a cleared log waits for the
// answer to the third service record. That record is not lost: the next
// status check uploads every descriptor first and logs the whole static set
// again, once. A processor that keeps its descriptors accepts what the pass
// sends on after the reset; one that forgets them refuses it until the upload.
TEST_P(Recorder, ResetDuringTheStaticRelogLeavesTheRelogToTheNextCheck)
{
    for (bool forget : {false, true}) {
        SCOPED_TRACE(forget ? "the processor forgets its descriptors" : "the processor keeps its descriptors");
        ASSERT_NO_FATAL_FAILURE(first_pass());
        if (forget) {
            ASSERT_TRUE(sim->ctl("hl-forget descriptors")["ok"]);
        }
        ASSERT_TRUE(sim->ctl("hl-reset-on log-blob code=6 after=2")["ok"]);
        size_t from = mark();
        ASSERT_TRUE(sim->ctl("hl-clear")["ok"]);
        ASSERT_TRUE(vtest::wait_until([&] { return event_index("reset") > from; }, 20000));
        size_t reset = event_index("reset");
        long upload_at = sim->wait_journal(
            [](const json &j) {
                return j.value("dir", "") == "in" && j.contains("hl") && j["hl"].value("hl", "") == "descriptor";
            },
            30000, reset);
        ASSERT_GE(upload_at, 0) << "no descriptor upload after the reset";
        ASSERT_TRUE(wait_records(22, kVolumes.size(), (size_t)upload_at, 30000)) << "the re-log ends with the volumes";
        vtest::wait_until([] { return false; }, 2000); // two more status checks

        // Before the reset: the OS identity and two services.
        std::vector<json> ahead;
        for (const json &r : records(from))
            if (r["idx"] < reset)
                ahead.push_back(r);
        EXPECT_EQ(statics_of(codes(ahead)), (std::vector<int>{3, 6, 6}));

        // After it: descriptors first, then the whole static set, once.
        std::vector<json> req = requests(reset);
        size_t upload = 0;
        while (upload < req.size() && req[upload]["hl"] != "descriptor")
            upload++;
        ASSERT_LT(upload, req.size()) << "no descriptor upload after the reset";
        std::vector<json> rest(req.begin() + (long)upload, req.end());
        EXPECT_EQ(described(rest), kUploadOrder);
        std::vector<json> relog;
        for (const json &h : rest)
            if (is_record(h))
                relog.push_back(h);
        EXPECT_EQ(statics_of(codes(relog)), static_codes(host()));
        for (const json &h : rest)
            EXPECT_EQ(h.value("rcode", -1), h["hl"] == "allocate" ? 33 : 0) << h.dump();
        std::vector<json> services;
        for (const json &r : relog)
            if (r["code"] == 6)
                services.push_back(r);
        ASSERT_EQ(services.size(), host().services.size());
        EXPECT_EQ(fields_of(services[2]), host().services[2]) << "the record the reset cut off";

        // What came between the reset and the upload: taken by a processor
        // that kept its descriptors, refused for want of one by the other.
        size_t refused = 0, taken = 0;
        for (size_t i = 0; i < upload; i++) {
            refused += req[i].value("rcode", 0) == 3;
            taken += is_record(req[i]);
        }
        EXPECT_EQ(refused > 0, forget) << refused << " refused";
        EXPECT_EQ(taken > 0, !forget) << taken << " taken";
        TearDown();
        sim.reset();
        agent = nullptr;
    }
}

TEST_P(Recorder, InvalidHandleAnswerRegistersAgain)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    size_t from = mark();
    ASSERT_TRUE(sim->ctl("hl-answer 5 sub=details")["ok"]);
    ASSERT_TRUE(vtest::wait_until([&] { return records(from).size() >= 1; }));
    std::vector<json> req = requests(from);
    size_t k = 0;
    while (k < req.size() && !(req[k]["hl"] == "details" && req[k]["rcode"] == 5))
        k++;
    ASSERT_LT(k + 5, req.size());
    std::vector<std::string> next;
    for (size_t i = k + 1; i <= k + 5; i++)
        next.push_back(req[i]["hl"]);
    EXPECT_EQ(next, (std::vector<std::string>{"allocate", "register", "register", "details", "log-blob"}));
    EXPECT_EQ(req[k + 5]["code"], req[k + 4]["code"]) << "the record goes on";
    EXPECT_EQ(req[k + 5]["rcode"], 0);
}

// A refused DETAILS of the usage record closes the channel with reset, which
// clears the usage figures; the memory and processor records still carry the
// sample's figures.
TEST_P(Recorder, RefusedUsageDetailsKeepTheSampleForTheOtherUsageRecords)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    size_t from = mark();
    ASSERT_TRUE(sim->ctl("hl-answer 5 sub=details code=11")["ok"]);
    ASSERT_TRUE(wait_records(13, 1, from));
    std::vector<json> req = requests(from);
    size_t k = 0;
    while (k < req.size() && !(req[k]["hl"] == "details" && req[k]["rcode"] == 5))
        k++;
    ASSERT_LT(k, req.size());
    EXPECT_EQ(req[k]["code"], 11);
    std::vector<json> recs = records(from);
    std::vector<int> c = codes(recs);
    auto at = std::find(c.begin(), c.end(), 11) - c.begin();
    ASSERT_LE((size_t)at + 3, recs.size());
    EXPECT_EQ((std::vector<int>(c.begin() + at, c.begin() + at + 3)), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(fields_of(recs[at]), kOsUsage);
    EXPECT_EQ(fields_of(recs[at + 1]), kMemory);
    EXPECT_EQ(fields_of(recs[at + 2]), kProcessors);
}

// Answer 5 to the code descriptor of code 3 while the processor gives a
// re-allocated class a new number: the descriptor goes again in the new class,
// and so does every field descriptor of the code.
TEST_P(Recorder, RetriedCodeDescriptorGivesItsFieldsTheClassInForce)
{
    start();
    ASSERT_TRUE(sim->ctl("hl-forget classes")["ok"]);
    ASSERT_TRUE(sim->ctl("hl-answer 5 sub=descriptor code=3")["ok"]);
    start_agent();
    ASSERT_TRUE(wait_records(22, kVolumes.size())) << vtest::read_file(sim->product_log("veskhelper"));
    std::vector<json> req = requests();
    size_t k = 0;
    while (k < req.size() && !(req[k]["hl"] == "descriptor" && req[k]["rcode"] == 5))
        k++;
    ASSERT_LT(k + 4, req.size());
    EXPECT_EQ(req[k]["code"], 3);
    EXPECT_EQ(req[k]["class"], 33);
    EXPECT_EQ((std::vector<std::string>{req[k + 1]["hl"], req[k + 2]["hl"], req[k + 3]["hl"]}),
              (std::vector<std::string>{"allocate", "register", "register"}));
    EXPECT_EQ(req[k + 1]["class"], 34) << "a new class number";
    std::vector<std::vector<int>> sent;
    for (size_t i = k + 4; i < req.size() && req[i]["hl"] == "descriptor" && req[i]["code"] == 3; i++)
        sent.push_back({req[i]["selection"], req[i]["class"], req[i]["rcode"]});
    std::vector<std::vector<int>> want = {{2, 34, 0}};
    want.insert(want.end(), 10, {3, 34, 0});
    EXPECT_EQ(sent, want);
    // Codes 1 and 2 were described in the old class, so the boot record is
    // refused; the OS identity, described in the new one, is taken.
    std::vector<int> c = codes(records());
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0], 3);
}

TEST_P(Recorder, DisabledLogGetsNoRecordsUntilEnabled)
{
    // One hour is six seconds here.
    start(600, [](const std::string &root) { vtest::write_file(root + "/tmp/hlx.text", ""); });
    ASSERT_TRUE(sim->ctl("hl-disable sw")["ok"]);
    start_agent();
    ASSERT_TRUE(vtest::wait_until([&] { return requests().size() >= 2; }, 20000));
    vtest::wait_until([] { return false; }, 2000);
    for (const json &h : requests())
        EXPECT_TRUE(h["hl"] == "supported" || h["hl"] == "info") << h.dump();
    std::string debug = vtest::read_file(sim->path("/tmp/hlx.debug"));
    EXPECT_NE(debug.find("::bb_main_daemon::bb_disabled SLEEP::3600\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("bb_main_daemon::bb_disabled:rc 9\n"), std::string::npos);

    ASSERT_TRUE(sim->ctl("hl-disable off")["ok"]);
    ASSERT_TRUE(wait_records(22, kVolumes.size(), 0, 20000)) << "the first pass once the log is enabled";
    EXPECT_EQ(codes(records())[0], 1);

    // Disabled during the loop: passes stretch to an hour and ask only INFO_GET.
    ASSERT_TRUE(sim->ctl("hl-disable hw")["ok"]);
    size_t from = control_index("hl-disable hw");
    ASSERT_TRUE(vtest::wait_until([&] {
        for (const json &h : requests(from))
            if (h["hl"] == "info" && h["hw_disable"] == true)
                return true;
        return false;
    }, 10000));
    vtest::wait_until([] { return false; }, 3000);
    size_t k = 0;
    std::vector<json> req = requests(from);
    while (k < req.size() && !(req[k]["hl"] == "info" && req[k]["hw_disable"] == true))
        k++;
    for (size_t i = k; i < req.size(); i++)
        EXPECT_EQ(req[i]["hl"], "info") << "nothing but INFO_GET while disabled: " << req[i].dump();
    EXPECT_NE(vtest::read_file(sim->path("/tmp/hlx.debug")).find("::bb_main_daemon::HLX DISABLED::sleepInterval::3600\n"),
              std::string::npos);
    ASSERT_TRUE(sim->ctl("hl-disable off")["ok"]);
    size_t logged = records().size();
    EXPECT_TRUE(vtest::wait_until([&] { return records().size() > logged; }, 20000)) << "records once enabled again";
}

TEST_P(Recorder, WithoutAHealthLogNothingIsSent)
{
    start();
    ASSERT_TRUE(sim->ctl("hl-supported off")["ok"]);
    start_agent();
    EXPECT_NE(sim->wait_syslog("vesk-hlx[" + std::to_string(recorder) + "]: Haldor is not supported on this server."),
              "");
    vtest::wait_until([] { return false; }, 2000);
    std::vector<json> req = requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0]["hl"], "supported");
    ASSERT_EQ(kill(recorder, SIGTERM), 0);
    EXPECT_TRUE(vtest::wait_until([&] { return child("vesk-hlx") == 0; }, 5000)) << "the hourly sleep ends on stop";
    EXPECT_EQ(requests().size(), 1u);
}

TEST_P(Recorder, ShortAndMalformedAnswersAreSurvived)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    // A reply cut inside its header, one without the answer's body, one not
    // at all, and one with a non-zero answer code.
    ASSERT_TRUE(sim->ctl("fault short scope=hl value=6")["ok"]);
    ASSERT_TRUE(sim->ctl("fault short scope=hl value=12")["ok"]);
    ASSERT_TRUE(sim->ctl("fault drop scope=hl")["ok"]);
    ASSERT_TRUE(sim->ctl("fault errcode scope=hl value=77")["ok"]);
    ASSERT_TRUE(vtest::wait_until([&] {
        size_t faults = 0;
        for (const json &j : sim->journal())
            faults += j.value("ev", "") == "fault";
        return faults >= 4;
    }, 20000));
    size_t after_faults = sim->journal().size();
    EXPECT_TRUE(wait_records(11, 1, after_faults, 20000)) << "usage records go on";
    EXPECT_GT(child("vesk-hlx"), 0);
    EXPECT_EQ(child("vesk-hlx"), recorder) << "the same process";
}

INSTANTIATE_TEST_SUITE_P(Hosts, Recorder, ::testing::Values("rack4", "rack4v7"),
                         [](const ::testing::TestParamInfo<std::string> &i) { return i.param; });

// ---- the collector with many processes ------------------------------------------

// The collector writes the service list before its first network and
// process data: with 3,000 processes the first NIC and hrSWRun rows come as
// soon as with 20.
TEST(RecorderCollector, ManyProcessesDoNotHoldUpTheFirstRows)
{
    auto first_rows_ms = [](int processes) -> long {
        SimOptions o;
        o.host = "rack4";
        o.tag = "hlxps";
        o.prepare = [processes](const std::string &root) {
            std::string ccu = "WID      CID      World Name                                  Command\n"
                              "524289   0        init                                        init\n";
            std::string cu = ccu;
            for (int i = 0; i < processes; i++) {
                std::string id = std::to_string(600000 + i), name = "worker-" + std::to_string(i);
                std::string pad(std::max<size_t>(1, 44 - name.size()), ' ');
                ccu += id + "   " + id + "   " + name + pad + "/usr/lib/vmware/" + name + "/bin/" + name + "\n";
                cu += id + "   " + id + "   " + name + pad + "/usr/lib/vmware/" + name + "/bin/" + name + " -d\n";
            }
            vtest::write_file(root + "/sim/cmd/ps/-Ccu.out", ccu);
            vtest::write_file(root + "/sim/cmd/ps/-cu.out", cu);
        };
        SimServer sim(o);
        if (!sim.start()) {
            ADD_FAILURE() << sim.error();
            return -1;
        }
        auto started = std::chrono::steady_clock::now();
        sim.start_product({VESKHELPER, "-f"}, host_case("rack4").identity);
        // A row of the table whose entry is ENTRY.
        auto has_row = [&](const std::string &entry) {
            auto a = vtest::snmp_query("snmpgetnext", sim.snmpd().peer(), {entry});
            return !a.empty() && a[0].oid.compare(0, entry.size() + 1, entry + ".") == 0;
        };
        bool nic = false, swrun = false;
        vtest::wait_until(
            [&] {
                nic = nic || has_row(".1.3.6.1.4.1.232.18.2.3.1.1");
                swrun = swrun || has_row(".1.3.6.1.2.1.25.4.2.1");
                return nic && swrun;
            },
            60000, 100);
        EXPECT_TRUE(nic && swrun) << processes << " processes: NIC row " << nic << ", hrSWRun row " << swrun;
        return (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    long few = first_rows_ms(20);
    long many = first_rows_ms(3000);
    ASSERT_GE(few, 0);
    ASSERT_GE(many, 0);
    // Four lstat calls a process cost next to nothing; a command per file
    // (as "stat -c") costs seconds here.
    EXPECT_LT(many, few + 4000) << "20 processes: " << few << " ms, 3,000: " << many << " ms";
}

} // namespace
