// The health-log recorder end to end: veskhelper on the fixture host rack4
// with kelmsim's health log, time-scaled. Expected record values are derived
// from the host's fixture files (commands under sim/cmd, the package database,
// the usage sample of esxtop).
#include "sim_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vesk_e2e::json;
using vesk_e2e::SimOptions;
using vesk_e2e::SimServer;
using Fields = std::vector<std::pair<std::string, std::string>>;

const std::vector<std::string> identity = {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0",
                                           "VESK_UNAME_VERSION=#1 SMP Release build-17700523"};
const std::vector<int> kUploadOrder = {1, 2, 3, 21, 5, 16, 6, 7, 18, 19, 20, 8, 9, 10, 11, 12, 22, 13, 15};

// ---- fixture-derived expectations ------------------------------------------------

const Fields kOsInfo = {{"Type", "5"},          {"Vendor", "5"},        {"Bits", "64"},
                        {"Major Version", "6"}, {"Minor Version", "7"}, {"Build Number", "5803"}, // 17700523 mod 65536
                        {"Patch Number", "0"},  {"Service Pack", "0"},  {"OS Name", "VMware ESXi"},
                        {"OS Version", "6.7.0 Build-17700523 Update 3 Patch 135"}};

Fields service(const char *flags, const char *name, const char *file, const char *ts, const char *vendor)
{
    return {{"Flags", flags}, {"Name", name}, {"File", file}, {"Version", "N/A"}, {"Timestamp", ts}, {"Vendor", vendor}};
}
const std::vector<Fields> kServices = {
    service("1", "hostd", "hostd", "2021-03-15 04:07:13.000000000", "VMware"), // found as /bin/hostd
    service("0", "vpxa", "/usr/lib/vmware/vpxa/bin/vpxa", "2021-03-15 04:07:20.000000000", "VMware"),
    service("0", "snmpd", "/sbin/snmpd", "2021-03-15 04:06:58.000000000", "VMware"),
    service("0", "veskhelper", "/opt/vesk/bin/veskhelper", "2020-06-30 14:05:12.000000000", "VMware"),
    service("0", "vesk-dc", "/opt/vesk/bin/veskhelper", "2020-06-30 14:05:12.000000000", "Orva"),
    service("2", "vesk-hlx", "/opt/vesk/bin/veskhelper", "2020-06-30 14:05:12.000000000", "Orva"),
};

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
const std::vector<Fields> kDrivers = {
    driver("1", "ntg3", "4.1.5.0-0vmw.670.3.73.14320388", "2021-03-15 04:05:01.000000000 +0000", "VMW",
           "0000:03:00:00 0000:03:00:01 0000:03:00:02 0000:03:00:03"),
    driver("0", "vmw_ahci", "2.0.5-1vmw.670.3.73.14320388", "2021-03-15 04:05:02.000000000 +0000", "VMware",
           "0000:00:1f:02"),
    driver("0", "kelmio", "670.10.16.0-1OEM.670.0.0.8169922", "2020-06-30 14:05:12.000000000 +0000", "Orva",
           "0000:01:00:02"),
    driver("2", "vmkusb", "0.1-1vmw.670.3.73.14320388", "", "VMW", "0000:00:1a:00 0000:00:1d:00 0000:01:00:04"),
};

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

