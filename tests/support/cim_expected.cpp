/*
 * Loads the expected CIM instances of a fixture from JSON and holds broker answers against them.
 * readExpected turns each array element into an Expected; ofClass and one pick instances by class
 * and controller; the expect functions then compare a picked instance with an answer. Mismatches
 * are recorded as non-fatal test failures tagged with the caller's text, so one run shows them
 * together. An element that lacks its class, keys or properties throws from the JSON library
 * instead.
 */
#include "cim_expected.h"

#include "vtest.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace vtest {
namespace cim {

std::string Expected::path() const
{
    std::string p = className;
    // A dot comes before the first key and a comma before later ones: class C with keys A=1 and
    // B=2 gives C.A="1",B="2".
    for (size_t i = 0; i < keys.size(); i++)
        p += (i ? "," : ".") + keys[i].first + "=\"" + keys[i].second + "\"";
    return p;
}

std::string Expected::key(const std::string &name) const
{
    for (const auto &k : keys)
        if (k.first == name)
            return k.second;
    return "";
}

std::vector<Expected> readExpected(const std::string &file)
{
    std::vector<Expected> out;
    // With exceptions off, unreadable or malformed text parses to a discarded value, which is not
    // an array and so ends in the failure below.
    ojson doc = ojson::parse(read_file(file), nullptr, false);
    if (!doc.is_array()) {
        ADD_FAILURE() << file << ": not a JSON array of instances";
        return out;
    }
    for (const auto &i : doc) {
        Expected e;
        e.controller = i.value("controller", 0);
        e.className = i.at("class").get<std::string>();
        for (auto &k : i.at("keys").items())
            e.keys.emplace_back(k.key(), k.value().get<std::string>());
        // ojson keeps the file's key order, so sorting here is what makes path() independent of
        // how the file lists them.
        std::sort(e.keys.begin(), e.keys.end());
        for (const auto &p : i.at("properties"))
            e.properties.emplace_back(p.at(0).get<std::string>(), p.at(1).get<std::string>(), p.at(2));
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<Expected> readFixtureExpected(const std::string &dir, const std::string &fixture)
{
    return readExpected(dir + "/" + fixture + ".expected.json");
}

std::vector<Expected> ofClass(const std::vector<Expected> &all, const std::string &cls, int controller)
{
    std::vector<Expected> out;
    for (const auto &e : all)
        if (e.className == cls && (controller == 0 || e.controller == controller))
            out.push_back(e);
    return out;
}

Expected one(const std::vector<Expected> &all, const std::string &cls, int controller)
{
    std::vector<Expected> found = ofClass(all, cls, controller);
    // Non-fatal, so the function still has to return something: an empty Expected when none was
    // found, the first when several were.
    EXPECT_EQ(found.size(), 1u) << cls << " of controller " << controller;
    return found.empty() ? Expected{} : found[0];
}

void expectBrokerProperties(const ojson &properties, const Expected &want, const std::string &what)
{
    std::vector<std::string> got, order;
    for (auto &p : properties.items())
        got.push_back(p.key());
    for (const auto &w : want.properties)
        order.push_back(std::get<0>(w));
    EXPECT_EQ(got, order) << what;
    for (const auto &w : want.properties) {
        const std::string &name = std::get<0>(w);
        // A missing name was already reported by the order check; indexing a const JSON object
        // with it would be undefined.
        if (!properties.contains(name))
            continue;
        EXPECT_EQ(properties[name]["type"], std::get<1>(w)) << what << " " << name;
        EXPECT_EQ(properties[name]["value"], std::get<2>(w)) << what << " " << name;
    }
}

void expectWbemPath(const wbem::Path &got, const Expected &want, const std::string &what)
{
    EXPECT_EQ(got.className, want.className) << what;
    for (const auto &k : want.keys)
        EXPECT_EQ(got.key(k.first), k.second) << what << " key " << k.first;
}

void expectWbemInstance(const wbem::Instance &got, const Expected &want, const std::string &what)
{
    std::set<std::string> expected;
    for (const auto &w : want.properties) {
        const std::string &name = std::get<0>(w);
        expected.insert(name);
        auto it = got.properties.find(name);
        if (it == got.properties.end()) {
            ADD_FAILURE() << what << " " << name << ": absent";
            continue;
        }
        // Compared as plain JSON: wbemcli's reader gives unordered values.
        EXPECT_EQ(wbem::typedValue(std::get<1>(w), it->second)["value"], nlohmann::json::parse(std::get<2>(w).dump()))
            << what << " " << name;
    }
    for (const auto &p : got.properties) {
        if (!expected.count(p.first)) {
            // A property outside the data file may be present as long as its text is empty.
            EXPECT_TRUE(p.second.empty()) << what << " " << p.first << " is not expected: " << p.second;
        }
    }
}

} // namespace cim
} // namespace vtest
