/*
 * Translates between a Pdu and the encoded packet held in databuff. For sending, load fills a raw
 * record whose bindings are made from views of the Pdu's values, and snmp_build encodes it. For
 * receiving, the other load stores the bytes and unload parses them, with unload_var adding each
 * binding to the Pdu as it is met. Both loads set valid_flag as their last step, and unload
 * refuses to work without it. Separately, convertVbToSmival makes heap copies of values that
 * freeSmivalDescriptor releases.
 */
#include "snmpmsg.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "address.h"
#include "counter.h"
#include "ctr64.h"
#include "gauge.h"
#include "integer.h"
#include "oid_def.h"
#include "snmperrs.h"

// Being weak, this definition gives way at link time to an ordinary one of the same name elsewhere
// in the program.
__attribute__((weak)) char host_ipaddr[32] = "";

// Names of the two bindings, sysUpTime.0 and snmpTrapOID.0, that SNMPv2 puts at the head of every
// trap.
static const oid SYS_UP_TIME[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
static const oid SNMP_TRAP_OID[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};

// A heap copy of the N bytes at SRC (at least one byte is taken), or none.
static void *heap_copy(const void *src, size_t n)
{
    // malloc(0) may return null, which the callers would mistake for a failed allocation when a
    // value is empty.
    void *p = malloc(n ? n : 1);
    if (p && n)
        memcpy(p, src, n);
    return p;
}

// Strings, addresses and identifiers get their own heap copy, so the result outlives VB and has to
// be released with freeSmivalDescriptor. Syntaxes without a case, the exception codes among them,
// give SNMP_CLASS_INTERNAL_ERROR.
int convertVbToSmival(const Vb &vb, SmiVALUE *smival)
{
    smival->syntax = vb.get_syntax();
    const SnmpSyntax *val = vb.value();
    switch (smival->syntax) {
    case sNMP_SYNTAX_INT:
        smival->value.sNumber = val->smival.value.sNumber;
        break;
    case sNMP_SYNTAX_OCTETS:
    case sNMP_SYNTAX_IPADDR: {
        SmiUINT32 n = val->smival.value.string.len;
        smival->value.string.len = n;
        smival->value.string.ptr = (SmiLPBYTE)heap_copy(val->smival.value.string.ptr, n);
        if (!smival->value.string.ptr) {
            // With the syntax set to null, a later freeSmivalDescriptor finds nothing to free.
            smival->syntax = sNMP_SYNTAX_NULL;
            return SNMP_CLASS_RESOURCE_UNAVAIL;
        }
        break;
    }
    case sNMP_SYNTAX_NULL:
        break;
    case sNMP_SYNTAX_OID: {
        SmiUINT32 n = val->smival.value.oid.len;
        smival->value.oid.len = n;
        smival->value.oid.ptr = (SmiLPUINT32)heap_copy(val->smival.value.oid.ptr, n * sizeof(SmiUINT32));
        if (!smival->value.oid.ptr) {
            smival->syntax = sNMP_SYNTAX_NULL;
            return SNMP_CLASS_RESOURCE_UNAVAIL;
        }
        break;
    }
    case sNMP_SYNTAX_CNTR32:
    case sNMP_SYNTAX_GAUGE32:
    case sNMP_SYNTAX_TIMETICKS:
    case sNMP_SYNTAX_UINT32:
        smival->value.uNumber = val->smival.value.uNumber;
        break;
    case sNMP_SYNTAX_CNTR64:
        smival->value.hNumber = val->smival.value.hNumber;
        break;
    default:
        return SNMP_CLASS_INTERNAL_ERROR;
    }
    return SNMP_CLASS_SUCCESS;
}

// Meant for the malloc copies of convertVbToSmival; a record from smival_view points into a live
// value object and must not come here. Resetting the syntax makes a second call do nothing.
void freeSmivalDescriptor(SmiVALUE *smival)
{
    switch (smival->syntax) {
    case sNMP_SYNTAX_OCTETS:
    case sNMP_SYNTAX_IPADDR:
    case sNMP_SYNTAX_OPAQUE:
        free(smival->value.string.ptr);
        break;
    case sNMP_SYNTAX_OID:
        free(smival->value.oid.ptr);
        break;
    default:
        break;
    }
    smival->syntax = sNMP_SYNTAX_NULL;
}

// VB's value as a descriptor that points into the value object (no copy:
// snmp_add_var copies what it keeps).
static int smival_view(const Vb &vb, SmiVALUE *sv)
{
    sv->syntax = vb.get_syntax();
    const SnmpSyntax *val = vb.value();
    switch (sv->syntax) {
    case sNMP_SYNTAX_INT:
    case sNMP_SYNTAX_OCTETS:
    case sNMP_SYNTAX_IPADDR:
    case sNMP_SYNTAX_OID:
    case sNMP_SYNTAX_CNTR32:
    case sNMP_SYNTAX_GAUGE32:
    case sNMP_SYNTAX_TIMETICKS:
    case sNMP_SYNTAX_UINT32:
    case sNMP_SYNTAX_CNTR64:
        // Copies the union alone, so string and identifier pointers still refer to the value
        // object's memory.
        sv->value = val->smival.value;
        return SNMP_CLASS_SUCCESS;
    case sNMP_SYNTAX_NULL:
        return SNMP_CLASS_SUCCESS;
    default:
        return SNMP_CLASS_INTERNAL_ERROR;
    }
}

// The caller's binding records of one message being built, linked in order.
namespace {
// The records link to one another by address, so this object must stay in place, and alive, until
// snmp_build has walked the list. Just the first count records are set up, and the destructor
// clears no others.
struct RawVars {
    variable_list rec[PDU_MAX_VBS];
    int count = 0;
    ~RawVars()
    {
        for (int i = 0; i < count; i++)
            snmp_clear_var(&rec[i]);
    }
    // Appends a binding of NAME and SV to RAW; a status on failure.
    int add(snmp_pdu *raw, const Oid &name, const SmiVALUE &sv)
    {
        if (count == PDU_MAX_VBS)
            return SNMP_CLASS_RESOURCE_UNAVAIL;
        variable_list *v = &rec[count];
        // A failed record is neither counted nor linked, so the list holds completed bindings
        // only.
        if (!snmp_set_var(v, name.smival.value.oid.ptr, (int)name.len(), &sv))
            return SNMP_CLASS_RESOURCE_UNAVAIL;
        if (count)
            rec[count - 1].next_variable = v;
        else
            raw->variables = v;
        count++;
        return SNMP_CLASS_SUCCESS;
    }
};
} // namespace

// The v1 agent address: the host address when the host name can be read.
static void v1_agent_addr(snmp_pdu *raw)
{
    // Whether the host name can be read is asked once per process.
    static const bool named = [] {
        char name[256];
        // Just the success of the call matters; the name itself is not used.
        return gethostname(name, sizeof name) == 0;
    }();
    raw->agent_addr.sin_family = AF_INET;
    if (!named)
        raw->agent_addr.sin_addr.s_addr = htonl(INADDR_ANY);
    else {
        // The daemon fills the field; read no further than its 32 bytes.
        char text[sizeof host_ipaddr + 1];
        size_t n = strnlen(host_ipaddr, sizeof host_ipaddr);
        memcpy(text, host_ipaddr, n);
        text[n] = 0;
        raw->agent_addr.sin_addr.s_addr = inet_addr(text); // empty or malformed: 255.255.255.255
    }
}

// Fills the v1 trap fields from the notification identifier.
static int v1_trap_fields(snmp_pdu *raw, const Pdu &pdu)
{
    Oid id;
    pdu.get_notify_id(id);
    // Two sub-identifiers are the least that can be split into an enterprise and a specific code.
    if (!id.valid() || id.len() < 2)
        return SNMP_CLASS_INVALID_NOTIFYID;
    // The order matters: the index of the match becomes the generic-trap number, from 0 for
    // coldStart to 5 for egpNeighborLoss.
    const Oid *generic[] = {&coldStart, &warmStart, &linkDown, &linkUp, &authenticationFailure,
                            &egpNeighborLoss};
    Oid enterprise;
    // 6 is enterpriseSpecific in SNMPv1, and here it also means that no generic identifier
    // matched.
    raw->trap_type = 6;
    raw->specific_type = 0;
    for (int g = 0; g < 6; g++)
        if (id == *generic[g]) {
            raw->trap_type = g;
            break;
        }
    if (raw->trap_type != 6) {
        pdu.get_notify_enterprise(enterprise);
    } else {
        // The last element becomes the specific code and the rest the enterprise, less one
        // trailing 0 if present. Both 1.3.6.1.9.0.7 and 1.3.6.1.9.7 give code 7 and enterprise
        // 1.3.6.1.9.
        raw->specific_type = (int)id[(int)id.len() - 1];
        enterprise = id;
        enterprise.trim(1);
        if (enterprise.len() > 0 && enterprise[(int)enterprise.len() - 1] == 0)
            enterprise.trim(1);
    }
    raw->enterprise_length = (int)enterprise.len();
    // An empty enterprise leaves the pointer null. Otherwise the array comes from malloc because
    // load releases it with free.
    if (raw->enterprise_length > 0) {
        raw->enterprise = (oid *)malloc(enterprise.len() * sizeof(oid));
        if (!raw->enterprise)
            return SNMP_CLASS_RESOURCE_UNAVAIL;
        memcpy(raw->enterprise, enterprise.smival.value.oid.ptr, enterprise.len() * sizeof(oid));
    }
    TimeTicks stamp;
    pdu.get_notify_timestamp(stamp);
    raw->time = (unsigned long)stamp;
    return SNMP_CLASS_SUCCESS;
}

int SnmpMessage::load(const Pdu &pdu, const OctetStr &community, snmp_version version)
{
    // Cleared before anything can fail, so after a failed load unload reports SNMP_CLASS_INVALID
    // instead of decoding old content.
    valid_flag = 0;
    bufflen = MAX_SNMP_PACKET;
    unsigned short type = pdu.get_type();
    // The record and its bindings live here; only the enterprise is on the heap.
    snmp_pdu raw_pdu = {};
    snmp_pdu *raw = &raw_pdu;
    raw->command = type;
    RawVars vars;
    raw->reqid = pdu.get_request_id();
    raw->errstat = (unsigned long)(long)pdu.get_error_status();
    raw->errindex = (unsigned long)(long)pdu.get_error_index();

    int status = SNMP_CLASS_SUCCESS;
    int room = PDU_MAX_VBS;
    if (type == sNMP_PDU_V1TRAP) {
        v1_agent_addr(raw);
        status = v1_trap_fields(raw, pdu);
    } else if (type == sNMP_PDU_TRAP) {
        // Built once and reused; 9 and 11 are the element counts of the two arrays.
        static const Oid up_name(SYS_UP_TIME, 9), trap_name(SNMP_TRAP_OID, 11);
        SmiVALUE up, id;
        up.syntax = sNMP_SYNTAX_TIMETICKS;
        up.value.uNumber = pdu.notify_timestamp.smival.value.uNumber;
        id.syntax = sNMP_SYNTAX_OID;
        // Borrows the identifier's array from the PDU, which outlives this call.
        id.value.oid = pdu.notify_id.smival.value.oid;
        status = vars.add(raw, up_name, up);
        if (status == SNMP_CLASS_SUCCESS)
            status = vars.add(raw, trap_name, id);
        // 25 places less these two leave 23. The loop below stops there, so further bindings are
        // left out of the packet without an error.
        room -= 2;
    }
    // The get requests carry names only, so whatever values the PDU holds are replaced by nulls.
    // The other types send their values.
    bool null_values = type == sNMP_PDU_GET || type == sNMP_PDU_GETNEXT || type == sNMP_PDU_GETBULK;
    for (int i = 0; status == SNMP_CLASS_SUCCESS && i < pdu.vb_count && i < room; i++) {
        const Vb &vb = *pdu.vbs[i];
        SmiVALUE sv;
        if (null_values)
            sv.syntax = sNMP_SYNTAX_NULL;
        else
            status = smival_view(vb, &sv);
        if (status == SNMP_CLASS_SUCCESS)
            status = vars.add(raw, vb.iv_vb_oid, sv);
    }
    if (status != SNMP_CLASS_SUCCESS) {
        // Still null unless v1_trap_fields allocated it, as the record starts zeroed; freeing it
        // is right for each type.
        free(raw->enterprise);
        return status;
    }
    // Goes in as MAX_SNMP_PACKET and comes back as the encoded size, which becomes bufflen.
    int len = MAX_SNMP_PACKET;
    int rc = snmp_build(raw, databuff, &len, (long)version, community.data(), (int)community.len());
    free(raw->enterprise);
    if (rc != 0)
        return SNMP_ERROR_WRONG_ENCODING;
    bufflen = (unsigned long)len;
    valid_flag = 1;
    return SNMP_CLASS_SUCCESS;
}

int SnmpMessage::load(const unsigned char *data, unsigned long len)
{
    valid_flag = 0;
    if (len > MAX_SNMP_PACKET)
        return SNMP_ERROR_WRONG_LENGTH;
    if (len && data)
        memcpy(databuff, data, len);
    bufflen = len;
    // Says that bytes are stored, not that they are well formed; a malformed packet shows up in
    // unload.
    valid_flag = 1;
    return SNMP_CLASS_SUCCESS;
}

// Builds the value through VB's emplace_value and returns it. A null result, for a missing value,
// an address that is not 4 bytes long or an unknown type, leaves the binding with its name but no
// value.
SnmpSyntax *SnmpMessage::decoded_value(const variable_list *v, Vb &vb)
{
    if (!v->val.ptr)
        return nullptr;
    switch (v->type) {
    case ASN_INTEGER:
        return vb.emplace_value<SnmpInt32>(*v->val.integer);
    case ASN_OCTET_STR:
    case ASN_OPAQUE:
        return vb.emplace_value<OctetStr>(v->val.string, (unsigned long)v->val_len);
    case ASN_OBJECT_ID:
        // val_len counts bytes here, so with 8-byte elements a length of 40 means 5
        // sub-identifiers.
        return vb.emplace_value<Oid>(v->val.objid, v->val_len / (int)sizeof(oid));
    case ASN_IPADDRESS: {
        if (v->val_len != 4)
            return nullptr;
        IpAddress *ip = (IpAddress *)vb.emplace_value<IpAddress>();
        ip->set_bytes(v->val.string);
        return ip;
    }
    case ASN_COUNTER:
        // The parser's unsigned values are reached through the integer pointer and read back as
        // unsigned long, so large counters do not turn negative.
        return vb.emplace_value<Counter32>(*(unsigned long *)v->val.integer);
    case ASN_GAUGE:
        return vb.emplace_value<Gauge32>(*(unsigned long *)v->val.integer);
    case ASN_TIMETICKS:
        return vb.emplace_value<TimeTicks>(*(unsigned long *)v->val.integer);
    case ASN_UINTEGER:
        return vb.emplace_value<SnmpUInt32>(*(unsigned long *)v->val.integer);
    case ASN_COUNTER64:
        return vb.emplace_value<Counter64>(v->val.c64->high, v->val.c64->low);
    default:
        return nullptr;
    }
}

bool SnmpMessage::unload_var(const variable_list *v, void *context)
{
    Pdu &pdu = *(Pdu *)context;
    // Bindings past the 25th are skipped, and the parser gets the same true as for a stored one.
    if (pdu.vb_count >= PDU_MAX_VBS)
        return true;
    Vb *vb = new Vb;
    vb->iv_vb_oid.set_data(v->name, (unsigned int)v->name_length);
    // The three exception codes are consecutive, so a range test covers them. They are recorded as
    // a status and get no value object.
    if (v->type >= ASN_NOSUCHOBJECT && v->type <= ASN_ENDOFMIBVIEW)
        vb->exception_status = v->type;
    else
        vb->iv_vb_value = decoded_value(v, *vb);
    pdu.vbs[pdu.vb_count++] = vb;
    return true;
}

int SnmpMessage::unload(Pdu &pdu, OctetStr &community, snmp_version &version)
{
    pdu = Pdu();
    if (!valid_flag)
        return SNMP_CLASS_INVALID;
    snmp_pdu raw_pdu = {};
    snmp_pdu *raw = &raw_pdu;
    unsigned char comm[SNMP_MAX_COMMUNITY_LEN];
    int comm_len = 0;
    long ver = 0;
    int rc = snmp_parse_each(raw, databuff, comm, &comm_len, &ver, (int)bufflen, unload_var, &pdu);
    free(raw->enterprise);
    if (rc != 0) {
        // Bindings met before the error are already in the PDU, so it is emptied again and the
        // caller never sees half a message.
        pdu = Pdu();
        return SNMP_CLASS_INTERNAL_ERROR;
    }
    community.set_data(comm, (unsigned long)comm_len);
    // Any version number other than 2c is reported as version1.
    version = ver == SNMP_VERSION_2C ? version2c : version1;
    set_request_id(&pdu, raw->reqid);
    set_error_status(&pdu, (int)raw->errstat);
    set_error_index(&pdu, (int)raw->errindex);
    pdu.set_type((unsigned short)raw->command);
    pdu.set_notify_timestamp(TimeTicks(raw->time));
    return SNMP_CLASS_SUCCESS;
}
