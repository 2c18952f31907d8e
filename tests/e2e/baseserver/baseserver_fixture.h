// The base-server provider inside cimbroker: the fixture of its end-to-end tests.
#ifndef BASESERVER_FIXTURE_H
#define BASESERVER_FIXTURE_H

#include "alerts.h"
#include "broker_lines.h"
#include "mp_expected.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

namespace bstest {

using broker_lines::ojson;

// PROPS holds each of WANT with its type and value.
inline void expectAlert(const ojson &props, const std::vector<bsalerts::Prop> &want, const std::string &what)
{
    // A missing property makes value() return a null ojson, so it fails here under its own name
    // instead of throwing. Comparing the whole object also rejects any field besides type and
    // value. Properties not listed in want are ignored, unlike in expectProps.
    for (const auto &w : want)
        EXPECT_EQ(props.value(w.name, ojson()), ojson({{"type", w.type}, {"value", ojson(w.value)}}))
            << what << " " << w.name;
}

// Paths in the form the script commands take, Class.key="value"; pathId gives the same identity as
// Class:key=value, so the two forms never compare equal.
const char kRackCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"rack5\"";
const char kBladeCS[] = "VRQ_ComputerSystem.CreationClassName=\"VRQ_ComputerSystem\",Name=\"blade3\"";
const char kRackUUID[] = "34393530-3336-5a43-3231-34313052374b";
const char kBladeUUID[] = "56583343-3233-3035-5031-303030303032";

using namespace broker_lines;

// Call useHost first, then set the flags and add fixture lines, then call run(), which reads them
// all. Logs, journals and the datastore lie under root, so a second run in one test meets what the
// first left there.
struct BaseServer : ::testing::Test {
    vtest::TempDir root{"bs"};
    std::string host;
    std::vector<std::string> extraEnv;
    bool withTestProvider = false;
    bool withCorvel = false; // the array-controller provider on fixture C1
    bool withMP = false;     // the processor provider on the two processors of its tests
    int timeoutMs = 120000;

    // A failed ASSERT in here returns from this function only; the calling test goes on.
    void useHost(const std::string &name)
    {
        host = name;
        vtest::copy_tree(std::string(BS_HOSTS) + "/" + name, root.path());
        // The generator writes its output file into this directory, so it is made before the
        // generator runs.
        vtest::mkdirs(root / "vmfs/devices/char/mem");
        std::string out, err;
        ASSERT_EQ(vtest::run({BS_SMBIOSGEN, root / "sim/smbios.desc", root / "vmfs/devices/char/mem/smbios"}, &out,
                             &err),
                  0)
            << out << err;
    }
    // A fixture line that overrides the host's (the last value of a key wins;
    // list keys gain an entry).
    void fixture(const std::string &line)
    {
        // Needs useHost first, which brings in the conf. The old text must end in a newline, or
        // the added line would join its last one.
        vtest::write_file(root / "sim/baseserver.conf", vtest::read_file(root / "sim/baseserver.conf") + line + "\n");
    }
    std::string log() const { return vtest::read_file(root / "vrq.log"); }
    std::vector<ojson> indications() const { return jsonLines(root / "indications.jsonl"); }
    std::vector<ojson> traps() const { return jsonLines(root / "traps.jsonl"); }
    // The event ids ("VRQBS-0201" -> 201) of the recorded indications.
    std::vector<int> eventIds() const
    {
        // substr(6) drops "VRQBS-", and stoi reads the rest as decimal, so "0103" gives 103 in
        // spite of its leading zero.
        std::vector<int> ids;
        for (const auto &i : indications())
            ids.push_back(std::stoi(i["instance"]["properties"]["EventID"]["value"].get<std::string>().substr(6)));
        return ids;
    }

    // Writes the load and autostart lines ahead of the caller's commands, so the providers are in
    // place before the first request.
    BrokerRun run(const std::string &script)
    {
        std::string prologue;
        if (withTestProvider)
            prologue += "load VRQTestA \"" BS_TESTPROVIDER "\" VRQTEST_* VRQ_AutoStartTestA\nautostart VRQ_AutoStartTestA\n";
        if (withCorvel) {
            vtest::mkdirs(root / "sim/corvel");
            vtest::write_file(root / "sim/corvel/controllers.json", vtest::read_file(BS_CORVEL_FIXTURES "/C1.json"));
            prologue += "load VRQCorvel \"" BS_CORVEL "\" VRQ_CV* VRQ_AutoStartCorvel\nautostart VRQ_AutoStartCorvel\n";
        }
        if (withMP) {
            fixture(mp_expected::mp1With({{mp_expected::kNic, "6"}}));
            fixture(mp_expected::kMP2);
            prologue += "load VRQMPLite \"" BS_MPPROVIDER "\" VRQ_MP* VRQ_Management* VRQ_AutoStartMP\n"
                        "autostart VRQ_AutoStartMP\n";
        }
        // The pattern VRQ_* also covers the class names of the optional providers, which are
        // loaded ahead of this one.
        prologue += "load VRQBaseServer \"" BS_PROVIDER "\" VRQ_*\nautostart VRQ_AutoStartBaseServer\n";
        vtest::write_file(root / "script.txt", prologue + script);
        std::vector<std::string> env = vtest::snmp_env(root / "snmp");
        for (const std::string &e : {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"),
                                     std::string("VRQ_INDICATIONDB=") + BS_SHIPPED_DB,
                                     "VRQ_DATASTOREDIR=" + (root / "store"), "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl"),
                                     "VRQ_HOSTNAME=" + host})
            env.push_back(e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // A sanitizer build reports memory and undefined-behaviour faults in
        // the error output.
        return runBroker(BS_CIMBROKER, root / "script.txt", root / "indications.jsonl", env, timeoutMs);
    }
};

} // namespace bstest

#endif
