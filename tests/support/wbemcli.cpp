/*
 * Turns the text that wbemcli prints into structures a test can check: object paths, instances
 * with their properties, method results and failures. Line-based output goes through split_lines
 * and then parsePath, whose helpers walk the text with an index that quoted() advances past each
 * value. Property and parameter values stay raw text at that stage; typedValue later converts them
 * to JSON once the caller supplies the CIM type. The functions share no state, so they can be
 * called in any order.
 */
#include "wbemcli.h"

#include "vtest.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace vtest {
namespace wbem {

namespace {

bool identChar(char c)
{
    // The cast matters because isalnum is undefined for negative char values, which bytes above
    // 127 become where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The quoted string at TEXT[*AT] (which is '"'), unescaped; *AT moves past
// the closing quote.
std::string quoted(const std::string &text, size_t *at)
{
    std::string out;
    size_t i = *at + 1;
    for (; i < text.size() && text[i] != '"'; i++) {
        // A backslash is dropped and the character after it is kept literally, so \" does not end
        // the string. A lone backslash at the end of the text is kept as is.
        if (text[i] == '\\' && i + 1 < text.size())
            i++;
        out += text[i];
    }
    *at = i < text.size() ? i + 1 : i;
    return out;
}

// Whether TEXT at AT starts "Ident=\"".
bool quotedPairAt(const std::string &text, size_t at)
{
    size_t i = at;
    while (i < text.size() && identChar(text[i]))
        i++;
    // Requires at least one identifier character, so a bare =" is not taken for a pair.
    return i > at && i + 1 < text.size() && text[i] == '=' && text[i + 1] == '"';
}

// The end of the reference value starting at AT: namespace:Class.Key="v",...
// up to the first pair whose value is not quoted (that pair is the outer
// path's next key).
size_t referenceEnd(const std::string &text, size_t at)
{
    size_t dot = text.find('.', at);
    size_t comma = text.find(',', at);
    // With no dot before the next comma the value has no keys of its own, as with a number: in
    // 5,Name="x" it ends after the 5.
    if (dot == std::string::npos || (comma != std::string::npos && comma < dot))
        return comma == std::string::npos ? text.size() : comma;
    size_t i = dot + 1;
    while (quotedPairAt(text, i)) {
        i = text.find('=', i) + 1;
        quoted(text, &i);
        // A comma belongs to the reference only if another quoted pair follows. In
        // ns:B.K="x",L="y",N=5 both K and L are taken, and the end is the comma before N.
        if (i < text.size() && text[i] == ',' && quotedPairAt(text, i + 1)) {
            i++;
            continue;
        }
        break;
    }
    return i;
}

bool startsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Converts one unquoted text to the JSON type that fits BASE. Text that does not parse completely,
// is out of range or has an unknown base gives JSON null, so a bad value cannot pass for a number.
nlohmann::json scalar(const std::string &base, const std::string &text)
{
    if (base == "string" || base == "datetime" || base == "reference" || base == "char16")
        return text;
    if (text.empty())
        return nullptr;
    // The strto functions set errno on overflow but never clear it, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    if (startsWith(base, "uint")) {
        // strtoull accepts a minus sign and wraps the result, so -1 would turn into the largest
        // unsigned value.
        if (text[0] == '-')
            return nullptr;
        unsigned long long v = strtoull(text.c_str(), &end, 10);
        return *end || errno ? nlohmann::json() : nlohmann::json(v);
    }
    if (startsWith(base, "sint")) {
        long long v = strtoll(text.c_str(), &end, 10);
        return *end || errno ? nlohmann::json() : nlohmann::json(v);
    }
    if (startsWith(base, "real")) {
        double v = strtod(text.c_str(), &end);
        return *end || errno ? nlohmann::json() : nlohmann::json(v);
    }
    if (base == "boolean") {
        if (strcasecmp(text.c_str(), "true") == 0)
            return true;
        if (strcasecmp(text.c_str(), "false") == 0)
            return false;
    }
    return nullptr;
}

} // namespace

// CIM names ignore case, hence strcasecmp. A missing key and a key with an empty value both give
// an empty string.
std::string Path::key(const std::string &name) const
{
    for (const auto &k : keys)
        if (strcasecmp(k.first.c_str(), name.c_str()) == 0)
            return k.second;
    return "";
}

Path parsePath(const std::string &text)
{
    Path p;
    // The class follows the first ':' that is followed by an identifier and
    // then '.' or the end (a port's ':' is followed by digits and '/').
    size_t colon = std::string::npos;
    for (size_t i = text.find(':'); i != std::string::npos; i = text.find(':', i + 1)) {
        size_t j = i + 1;
        while (j < text.size() && identChar(text[j]))
            j++;
        // In localhost:5988/root/cimv2:Foo.Name="a" the first colon is rejected because 5988 is
        // followed by a slash; the second is accepted because Foo is followed by a dot.
        if (j > i + 1 && (j == text.size() || text[j] == '.')) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos)
        return p;
    std::string ns = text.substr(0, colon);
    // Namespaces here begin with "root": a first segment that is not is the host.
    size_t slash = ns.find('/');
    if (!startsWith(ns, "root") && slash != std::string::npos) {
        p.host = ns.substr(0, slash);
        ns = ns.substr(slash + 1);
    }
    p.nameSpace = ns;
    size_t dot = text.find('.', colon);
    p.className = text.substr(colon + 1, dot == std::string::npos ? std::string::npos : dot - colon - 1);
    p.valid = !p.className.empty();
    if (dot == std::string::npos)
        return p;
    size_t i = dot + 1;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        if (eq == std::string::npos) {
            p.valid = false;
            break;
        }
        std::string name = text.substr(i, eq - i);
        size_t v = eq + 1;
        std::string value;
        if (v < text.size() && text[v] == '"') {
            value = quoted(text, &v);
        } else {
            // An unquoted value may be a reference with commas inside, so its end can't be found
            // by looking for the next comma alone.
            size_t end = referenceEnd(text, v);
            value = text.substr(v, end - v);
            v = end;
        }
        p.keys.emplace_back(name, value);
        // After a value only a comma or the end of the text is allowed. The keys read so far are
        // kept, but the path is marked invalid.
        if (v < text.size() && text[v] != ',') {
            p.valid = false;
            break;
        }
        i = v + 1;
    }
    return p;
}

