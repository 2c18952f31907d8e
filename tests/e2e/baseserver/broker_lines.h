// Reading cimbroker's JSON-lines answers in the provider tests: exact
// property lists, path identities, and the answers of one broker run.
#ifndef BROKER_LINES_H
#define BROKER_LINES_H

#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace broker_lines {

using ojson = nlohmann::ordered_json;

// One expected property: name, CIM type, value.
using Prop = std::tuple<std::string, std::string, ojson>;

// PROPS holds exactly WANT, in that order.
inline void expectProps(const ojson &props, const std::vector<Prop> &want, const std::string &what)
{
    std::vector<std::string> got, order;
    for (auto &p : props.items())
        got.push_back(p.key());
    for (const auto &w : want)
        order.push_back(std::get<0>(w));
    EXPECT_EQ(got, order) << what;
    for (const auto &w : want) {
        const std::string &name = std::get<0>(w);
        if (!props.contains(name))
            continue;
        EXPECT_EQ(props[name]["type"], std::get<1>(w)) << what << " " << name;
        EXPECT_EQ(props[name]["value"], std::get<2>(w)) << what << " " << name;
    }
}

// The JSON objects of a JSON-lines file (none when it is absent).
template <class J = ojson>
std::vector<J> jsonLines(const std::string &file)
{
    std::vector<J> out;
    if (!vtest::file_exists(file))
        return out;
    for (auto &l : vtest::split_lines(vtest::read_file(file)))
        if (!l.empty() && l[0] == '{')
            out.push_back(J::parse(l));
    return out;
}

// "Class:key1=v1,key2=v2" in the path's key order.
inline std::string pathId(const ojson &path)
{
    const ojson &p = path.contains("path") ? path["path"] : path;
    std::string id = p["class"].get<std::string>() + ":";
    bool first = true;
    for (auto &k : p["keys"].items()) {
        id += (first ? "" : ",") + k.key() + "=";
        first = false;
        const ojson &v = k.value()["value"];
        id += v.is_string() ? v.get<std::string>() : v.dump();
    }
    return id;
}

inline std::multiset<std::string> pathIds(const std::vector<ojson> &items)
{
    std::multiset<std::string> s;
    for (const auto &i : items)
        s.insert(pathId(i));
    return s;
}

// The answer lines of one broker run, with its exit code and standard error.
struct BrokerRun {
    int rc = -1;
    std::string err;
    std::vector<ojson> lines;

    bool isStatus(const ojson &l) const { return l.contains("rc") && !l.contains("instance") && !l.contains("path"); }
    // The instances or paths answered by the Nth command OP.
    std::vector<ojson> items(const std::string &op, int nth = 0) const
    {
        std::vector<ojson> out;
        int seen = 0;
        for (const auto &l : lines) {
            if (l.value("op", "") != op)
                continue;
            if (isStatus(l)) {
                if (seen++ == nth)
                    return out;
                out.clear();
            } else if (seen == nth) {
                out.push_back(l.contains("instance") ? l["instance"] : l["path"]);
            }
        }
        return out;
    }
    // The status line of the Nth command OP (an invoke's result line).
    ojson status(const std::string &op, int nth = 0) const
    {
        int seen = 0;
        for (const auto &l : lines)
            if (l.value("op", "") == op && (op == "invoke" || isStatus(l)) && seen++ == nth)
                return l;
        return ojson();
    }
    // The return codes of every command OP.
    std::vector<int> rcs(const std::string &op) const
    {
        std::vector<int> out;
        for (const auto &l : lines)
            if (l.value("op", "") == op && isStatus(l))
                out.push_back(l["rc"]);
        return out;
    }
    std::multiset<std::string> ids(const std::string &op, int nth = 0) const { return pathIds(items(op, nth)); }
    // The broker's event lines named NAME.
    std::vector<ojson> events(const std::string &name) const
    {
        std::vector<ojson> out;
        for (const auto &l : lines)
            if (l.value("event", "") == name)
                out.push_back(l);
        return out;
    }
};

// Runs cimbroker BROKER on the script file SCRIPT with ENV, recording the
// indications in INDICATIONS: its answer lines, exit code and standard
// error, with no sanitizer report in the error.
inline BrokerRun runBroker(const std::string &broker, const std::string &script, const std::string &indications,
                           const std::vector<std::string> &env, int timeoutMs)
{
    BrokerRun r;
    std::string out;
    r.rc = vtest::run({broker, "--indications", indications, script}, &out, &r.err, timeoutMs, env);
    for (auto &l : vtest::split_lines(out))
        if (!l.empty())
            r.lines.push_back(ojson::parse(l));
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    return r;
}

} // namespace broker_lines

#endif
