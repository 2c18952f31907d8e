// SNMP answers as tests compare them: an ordered list of {OID, type, value},
// parsed from the output of net-snmp's clients run with -On (snmpget,
// snmpgetnext, snmpwalk, snmpbulkwalk) or made in process from a varbind.
//
// Types: INTEGER, STRING, OID, IpAddress, Counter32, Gauge32, Timeticks,
// Counter64, NULL, and the exceptions noSuchObject, noSuchInstance and
// endOfMibView. Values: numbers in decimal (Timeticks in hundredths), OIDs
// numeric with a leading dot, IpAddress dotted, STRING the octets themselves
// (whether the client showed them as text or as Hex-STRING), "" for the
// exceptions. A line the parser does not understand becomes type "unparsed"
// with the line as its value, so that it shows in a failed comparison.
#ifndef VTEST_SNMP_ANSWERS_H
#define VTEST_SNMP_ANSWERS_H

#include <ostream>
#include <string>
#include <vector>

namespace vtest {

struct SnmpAnswer {
    std::string oid;
    std::string type;
    std::string value;
    bool operator==(const SnmpAnswer &o) const { return oid == o.oid && type == o.type && value == o.value; }
    bool operator!=(const SnmpAnswer &o) const { return !(*this == o); }
};
using SnmpAnswers = std::vector<SnmpAnswer>;

SnmpAnswers parse_snmp_answers(const std::string &output);
// The bindings of one trap line of vtest::TrapSink ("<header> | <oid> = <value> | ...").
SnmpAnswers parse_trap_bindings(const std::string &trap_line);
// The same without a leading sysUpTime.0 (whose value changes from run to run).
SnmpAnswers trap_bindings_after_uptime(const std::string &trap_line);
// The value of a trap line's snmpTrapOID.0 ("" when it has none).
std::string trap_oid(const std::string &trap_line);

// Runs a net-snmp client (snmpget, snmpwalk, snmpbulkwalk, ...) against PEER
// with -v2c -c COMMUNITY -On -t 2 -r 1 and ARGS, and parses its standard
// output; its error output goes to *ERR.
SnmpAnswers snmp_query(const std::string &tool, const std::string &peer, const std::vector<std::string> &args,
                       std::string *err = nullptr, const std::string &community = "public");

// Printed as <oid> = <type>: "<value>" with non-printable octets escaped.
std::ostream &operator<<(std::ostream &os, const SnmpAnswer &a);

} // namespace vtest

#endif
