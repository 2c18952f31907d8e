// The expected CIM instances of a fixture as data, held against the answers
// of both brokers: cimbroker's JSON properties and wbemcli's text from sfcb.
//
// A data file is a JSON array of instances, each
//   {"controller": N, "class": "Name", "keys": {"Key": "value", ...},
//    "properties": [["Name", "CIM type", value], ...]}
// with every property the provider sets, in the order it sets them; a
// property that is not listed is absent. "controller" says which device of
// the fixture the instance belongs to (tests that follow one device's links
// pick its instances by it).
#ifndef VTEST_CIM_EXPECTED_H
#define VTEST_CIM_EXPECTED_H

#include "wbemcli.h"

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vtest {
namespace cim {

using ojson = nlohmann::ordered_json;

struct Expected {
    int controller = 0;
    std::string className;
    std::vector<std::pair<std::string, std::string>> keys;              // in key-name order
    std::vector<std::tuple<std::string, std::string, ojson>> properties; // name, CIM type, value

    // Class.Key="value",... in key-name order: the path both brokers are
    // asked for and the text cimbroker writes for it.
    std::string path() const;
    // The value of key NAME; empty when the class has no such key.
    std::string key(const std::string &name) const;
};

// The instances of data file FILE in order; a file that cannot be read or
// parsed fails the test that reads it and gives none.
std::vector<Expected> readExpected(const std::string &file);
// The instances of FIXTURE.expected.json in DIR.
std::vector<Expected> readFixtureExpected(const std::string &dir, const std::string &fixture);
// The instances of class CLS (of controller N when N is not 0), in order.
std::vector<Expected> ofClass(const std::vector<Expected> &all, const std::string &cls, int controller = 0);
// The one instance of class CLS of controller N; fails the test when there
// is not exactly one.
Expected one(const std::vector<Expected> &all, const std::string &cls, int controller);

// cimbroker: PROPERTIES (the "properties" object of an answer) holds exactly
// the expected properties, in order, each with its type and value.
void expectBrokerProperties(const ojson &properties, const Expected &want, const std::string &what);
// sfcb through wbemcli: the path has the class and every expected key.
void expectWbemPath(const wbem::Path &got, const Expected &want, const std::string &what);
// sfcb through wbemcli: each expected property reads as its type with its
// value, and no property that is not expected carries a value.
void expectWbemInstance(const wbem::Instance &got, const Expected &want, const std::string &what);

} // namespace cim
} // namespace vtest

#endif
