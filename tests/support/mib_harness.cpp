/*
 * Runs an SNMP agent inside the test process and queries it over the library's callback session.
 * start_agent must come first, since it opens the shared client session that exchange sends on.
 * get, getnext, getbulk and walk go through request, which builds the PDU, exchanges it and turns
 * each returned binding into a comparable answer; set_integer builds its own PDU. Log lines and
 * traps arrive through library callbacks, collect in file-level buffers, and are handed over and
 * cleared by take_log and take_traps.
 */
#include "mib_harness.h"

#include <net-snmp/agent/agent_callbacks.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/library/snmpCallbackDomain.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "vtest.h"

// Exported by the agent library; its header leaves it out.
extern "C" netsnmp_cache *netsnmp_cache_get_head(void);

// The library's internal master session (not in its headers).
extern "C" int callback_master_num;

namespace mibharness {

namespace {

// Null until start_agent has opened the session, which also makes it the mark that the agent is
// already running.
netsnmp_session *client = nullptr;
std::vector<std::string> log_lines;
std::string partial_line;

int collect_log(int, int, void *serverarg, void *)
{
    auto *m = static_cast<struct snmp_log_message *>(serverarg);
    if (!m || !m->msg)
        return 0;
    // A message may hold part of a line or several. After "ab" and then "c\nd", log_lines gains
    // abc, and d waits for its newline.
    partial_line += m->msg;
    size_t nl;
    while ((nl = partial_line.find('\n')) != std::string::npos) {
        log_lines.push_back(partial_line.substr(0, nl));
        partial_line.erase(0, nl + 1);
    }
    return 0;
}

std::string oid_text(const oid *name, size_t len)
{
    std::string s;
    for (size_t i = 0; i < len; i++)
        s += "." + std::to_string(name[i]);
    return s;
}

std::vector<oid> parse_oid(const std::string &text)
{
    oid buf[MAX_OID_LEN];
    size_t len = MAX_OID_LEN;
    if (!read_objid(text.c_str(), buf, &len))
        ADD_FAILURE() << "bad OID " << text;
    return std::vector<oid>(buf, buf + (len <= MAX_OID_LEN ? len : 0));
}

vtest::SnmpAnswer to_answer(const netsnmp_variable_list *vb)
{
    vtest::SnmpAnswer a{oid_text(vb->name, vb->name_length), "", ""};
    switch (vb->type) {
    case ASN_INTEGER:
        a.type = "INTEGER";
        // The library holds the number in a long; the 32-bit cast gives it the sign it has on the
        // wire, so bits ffffffff read as -1 here and as 4294967295 in the unsigned case below.
        a.value = std::to_string((int32_t)*vb->val.integer);
        break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
        a.type = vb->type == ASN_COUNTER ? "Counter32" : vb->type == ASN_GAUGE ? "Gauge32" : "Timeticks";
        a.value = std::to_string((uint32_t)*vb->val.integer);
        break;
    case ASN_COUNTER64:
        a.type = "Counter64";
        // Joins the two 32-bit halves: high 1 and low 5 give 4294967301.
        a.value = std::to_string(((uint64_t)vb->val.counter64->high << 32) | vb->val.counter64->low);
        break;
    case ASN_OCTET_STR:
        a.type = "STRING";
        a.value.assign(reinterpret_cast<const char *>(vb->val.string), vb->val_len);
        break;
    case ASN_OBJECT_ID:
        a.type = "OID";
        // val_len counts bytes, while oid_text wants the number of sub-identifiers.
        a.value = oid_text(vb->val.objid, vb->val_len / sizeof(oid));
        break;
    case ASN_IPADDRESS: {
        a.type = "IpAddress";
        const u_char *b = vb->val.string;
        if (vb->val_len == 4)
            a.value = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                      std::to_string(b[3]);
        break;
    }
    case ASN_NULL: a.type = "NULL"; break;
    case SNMP_NOSUCHOBJECT: a.type = "noSuchObject"; break;
    case SNMP_NOSUCHINSTANCE: a.type = "noSuchInstance"; break;
    case SNMP_ENDOFMIBVIEW: a.type = "endOfMibView"; break;
    default:
        a.type = "unparsed";
        a.value = "ASN type " + std::to_string(vb->type);
    }
    return a;
}

// Sends PDU and returns the response (null, with a failure, when none came).
netsnmp_pdu *exchange(netsnmp_pdu *pdu)
{
    netsnmp_pdu *response = nullptr;
    if (!client) {
        ADD_FAILURE() << "agent not started";
        // snmp_synch_response takes over the PDU it is given; on this path it is not reached, so
        // the PDU is freed here.
        snmp_free_pdu(pdu);
        return nullptr;
    }
    int rc = snmp_synch_response(client, pdu, &response);
    if (rc != STAT_SUCCESS || !response) {
        std::string log;
        for (auto &l : log_lines)
            log += l + "\n";
        ADD_FAILURE() << "no response (" << rc << ": " << snmp_api_errstring(client->s_snmp_errno) << ")\n" << log;
        if (response)
            snmp_free_pdu(response);
        return nullptr;
    }
    return response;
}

vtest::SnmpAnswers request(int command, const std::vector<std::string> &oids, int non_repeaters = 0,
                           int max_repetitions = 0)
{
    netsnmp_pdu *pdu = snmp_pdu_create(command);
    // No access configuration: the test sees every registered object.
    pdu->flags |= UCD_MSG_FLAG_ALWAYS_IN_VIEW;
    // The library stores these two in the PDU's error status and index fields, so they are set for
    // GETBULK alone.
    if (command == SNMP_MSG_GETBULK) {
        pdu->non_repeaters = non_repeaters;
        pdu->max_repetitions = max_repetitions;
    }
    for (auto &o : oids) {
        std::vector<oid> name = parse_oid(o);
        snmp_add_null_var(pdu, name.data(), name.size());
    }
    vtest::SnmpAnswers out;
    netsnmp_pdu *response = exchange(pdu);
    if (!response)
        return out;
    // Under v2c a GET of a missing object comes back as a binding with an exception type, not as
    // an error status, so it passes here and shows in the answer's type.
    EXPECT_EQ(response->errstat, SNMP_ERR_NOERROR) << "error status at index " << response->errindex;
    for (netsnmp_variable_list *vb = response->variables; vb; vb = vb->next_variable)
        out.push_back(to_answer(vb));
    snmp_free_pdu(response);
    return out;
}

bool below(const std::string &oid, const std::string &root)
{
    // The dot after the prefix keeps .1.3.60 from counting as below .1.3.6; the root itself does
    // not count either.
    return oid.size() > root.size() && oid.compare(0, root.size(), root) == 0 && oid[root.size()] == '.';
}

} // namespace

void expire_all_caches()
{
    for (netsnmp_cache *c = netsnmp_cache_get_head(); c; c = c->next) {
        // Rows may be there without a valid cache (loads outside the cache).
        if (c->free_cache)
            c->free_cache(c, c->magic);
        c->valid = 0;
        c->expired = 1;
    }
}

void start_agent(const std::string &dir)
{
    if (client) {
        expire_all_caches();
        return;
    }
    vtest::mkdirs(dir + "/persist");
    // The environment and the settings below are in place before init_agent and init_snmp, because
    // the library reads them while it initialises.
    setenv("SNMPCONFPATH", dir.c_str(), 1);
    setenv("SNMP_PERSISTENT_DIR", (dir + "/persist").c_str(), 1);
    setenv("MIBS", "", 1);
    snmp_disable_log();
    snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, collect_log, nullptr);
    snmp_enable_calllog();
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 0);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, "none");
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CONFIGURATION_DIR, dir.c_str());
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, (dir + "/persist").c_str());
    init_agent("mibharness");
    init_snmp("mibharness");
    if (init_master_agent() != 0)
        ADD_FAILURE() << "init_master_agent failed";
    // Attaches to the agent's internal session, which exists once the agent has been initialised.
    client = netsnmp_callback_open(callback_master_num, nullptr, nullptr, nullptr);
    if (!client) {
        ADD_FAILURE() << "no callback session";
        return;
    }
    client->version = SNMP_VERSION_2c;
    // As the library's own internal queries do: the agent runs its queued
    // requests while the client waits.
    client->myvoid = reinterpret_cast<void *>(netsnmp_check_outstanding_agent_requests);
    client->flags |= SNMP_FLAGS_RESP_CALLBACK | SNMP_FLAGS_DONT_PROBE;
    // In microseconds, so two seconds, with no retry: a handler that does not answer fails the
    // test once.
    client->timeout = 2000000;
    client->retries = 0;
    free(client->community); // the session's own copy of the empty community
    // Allocated with strdup because the library frees the session's community itself.
    client->community = reinterpret_cast<u_char *>(strdup("public"));
    client->community_len = strlen("public");
}

