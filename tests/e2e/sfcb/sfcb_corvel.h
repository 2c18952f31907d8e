// The array-controller provider inside sfcb on fixture C1 beside test
// provider B (the host computer system), and the wbemcli helpers of its
// tests.
#ifndef SFCB_CORVEL_H
#define SFCB_CORVEL_H

#include "sfcbd.h"

#include <gtest/gtest.h>
#include <set>

using json = nlohmann::json;
using vtest::WbemRun;
namespace wbem = vtest::wbem;

class SfcbCorvel : public ::testing::Test {
protected:
    vtest::TempDir root{"sfcbcorvel"};
    vtest::Sfcbd broker;

    void SetUp() override
    {
        std::string why = vtest::Sfcbd::unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        vtest::mkdirs(root / "sim/corvel");
        vtest::write_file(root / "sim/corvel/controllers.json", vtest::read_file(CORVEL_FIXTURES "/C1.json"));
        vtest::SfcbOptions o;
        o.mofs = {CORVEL_MOFDIR "/VRQTestB.mof", CORVEL_MOFDIR "/VRQCorvel.mof"};
        o.regs = {CORVEL_MOFDIR "/VRQTestB.reg", CORVEL_MOFDIR "/VRQCorvel.reg"};
        o.providerDirs = {CORVEL_PROVIDER_DIR, CORVEL_HOST_PROVIDER_DIR};
        o.env = {"VESK_ROOT=" + root.path(), "VRQ_LOGFILE=" + (root / "vrq.log"),
                 "VRQ_INDICATIONDB=" CORVEL_SHIPPED_DB, "VRQ_HOSTNAME=testhost",
                 "VRQ_SETTINGS_FILE=" + (root / "settings.conf")};
        ASSERT_TRUE(broker.start(root / "broker", o)) << broker.error();
    }

    WbemRun cli(const std::string &op, const std::string &path, const std::vector<std::string> &more = {})
    {
        std::vector<std::string> args = {op, "-nl"};
        size_t options = 0;
        for (; options < more.size() && !more[options].empty() && more[options][0] == '-'; options += 2)
            args.insert(args.end(), more.begin() + options, more.begin() + options + 2);
        args.push_back(broker.url(path));
        args.insert(args.end(), more.begin() + options, more.end());
        return broker.wbemcli(args);
    }
    std::set<std::string> keyValues(const std::string &op, const std::string &path, const std::string &key,
                                    const std::vector<std::string> &more = {})
    {
        WbemRun r = cli(op, path, more);
        EXPECT_EQ(r.rc, 0) << op << " " << path << ": " << r.err << broker.log();
        std::set<std::string> s;
        for (const auto &p : wbem::parsePaths(r.out))
            s.insert(p.className + ":" + p.key(key));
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
    void expectProperties(const std::string &path, const std::vector<PropertyRow> &rows)
    {
        WbemRun got = cli("gi", path);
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
};

#endif
