// The wbemcli helpers of the array-controller provider's sfcb tests, on
// the test base that starts sfcb on C1.
#ifndef SFCB_CORVEL_H
#define SFCB_CORVEL_H

#include "corvel_sfcb.h"

#include <gtest/gtest.h>
#include <set>

using json = nlohmann::json;
using vtest::WbemRun;
namespace wbem = vtest::wbem;

// Each helper goes through cli() for one wbemcli command and gives the output to the wbem parsers.
// When a request fails, the checks print wbemcli's error and the broker's log.
class SfcbCorvel : public CorvelSfcbTest {
protected:
    WbemRun cli(const std::string &op, const std::string &path, const std::vector<std::string> &more = {})
    {
        std::vector<std::string> args = {op, "-nl"};
        size_t options = 0;
        // Options come first and in pairs, as each round copies two elements: {"-ac", "C", "x=1"}
        // puts "-ac" and "C" before the URL and "x=1" after it.
        for (; options < more.size() && !more[options].empty() && more[options][0] == '-'; options += 2)
            args.insert(args.end(), more.begin() + options, more.begin() + options + 2);
        args.push_back(broker.url(path));
        args.insert(args.end(), more.begin() + options, more.end());
        return broker.wbemcli(args);
    }
    // The set drops order and repeats, so it cannot show that an instance was named twice.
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
        // A null json stands for an absent property, which is how a null value in a PropertyRow
        // matches.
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
        // The loop reads insts[0], so this must be fatal. It leaves only this helper; the calling
        // test goes on.
        ASSERT_EQ(insts.size(), 1u) << path;
        for (const auto &r : rows)
            EXPECT_EQ(prop(insts[0], r.name, r.type), r.value) << path << " " << r.name;
    }
    json invokeReturn(const std::string &path, const std::string &call)
    {
        // The call does not begin with '-', so cli() places it after the URL.
        WbemRun r = cli("cm", path, {call});
        EXPECT_EQ(r.rc, 0) << call << ": " << r.err << broker.log();
        return wbem::typedValue("uint32", wbem::parseMethod(r.out).returnValue)["value"];
    }
};

#endif
