// The array-controller provider inside sfcb: a root with the fixture
// tests/fixtures/corvel/FIXTURE.json, sfcb started with the provider beside
// the test provider B (the host computer system), and the wbemcli helpers of
// its tests. The including target defines the CORVEL_* directories.
#ifndef CORVEL_SFCB_H
#define CORVEL_SFCB_H

#include "sfcbd.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using json = nlohmann::json;
using vtest::WbemRun;
namespace wbem = vtest::wbem;

// A test with sfcb started on fixture() (C1 unless a test says otherwise;
// skipped where sfcb is not built).
class CorvelSfcbTest : public ::testing::Test {
protected:
    vtest::TempDir root{"sfcbcorvel"};
    vtest::Sfcbd broker;
    json doc; // the fixture as written

    virtual std::string fixture() const { return "C1"; }
    // Options beyond the common ones.
    virtual void adjust(vtest::SfcbOptions &) {}

    void SetUp() override
    {
        std::string why = vtest::Sfcbd::unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        vtest::mkdirs(root / "sim/corvel");
        doc = json::parse(vtest::read_file(std::string(CORVEL_FIXTURES) + "/" + fixture() + ".json"));
        write();
        vtest::SfcbOptions o;
        o.mofs = {CORVEL_MOFDIR "/VRQTestB.mof", CORVEL_PRODUCT_MOFDIR "/VRQCorvel.mof"};
        o.cimv2Mofs = {CORVEL_PRODUCT_MOFDIR "/VRQCorvelViews.mof"};
        o.regs = {CORVEL_MOFDIR "/VRQTestB.reg", CORVEL_PRODUCT_MOFDIR "/VRQCorvel.reg"};
        o.providerDirs = {CORVEL_PROVIDER_DIR, CORVEL_HOST_PROVIDER_DIR};
        o.env = {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"),
                 "VRQ_INDICATIONDB=" CORVEL_SHIPPED_DB, "VRQ_HOSTNAME=testhost",
                 "VRQ_SETTINGS_FILE=" + (root / "settings.conf")};
        adjust(o);
        ASSERT_TRUE(broker.start(root / "broker", o)) << broker.error();
    }
    // Replaces the fixture file with doc, whole.
    void write()
    {
        std::string path = root / "sim/corvel/controllers.json";
        vtest::write_file(path + ".new", doc.dump(1));
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    }
    std::string log() const { return vtest::read_file(root / "vrq.log"); }

    // wbemcli OP on PATH in NS; the leading option pairs of MORE ("-ac"
    // NAME, ...) go before the URL, the rest after it.
    WbemRun cli(const std::string &op, const std::string &path, const std::vector<std::string> &more = {},
                const std::string &ns = "root/orvq")
    {
        std::vector<std::string> args = {op, "-nl"};
        size_t options = 0;
        for (; options + 1 < more.size() && !more[options].empty() && more[options][0] == '-'; options += 2)
            args.insert(args.end(), more.begin() + options, more.begin() + options + 2);
        args.push_back(broker.url(path, ns));
        args.insert(args.end(), more.begin() + options, more.end());
        return broker.wbemcli(args);
    }
    // The paths that OP answers for PATH.
    std::vector<wbem::Path> paths(const std::string &op, const std::string &path,
                                  const std::vector<std::string> &more = {}, const std::string &ns = "root/orvq")
    {
        WbemRun r = cli(op, path, more, ns);
        EXPECT_EQ(r.rc, 0) << op << " " << path << ": " << r.err << broker.log();
        return wbem::parsePaths(r.out);
    }
    // "Class:value of KEY" of each path that OP answers for PATH.
    std::multiset<std::string> answered(const std::string &op, const std::string &path, const std::string &key,
                                        const std::vector<std::string> &more = {},
                                        const std::string &ns = "root/orvq")
    {
        std::multiset<std::string> s;
        for (const auto &p : paths(op, path, more, ns))
            s.insert(p.className + ":" + p.key(key));
        return s;
    }
    std::set<std::string> keyValues(const std::string &op, const std::string &path, const std::string &key,
                                    const std::vector<std::string> &more = {}, const std::string &ns = "root/orvq")
    {
        std::multiset<std::string> all = answered(op, path, key, more, ns);
        return std::set<std::string>(all.begin(), all.end());
    }
    // The value of KEY alone of each path that OP answers for PATH.
    std::set<std::string> keys(const std::string &op, const std::string &path, const std::string &key,
                               const std::vector<std::string> &more = {}, const std::string &ns = "root/orvq")
    {
        std::set<std::string> s;
        for (const auto &p : paths(op, path, more, ns))
            s.insert(p.key(key));
        return s;
    }
    json prop(const wbem::Instance &i, const std::string &name, const std::string &type)
    {
        auto it = i.properties.find(name);
        return it == i.properties.end() ? json() : wbem::typedValue(type, it->second)["value"];
    }
    struct PropertyRow {
        const char *name, *type;
        json value; // null: absent
    };
    // The instance at PATH has the properties of ROWS.
    void expectProperties(const std::string &path, const std::vector<PropertyRow> &rows,
                          const std::string &ns = "root/orvq")
    {
        WbemRun got = cli("gi", path, {}, ns);
        ASSERT_EQ(got.rc, 0) << path << ": " << got.err << broker.log();
        auto insts = wbem::parseInstances(got.out);
        ASSERT_EQ(insts.size(), 1u) << path;
        for (const auto &r : rows)
            EXPECT_EQ(prop(insts[0], r.name, r.type), r.value) << path << " " << r.name;
    }
    json invokeReturn(const std::string &path, const std::string &call)
    {
        WbemRun r = cli("cm", path, {call});
        EXPECT_EQ(r.rc, 0) << call << ": " << r.err << broker.log();
        return wbem::typedValue("uint32", wbem::parseMethod(r.out).returnValue)["value"];
    }
    void performWork()
    {
        WbemRun r = cli("cm", "VRQ_AutoStartCorvel.ProviderName=\"VRQCorvel\"", {"PerformWork"});
        ASSERT_EQ(r.rc, 0) << r.err << broker.log();
    }
};

// The test base of the general, storage and connectivity tests on C1.
using SfcbCorvel = CorvelSfcbTest;

#endif
