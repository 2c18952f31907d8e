// Text forms of cimbroker: JSON for results and fixtures, and the path and
// value syntax of the command language.
#ifndef CIMBROKER_TEXT_H
#define CIMBROKER_TEXT_H

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CmpiCpp.h"

namespace cimbroker {

typedef nlohmann::ordered_json Json;

// A syntax error of a command, path or value.
struct SyntaxError : std::runtime_error {
    explicit SyntaxError(const std::string &m) : std::runtime_error(m) {}
};

// {"type": "uint16", "value": 5}; arrays as JSON arrays (null elements as
// null), datetimes as CIM text, references as path text, instances nested.
Json dataToJson(const CmpiCpp::CmpiData &d);
// {"text", "host", "namespace", "class", "keys": {name: {type, value}}}
Json pathToJson(const CmpiCpp::CmpiObjectPath &p);
// {"path": {...}, "properties": {name: {type, value}}} (properties in order)
Json instanceToJson(const CmpiCpp::CmpiInstance &i);

// The reverse of dataToJson; throws SyntaxError.
CmpiCpp::CmpiData dataFromJson(const Json &j);
// An instance from {"namespace", "class", "host"?, "keys": {...},
// "properties": {...}} where keys and properties are {type, value}
// objects; throws SyntaxError.
CmpiCpp::CmpiInstance instanceFromJson(const Json &j);

// Parses "[//host/][namespace:]Class[.Key=value,...]". Key values: "text"
// (a string, or a reference when the text is itself a path with a
// namespace and keys), TYPE:VALUE (e.g. uint32:5, ref:"...") or a bare word
// (a string). DEFAULTNS applies when no namespace is given.
CmpiCpp::CmpiObjectPath parsePath(const std::string &text, const std::string &defaultNs);
// A value: TYPE:VALUE (array types take a JSON array: uint16[]:[2,6]),
// "quoted text" or a bare word (both strings).
CmpiCpp::CmpiData parseValue(const std::string &text);

// Splits a command line into words at blanks outside quotes; quotes stay in
// the words. '#' outside quotes starts a comment.
std::vector<std::string> splitWords(const std::string &line);
// Removes one level of quotes ("..." with \ escapes, or '...').
std::string unquote(const std::string &word);

} // namespace cimbroker

#endif