// Lines that don't parse still yield an entry, so the result has one Path for each non-empty line.
std::vector<Path> parsePaths(const std::string &output)
{
    std::vector<Path> out;
    for (const std::string &line : split_lines(output))
        if (!line.empty())
            out.push_back(parsePath(line));
    return out;
}

std::vector<Instance> parseInstances(const std::string &output)
{
    std::vector<Instance> out;
    for (const std::string &line : split_lines(output)) {
        if (line.empty())
            continue;
        // A line without a leading dash starts a new instance, and the dash lines after it are
        // that instance's properties.
        if (line[0] != '-') {
            out.push_back(Instance{parsePath(line), {}});
            continue;
        }
        size_t eq = line.find('=');
        if (out.empty() || eq == std::string::npos)
            continue;
        // Splits at the first equals sign only, so a value may contain more of them. Quotes and
        // escapes stay in the value for typedValue to handle.
        out.back().properties[line.substr(1, eq - 1)] = line.substr(eq + 1);
    }
    return out;
}

MethodResult parseMethod(const std::string &output)
{
    MethodResult r;
    std::vector<std::string> lines = split_lines(output);
    std::string first = lines.empty() ? std::string() : lines[0];
    // The path ends at the first blank outside quotes.
    size_t i = 0;
    bool inQuote = false;
    for (; i < first.size(); i++) {
        // Skips the escaped character so that \" inside a key value does not toggle the quote
        // state.
        if (first[i] == '\\' && inQuote) {
            i++;
            continue;
        }
        if (first[i] == '"')
            inQuote = !inQuote;
        else if (first[i] == ' ' && !inQuote)
            break;
    }
    // Searching from the blank keeps a ": " inside a key value from matching. For
    // root/cimv2:Foo.Name="a b" Start: 0 the method is Start and the return value 0.
    size_t colon = first.find(": ", i);
    if (i >= first.size() || colon == std::string::npos)
        return r;
    r.method = first.substr(i + 1, colon - i - 1);
    r.returnValue = first.substr(colon + 2);
    r.valid = true;
    for (size_t k = 1; k < lines.size(); k++) {
        const std::string &line = lines[k];
        size_t open = line.find(" ("), close = line.find("): ");
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        // Job (uint32): 7 is stored under Job as the type uint32 and the raw value 7.
        r.out[line.substr(0, open)] = {line.substr(open + 2, close - open - 2), line.substr(close + 3)};
    }
    return r;
}