vtest::SnmpAnswers get(const std::vector<std::string> &oids) { return request(SNMP_MSG_GET, oids); }
vtest::SnmpAnswers getnext(const std::vector<std::string> &oids) { return request(SNMP_MSG_GETNEXT, oids); }
vtest::SnmpAnswers getbulk(const std::vector<std::string> &oids, int non_repeaters, int max_repetitions)
{
    return request(SNMP_MSG_GETBULK, oids, non_repeaters, max_repetitions);
}

vtest::SnmpAnswers walk(const std::string &root)
{
    vtest::SnmpAnswers out;
    std::string at = root;
    for (;;) {
        vtest::SnmpAnswers next = getnext({at});
        // An empty list means the exchange failed and has been reported, so the walk ends with
        // what it has.
        if (next.size() != 1 || !below(next[0].oid, root) || next[0].type == "endOfMibView")
            break;
        // An agent that returns the same OID again would keep this loop running for ever.
        if (!out.empty() && next[0].oid == out.back().oid) {
            ADD_FAILURE() << "walk stuck at " << next[0].oid;
            break;
        }
        out.push_back(next[0]);
        at = next[0].oid;
    }
    return out;
}

long set_integer(const std::string &oid_text_in, long value)
{
    netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_SET);
    pdu->flags |= UCD_MSG_FLAG_ALWAYS_IN_VIEW;
    std::vector<oid> name = parse_oid(oid_text_in);
    snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_INTEGER, &value, sizeof value);
    netsnmp_pdu *response = exchange(pdu);
    // -1 lies outside the error status values, which start at 0, so no answer and a refusal stay
    // apart.
    if (!response)
        return -1;
    long status = response->errstat;
    snmp_free_pdu(response);
    return status;
}

