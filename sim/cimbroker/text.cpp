/*
 * Converts CMPI wrapper values to and from JSON and the typed text of commands. Typed text takes
 * the same road as JSON: a word such as uint8:5 first becomes a small JSON value, so type and
 * range checks sit in one place. Values, instances and paths are handled recursively, as a value
 * can hold an instance or a path whose properties or keys are values again. Splitting a line
 * leaves the quotes in its words, because they still decide how a word is read later. Malformed
 * input raises SyntaxError, and nothing is kept between calls.
 */
#include "text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace cimbroker {

using namespace CmpiCpp;

// ---- JSON -----------------------------------------------------------------

namespace {

// Null is handled before the type is looked at, so a null uint32 gives null and not 0. A char16
// goes out as its number, the form scalarFromJson takes back; types without a case of their own
// are written as text.
Json scalarJson(const CmpiData &d)
{
    if (d.isNull())
        return nullptr;
    switch (d.getType()) {
    case CMPI_boolean: return d.getBoolean();
    case CMPI_char16: return static_cast<CMPIUint32>(d.toCMPI().value.char16);
    case CMPI_uint8: return static_cast<CMPIUint8>(d);
    case CMPI_uint16: return static_cast<CMPIUint16>(d);
    case CMPI_uint32: return static_cast<CMPIUint32>(d);
    case CMPI_uint64: return static_cast<CMPIUint64>(d);
    case CMPI_sint8: return static_cast<CMPISint8>(d);
    case CMPI_sint16: return static_cast<CMPISint16>(d);
    case CMPI_sint32: return static_cast<CMPISint32>(d);
    case CMPI_sint64: return static_cast<CMPISint64>(d);
    case CMPI_real32: return static_cast<double>(static_cast<CMPIReal32>(d));
    case CMPI_real64: return static_cast<CMPIReal64>(d);
    case CMPI_instance: return instanceToJson(static_cast<CmpiInstance>(d));
    default: return d.str();
    }
}

// Reads V as a T without silent wrapping: 300 for uint8 exceeds 255 and is refused. So is 5.0,
// which JSON holds as a floating-point number.
template <class T>
T integer(const Json &v, const char *type)
{
    if (!v.is_number_integer())
        throw SyntaxError(std::string("value of ") + type + " is not an integer");
    if (std::numeric_limits<T>::is_signed) {
        long long x = v.get<long long>();
        // An unsigned JSON number above the long long maximum turns negative in x:
        // 18446744073709551615 becomes -1 and would pass the range test below. The unsigned value
        // is therefore compared with the maximum first.
        if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
            throw SyntaxError(std::string("value out of range for ") + type);
        if (x < static_cast<long long>(std::numeric_limits<T>::min()) ||
            x > static_cast<long long>(std::numeric_limits<T>::max()))
            throw SyntaxError(std::string("value out of range for ") + type);
        return static_cast<T>(x);
    }
    // Negative numbers must be refused before the unsigned read, where -1 would become
    // 18446744073709551615 and pass as a uint64.
    if (!v.is_number_unsigned() && v.get<long long>() < 0)
        throw SyntaxError(std::string("value out of range for ") + type);
    unsigned long long x = v.get<unsigned long long>();
    if (x > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
        throw SyntaxError(std::string("value out of range for ") + type);
    return static_cast<T>(x);
}

// T is a plain type without the array flag; dataFromJson calls this once per element for arrays. A
// JSON null becomes a null that keeps its type.
CmpiData scalarFromJson(CMPIType t, const Json &v)
{
    if (v.is_null())
        return CmpiData::nullValue(t);
    // A CmpiStatus thrown by a wrapper inside this block is turned into a SyntaxError at the end,
    // so callers meet one kind of error for bad values.
    try {
        switch (t) {
        case CMPI_boolean:
            if (!v.is_boolean())
                throw SyntaxError("boolean value expected");
            return CmpiData(v.get<bool>());
        case CMPI_char16: return CmpiData::char16(integer<CMPIUint16>(v, "char16"));
        case CMPI_uint8: return CmpiData(integer<CMPIUint8>(v, "uint8"));
        case CMPI_uint16: return CmpiData(integer<CMPIUint16>(v, "uint16"));
        case CMPI_uint32: return CmpiData(integer<CMPIUint32>(v, "uint32"));
        case CMPI_uint64: return CmpiData(integer<CMPIUint64>(v, "uint64"));
        case CMPI_sint8: return CmpiData(integer<CMPISint8>(v, "sint8"));
        case CMPI_sint16: return CmpiData(integer<CMPISint16>(v, "sint16"));
        case CMPI_sint32: return CmpiData(integer<CMPISint32>(v, "sint32"));
        case CMPI_sint64: return CmpiData(integer<CMPISint64>(v, "sint64"));
        case CMPI_real32:
            if (!v.is_number())
                throw SyntaxError("number expected");
            return CmpiData(static_cast<CMPIReal32>(v.get<double>()));
        case CMPI_real64:
            if (!v.is_number())
                throw SyntaxError("number expected");
            return CmpiData(v.get<double>());
        case CMPI_string:
            if (!v.is_string())
                throw SyntaxError("string value expected");
            return CmpiData(v.get<std::string>());
        case CMPI_dateTime:
            if (!v.is_string())
                throw SyntaxError("datetime text expected");
            return CmpiData(CmpiDateTime::fromString(v.get<std::string>()));
        case CMPI_ref:
            if (!v.is_string())
                throw SyntaxError("object path text expected");
            // No default namespace is known here, so a path that names none keeps an empty one.
            return CmpiData(parsePath(v.get<std::string>(), ""));
        case CMPI_instance:
            return CmpiData(instanceFromJson(v));
        default:
            throw SyntaxError("unsupported type " + cmpiTypeName(t));
        }
    } catch (const CmpiStatus &s) {
        throw SyntaxError(s.getMsg().empty() ? s.str() : s.getMsg());
    }
}

Json namedList(const std::vector<std::pair<CmpiName, CmpiData>> &list)
{
    Json j = Json::object();
    // A JSON object holds a name once, so of two entries spelled alike the last would remain.
    for (const auto &e : list)
        j[e.first.str()] = dataToJson(e.second);
    return j;
}

} // namespace

Json dataToJson(const CmpiData &d)
{
    Json j = Json::object();
    j["type"] = cmpiTypeName(d.getType());
    // A null array has no elements to read and takes the other branch, where scalarJson gives a
    // plain null; "type" still names the array type.
    if (d.isArray() && !d.isNull()) {
        CmpiArray a = static_cast<CmpiArray>(d);
        Json arr = Json::array();
        for (CMPICount i = 0; i < a.getSize(); ++i)
            arr.push_back(scalarJson(a.getElementAt(i)));
        j["value"] = arr;
    } else {
        j["value"] = scalarJson(d);
    }
    return j;
}

Json pathToJson(const CmpiObjectPath &p)
{
    Json j = Json::object();
    // The text form is for readers: instanceFromJson takes the separate fields below and ignores
    // this one.
    j["text"] = p.str();
    j["host"] = p.getHost().str();
    j["namespace"] = p.getNameSpace().str();
    j["class"] = p.getClassName().str();
    j["keys"] = namedList(p.getKeys());
    return j;
}

Json instanceToJson(const CmpiInstance &i)
{
    Json j = Json::object();
    j["path"] = pathToJson(i.getPath());
    j["properties"] = namedList(i.getProperties());
    return j;
}

// The reverse of dataToJson, also used by typedValue for values typed in commands.
CmpiData dataFromJson(const Json &j)
{
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
        throw SyntaxError("a value needs {\"type\": ..., \"value\": ...}");
    const std::string tn = j["type"].get<std::string>();
    CMPIType t = cmpiTypeFromName(tn);
    if (t == CMPI_null)
        throw SyntaxError("unknown type \"" + tn + "\"");
    // A missing "value" counts as null, so {"type": "uint8"} is a null uint8.
    const Json v = j.contains("value") ? j["value"] : Json();
    if (!(t & CMPI_ARRAY))
        return scalarFromJson(t, v);
    // Clearing the array flag leaves the type that each element is checked against. A null array
    // below keeps the full type t.
    const CMPIType et = static_cast<CMPIType>(t & ~CMPI_ARRAY);
    if (v.is_null())
        return CmpiData::nullValue(t);
    if (!v.is_array())
        throw SyntaxError("array value expected for " + tn);
    CmpiArray a(static_cast<CMPICount>(v.size()), et);
    for (size_t i = 0; i < v.size(); ++i) {
        CmpiData e = scalarFromJson(et, v[i]);
        // Null elements are left as the new array holds them: [1, null, 3] sets just the indexes 0
        // and 2.
        if (!e.isNull())
            a.setElementAt(static_cast<CMPICount>(i), e);
    }
    return CmpiData(a);
}

CmpiInstance instanceFromJson(const Json &j)
{
    if (!j.is_object())
        throw SyntaxError("an instance is a JSON object");
    // Without a "path" member the object itself is searched for namespace, class, host and keys,
    // so a flat form is accepted too.
    Json pj = j.contains("path") ? j["path"] : j;
    // A missing member reads as an empty text, but a member of another type is an error.
    auto text = [&](const Json &o, const char *k) -> std::string {
        if (!o.contains(k))
            return "";
        if (!o[k].is_string())
            throw SyntaxError(std::string("\"") + k + "\" must be a string");
        return o[k].get<std::string>();
    };
    CmpiObjectPath p(text(pj, "namespace"), text(pj, "class"));
    p.setHost(text(pj, "host"));
    // The class is the one part that must be given; host and namespace may stay empty.
    if (p.getClassName().empty())
        throw SyntaxError("an instance needs a class");
    if (pj.contains("keys")) {
        if (!pj["keys"].is_object())
            throw SyntaxError("\"keys\" must be an object");
        for (auto it = pj["keys"].begin(); it != pj["keys"].end(); ++it)
            p.addKey(it.key(), dataFromJson(it.value()));
    }
    // Made after the keys are added, so the instance starts from the full path.
    CmpiInstance inst(p);
    if (j.contains("properties")) {
        if (!j["properties"].is_object())
            throw SyntaxError("\"properties\" must be an object");
        for (auto it = j["properties"].begin(); it != j["properties"].end(); ++it)
            inst.addProperty(it.key(), dataFromJson(it.value()));
    }
    return inst;
}

// ---- command syntax -------------------------------------------------------

std::vector<std::string> splitWords(const std::string &line)
{
    // Blanks separate words except inside quotes, and a quote may open in the middle of a word:
    // NAME="a b" is one word, quotes included. Keeping the quotes lets parseValue tell the text
    // "uint8:5" from the number uint8:5.
    std::vector<std::string> words;
    std::string cur;
    bool have = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            cur += c;
            // An escaped quote must not close the text. Both characters are kept here, since
            // readQuoted removes the backslash later; inside single quotes a backslash is an
            // ordinary character.
            if (c == '\\' && quote == '"' && i + 1 < line.size()) {
                cur += line[++i];
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            cur += c;
            // Tells a word in progress from the gap between words. A '#' starts a comment only in
            // such a gap, so a#b stays one word.
            have = true;
        } else if (c == '#' && !have) {
            break;
        } else if (isspace(static_cast<unsigned char>(c))) {
            if (have)
                words.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (quote)
        throw SyntaxError("unterminated quote");
    if (have)
        words.push_back(cur);
    return words;
}

namespace {

// Reads a quoted text starting at S[*pos] (a quote); advances past it.
std::string readQuoted(const std::string &s, size_t *pos)
{
    // The opening quote character sets the rules: within double quotes a backslash makes the next
    // character literal, so \n gives the letter n, while single quotes have no escapes. On success
    // *pos ends just behind the closing quote, which lets callers check what follows.
    const char q = s[*pos];
    std::string out;
    size_t i = *pos + 1;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (q == '"' && c == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else if (c == q) {
            *pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    throw SyntaxError("unterminated quote in " + s);
}

// Guesses from its shape whether a quoted key value is an object path. root/a:C.K=1 qualifies;
// 12:30 has no dot and stays a string, as does a path without keys. A plain string of exactly this
// shape is read as a path.
bool looksLikePath(const std::string &t)
{
    // [//host/]namespace:Class.Key=...
    size_t start = 0;
    if (t.compare(0, 2, "//") == 0) {
        start = t.find('/', 2);
        if (start == std::string::npos)
            return false;
        ++start;
    }
    // With a host the search starts behind it, so a port in //host:1/root:C.K=1 is not taken for
    // the end of the namespace.
    size_t colon = t.find(':', start);
    if (colon == std::string::npos || colon == start)
        return false;
    for (size_t i = start; i < colon; ++i)
        if (!isalnum(static_cast<unsigned char>(t[i])) && t[i] != '/' && t[i] != '_')
            return false;
    size_t dot = t.find('.', colon);
    if (dot == std::string::npos || dot == colon + 1)
        return false;
    for (size_t i = colon + 1; i < dot; ++i)
        if (!isalnum(static_cast<unsigned char>(t[i])) && t[i] != '_')
            return false;
    return t.find('=', dot) != std::string::npos;
}

// A typed value: TYPE:REST, REST quoted or bare.
CmpiData typedValue(CMPIType t, const std::string &rest)
{
    // The text is turned into a JSON value that dataFromJson then checks, so ranges are not tested
    // here: uint8:300 passes the parsing below and is refused by integer().
    std::string body = rest;
    if (!body.empty() && (body[0] == '"' || body[0] == '\'')) {
        size_t pos = 0;
        body = readQuoted(rest, &pos);
        if (pos != rest.size())
            throw SyntaxError("text after the closing quote in " + rest);
    }
    Json v;
    // Array elements come as JSON, for example [1,2], and get their types from T.
    if (t & CMPI_ARRAY) {
        try {
            v = Json::parse(body);
        } catch (const std::exception &) {
            throw SyntaxError("array value must be a JSON array: " + body);
        }
    } else {
        switch (t) {
        case CMPI_string: case CMPI_dateTime: case CMPI_ref:
            v = body;
            break;
        case CMPI_boolean:
            if (body == "true")
                v = true;
            else if (body == "false")
                v = false;
            else
                throw SyntaxError("boolean must be true or false: " + body);
            break;
        case CMPI_real32: case CMPI_real64: {
            errno = 0;
            char *end = nullptr;
            double x = strtod(body.c_str(), &end);
            // strtod accepts an empty text as 0 without moving, hence the first test. *end finds
            // trailing characters, and errno reports values out of range such as 1e999.
            if (body.empty() || *end || errno)
                throw SyntaxError("not a number: " + body);
            v = x;
            break;
        }
        default: {
            if (body.empty())
                throw SyntaxError("empty number");
            // Cleared first because the conversions set errno on failure but leave it alone on
            // success.
            errno = 0;
            char *end = nullptr;
            // Only a leading minus takes the signed route. Other numbers are read as unsigned, so
            // the upper half of the uint64 range fits; a negative value for an unsigned type is
            // refused later by integer().
            if (body[0] == '-') {
                long long x = strtoll(body.c_str(), &end, 10);
                if (*end || errno)
                    throw SyntaxError("not an integer: " + body);
                v = x;
            } else {
                unsigned long long x = strtoull(body.c_str(), &end, 10);
                if (*end || errno)
                    throw SyntaxError("not an integer: " + body);
                v = x;
            }
            break;
        }
        }
    }
    Json j = Json::object();
    j["type"] = cmpiTypeName(t);
    j["value"] = v;
    return dataFromJson(j);
}

} // namespace

std::string unquote(const std::string &word)
{
    // Only a word that begins with a quote is changed. NAME="x" would come back as it is, so
    // callers split at '=' first.
    if (!word.empty() && (word[0] == '"' || word[0] == '\'')) {
        size_t pos = 0;
        std::string s = readQuoted(word, &pos);
        if (pos != word.size())
            throw SyntaxError("text after the closing quote in " + word);
        return s;
    }
    return word;
}

CmpiData parseValue(const std::string &text)
{
    // Quotes force a string, whatever type prefix the text seems to have.
    if (!text.empty() && (text[0] == '"' || text[0] == '\''))
        return CmpiData(unquote(text));
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        const std::string tn = text.substr(0, colon);
        // "ref" is accepted here as a short name, without asking cmpiTypeFromName. A prefix that
        // is no type name is not an error: the whole text, colon included, becomes a string.
        CMPIType t = tn == "ref" ? static_cast<CMPIType>(CMPI_ref) : cmpiTypeFromName(tn);
        if (t != CMPI_null)
            return typedValue(t, text.substr(colon + 1));
    }
    return CmpiData(text);
}

// Reads [//host/][namespace:]Class[.Key=Value,...]. DefaultNs applies only where the text has no
// namespace part.
CmpiObjectPath parsePath(const std::string &text, const std::string &defaultNs)
{
    CmpiObjectPath p;
    size_t i = 0;
    if (text.compare(0, 2, "//") == 0) {
        size_t slash = text.find('/', 2);
        if (slash == std::string::npos)
            throw SyntaxError("path without namespace after host: " + text);
        p.setHost(text.substr(2, slash - 2));
        i = slash + 1;
    }
    size_t dot = text.find('.', i);
    size_t colon = text.find(':', i);
    // A colon ends a namespace only ahead of the first dot. In C.K=uint8:5 the dot is at 1 and the
    // colon at 9, so the colon belongs to the key value and the default namespace is used.
    if (colon != std::string::npos && (dot == std::string::npos || colon < dot)) {
        p.setNameSpace(text.substr(i, colon - i));
        i = colon + 1;
    } else {
        p.setNameSpace(defaultNs);
    }
    size_t end = text.find('.', i);
    std::string cls = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (cls.empty())
        throw SyntaxError("path without class: " + text);
    for (char c : cls)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw SyntaxError("bad class name \"" + cls + "\" in " + text);
    p.setClassName(cls);
    if (end == std::string::npos)
        return p;
    i = end + 1;
    // A dot promises at least one key, so "C." is an error while "C" alone is a class path.
    if (i >= text.size())
        throw SyntaxError("no keys after '.' in " + text);
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        if (eq == std::string::npos || eq == i)
            throw SyntaxError("key without name or value in " + text);
        std::string name = text.substr(i, eq - i);
        i = eq + 1;
        CmpiData value;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            // Moves i behind the closing quote, where the comma test below goes on.
            std::string s = readQuoted(text, &i);
            // A reference key holds a quoted path, parsed by recursion. It does not inherit
            // defaultNs, which belongs to the outer path only.
            if (looksLikePath(s))
                value = CmpiData(parsePath(s, ""));
            else
                value = CmpiData(s);
        } else {
            // TYPE:VALUE or a bare word, up to the next comma outside quotes.
            size_t j = i;
            // The open quote, or 0 outside quotes. Tracking it keeps a comma inside quotes from
            // ending the value: in K=string:"a,b",L=2 the cut comes after the closing quote.
            char q = 0;
            for (; j < text.size(); ++j) {
                char c = text[j];
                if (q) {
                    // Steps over the escaped character, so that \" does not count as the end of
                    // the quoted part.
                    if (c == '\\' && q == '"')
                        ++j;
                    else if (c == q)
                        q = 0;
                } else if (c == '"' || c == '\'') {
                    q = c;
                } else if (c == ',') {
                    break;
                }
            }
            value = parseValue(text.substr(i, j - i));
            i = j;
        }
        p.addKey(name, value);
        // Here i is at the end of the text or just behind a value. Anything but a comma, such as
        // "a"b, is refused, and so is a comma with no key after it.
        if (i < text.size()) {
            if (text[i] != ',')
                throw SyntaxError("',' expected between keys in " + text);
            if (++i >= text.size())
                throw SyntaxError("key expected after ',' in " + text);
        }
    }
    return p;
}

} // namespace cimbroker