Failure parseFailure(const std::string &stderrText)
{
    Failure f;
    const std::string cim = "wbemcli: Cim: (";
    size_t at = stderrText.find(cim);
    if (at == std::string::npos) {
        size_t http = stderrText.find("wbemcli: ");
        if (http != std::string::npos) {
            // A wbemcli message without a CIM status gets code -1, with the rest of its line as
            // the message.
            f.code = -1;
            f.message = stderrText.substr(http + 9, stderrText.find('\n', http) - http - 9);
        }
        return f;
    }
    at += cim.size();
    f.code = atoi(stderrText.c_str() + at);
    size_t sep = stderrText.find(": ", at);
    size_t nl = stderrText.find('\n', at);
    // When there is no newline nl is npos, the largest size_t, so the comparison still holds. The
    // check keeps the message from being taken from a later line.
    if (sep != std::string::npos && sep < nl)
        f.message = stderrText.substr(sep + 2, nl == std::string::npos ? std::string::npos : nl - sep - 2);
    return f;
}

// Splits a raw array value at commas outside quotes: "a,b",c gives a,b and c. Empty text gives no
// elements.
std::vector<std::string> elements(const std::string &raw)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < raw.size()) {
        std::string e;
        if (raw[i] == '"') {
            e = quoted(raw, &i);
        } else {
            size_t comma = raw.find(',', i);
            e = raw.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            i = comma == std::string::npos ? raw.size() : comma;
        }
        out.push_back(e);
        if (i < raw.size() && raw[i] == ',')
            i++;
    }
    return out;
}

// ARRAY alone decides whether the value is a JSON array; a [] suffix on TYPE is only stripped to
// find the element type and stays in the reported type. Elements that don't convert remain as
// null, which preserves positions. A scalar with no texts is null.
nlohmann::json typedValue(const std::string &type, const std::vector<std::string> &texts, bool array)
{
    bool isArray = type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0;
    std::string base = isArray ? type.substr(0, type.size() - 2) : type;
    nlohmann::json value;
    if (array) {
        value = nlohmann::json::array();
        for (const auto &t : texts)
            value.push_back(scalar(base, t));
    } else if (!texts.empty()) {
        value = scalar(base, texts[0]);
    }
    return {{"type", type}, {"value", value}};
}

nlohmann::json typedValue(const std::string &type, const std::string &raw)
{
    bool isArray = type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0;
    // A quoted empty string passes on one empty text and so becomes "" for a string type, whereas
    // empty raw text passes none and becomes null.
    if (!isArray && !raw.empty() && raw[0] == '"') {
        size_t at = 0;
        return typedValue(type, std::vector<std::string>{quoted(raw, &at)}, false);
    }
    if (!isArray)
        return typedValue(type, raw.empty() ? std::vector<std::string>() : std::vector<std::string>{raw}, false);
    return typedValue(type, elements(raw), true);
}

} // namespace wbem
} // namespace vtest
