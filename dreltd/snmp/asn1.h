// BER encoding (X.690) of SNMPv1/v2c messages and the raw PDU record they are
// built from and parsed into. No state; every function checks the room or
// the bytes left before it writes or reads.
#ifndef DRELTD_SNMP_ASN1_H
#define DRELTD_SNMP_ASN1_H

#include <netinet/in.h>

#include "smival.h"

typedef unsigned long oid;

#define MAX_OID_LEN 64
#define MAX_OID_BYTES 64
#define MAX_SNMP_PACKET 1500
#define SNMP_MAX_COMMUNITY_LEN 256
#define SNMP_MAX_BUILD_COMMUNITY 127
#define ASN_MAX_LENGTH 65535

#define ASN_INTEGER 0x02
#define ASN_BIT_STR 0x03
#define ASN_OCTET_STR 0x04
#define ASN_NULL 0x05
#define ASN_OBJECT_ID 0x06
#define ASN_SEQUENCE 0x30
#define ASN_IPADDRESS 0x40
#define ASN_COUNTER 0x41
#define ASN_GAUGE 0x42
#define ASN_TIMETICKS 0x43
#define ASN_OPAQUE 0x44
#define ASN_NSAP 0x45
#define ASN_COUNTER64 0x46
#define ASN_UINTEGER 0x47
#define ASN_NOSUCHOBJECT 0x80
#define ASN_NOSUCHINSTANCE 0x81
#define ASN_ENDOFMIBVIEW 0x82

#define SNMP_VERSION_1 0
#define SNMP_VERSION_2C 1

struct counter64 {
    unsigned long high;
    unsigned long low;
};

#define VAR_INLINE_NAME 24
#define VAR_INLINE_VAL 128

struct variable_list {
    variable_list *next_variable;
    oid *name;
    int name_length;
    unsigned char type;
    union {
        long *integer;
        unsigned char *string;
        oid *objid;
        counter64 *c64;
        void *ptr;
    } val;
    int val_len; // bytes of val; for an OID 8 x sub-identifiers
    // Short names and values live here instead of on the heap.
    oid name_loc[VAR_INLINE_NAME];
    union {
        unsigned char bytes[VAR_INLINE_VAL];
        long align_number;
        oid align_oid;
    } val_loc;
};

struct snmp_pdu {
    int command;
    unsigned long reqid;
    unsigned long errstat;
    unsigned long errindex;
    oid *enterprise;
    int enterprise_length;
    struct sockaddr_in agent_addr;
    int trap_type;
    int specific_type;
    unsigned long time;
    variable_list *variables;
};

// Build primitives: write at DATA, reduce *DATALENGTH (room left) by what was
// written; the position after the element, or null.
unsigned char *asn_build_length(unsigned char *data, int *datalength, int length);
unsigned char *asn_build_header(unsigned char *data, int *datalength, unsigned char type, int length);
unsigned char *asn_build_sequence(unsigned char *data, int *datalength, unsigned char type, int length);
unsigned char *asn_build_int(unsigned char *data, int *datalength, unsigned char type, const long *intp,
                             int intsize);
unsigned char *asn_build_unsigned_int(unsigned char *data, int *datalength, unsigned char type,
                                      const unsigned long *intp, int intsize);
unsigned char *asn_build_unsigned_int64(unsigned char *data, int *datalength, unsigned char type,
                                        const counter64 *cp, int countersize);
unsigned char *asn_build_string(unsigned char *data, int *datalength, unsigned char type,
                                const unsigned char *string, int strlength);
unsigned char *asn_build_bitstring(unsigned char *data, int *datalength, unsigned char type,
                                   const unsigned char *string, int strlength);
unsigned char *asn_build_null(unsigned char *data, int *datalength, unsigned char type);
unsigned char *asn_build_objid(unsigned char *data, int *datalength, unsigned char type, const oid *objid,
                               int objidlength);

// Parse primitives: read at DATA with *DATALENGTH bytes left; store the tag in
// *TYPE; the position after the element (after the header for
// asn_parse_header, which sets *DATALENGTH to the content length; the others
// set it to the bytes left after the element), or null.
const unsigned char *asn_parse_length(const unsigned char *data, int *datalength, unsigned long *length);
const unsigned char *asn_parse_header(const unsigned char *data, int *datalength, unsigned char *type);
const unsigned char *asn_parse_int(const unsigned char *data, int *datalength, unsigned char *type, long *intp,
                                   int intsize);
const unsigned char *asn_parse_unsigned_int(const unsigned char *data, int *datalength, unsigned char *type,
                                            unsigned long *intp, int intsize);
const unsigned char *asn_parse_unsigned_int64(const unsigned char *data, int *datalength,
                                              unsigned char *type, counter64 *cp, int countersize);
// *STRLENGTH: capacity of STRING in, bytes stored out.
const unsigned char *asn_parse_string(const unsigned char *data, int *datalength, unsigned char *type,
                                      unsigned char *string, int *strlength);
const unsigned char *asn_parse_bitstring(const unsigned char *data, int *datalength, unsigned char *type,
                                         unsigned char *string, int *strlength);
const unsigned char *asn_parse_null(const unsigned char *data, int *datalength, unsigned char *type);
// *OBJIDLENGTH: capacity of OBJID in sub-identifiers in, count out.
const unsigned char *asn_parse_objid(const unsigned char *data, int *datalength, unsigned char *type,
                                     oid *objid, int *objidlength);

// Raw PDU.
snmp_pdu *snmp_pdu_create(int command);
void snmp_free_pdu(snmp_pdu *pdu);
void snmp_free_var(variable_list *var);
// Frees what VAR holds outside its own record (long names and values).
void snmp_clear_var(variable_list *var);
// Fills the caller's record VAR with copies of NAME and of the value (VAR's
// link is cleared); false on failure, with nothing left to free.
bool snmp_set_var(variable_list *var, const oid *name, int name_length, const SmiVALUE *value);
// Appends a binding with copies of NAME and of the value; null on failure.
variable_list *snmp_add_var(snmp_pdu *pdu, const oid *name, int name_length, const SmiVALUE *value);

// Whole messages: 0, or -1.
// *OUT_LENGTH: room of PACKET in, message length out.
int snmp_build(snmp_pdu *pdu, unsigned char *packet, int *out_length, long version,
               const unsigned char *community, int community_len);
// COMMUNITY holds SNMP_MAX_COMMUNITY_LEN bytes; *COMMUNITY_LEN receives the
// community length.
int snmp_parse(snmp_pdu *pdu, const unsigned char *data, unsigned char *community, int *community_len,
               long *version, int length);
// Parses like snmp_parse but hands each binding to VISIT (a record that lives
// for the call only) instead of appending it to PDU; VISIT returning false
// fails the parse.
typedef bool (*snmp_var_visitor)(const variable_list *var, void *context);
int snmp_parse_each(snmp_pdu *pdu, const unsigned char *data, unsigned char *community, int *community_len,
                    long *version, int length, snmp_var_visitor visit, void *context);

#endif
