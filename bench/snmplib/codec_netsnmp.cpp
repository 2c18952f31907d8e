// The same trap through net-snmp's snmp_build and snmp_parse.
#include "trap_codec.h"

#include <arpa/inet.h>
#include <cstring>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

// LEN counts bytes of VALUE, for an object identifier too: the caller passes sizeof the oid array,
// not its number of components. net-snmp copies the value into the binding, which is why the
// constructor can reuse one long and one u_long for several bindings.
void add_var(netsnmp_pdu *pdu, const char *name, u_char type, const void *value, size_t len)
{
    oid o[MAX_OID_LEN];
    // read_objid reads the capacity of o from n and leaves the number of components there, so n
    // must start at MAX_OID_LEN for each name.
    size_t n = MAX_OID_LEN;
    read_objid(name, o, &n);
    snmp_pdu_add_variable(pdu, o, n, type, value, len);
}

// The trap is built once in the constructor and encoded again and again from the same pdu; decode
// builds and frees its own object on each call. The session is never opened: it only carries
// version and community into snmp_build and snmp_parse.
class NetsnmpCodec : public TrapCodec {
public:
    NetsnmpCodec()
    {
        snmp_sess_init(&session);
        session.version = SNMP_VERSION_2c;
        session.community = (u_char *)"public";
        session.community_len = 6;
        pdu = snmp_pdu_create(SNMP_MSG_TRAP2);
        pdu->version = SNMP_VERSION_2c;
        pdu->reqid = 1000;
        long l;
        u_long u;
        // inet_addr gives the four bytes in network order, the order an ASN_IPADDRESS value needs.
        in_addr_t ip = inet_addr("10.1.2.3");
        oid id[] = {1, 3, 6, 1, 4, 1, 232, 0, 11003};
        oid sub[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 3};
        u = 12345;
        // A v2c notification starts with the time stamp and the trap identifier, in this order.
        // Here they are added by hand, so the pdu holds twelve bindings: these two and the ten of
        // the benchmark.
        add_var(pdu, ".1.3.6.1.2.1.1.3.0", ASN_TIMETICKS, &u, sizeof u);
        add_var(pdu, ".1.3.6.1.6.3.1.1.4.1.0", ASN_OBJECT_ID, id, sizeof id);
        add_var(pdu, ".1.3.6.1.2.1.1.5.0", ASN_OCTET_STR, "host-bench", 10);
        l = 2;
        add_var(pdu, ".1.3.6.1.4.1.232.11.2.8.1.0", ASN_INTEGER, &l, sizeof l);
        add_var(pdu, ".1.3.6.1.4.1.232.18.1.2.1.1.1", ASN_OCTET_STR, "vmnic0 link down", 16);
        l = -1;
        add_var(pdu, ".1.3.6.1.4.1.232.18.1.2.1.1.2", ASN_INTEGER, &l, sizeof l);
        u = 4000000000UL;
        add_var(pdu, ".1.3.6.1.4.1.232.18.1.2.1.1.3", ASN_COUNTER, &u, sizeof u);
        u = 1000;
        add_var(pdu, ".1.3.6.1.4.1.232.18.1.2.1.1.4", ASN_GAUGE, &u, sizeof u);
        add_var(pdu, ".1.3.6.1.4.1.232.18.1.2.1.1.5", ASN_IPADDRESS, &ip, 4);
        add_var(pdu, ".1.3.6.1.4.1.232.18.1.2.1.1.6", ASN_OBJECT_ID, sub, sizeof sub);
        u = 8640000;
        add_var(pdu, ".1.3.6.1.4.1.232.18.1.2.1.1.7", ASN_TIMETICKS, &u, sizeof u);
        add_var(pdu, ".1.3.6.1.4.1.232.18.1.2.1.1.8", ASN_OCTET_STR, "Slot 3 Port 1", 13);
    }
    ~NetsnmpCodec() override { snmp_free_pdu(pdu); }
    size_t encode(unsigned char *out) override
    {
        u_char *pkt = buf;
        size_t pkt_len = sizeof buf, offset = 0;
        if (snmp_build(&pkt, &pkt_len, &offset, &session, pdu) != 0)
            return 0;
        // The reverse encoder writes the message at the end of the buffer.
        memcpy(out, pkt + pkt_len - offset, offset);
        // After the build, offset is the message length. A message of 300 bytes in the buffer of
        // 1500 is copied from pkt + 1200.
        return offset;
    }
    int decode(const unsigned char *data, size_t len) override
    {
        netsnmp_pdu *back = snmp_pdu_create(0);
        int count = -1;
        if (snmp_parse(nullptr, &session, back, (u_char *)data, len) == 0) {
            count = 0;
            for (netsnmp_variable_list *v = back->variables; v; v = v->next_variable)
                count++;
        }
        // Frees the variable list too, so the bindings are counted before; a failed parse also
        // passes here, with count still -1.
        snmp_free_pdu(back);
        return count;
    }

private:
    netsnmp_session session;
    netsnmp_pdu *pdu;
    u_char buf[1500];
};

} // namespace

TrapCodec *make_netsnmp_codec() { return new NetsnmpCodec; }
