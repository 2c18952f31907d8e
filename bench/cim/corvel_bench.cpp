// The array-controller provider at 100 and 1,000 drives through cimbroker,
// on a fixture with every kind of record the provider serves: two
// controllers (one cache with a battery, one without), enclosures of 25 bays
// with their cages, drives on two paths, logical drives with a spare each.
// Per size: one quiet PerformWork pass (the fastest of kRounds runs of
// kPasses passes), the enumeration of every class the provider registers
// (its .reg file), class by class with the instance count and the fastest
// of kRounds times, a pass with change detection while 1 % of the drives
// change, the broker's peak memory, and the growth exponents from 100 to
// 1,000 drives (log10 of the time ratio; 1 is linear). Each command is timed
// from its line to the echo that follows it in one broker session. The
// figures go to stdout and to <build>/bench/cim/work/corvel.json.
#include "sfcb_column.h"
#include "sfcbd.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using json = nlohmann::json;

namespace {

// All kPasses ticks go out in one exchange, so the cost of the pipes and of the echo is spread
// over 50 passes before the time is divided.
const int kPasses = 50;
const int kRounds = 3;
// Odd, so that the sorted times have one middle element: index 10, with ten passes on either side.
const int kChangePasses = 21;
const int kBays = 25;
const int kLogicalWidth = 8; // drives per logical drive, the last its spare

// A registered class with its namespace. Scripts name a class of root/orvq plainly; one of another
// namespace gets a prefix, as in root/cimv2:NAME.
struct CimClass {
    std::string name, ns;
    // The name as a script command takes it.
    std::string target() const { return ns == "root/orvq" ? name : ns + ":" + name; }
};

// The instance and association classes of the provider's registration file.
std::vector<CimClass> registeredClasses(const char *regFile)
{
    std::vector<CimClass> all;
    for (const auto &c : vtest::registeredClasses(regFile))
        all.push_back({c.first, c.second.empty() ? "root/orvq" : c.second});
    return all;
}

// One controller's records: DRIVES drives (DiskIDs from 0) in boxes of
// kBays bays, two paths each; a logical drive per kLogicalWidth drives, the
// last of them its spare, the drives left over unassigned; every fifth drive
// with counters, every seventh a solid-state drive, every third in an
// authenticated carrier.
json controller(int number, int drives)
{
    // DiskIDs and logical volume numbers restart at 0 on each controller, so the tag keeps serial
    // numbers distinct between them: drive 0 is BENCH1-0 on one and BENCH2-0 on the other.
    const std::string tag = std::to_string(number);
    json disks = json::array(), logical = json::array(), enclosures = json::array();
    // The division rounds up so that a part-filled box still gets its enclosure: 50 drives need 2
    // boxes, 51 need 3.
    for (int box = 1; box <= (drives + kBays - 1) / kBays; box++)
        enclosures.push_back({{"EnclosureBoxNumber", box},
                              {"BoxNumber", box},
                              {"SerialNumber", "ENC" + tag + "-" + std::to_string(box)},
                              {"OverallStatus", 2},
                              {"Model", "D3700 SAS"},
                              {"Manufacturer", "ORVQ"},
                              {"FWVersion", "1.50"},
                              {"FanStatus", 32769},
                              {"PowerSupplyStatus", 32774},
                              {"TempSensorStatus", 32777},
                              {"DriveBays", kBays},
                              {"Paths",
                               {{{"Port", "1I"}, {"EnclosureBoxNumber", box}, {"Bay", 0}, {"Status", 2}},
                                {{"Port", "2I"}, {"EnclosureBoxNumber", box}, {"Bay", 0}, {"Status", 2}}}}});
    // Integer division drops the incomplete group at the end: 50 drives give 48 configured ones in
    // 6 logical drives, and drives 48 and 49 stay unassigned; 500 give 496 and leave 4.
    const int configured = drives / kLogicalWidth * kLogicalWidth;
    for (int k = 0; k < drives; k++) {
        int box = k / kBays + 1, bay = k % kBays + 1;
        int config = k >= configured ? 1 : k % kLogicalWidth == kLogicalWidth - 1 ? 3 : 2;
        bool ssd = k % 7 == 3;
        disks.push_back({{"SerialNumber", "BENCH" + tag + "-" + std::to_string(k)},
                         {"Model", ssd ? "MO0400JDVEU" : "MB2000GCWDA"},
                         {"Manufacturer", "ORVQ"},
                         {"FirmWareRevision", "HPD4"},
                         {"EnclosureBoxNumber", box},
                         {"Box", box},
                         {"Bay", bay},
                         {"DiskID", k},
                         {"IsHotSwappable", true},
                         {"Status", 1},
                         {"Configuration", config},
                         {"TotalPowerOnHours", k},
                         {"Interface", 2},
                         {"Placement", 1},
                         {"DriveRotationalSpeed", ssd ? 0 : 7200},
                         {"NegotiatedWidth", 1},
                         {"NegotiatedSpeed", 12000},
                         {"BlockSize", 512},
                         {"TotalBlocks", 1000000},
                         {"RemainingBlocks", 1000},
                         {"Paths",
                          {{{"Port", "1I"}, {"EnclosureBoxNumber", box}, {"Bay", bay}, {"Status", 2}},
                           {{"Port", "2I"}, {"EnclosureBoxNumber", box}, {"Bay", bay}, {"Status", 2}}}}});
        if (ssd) {
            disks.back()["SupportsGasGauge"] = true;
            disks.back()["PercentEnduranceUsed"] = 3;
            disks.back()["SSDWearStatus"] = 1;
        }
        if (k % 5 == 0)
            disks.back()["DiskStats"] = std::vector<int>(23, k);
        if (k % 3 == 0) {
            disks.back()["VoskCarrierAuthStatus"] = 2;
            disks.back()["VoskCarrierAppFWRev"] = 258;
            disks.back()["VoskCarrierBootLoaderFWRev"] = 3;
        }
        // The logical drive is built when the loop reaches its spare. At k = 15 the members are
        // the serial numbers of drives 8 to 15, the data drives are 8 to 14 and n is 1.
        if (k < configured && k % kLogicalWidth == kLogicalWidth - 1) {
            json members = json::array(), data = json::array();
            for (int m = k - kLogicalWidth + 1; m <= k; m++) {
                members.push_back("BENCH" + tag + "-" + std::to_string(m));
                if (m < k)
                    data.push_back(m);
            }
            int n = k / kLogicalWidth;
            logical.push_back({{"SerialNumber", "LBENCH" + tag + "-" + std::to_string(n)},
                               {"LogicalVolumeNumber", n},
                               {"LogicalVolumeType", n % 6 == 5 ? 3 : 2},
                               {"Status", 2},
                               {"Tolerance", 5},
                               {"BlockSize", 512},
                               {"TotalBlocks", 6000000},
                               {"StripeSize", 262144},
                               {"ConsumedPhysicalBytes", 3072000000LL},
                               {"AtLeastOneSpareAvailable", true},
                               {"DataDriveIDs", data},
                               {"SpareDriveIDs", {k}},
                               {"Members", members}});
            // Every sixth a cache volume of the one before it; every other
            // spare active for the first data drive.
            if (n % 6 == 5)
                logical[logical.size() - 2]["RelatedLUN"] = n;
            if (n % 2 == 1)
                logical.back()["ReplacedDiskIDs"] = {k, k - kLogicalWidth + 1};
        }
    }
    const bool battery = number == 1;
    return {{"id", "bench" + tag},
            {"data",
             {{"ControllerSerialNumber", "PBENCH" + tag},
              {"Model", "Corvel P440"},
              {"Manufacturer", "Orva"},
              {"FirmwareVersion", "6.60"},
              {"PCISlotNumber", number + 2},
              {"DriverName", "corvel_drv"},
              {"DriverVersion", "v3.4.10-120"},
              {"Ports", {"1I", "2I"}},
              {"NumberOfSASPorts", 2},
              {"ControllerOperationalStatus", 1},
              {"ControllerStatus", 2},
              {"CacheBoardPresent", 1},
              {"CacheHasBattery", battery ? 1 : 2},
              {"BatteryStatus", battery ? 1 : 0},
              {"CacheStatus", 1},
              {"CacheSerialNumber", "CBENCH" + tag},
              {"CacheSizeInBytes", 2147483648LL},
              {"CacheReadPercent", 10},
              {"CacheWritePercent", 90}}},
            {"enclosures", enclosures},
            {"physicalDisks", disks},
            {"logicalDisks", logical}};
}

// DRIVES drives shared by two controllers.
json fixture(int drives)
{
    return {{"controllers", {controller(1, drives - drives / 2), controller(2, drives / 2)}}};
}

// 1 % of the drives (at least one) of FIXTURE failed.
json failing(json fixture, int drives)
{
    // At 100 drives this fails the drive at position 0 of the first controller, at 1,000 the ten
    // at positions 0, 50 and so on to 450. FIXTURE is a copy, so the caller keeps its quiet
    // document.
    for (int k = 0; k < drives; k += 100)
        fixture["controllers"][k % 2]["physicalDisks"][k / 2]["Status"] = 3;
    return fixture;
}

// FIXTURE without every STEP-th drive of each controller (the drives at
// positions 1, 1 + STEP, ...).
json without(json fixture, int step)
{
    // Only physicalDisks shrinks: the logical drives still name the removed drives in Members and
    // in their drive ID lists. A step of 100 takes positions 1, 101, 201, 301 and 401 from each
    // controller at 1,000 drives, 10 in all, and position 1 from each at 100 drives, 2 in all.
    for (auto &c : fixture["controllers"]) {
        json kept = json::array();
        for (size_t k = 0; k < c["physicalDisks"].size(); k++)
            if (k % static_cast<size_t>(step) != 1)
                kept.push_back(c["physicalDisks"][k]);
        c["physicalDisks"] = kept;
    }
    return fixture;
}

// The array system of controller 1.
const char kArraySystem[] = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PBENCH1\"";

// cimbroker running a script from a pipe, its answers read from another.
class BrokerSession {
public:
    // On failure the constructor returns with the members at their defaults; exchange() then
    // answers -1 and finish() false, so callers see it at their first command. DIR must exist,
    // since the fifo is made in it.
    BrokerSession(const std::string &dir, std::vector<std::string> args)
    {
        const std::string script = dir + "/script.fifo";
        // A fifo left by an earlier session would make mkfifo fail with EEXIST.
        unlink(script.c_str());
        int out[2];
        if (mkfifo(script.c_str(), 0600) != 0 || pipe(out) != 0)
            return;
        args.insert(args.begin(), BENCH_CIMBROKER);
        args.push_back(script);
        std::vector<std::string> env = {"VESK_ROOT=" + dir,       "VRQ_LOGFILE=" + dir + "/vrq.log",
                                        "VRQ_LOGLEVEL=error",     "VRQ_SETTINGS_FILE=" + dir + "/settings.conf",
                                        "VRQ_HOSTNAME=benchhost", "PATH=/usr/bin:/bin"};
        _pid = fork();
        if (_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char *> argv, envp;
            for (auto &a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            for (auto &e : env)
                envp.push_back(&e[0]);
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            // Reached only when execve fails. _exit leaves without flushing the stdio buffers
            // copied from the parent, and the status 127 makes finish() return false.
            _exit(127);
        }
        // The parent must drop its write end, or fgets in exchange() would never see the end of
        // the answers after the broker exits.
        close(out[1]);
        // Opening a fifo for writing blocks until a reader opens it, so this must follow the fork.
        // The child also gets no copy of this descriptor, so closing it in finish() is what ends
        // the script for the broker.
        _script = open(script.c_str(), O_WRONLY);
        _answers = fdopen(out[0], "r");
    }
    ~BrokerSession() { finish(); }

    // Sends TEXT and an echo, reads up to the echo and returns the seconds
    // between; every answer line before the echo goes to SEEN. A negative
    // time when the broker is gone.
    double exchange(const std::string &text, const std::function<void(const char *)> &seen = nullptr)
    {
        if (_script < 0 || !_answers)
            return -1;
        // A new number for each exchange keeps its echo apart from those before it, and the quotes
        // keep mark1 from matching inside mark10.
        const std::string mark = "mark" + std::to_string(_marks++);
        const std::string all = text + "echo " + mark + "\n", quoted = "\"" + mark + "\"";
        auto t0 = std::chrono::steady_clock::now();
        if (write(_script, all.data(), all.size()) != static_cast<ssize_t>(all.size()))
            return -1;
        std::string line;
        char chunk[65536];
        // fgets returns at most 65,535 bytes, so a longer answer arrives in pieces that are joined
        // until the newline shows the line is complete.
        while (fgets(chunk, sizeof chunk, _answers)) {
            line += chunk;
            if (line.back() != '\n')
                continue;
            if (line.find(quoted) != std::string::npos)
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // SEEN runs inside the timed span, so work done in it counts towards the figure.
            if (seen)
                seen(line.c_str());
            line.clear();
        }
        return -1;
    }

    // Ends the script and waits for the broker: true when it exited 0.
    bool finish()
    {
        // Covers a session that never started (-1) and one already finished (0), which lets the
        // destructor follow an explicit call.
        if (_pid <= 0)
            return false;
        // Closing the script first gives the broker its end of input; with that descriptor still
        // open, the wait below could block for good. Closing the answers before the wait keeps the
        // broker from blocking on a full pipe that nobody reads.
        if (_script >= 0)
            close(_script);
        if (_answers)
            fclose(_answers);
        _script = -1;
        _answers = nullptr;
        int status = 0;
        struct rusage ru;
        memset(&ru, 0, sizeof ru);
        wait4(_pid, &status, 0, &ru);
        _pid = 0;
        _maxRssKb = ru.ru_maxrss;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // The peak is known only once the broker has been reaped, so this is 0 until finish() has run.
    long maxRssKb() const { return _maxRssKb; }

private:
    pid_t _pid = -1;
    int _script = -1;
    FILE *_answers = nullptr;
    int _marks = 0;
    long _maxRssKb = 0;
};

// First commands of each session. Callers check the time of the exchange that carries them only
// for failure, so loading and auto-starting stay out of the figures.
const std::string kLoad = "load VRQCorvel \"" BENCH_CORVEL_LIB "\" VRQ_CV* VRQ_Corvel* VRQ_AutoStartCorvel "
                          "root/cimv2:ORVC_CV*\n"
                          "load VRQTestB \"" BENCH_LIB_B "\" VRQ_ComputerSystem\n"
                          "autostart VRQ_AutoStartCorvel\n";

struct ClassFigure {
    long count = -1;
    double seconds = 1e9;
};

// Times are in seconds for one pass, one request or, in enumerate, the sum over the classes. rssKb
// is the highest peak of the three broker sessions, and ok is set only when all three succeeded.
struct Figures {
    double pass = 0, changing = 0, enumerate = 0;
    // Passes that remove 1 % of the drives, add them back, remove 10 %; the
    // associators, associator names and references of an array system.
    double remove1 = 0, add1 = 0, remove10 = 0, associators = 0, associatorNames = 0, references = 0;
    long associatorCount = 0, referenceCount = 0;
    long rssKb = 0;
    std::vector<ClassFigure> classes;
    bool ok = false;
};

void putFixture(const std::string &path, const json &doc)
{
    // The temporary stream closes at the end of its statement, so the file is complete before the
    // rename. The rename replaces the old fixture in one step, so a broker reading PATH finds
    // either the old document or the new one, not a half-written one.
    std::ofstream(path + ".new") << doc.dump();
    rename((path + ".new").c_str(), path.c_str());
}

// The quiet pass and the enumeration of CLASSES at DRIVES drives.
bool measureQuiet(const std::string &dir, int drives, const std::vector<CimClass> &classes, Figures &f)
{
    putFixture(dir + "/sim/corvel/controllers.json", fixture(drives));
    BrokerSession broker(dir, {});
    if (broker.exchange(kLoad + "tick\n") < 0)
        return false;
    std::string ticks;
    for (int k = 0; k < kPasses; k++)
        ticks += "tick\n";
    double best = 1e9;
    for (int r = 0; r < kRounds; r++) {
        double t = broker.exchange(ticks);
        if (t < 0)
            return false;
        best = std::min(best, t / kPasses);
    }
    f.pass = best;
    f.classes.assign(classes.size(), ClassFigure());
    // The rounds are the outer loop, so the repeats of one class are spread over the session and a
    // short disturbance does not hit all of them.
    for (int r = 0; r < kRounds; r++)
        for (size_t c = 0; c < classes.size(); c++) {
            long count = -1;
            // The status line that closes the enumeration carries its count.
            auto seen = [&](const char *line) {
                // Instance lines and long lines are dropped by cheap string tests, as parsing each
                // would add to the time being measured. A line that is not JSON yields a discarded
                // value, not an exception, because of the false argument, and is_object() rejects
                // it.
                if (strlen(line) < 512 && !strstr(line, "\"instance\"")) {
                    json status = json::parse(line, nullptr, false);
                    if (status.is_object() && status.value("op", "") == "enum")
                        count = status.value("count", -1L);
                }
            };
            double t = broker.exchange("enum " + classes[c].target() + "\n", seen);
            if (t < 0 || count < 0)
                return false;
            f.classes[c].count = count;
            f.classes[c].seconds = std::min(f.classes[c].seconds, t);
        }
    f.enumerate = 0;
    // Each class contributes its own fastest time, so the sum may mix rounds and be lower than a
    // single round took.
    for (const auto &c : f.classes)
        f.enumerate += c.seconds;
    // finish() has to come before maxRssKb(), which it fills. The plain assignment below starts
    // rssKb; the other two measurements only raise it, so measureQuiet must run first.
    bool ok = broker.finish();
    f.rssKb = broker.maxRssKb();
    return ok;
}

// One PerformWork pass with change detection and indications on, while 1 %
// of the drives fail and recover by turns, the fixture replaced before each
// pass (its reading is part of the pass): the median of kChangePasses.
bool measureChanging(const std::string &dir, int drives, Figures &f)
{
    const std::string path = dir + "/sim/corvel/controllers.json";
    json quiet = fixture(drives), changed = failing(quiet, drives);
    putFixture(path, quiet);
    BrokerSession broker(dir, {"--indications", dir + "/indications.jsonl"});
    if (broker.exchange(kLoad + "subscribe VRQCorvel\ntick\n") < 0)
        return false;
    std::vector<double> times;
    for (int k = 0; k < kChangePasses; k++) {
        // Even passes see the failed drives and odd ones the recovery, 11 and 10 of the 21.
        // Writing the file happens before the exchange, outside the timed span.
        putFixture(path, k % 2 == 0 ? changed : quiet);
        double t = broker.exchange("tick\n");
        if (t < 0)
            return false;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    f.changing = times[times.size() / 2];
    bool ok = broker.finish();
    f.rssKb = std::max(f.rssKb, broker.maxRssKb());
    return ok;
}

// The passes that remove and add drives and the association requests of an
// array system, each the fastest of kRounds.
bool measureChanges(const std::string &dir, int drives, Figures &f)
{
    const std::string path = dir + "/sim/corvel/controllers.json";
    const json whole = fixture(drives), less1 = without(whole, 100), less10 = without(whole, 10);
    putFixture(path, whole);
    BrokerSession broker(dir, {});
    if (broker.exchange(kLoad + "tick\n") < 0)
        return false;
    // Figures starts these at 0, which would win over a measured time in std::min.
    f.remove1 = f.add1 = f.remove10 = f.associators = f.associatorNames = f.references = 1e9;
    // Puts DOC in place and times one tick. A failure leaves -1 in BEST, so the caller must give
    // up on false and not use the figure.
    auto pass = [&](const json &doc, double &best) {
        putFixture(path, doc);
        double t = broker.exchange("tick\n");
        best = std::min(best, t);
        return t >= 0;
    };
    // Counts the answer lines of OP that carry KIND.
    auto count = [](long &n, const char *op, const char *kind) {
        // The count restarts for each request. The returned callback holds N by reference, so the
        // variable must live until the exchange is over. Only the start of a line is compared, so
        // the order of the keys in the answers matters: op first, then KIND.
        n = 0;
        const std::string head = std::string("{\"op\":\"") + op + "\",\"" + kind + "\"";
        return [&n, head](const char *line) { n += strncmp(line, head.c_str(), head.size()) == 0; };
    };
    for (int r = 0; r < kRounds; r++) {
        double unused = 1e9;
        // The order matters, since each pass acts on the state the one before left: whole to
        // less1, back, whole to less10, back. The last pass adds the 10 % again; its time goes to
        // unused, and it gives the requests below and the next round all the drives.
        if (!pass(less1, f.remove1) || !pass(whole, f.add1) || !pass(less10, f.remove10) || !pass(whole, unused)) {
            fprintf(stderr, "corvel_bench: a pass failed\n");
            return false;
        }
        long names = 0;
        double a = broker.exchange("associators " + std::string(kArraySystem) + "\n",
                                   count(f.associatorCount, "associators", "instance"));
        double n = broker.exchange("associatornames " + std::string(kArraySystem) + "\n",
                                   count(names, "associatornames", "path"));
        double x = broker.exchange("references " + std::string(kArraySystem) + "\n",
                                   count(f.referenceCount, "references", "instance"));
        // Associators and associator names must agree in number and be more than 0, so an empty or
        // partial answer is not taken for a fast one.
        if (a < 0 || n < 0 || x < 0 || f.associatorCount != names || f.associatorCount == 0) {
            fprintf(stderr, "corvel_bench: associators %ld, names %ld\n", f.associatorCount, names);
            return false;
        }
        f.associators = std::min(f.associators, a);
        f.associatorNames = std::min(f.associatorNames, n);
        f.references = std::min(f.references, x);
    }
    bool ok = broker.finish();
    f.rssKb = std::max(f.rssKb, broker.maxRssKb());
    return ok;
}

Figures measureDrives(const std::string &dir, int drives, const std::vector<CimClass> &classes)
{
    mkdir((dir + "/sim").c_str(), 0755);
    mkdir((dir + "/sim/corvel").c_str(), 0755);
    Figures f;
    // Each step runs its own broker in the same directory, one after the other, as they share the
    // fifo and the fixture file; && skips the rest after a failure.
    f.ok = measureQuiet(dir, drives, classes, f) && measureChanging(dir, drives, f) && measureChanges(dir, drives, f);
    if (!f.ok)
        fprintf(stderr, "corvel_bench: cimbroker failed at %d drives; see %s\n", drives, dir.c_str());
    return f;
}

// A MOF value of a typed cimbroker property; empty for a null.
std::string mofValue(const json &property)
{
    // A null gives an empty string, while an empty text gives a pair of quotes, so the caller can
    // tell them apart.
    const json &v = property["value"];
    auto one = [](const json &x) -> std::string {
        if (x.is_string()) {
            std::string out = "\"";
            for (char c : x.get<std::string>())
                out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
            return out + "\"";
        }
        if (x.is_boolean())
            return x.get<bool>() ? "TRUE" : "FALSE";
        return x.dump();
    };
    if (v.is_null())
        return "";
    if (!v.is_array())
        return one(v);
    std::string out = "{";
    for (size_t k = 0; k < v.size(); k++)
        out += (k ? ", " : "") + one(v[k]);
    return out + "}";
}

// The class CLS of the class file MOF under the name COPY, and INSTANCES
// (cimbroker's answer lines) as instances of it.
std::string repositoryMof(const std::string &mof, const std::string &cls, const std::string &copy,
                          const std::vector<json> &instances)
{
    // The space after the name keeps a longer class name with the same start from matching. A
    // missing class makes AT npos, the second find then returns npos as well, and both are tested
    // below before use.
    const size_t at = mof.find("class " + cls + " "), end = mof.find("};", at);
    if (at == std::string::npos || end == std::string::npos)
        return "";
    // The copy declares the properties it inherits: the compiler takes an
    // instance's properties from its own class only.
    std::string body = mof.substr(at, end + 2 - at);
    const size_t open = body.find('{');
    if (open == std::string::npos)
        return "";
    // The text up to the brace is replaced, and with it the original name and a superclass, if
    // there is one, so the copy stands on its own.
    body = "class " + copy + "\n{\n    string Caption;\n    string Description;\n    string ElementName;" +
           body.substr(open + 1);
    std::string out = body + "\n";
    for (const auto &i : instances) {
        out += "\ninstance of " + copy + "\n{\n";
        for (const auto &p : i["properties"].items()) {
            const std::string v = mofValue(p.value());
            // A property the copy does not declare is skipped. The match needs a space before the
            // name and ; or []; after it, so Status is not found inside OperationalStatus. A null
            // property is left out too, by the test below.
            if (!v.empty() && body.find(" " + p.key() + ";") == std::string::npos &&
                body.find(" " + p.key() + "[];") == std::string::npos)
                continue;
            if (!v.empty())
                out += "    " + p.key() + " = " + v + ";\n";
        }
        out += "};\n";
    }
    return out;
}

// The CPU sfcb spends per instance enumerating the drives of DRIVES drives
// from the provider and the same instances from its own repository.
SfcbCpuRun measureSfcbCpu(const std::string &dir, int drives)
{
    SfcbCpuRun failed;
    const std::string host = dir + "/sfcbhost";
    mkdir(host.c_str(), 0755);
    mkdir((host + "/sim").c_str(), 0755);
    mkdir((host + "/sim/corvel").c_str(), 0755);
    // Two roots with the same drives: HOST is the one sfcb's provider gets through VESK_ROOT, DIR
    // the one of the cimbroker session. The data change set up further down touches HOST only.
    putFixture(host + "/sim/corvel/controllers.json", fixture(drives));
    putFixture(dir + "/sim/corvel/controllers.json", fixture(drives));
    std::vector<json> instances;
    {
        // The block ends the session before sfcb starts: the destructor closes the script and
        // waits for the broker. The two exchanges run in order because || evaluates left to right.
        BrokerSession broker(dir, {});
        if (broker.exchange(kLoad) < 0 || broker.exchange("enum VRQ_CVDiskDrive\n", [&](const char *line) {
                json j = json::parse(line, nullptr, false);
                if (j.is_object() && j.contains("instance"))
                    instances.push_back(j["instance"]);
            }) < 0) {
            failed.error = "cimbroker failed";
            return failed;
        }
    }
    std::ifstream in(BENCH_CORVEL_MOFDIR "/VRQCorvel.mof");
    const std::string mof((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string copy = repositoryMof(mof, "VRQ_CVDiskDrive", "VRQ_BenchStoredDiskDrive", instances);
    if (copy.empty()) {
        failed.error = "no VRQ_CVDiskDrive in the class file";
        return failed;
    }
    std::ofstream(dir + "/VRQBenchStored.mof") << copy;
    SfcbCpuSetup s;
    s.workdir = dir;
    s.mofs = {BENCH_MOFDIR "/VRQTestB.mof", BENCH_CORVEL_MOFDIR "/VRQCorvel.mof", dir + "/VRQBenchStored.mof"};
    s.regs = {BENCH_MOFDIR "/VRQTestB.reg", BENCH_CORVEL_MOFDIR "/VRQCorvel.reg"};
    s.providerDirs = {BENCH_CORVEL_PROVIDER_DIR, BENCH_PROVIDER_DIR_B};
    s.env = {"VESK_ROOT=" + host, "VRQ_LOGFILE=" + host + "/vrq.log", "VRQ_LOGLEVEL=error",
             "VRQ_SETTINGS_FILE=" + host + "/settings.conf", "VRQ_HOSTNAME=benchhost"};
    s.providerLibrary = "libVRQCorvelProvider";
    s.providerClass = "VRQ_CVDiskDrive";
    s.repositoryClass = "VRQ_BenchStoredDiskDrive";
    // Captures HOST and DRIVES by reference, so the callback must not be used after this function
    // returns. At 1,000 drives it leaves 900: positions 1, 11, 21 and so on go from each
    // controller.
    s.changeData = [&] { putFixture(host + "/sim/corvel/controllers.json", without(fixture(drives), 10)); };
    s.workerPath = "VRQ_AutoStartCorvel.ProviderName=\"VRQCorvel\"";
    s.workerMethod = "PerformWork";
    return runSfcbCpu(s);
}

// The sfcb figures at 1,000 drives, printed and added to J; false when sfcb
// failed.
bool reportSfcb(const std::string &dir, json &j)
{
    // A host without sfcb is no failure: the function returns true and J gains no keys.
    if (!sfcbUnavailable().empty()) {
        printf("\nsfcb not built: no sfcb figures (%s)\n", sfcbUnavailable().c_str());
        return true;
    }
    {
        SfcbCpuRun cpu = measureSfcbCpu(dir, 1000);
        if (!cpu.ok) {
            fprintf(stderr, "corvel_bench: sfcb: %s\n", cpu.error.c_str());
            return false;
        }
        const double n = static_cast<double>(cpu.instances);
        printf("\nsfcb, enumeration of %ld disk drives, CPU per instance: provider %.1f us (all of sfcb %.1f us), "
               "sfcb's repository %.1f us (all of sfcb %.1f us), ratio %.1f (all of sfcb %.1f)\n",
               cpu.instances, cpu.providerCpu / n * 1e6, cpu.providerTotalCpu / n * 1e6, cpu.repositoryCpu / n * 1e6,
               cpu.repositoryTotalCpu / n * 1e6, cpu.providerCpu / cpu.repositoryCpu,
               cpu.providerTotalCpu / cpu.repositoryTotalCpu);
        printf("sfcb, PerformWork removing 10 %% of the drives: %s in %.2f s; an enumeration sent during it: %s "
               "in %.2f s with %ld disk drives\n",
               cpu.passOk ? "answered" : "FAILED", cpu.passSeconds, cpu.duringOk ? "answered" : "FAILED",
               cpu.duringSeconds, cpu.duringInstances);
        // passOk and duringOk are recorded but do not fail the report; only cpu.ok does that.
        j["sfcb_remove_10pc_pass_s"] = cpu.passSeconds;
        j["sfcb_remove_10pc_pass_ok"] = cpu.passOk;
        j["sfcb_enumeration_during_pass_s"] = cpu.duringSeconds;
        j["sfcb_enumeration_during_pass_ok"] = cpu.duringOk;
        j["sfcb_enumeration_during_pass_drives"] = cpu.duringInstances;
        j["sfcb_disk_drives"] = cpu.instances;
        j["sfcb_provider_us_per_instance"] = cpu.providerCpu / n * 1e6;
        j["sfcb_repository_us_per_instance"] = cpu.repositoryCpu / n * 1e6;
        j["sfcb_provider_total_us_per_instance"] = cpu.providerTotalCpu / n * 1e6;
        j["sfcb_repository_total_us_per_instance"] = cpu.repositoryTotalCpu / n * 1e6;
        j["sfcb_provider_to_repository"] = cpu.providerCpu / cpu.repositoryCpu;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // "--sfcb": the sfcb figures alone.
    const bool sfcbOnly = argc > 1 && std::string(argv[1]) == "--sfcb";
    std::string dir = BENCH_WORKDIR;
    mkdir(dir.c_str(), 0755);
    dir += "/corvel";
    mkdir(dir.c_str(), 0755);
    if (sfcbOnly) {
        // This J is dropped: with --sfcb the figures are only printed and corvel.json is not
        // written. The directories are made here because measureDrives, which makes them
        // otherwise, does not run.
        json j;
        mkdir((dir + "/sim").c_str(), 0755);
        mkdir((dir + "/sim/corvel").c_str(), 0755);
        return reportSfcb(dir, j) ? 0 : 1;
    }
    std::vector<CimClass> classes = registeredClasses(BENCH_CORVEL_REG);
    if (classes.empty()) {
        fprintf(stderr, "corvel_bench: no classes in %s\n", BENCH_CORVEL_REG);
        return 1;
    }
    // The two sizes run one after the other, 100 drives first, as declarators in one statement are
    // evaluated in order. They share the same directory, so they could not run side by side.
    Figures small = measureDrives(dir, 100, classes), large = measureDrives(dir, 1000, classes);
    // These small figures are divisors in the exponents, so a zero would give an infinite or
    // undefined result.
    if (!small.ok || !large.ok || small.pass <= 0 || small.changing <= 0 || small.enumerate <= 0)
        return 1;
    // Works because the sizes differ by a factor of 10: a time growing as n to the power p grows
    // by 10 to the p, and the logarithm gives p back. From 2 ms to 20 ms is 1, to 200 ms is 2.
    auto exponent = [](double a, double b) { return std::log10(b / a); };
    auto sizeJson = [](const Figures &f) {
        return json{{"pass_ms", f.pass * 1e3},
                    {"changing_pass_ms", f.changing * 1e3},
                    {"enumerate_ms", f.enumerate * 1e3},
                    {"remove_1pc_pass_ms", f.remove1 * 1e3},
                    {"add_1pc_pass_ms", f.add1 * 1e3},
                    {"remove_10pc_pass_ms", f.remove10 * 1e3},
                    {"associators_ms", f.associators * 1e3},
                    {"associator_names_ms", f.associatorNames * 1e3},
                    {"references_ms", f.references * 1e3},
                    {"associators_count", f.associatorCount},
                    {"references_count", f.referenceCount},
                    {"peak_rss_kb", f.rssKb}};
    };
    json perClass = json::array();
    printf("%-52s %8s %10s %8s %10s %6s\n", "class", "n(100)", "ms(100)", "n(1000)", "ms(1000)", "exp");
    for (size_t c = 0; c < classes.size(); c++) {
        const ClassFigure &a = small.classes[c], &b = large.classes[c];
        perClass.push_back({{"class", classes[c].target()},
                            {"count_100", a.count},
                            {"ms_100", a.seconds * 1e3},
                            {"count_1000", b.count},
                            {"ms_1000", b.seconds * 1e3}});
        printf("%-52s %8ld %10.3f %8ld %10.3f %6.2f\n", classes[c].target().c_str(), a.count, a.seconds * 1e3,
               b.count, b.seconds * 1e3, exponent(a.seconds, b.seconds));
    }
    long smallCount = 0, largeCount = 0;
    for (size_t c = 0; c < classes.size(); c++) {
        smallCount += small.classes[c].count;
        largeCount += large.classes[c].count;
    }
    json j = {{"classes", perClass},
              {"drives_100", sizeJson(small)},
              {"drives_1000", sizeJson(large)},
              {"instances_100", smallCount},
              {"instances_1000", largeCount},
              {"pass_exponent", exponent(small.pass, large.pass)},
              {"changing_pass_exponent", exponent(small.changing, large.changing)},
              {"enumerate_exponent", exponent(small.enumerate, large.enumerate)}};
    struct Row {
        const char *what;
        double Figures::*field;
    };
    const Row rows[] = {{"pass removing 1 % of the drives", &Figures::remove1},
                        {"pass adding 1 % of the drives", &Figures::add1},
                        {"pass removing 10 % of the drives", &Figures::remove10},
                        {"associators of an array system", &Figures::associators},
                        {"associator names of an array system", &Figures::associatorNames},
                        {"references of an array system", &Figures::references}};
    printf("\n%-40s %10s %10s %6s\n", "", "ms(100)", "ms(1000)", "exp");
    for (const auto &r : rows) {
        const double a = small.*r.field, b = large.*r.field;
        printf("%-40s %10.2f %10.2f %6.2f\n", r.what, a * 1e3, b * 1e3, exponent(a, b));
        // The printed label is also part of the JSON key, so rewording a row renames the key that
        // readers of corvel.json see.
        j[std::string(r.what) + " exponent"] = exponent(a, b);
    }
    j["1000: 1 % removal / 1 % status change"] = large.remove1 / large.changing;
    j["1000: associators / associator names"] = large.associators / large.associatorNames;
    printf("at 1000 drives: 1 %% removal pass / 1 %% status-change pass %.2f, associators / names %.2f\n",
           large.remove1 / large.changing, large.associators / large.associatorNames);
    // An sfcb failure ends the program before corvel.json is written, though the tables above have
    // been printed by then.
    if (!reportSfcb(dir, j))
        return 1;
    json summary = j;
    summary.erase("classes");
    printf("%s\n", summary.dump(2).c_str());
    std::ofstream(std::string(BENCH_WORKDIR) + "/corvel.json") << j.dump(2) << "\n";
    return 0;
}
