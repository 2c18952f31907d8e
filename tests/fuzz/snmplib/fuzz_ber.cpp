// The BER layer on its own: the message parser and each parse primitive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "asn1.h"

// Parses the input as a whole message and re-encodes it on success, then gives the same bytes to
// the primitives one by one. Their results are mostly dropped: the run looks for crashes and bad
// memory accesses, not wrong values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2000)
        return 0;
    // Exact-size heap copy so that any read past the input is caught.
    std::vector<unsigned char> in(data, data + size);
    // For empty input n is 0 and p may be null, so length must be checked before any read.
    const unsigned char *p = in.data();
    int n = (int)size;

    snmp_pdu *pdu = snmp_pdu_create(0);
    unsigned char community[SNMP_MAX_COMMUNITY_LEN];
    int clen;
    long version;
    // version, community and clen start uninitialised, so they are used only after a 0 return.
    if (snmp_parse(pdu, p, community, &clen, &version, n) == 0) {
        unsigned char out[MAX_SNMP_PACKET];
        int len = sizeof out;
        snmp_build(pdu, out, &len, version, community, clen < 128 ? clen : 127);
    }
    snmp_free_pdu(pdu);

    unsigned char type;
    int left = n;
    long l;
    unsigned long u;
    counter64 c;
    unsigned char buf[64];
    oid id[MAX_OID_LEN];
    unsigned long length;
    // The parsers can change left through its pointer while p stays at the start, so each call
    // needs it reset.
    left = n;
    asn_parse_length(p, &left, &length);
    left = n;
    asn_parse_header(p, &left, &type);
    left = n;
    asn_parse_int(p, &left, &type, &l, 8);
    left = n;
    asn_parse_unsigned_int(p, &left, &type, &u, 8);
    left = n;
    asn_parse_unsigned_int64(p, &left, &type, &c, 16);
    left = n;
    int cap = sizeof buf;
    asn_parse_string(p, &left, &type, buf, &cap);
    left = n;
    // cap is passed by pointer too, so it is restored to 64.
    cap = sizeof buf;
    asn_parse_bitstring(p, &left, &type, buf, &cap);
    left = n;
    asn_parse_null(p, &left, &type);
    left = n;
    int ids = MAX_OID_LEN;
    // ids goes in as the capacity of id and comes back as the count to encode.
    if (asn_parse_objid(p, &left, &type, id, &ids)) {
        unsigned char enc[128];
        int room = sizeof enc;
        asn_build_objid(enc, &room, ASN_OBJECT_ID, id, ids);
    }
    return 0;
}
