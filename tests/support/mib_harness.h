// In-process MIB harness: the network library's agent runs inside the test
// program with no network transport, and requests reach the registered
// handlers through the library's internal callback session, exactly as a
// master agent dispatches them. Answers come back as vtest::SnmpAnswers in
// the form a client shows them (INTEGER and the 32-bit types as the wire
// carries them), so the same expected tables serve here and end to end.
#ifndef VTEST_MIB_HARNESS_H
#define VTEST_MIB_HARNESS_H

#include "snmp_answers.h"

#include <string>
#include <vector>

namespace mibharness {

// Starts the agent once per process; the library reads configuration and
// keeps persistent files only under DIR. Registrations come after this. A
// later call (the next test of the process) empties and expires every
// cache, so that each table loads again from the test's own root.
void start_agent(const std::string &dir);
// Empties every cache of the process (its free hook) and marks it expired.
void expire_all_caches();

vtest::SnmpAnswers get(const std::vector<std::string> &oids);
vtest::SnmpAnswers getnext(const std::vector<std::string> &oids);
vtest::SnmpAnswers getbulk(const std::vector<std::string> &oids, int non_repeaters, int max_repetitions);
// GETNEXT from ROOT while the answers stay below ROOT.
vtest::SnmpAnswers walk(const std::string &root);
// The error status of a SET of an INTEGER (0 when accepted).
long set_integer(const std::string &oid, long value);

// Checks a whole module generically: the walk of ROOT equals EXPECTED; a GET
// of each expected OID answers its entry; a GETNEXT from each answers the
// entry after it (from the last, an answer outside ROOT).
void expect_module(const std::string &root, const vtest::SnmpAnswers &expected);

// Marks the cache registered at ROOT expired, so that the next request
// reloads it; false when there is no such cache.
bool expire_cache(const std::string &root);

// Traps the agent sent in this process since the last call, each as its
// bindings after sysUpTime.0 (snmpTrapOID.0 first). Catching starts with the
// first call.
std::vector<vtest::SnmpAnswers> take_traps();

// Turns on the library's debug output for TOKENS (comma-separated).
void debug_tokens(const std::string &tokens);
// The library's log lines (including debug output) since the last call.
std::vector<std::string> take_log();

} // namespace mibharness

#endif
