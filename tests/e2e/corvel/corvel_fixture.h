// The array-controller provider inside cimbroker: the fixture of corvel_e2e.
#ifndef CORVEL_FIXTURE_H
#define CORVEL_FIXTURE_H

#include "corvel_broker.h"
#include "storage_paths.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>

using json = nlohmann::json;

namespace cvtest {

// Paths of C1, as the script writes them and as the provider answers them.
const char kAS[] = "VRQ_CVArraySystem.CreationClassName=\"VRQ_CVArraySystem\",Name=\"PXYZ0A1234\"";
// The same Name as kAS; only the class tells the controller from its system.
const char kAC[] = "VRQ_CVArrayController.CreationClassName=\"VRQ_CVArrayController\",Name=\"PXYZ0A1234\"";
// The Name is the host name that runScript hands the broker in VRQ_HOSTNAME.
const char kCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"testhost\"";
const char kColl[] = "VRQ_CVStorageSpecificCollection.InstanceID=\"VRQ_CVStorageSpecificCollection-1\"";

inline std::string full(const std::string &path)
{
    // Adds the host and namespace found in the provider's answers. The host has to equal the
    // VRQ_HOSTNAME that runScript sets.
    return "//testhost/root/orvq:" + path;
}

inline std::string drivePath(const std::string &systemName, const std::string &deviceID)
{
    // The keys stand in alphabetical order, and the result is compared as text. DEVICEID is the
    // stripped form, as in kC1Drives.
    return "VRQ_CVDiskDrive.CreationClassName=\"VRQ_CVDiskDrive\",DeviceID=\"" + deviceID +
           "\",SystemCreationClassName=\"VRQ_CVArraySystem\",SystemName=\"" + systemName + "\"";
}

inline std::string firmwarePath(const std::string &strippedSerial)
{
    // The serial must already be free of blanks: "ZA10001" gives an InstanceID ending in
    // "Firmware-ZA10001".
    return "VRQ_CVDiskDriveFirmware.InstanceID=\"ORVQ:VRQ_CVDiskDriveFirmware-" + strippedSerial + "\"";
}

// The DeviceIDs of C1's drives: stripped model "-" stripped serial.
const std::vector<std::string> kC1Drives = {"MB2000GCWDA-ZA10001", "MO0400JDVEU-ZA10002", "MB2000GCWDA-ZA10003",
                                            "MB2000GCWDA-ZA10004", "MB2000GCWDA-ZA10005"};

struct BrokerRun {
    // The exit code from runScript, where -1 also stands for a broker that did not end normally.
    int status = -1;
    std::vector<json> lines;
    // Result lines of the Nth command OP (without its status line).
    std::vector<json> items(const std::string &op, int nth = 0) const
    {
        // A command's results come before its status line, the one with "rc". For nth = 1 the
        // first command's results are passed over, its status line raises SEEN to 1, the next
        // results are kept and the second status line returns them.
        std::vector<json> out;
        int seen = 0;
        for (const auto &l : lines) {
            if (!l.contains("op") || l["op"] != op)
                continue;
            if (l.contains("rc")) {
                if (seen++ == nth)
                    return out;
                out.clear();
            } else if (seen == nth) {
                out.push_back(l);
            }
        }
        // Reached when the Nth status line never came: OUT then holds the results so far, or
        // nothing.
        return out;
    }
    json statusOf(const std::string &op, int nth = 0) const
    {
        int seen = 0;
        // The increment stands last in the condition, so only status lines of OP are counted.
        for (const auto &l : lines)
            if (l.contains("op") && l["op"] == op && l.contains("rc") && seen++ == nth)
                return l;
        // Null when OP ran fewer than NTH + 1 times.
        return json();
    }
    // The path texts of the Nth command OP's results.
    std::set<std::string> paths(const std::string &op, int nth = 0) const
    {
        // A result carries its path either directly or inside an instance. The set folds equal
        // paths, so use items() where the number of results matters.
        std::set<std::string> s;
        for (const auto &i : items(op, nth))
            s.insert(i.contains("path") ? i["path"]["text"].get<std::string>()
                                        : i["instance"]["path"]["text"].get<std::string>());
        return s;
    }
};

// fixture() and run() hide those of the base, so tests here work with json and this namespace's
// BrokerRun.
struct Corvel : CorvelBrokerTest {
    json fixture(const std::string &name) const { return fixtureOf<json>(name); }
    std::vector<json> identifyJournal() const
    {
        return broker_lines::jsonLines<json>(root / "sim/corvel/identify.jsonl");
    }
    std::vector<json> indications() const { return broker_lines::jsonLines<json>(root / "indications.jsonl"); }

    BrokerRun run(const std::string &script, const std::vector<std::function<void()>> &phases = {})
    {
        BrokerRun r;
        // Returns once the broker has ended or the wait has run out, so the answers are read only
        // after that.
        r.status = runScript(script, phases);
        r.lines = broker_lines::jsonLines<json>(answersPath());
        return r;
    }
};

// PROPS of an instance as {name: [type, value]}.
inline json props(const json &instance)
{
    // Keeps type and value only; the order of the properties plays no part in a comparison.
    json out = json::object();
    for (auto &p : instance["properties"].items())
        out[p.key()] = json::array({p.value()["type"], p.value()["value"]});
    return out;
}

inline json arraySystem(const std::string &name, const std::string &elementName, int status, int health,
                        const std::string &description)
{
    // Each entry is a pair that starts with a string, so the outer list becomes an object and the
    // result has the shape props() gives. Array values need their own braces even with one
    // element, as {status}.
    return {{"CreationClassName", {"string", "VRQ_CVArraySystem"}},
            {"ElementName", {"string", elementName}},
            {"Name", {"string", name}},
            {"NameFormat", {"string", "Other"}},
            {"OtherIdentifyingInfo", {"string[]", {name}}},
            {"IdentifyingDescriptions", {"string[]", {"Other Vendor Specific Name"}}},
            {"HealthState", {"uint16", health}},
            {"OperationalStatus", {"uint16[]", {status}}},
            {"StatusDescriptions", {"string[]", {description}}},
            {"EnabledDefault", {"uint16", 2}},
            {"EnabledState", {"uint16", 5}},
            {"RequestedState", {"uint16", 12}},
            {"Dedicated", {"uint16[]", {3, 15}}}};
}

} // namespace cvtest

#endif