// The static records of one pass, in order: OS identity, services, drivers,
// software.
std::vector<int> static_codes()
{
    std::vector<int> c = {3};
    c.insert(c.end(), kServices.size(), 6);
    c.insert(c.end(), kDrivers.size(), 5);
    c.insert(c.end(), kSoftware.size(), 7);
    return c;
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

class Recorder : public ::testing::Test {
protected:
    void start(int scale = 60, const std::function<void(const std::string &)> &prepare = nullptr)
    {
        SimOptions o;
        o.host = "rack4";
        o.tag = "hlx";
        o.time_scale = scale;
        o.prepare = prepare;
        sim.reset(new SimServer(o));
        ASSERT_TRUE(sim->start()) << sim->error();
    }
    void start_agent()
    {
        agent = &sim->start_product({VESKHELPER, "-f"}, identity);
        ASSERT_TRUE(vtest::wait_until([&] { return (recorder = child("vesk-hlx")) > 0; }, 10000));
    }
    // A server with the agent whose recorder has logged its first pass (it
    // ends with the volumes' usage records).
    void first_pass()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(start_agent());
        ASSERT_TRUE(wait_records(22, kVolumes.size())) << vtest::read_file(sim->product_log("veskhelper"));
    }
    void TearDown() override
    {
        for (const char *name : {"vesk-hlx", "vesk-dc"})
            if (pid_t p = child(name))
                kill(p, SIGTERM);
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
    // Journal index of the control command LINE (the last one), or 0.
    size_t control_index(const std::string &line)
    {
        auto j = sim->journal();
        for (size_t i = j.size(); i-- > 0;)
            if (j[i].value("ev", "") == "control" && j[i].value("line", "") == line)
                return i;
        return 0;
    }
    size_t mark()
    {
        sim->ctl("mark test");
        return sim->journal().size();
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

TEST_F(Recorder, FreshLogRegistersDescribesThenLogsStaticAndTimedRecords)
{
    start();
    start_agent();
    ASSERT_TRUE(wait_records(22, kVolumes.size())) << vtest::read_file(sim->product_log("veskhelper"));
    ASSERT_TRUE(wait_records(11, 2));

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
    std::vector<int> described;
    size_t field_descriptors = 0, first_record = 0;
    for (size_t i = 5; i < req.size() && !first_record; i++) {
        if (req[i]["hl"] != "descriptor") {
            first_record = i;
            break;
        }
        EXPECT_EQ(req[i]["rcode"], 0) << req[i].dump();
        if (req[i]["selection"] == 2)
            described.push_back(req[i]["code"]);
        else
            field_descriptors++;
    }
    EXPECT_EQ(described, kUploadOrder);
    EXPECT_EQ(field_descriptors, 82u);

    std::vector<json> recs = records();
    std::vector<int> want = {1};
    for (int c : static_codes())
        want.push_back(c);
    for (int c : {11, 12, 13})
        want.push_back(c);
    want.insert(want.end(), kVolumes.size(), 21);
    want.insert(want.end(), kVolumes.size(), 22);
    ASSERT_GE(recs.size(), want.size() + 3);
    std::vector<int> got = codes(recs);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + (long)want.size()), want);
    EXPECT_EQ((std::vector<int>(got.begin() + (long)want.size(), got.begin() + (long)want.size() + 3)),
              (std::vector<int>{11, 12, 13}))
        << "the next usage records come on the one-minute timer";

    size_t at = 0;
    EXPECT_EQ(fields_of(recs[at++]), Fields{});
    EXPECT_EQ(fields_of(recs[at++]), kOsInfo);
    for (const Fields &f : kServices)
        EXPECT_EQ(fields_of(recs[at++]), f);
    for (const Fields &f : kDrivers)
        EXPECT_EQ(fields_of(recs[at++]), f);
    for (size_t i = 0; i < kSoftware.size(); i++, at++) {
        Fields f = fields_of(recs[at]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[0].second, i == 0 ? "1" : i + 1 == kSoftware.size() ? "2" : "0");
        EXPECT_EQ(f[2].second, kSoftware[i]);
    }
    EXPECT_EQ(fields_of(recs[1 + kServices.size() + kDrivers.size() + 1]),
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
    EXPECT_EQ(fields_of(recs[want.size()]), kOsUsage);

    for (const json &h : requests())
        EXPECT_EQ(h.value("rcode", -1), h["hl"] == "supported" ? 1 : h["hl"] == "allocate" ? 33 : 0) << h.dump();
    json table = sim->ctl("hl-table");
    EXPECT_GE(table["records"].get<size_t>(), want.size());
    EXPECT_NE(table["table"].get<std::string>().find("Configuration  Driver: Flags=1; Name=ntg3 ; File=  "
                                                     "/usr/lib/vmware/vmkmod/ntg3 ;"),
              std::string::npos);
}

TEST_F(Recorder, HandShakesWithTheCollectorTurn)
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
    std::string ps = sim->path("/sim/cmd/ps/-Ccu.out");
    vtest::write_file(ps, vtest::read_file(ps) + "529000   529000   vrq-provider                                "
                                                 "/sbin/vrqprovider\n");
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
    std::vector<Fields> want = kServices;
    want.back()[0].second = "0";
    want.push_back(service("2", "vrq-provider", "/sbin/vrqprovider", "", "Orva")); // no time stamp: no file
    EXPECT_EQ(services, want);
}

TEST_F(Recorder, ShutdownRecordOnSigtermThenTheFeedersGo)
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

TEST_F(Recorder, VolumePassesReportOnlyWhatChanged)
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

TEST_F(Recorder, ClearedLogRelogsStaticRecordsOnceWithoutDescriptors)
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
    EXPECT_EQ(statics_of(c), static_codes()) << "once";
    EXPECT_EQ(std::count(c.begin(), c.end(), 21), (long)kVolumes.size());
    EXPECT_EQ(std::count(c.begin(), c.end(), 1), 0) << "no boot record: the marker is there";
    auto counts = table_and_records(control_index("hl-clear"));
    EXPECT_EQ(counts.first, counts.second) << "the log holds what came after the clear";
}

TEST_F(Recorder, ProcessorResetRegistersAgainAndResendsEverythingOnce)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    size_t from = mark();
    ASSERT_TRUE(sim->ctl("reset")["ok"]);
    ASSERT_TRUE(wait_records(22, kVolumes.size(), from)) << vtest::read_file(sim->product_log("veskhelper"));
    vtest::wait_until([] { return false; }, 3000);

    std::vector<json> req = requests(from);
    std::vector<int> described;
    size_t allocations = 0;
    for (const json &h : req) {
        allocations += h["hl"] == "allocate";
        if (h["hl"] == "descriptor" && h["selection"] == 2)
            described.push_back(h["code"]);
    }
    EXPECT_EQ(allocations, 1u);
    EXPECT_EQ(described, kUploadOrder) << "all descriptors again, once";
    std::vector<int> c = codes(records(from));
    EXPECT_EQ(statics_of(c), static_codes());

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

TEST_F(Recorder, InvalidHandleAnswerRegistersAgain)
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

TEST_F(Recorder, DisabledLogGetsNoRecordsUntilEnabled)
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

TEST_F(Recorder, WithoutAHealthLogNothingIsSent)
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

TEST_F(Recorder, ShortAndMalformedAnswersAreSurvived)
{
    ASSERT_NO_FATAL_FAILURE(first_pass());
    size_t from = mark();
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
    (void)from;
}

} // namespace
