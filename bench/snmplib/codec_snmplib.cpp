// The trap through the dreltd SNMP library: Pdu -> SnmpMessage and back.
#include "trap_codec.h"

#include "address.h"
#include "counter.h"
#include "gauge.h"
#include "integer.h"
#include "snmpmsg.h"
#include "timetick.h"

#include <cstring>

namespace {

class SnmplibCodec : public TrapCodec {
public:
    // Values and order of the ten bindings must stay equal to those in NetsnmpCodec, or the two
    // codecs no longer do the same work.
    SnmplibCodec() : community("public")
    {
        // 0xA7 is the tag of an SNMPv2 trap, SNMP_MSG_TRAP2 in net-snmp's terms.
        pdu.set_type(0xA7);
        // Trap identifier and time stamp are set on the Pdu itself, so ten bindings are added
        // below where the net-snmp codec adds twelve.
        pdu.set_notify_id(Oid("1.3.6.1.4.1.232.0.11003"));
        pdu.set_notify_timestamp(TimeTicks(12345));
        set_request_id(&pdu, 1000);
        add("1.3.6.1.2.1.1.5.0", OctetStr("host-bench"));
        add("1.3.6.1.4.1.232.11.2.8.1.0", SnmpInt32(2));
        add("1.3.6.1.4.1.232.18.1.2.1.1.1", OctetStr("vmnic0 link down"));
        add("1.3.6.1.4.1.232.18.1.2.1.1.2", SnmpInt32(-1));
        add("1.3.6.1.4.1.232.18.1.2.1.1.3", Counter32(4000000000UL));
        add("1.3.6.1.4.1.232.18.1.2.1.1.4", Gauge32(1000));
        add("1.3.6.1.4.1.232.18.1.2.1.1.5", IpAddress("10.1.2.3"));
        add("1.3.6.1.4.1.232.18.1.2.1.1.6", Oid("1.3.6.1.4.1.232.1.2.3"));
        add("1.3.6.1.4.1.232.18.1.2.1.1.7", TimeTicks(8640000));
        add("1.3.6.1.4.1.232.18.1.2.1.1.8", OctetStr("Slot 3 Port 1"));
    }
    size_t encode(unsigned char *out) override
    {
        // msg is a member loaded anew by each call; its bytes are copied out before the next load
        // replaces them.
        if (msg.load(pdu, community, version2c) != 0)
            return 0;
        memcpy(out, msg.data(), msg.len());
        return msg.len();
    }
    int decode(const unsigned char *data, size_t len) override
    {
        SnmpMessage in;
        if (in.load(data, len) != 0)
            return -1;
        Pdu back;
        OctetStr c;
        snmp_version v;
        if (in.unload(back, c, v) != 0)
            return -1;
        // The benchmark accepts only 12 here, so the count has to include the time stamp and the
        // trap identifier besides the ten bindings.
        return back.get_vb_count();
    }

private:
    void add(const char *name, const SnmpSyntax &value)
    {
        // The extra parentheses are needed: without them the line would declare a function vb with
        // a parameter called name.
        Vb vb((Oid(name)));
        vb.set_value(value);
        pdu += vb;
    }
    Pdu pdu;
    OctetStr community;
    SnmpMessage msg;
};

} // namespace

// The caller owns the codec and deletes it through TrapCodec's virtual destructor.
TrapCodec *make_snmplib_codec() { return new SnmplibCodec; }
