// The array-controller provider inside cimbroker: a test root with the
// fixture, and one broker run of a script after the load lines. The including
// target defines the CORVEL_* paths.
#ifndef CORVEL_BROKER_H
#define CORVEL_BROKER_H

#include "../baseserver/broker_lines.h"
#include "vtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

// The load lines of the provider for CLASSES, with the host computer system
// beside it.
inline std::string corvelLoad(const std::string &classes = "VRQ_CV* VRQ_AutoStartCorvel")
{
    return "load VRQCorvel \"" CORVEL_LIB "\" " + classes + "\nload VRQTestB \"" CORVEL_LIB_HOST
           "\" VRQ_ComputerSystem\n";
}
const char kCorvelAutostart[] = "autostart VRQ_AutoStartCorvel\n";

// The distinct paths the "reference" properties of REFS name, other than
// SELF; PROPS(ref) gives a reference's properties. Two associations may join
// the same pair and a path association has two other ends, so this is what
// the associators of SELF must number.
template <class J, class Props>
std::set<std::string> otherEnds(const std::vector<J> &refs, const std::string &self, Props props)
{
    std::set<std::string> ends;
    for (const auto &i : refs) {
        const auto properties = props(i);
        for (auto &p : properties.items())
            if (p.value()["type"] == "reference" && p.value()["value"] != self)
                ends.insert(p.value()["value"].template get<std::string>());
    }
    return ends;
}

// The script lines that ask every reference and associator of each of PATHS
// (for the dangling-end checks).
inline std::string walkAll(const std::vector<std::string> &paths)
{
    std::string s;
    for (const auto &p : paths)
        s += "references " + p + "\nassociators " + p + "\n";
    return s;
}

struct CorvelBrokerTest : ::testing::Test {
    vtest::TempDir root{"corvel"};
    // The lines every script starts with, and more of the broker's
    // environment.
    std::string prologue = corvelLoad() + kCorvelAutostart;
    std::vector<std::string> extraEnv;

    void SetUp() override { vtest::mkdirs(root / "sim/corvel"); }
    std::string fixturePath() const { return root / "sim/corvel/controllers.json"; }
    template <class J = broker_lines::ojson>
    J fixtureOf(const std::string &name) const
    {
        return J::parse(vtest::read_file(std::string(CORVEL_FIXTURES) + "/" + name + ".json"));
    }
    broker_lines::ojson fixture(const std::string &name) const { return fixtureOf(name); }
    // Replaces the fixture as a whole (a reader never sees half of it).
    template <class J>
    void setFixture(const J &doc)
    {
        vtest::write_file(fixturePath() + ".new", doc.dump(2));
        ASSERT_EQ(rename((fixturePath() + ".new").c_str(), fixturePath().c_str()), 0);
    }
    std::string log() const { return vtest::read_file(root / "vrq.log"); }
    std::string answersPath() const { return root / "out.jsonl"; }

    // Runs the prologue and SCRIPT, the answers to answersPath() and the
    // indications to indications.jsonl; at each line "echo phase K" (K from
    // 1) PHASES[K-1] runs while the script sleeps. The exit code, -1 when
    // the broker did not end.
    int runScript(const std::string &script, const std::vector<std::function<void()>> &phases = {})
    {
        vtest::write_file(root / "script.txt", prologue + script);
        std::vector<std::string> env = {"VESK_ROOT=" + root.path(),
                                        "VRQ_LOGFILE=" + (root / "vrq.log"),
                                        "VRQ_INDICATIONDB=" CORVEL_SHIPPED_DB,
                                        "VRQ_HOSTNAME=testhost",
                                        "VRQ_SETTINGS_FILE=" + (root / "settings.conf"),
                                        "VRQ_TRAPJOURNAL=" + (root / "traps.jsonl")};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        const std::string out = answersPath();
        vtest::Proc broker = vtest::Proc::spawn(
            {CORVEL_CIMBROKER, "-o", out, "--indications", root / "indications.jsonl", root / "script.txt"}, env,
            root / "broker.err");
        for (size_t k = 0; k < phases.size(); k++) {
            std::string marker = "{\"op\":\"echo\",\"text\":\"phase " + std::to_string(k + 1) + "\"}";
            EXPECT_TRUE(
                vtest::wait_until([&] { return vtest::read_file(out).find(marker) != std::string::npos; }, 30000))
                << "no " << marker;
            phases[k]();
        }
        int ws = broker.wait(120000);
        return ws >= 0 && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    broker_lines::BrokerRun run(const std::string &script, const std::vector<std::function<void()>> &phases = {})
    {
        broker_lines::BrokerRun r;
        r.rc = runScript(script, phases);
        r.err = vtest::read_file(root / "broker.err");
        r.lines = broker_lines::jsonLines(answersPath());
        return r;
    }
};

#endif