void expect_module(const std::string &root, const vtest::SnmpAnswers &expected)
{
    // EXPECTED has to be in walk order: entry i + 1 is taken as what GETNEXT from entry i returns.
    // With three entries, 0 and 1 are checked against 1 and 2, and 2 against leaving ROOT.
    EXPECT_EQ(walk(root), expected) << "walk of " << root;
    for (size_t i = 0; i < expected.size(); i++) {
        const vtest::SnmpAnswer &e = expected[i];
        EXPECT_EQ(get({e.oid}), vtest::SnmpAnswers{e}) << "GET " << e.oid;
        vtest::SnmpAnswers next = getnext({e.oid});
        if (i + 1 < expected.size()) {
            EXPECT_EQ(next, vtest::SnmpAnswers{expected[i + 1]}) << "GETNEXT " << e.oid;
        } else {
            // Fatal, because next[0] is read straight after and an exchange that failed gives an
            // empty list.
            ASSERT_EQ(next.size(), 1u);
            EXPECT_TRUE(!below(next[0].oid, root) || next[0].type == "endOfMibView")
                << "GETNEXT past the last entry: " << next[0];
        }
    }
}

bool expire_cache(const std::string &root)
{
    std::vector<oid> name = parse_oid(root);
    netsnmp_cache *cache = netsnmp_cache_find_by_oid(name.data(), name.size());
    if (!cache)
        return false;
    // Sets the flag alone; unlike expire_all_caches it does not call the free hook, so the rows
    // stay until the library deals with the expired cache.
    cache->expired = 1;
    return true;
}

void debug_tokens(const std::string &tokens)
{
    debug_register_tokens(tokens.c_str());
    snmp_set_do_debugging(1);
}

std::vector<std::string> take_log()
{
    std::vector<std::string> out;
    // Text still waiting in partial_line for its newline is left for a later call.
    out.swap(log_lines);
    return out;
}

namespace {
std::vector<vtest::SnmpAnswers> caught_traps;
int on_trap(int, int, void *serverarg, void *)
{
    auto *pdu = static_cast<netsnmp_pdu *>(serverarg);
    vtest::SnmpAnswers b;
    for (netsnmp_variable_list *v = pdu->variables; v; v = v->next_variable)
        b.push_back(to_answer(v));
    // The first binding goes by position, since an SNMPv2 trap starts with the uptime, whose value
    // differs between runs.
    if (!b.empty())
        b.erase(b.begin()); // sysUpTime.0
    caught_traps.push_back(b);
    return 0;
}
} // namespace

std::vector<vtest::SnmpAnswers> take_traps()
{
    static bool registered = false;
    // Registering on each call would record a trap once per registration.
    if (!registered) {
        snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_SEND_TRAP2, on_trap, nullptr);
        registered = true;
    }
    std::vector<vtest::SnmpAnswers> out;
    out.swap(caught_traps);
    return out;
}

} // namespace mibharness
