// Reading what the CIM-XML client wbemcli prints, into exact values:
// object paths, instances ("-nl" form: the path, then one "-Name=value" line
// per property, then an empty line), method results (the path, " Method:
// return" and one "Name (type): value" line per out-argument) and failures
// ("* wbemcli: Cim: (N) CIM_ERR_X: message" on stderr). Typed values take the
// form cimbroker writes: {"type": "uint16[]", "value": [2, 3]}.
#ifndef VTEST_WBEMCLI_H
#define VTEST_WBEMCLI_H

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace vtest {
namespace wbem {

// [host[:port]/]namespace:Class[.Key=VALUE,...]. A string key's value is
// its text (unquoted, unescaped); a reference key's value is the path text.
struct Path {
    std::string host, nameSpace, className;
    std::vector<std::pair<std::string, std::string>> keys;
    bool valid = false;
    // The value of key NAME (case-insensitive); empty when absent.
    std::string key(const std::string &name) const;
};

struct Instance {
    Path path;
    std::map<std::string, std::string> properties; // the raw text after '='
};

struct MethodResult {
    bool valid = false;
    std::string method;
    std::string returnValue;                                   // raw text
    std::map<std::string, std::pair<std::string, std::string>> out; // name -> (type, raw text)
};

struct Failure {
    int code = 0; // 0: no CIM error reported
    std::string message;
};

Path parsePath(const std::string &text);
std::vector<Path> parsePaths(const std::string &output);
std::vector<Instance> parseInstances(const std::string &output);
MethodResult parseMethod(const std::string &output);
Failure parseFailure(const std::string &stderrText);

// The elements of a raw value: array elements split at commas outside
// quotes, each string unquoted and unescaped.
std::vector<std::string> elements(const std::string &raw);
// {"type": TYPE, "value": ...} of raw wbemcli text for CIM type TYPE
// ("uint8".."real64", "boolean", "string", "datetime", "reference", each
// also with "[]"); the value is null when the text does not fit the type.
nlohmann::json typedValue(const std::string &type, const std::string &raw);
// The same from already separated texts (CIM-XML VALUE elements).
nlohmann::json typedValue(const std::string &type, const std::vector<std::string> &texts, bool array);

} // namespace wbem
} // namespace vtest

#endif
