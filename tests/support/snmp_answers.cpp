/*
 * Turns the text output of net-snmp's clients, or one trap line, into a list of answers that tests
 * can compare. parse_snmp_answers first groups lines into one OID and value text per answer, then
 * decode reads the type prefix and normalises the value. The trap functions rewrite a trap line as
 * client output and use the same parser. Non-empty text that does not fit is kept as unparsed, not
 * dropped.
 */
#include "snmp_answers.h"

#include "vtest.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vtest {

namespace {

// "<numeric oid> = " at the start of a line: its length, or 0.
size_t answer_start(const std::string &line)
{
    if (line.size() < 2 || line[0] != '.' || !isdigit((unsigned char)line[1]))
        return 0;
    size_t p = line.find(" = ");
    if (p == std::string::npos)
        return 0;
    // Only digits and dots may precede the separator, so a continuation line such as ".5 of x = 3"
    // is not taken for a new answer.
    for (size_t i = 1; i < p; i++)
        if (!isdigit((unsigned char)line[i]) && line[i] != '.')
            return 0;
    return p;
}

std::string unquote(const std::string &v, bool *ok)
{
    *ok = v.size() >= 2 && v.front() == '"' && v.back() == '"';
    if (!*ok)
        return v;
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); i++) {
        // A backslash is dropped and the character after it kept, so "a\"b" becomes a"b; one
        // directly before the closing quote has nothing to escape and stays.
        if (v[i] == '\\' && i + 2 < v.size())
            i++;
        out += v[i];
    }
    return out;
}

std::string hex_octets(const std::string &v, bool *ok)
{
    std::istringstream in(v);
    std::string tok, out;
    *ok = true;
    // Extraction skips newlines too, so a dump over several lines joins up: 41 42, then 43 on the
    // next line, gives ABC.
    while (in >> tok) {
        if (tok.size() != 2 || !isxdigit((unsigned char)tok[0]) || !isxdigit((unsigned char)tok[1])) {
            *ok = false;
            return v;
        }
        out += (char)strtol(tok.c_str(), nullptr, 16);
    }
    return out;
}

SnmpAnswer decode(const std::string &oid, const std::string &rest)
{
    static const struct {
        const char *prefix, *type;
    } exceptions[] = {
        {"No Such Object available", "noSuchObject"},
        {"No Such Instance currently exists", "noSuchInstance"},
        {"No more variables left in this MIB View", "endOfMibView"},
    };
    // These texts carry no type prefix, so they are tested before the search for a colon.
    for (auto &e : exceptions)
        if (rest.rfind(e.prefix, 0) == 0)
            return {oid, e.type, ""};
    if (rest == "\"\"")
        return {oid, "STRING", ""};
    if (rest == "NULL")
        return {oid, "NULL", ""};
    size_t colon = rest.find(": ");
    if (colon == std::string::npos)
        return {oid, "unparsed", rest};
    std::string type = rest.substr(0, colon), value = rest.substr(colon + 2);
    bool ok = true;
    if (type == "STRING") {
        value = unquote(value, &ok);
    } else if (type == "Hex-STRING") {
        type = "STRING";
        value = hex_octets(value, &ok);
    } else if (type == "Timeticks") {
        // "(123) 0:00:01.23"
        size_t close = value.find(')');
        // Keeps the raw count between the parentheses, here 123, and drops the readable time.
        ok = value.size() > 2 && value[0] == '(' && close != std::string::npos;
        if (ok)
            value = value.substr(1, close - 1);
    } else if (type != "INTEGER" && type != "OID" && type != "IpAddress" && type != "Counter32" &&
               type != "Gauge32" && type != "Counter64") {
        ok = false;
    }
    if (!ok)
        return {oid, "unparsed", rest};
    return {oid, type, value};
}

} // namespace

SnmpAnswers parse_snmp_answers(const std::string &output)
{
    // Collect each answer's text (values may run over several lines) first.
    std::vector<std::pair<std::string, std::string>> raw;
    std::istringstream in(output);
    std::string line;
    SnmpAnswers out;
    while (std::getline(in, line)) {
        // The result is the length of the OID, so the value starts three characters later, after "
        // = "; 0 means the line continues the previous value or, with none yet, stands alone.
        size_t p = answer_start(line);
        if (p) {
            raw.emplace_back(line.substr(0, p), line.substr(p + 3));
        } else if (!raw.empty()) {
            raw.back().second += "\n" + line;
        } else if (!line.empty()) {
            out.push_back({"", "unparsed", line});
        }
    }
    for (auto &r : raw)
        out.push_back(decode(r.first, r.second));
    return out;
}

SnmpAnswers snmp_query(const std::string &tool, const std::string &peer, const std::vector<std::string> &args,
                       std::string *err, const std::string &community)
{
    std::vector<std::string> argv = {tool, "-v2c", "-c", community, "-On", "-t", "2", "-r", "1", peer};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out, errors;
    // Lives until this function returns, giving the client configuration and persistent
    // directories of its own.
    TempDir d("cli");
    run(argv, &out, &errors, 60000, snmp_env(d.path()));
    if (err)
        *err = errors;
    return parse_snmp_answers(out);
}

SnmpAnswers parse_trap_bindings(const std::string &trap_line)
{
    // Each binding becomes a line of its own: "H | A | B" gives A and B, and the header before the
    // first separator is left out.
    std::string lines;
    const std::string sep = " | ";
    size_t p = trap_line.find(sep);
    while (p != std::string::npos) {
        size_t next = trap_line.find(sep, p + sep.size());
        lines += trap_line.substr(p + sep.size(), next == std::string::npos ? std::string::npos
                                                                            : next - p - sep.size()) + "\n";
        p = next;
    }
    return parse_snmp_answers(lines);
}

SnmpAnswers trap_bindings_after_uptime(const std::string &trap_line)
{
    SnmpAnswers b = parse_trap_bindings(trap_line);
    if (!b.empty() && b[0].oid == ".1.3.6.1.2.1.1.3.0")
        b.erase(b.begin());
    return b;
}

std::string trap_oid(const std::string &trap_line)
{
    for (auto &b : parse_trap_bindings(trap_line))
        if (b.oid == ".1.3.6.1.6.3.1.1.4.1.0" && b.type == "OID")
            return b.value;
    return "";
}

std::ostream &operator<<(std::ostream &os, const SnmpAnswer &a)
{
    os << a.oid << " = " << a.type << ": \"";
    // Unsigned, since isprint takes no negative characters. Quotes and backslashes are escaped as
    // well, so the closing quote is unambiguous; a newline prints as \x0a.
    for (unsigned char c : a.value) {
        if (isprint(c) && c != '\\' && c != '"') {
            os << c;
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            os << buf;
        }
    }
    return os << "\"";
}

} // namespace vtest
