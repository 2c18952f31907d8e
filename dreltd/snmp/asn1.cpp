/*
 * Encodes and decodes SNMP v1 and v2c messages in BER and manages the records that hold their
 * variable bindings. The build and parse primitives work as cursors: they take a position and a
 * byte count, and return the next position, or null on failure. snmp_build wraps a PDU from the
 * bindings outward, header by header. snmp_parse_each goes inward through the same layers and
 * hands the bindings one by one to a visitor; snmp_parse is that walk with a visitor that appends
 * copies to the PDU. A binding's name and value sit either in arrays within the record or on the
 * heap, so records must be emptied through snmp_clear_var or snmp_free_var.
 */
#include "asn1.h"
#include "recycle.h"

#include <cstdlib>
#include <cstring>

// Sub-identifiers are 32-bit by the SNMP rules, while the arithmetic here is done in 64 bits, so
// the range has to be tested explicitly on both the build and the parse side.
static const unsigned long SUBID_LIMIT = 0xFFFFFFFFUL;

// ---- build primitives -------------------------------------------------------

unsigned char *asn_build_length(unsigned char *data, int *datalength, int length)
{
    if (!data || length < 0 || length > ASN_MAX_LENGTH)
        return nullptr;
    if (length < 0x80) {
        if (*datalength < 1)
            return nullptr;
        *data++ = (unsigned char)length;
        *datalength -= 1;
    } else if (length < 0x100) {
        if (*datalength < 2)
            return nullptr;
        *data++ = 0x81;
        *data++ = (unsigned char)length;
        *datalength -= 2;
    } else {
        if (*datalength < 3)
            return nullptr;
        *data++ = 0x82;
        *data++ = (unsigned char)(length >> 8);
        *data++ = (unsigned char)length;
        *datalength -= 3;
    }
    return data;
}

// Writes the type byte, then the length. If the length does not fit, the type byte has already
// been taken off DATALENGTH, so the count must not be relied on after a null return.
unsigned char *asn_build_header(unsigned char *data, int *datalength, unsigned char type, int length)
{
    if (!data || *datalength < 1)
        return nullptr;
    *data++ = type;
    *datalength -= 1;
    return asn_build_length(data, datalength, length);
}

// Uses the three-byte length form even for small lengths, so the header is 4 bytes whatever the
// content. build_var depends on this: it leaves a 4-byte gap, writes the content and fills in the
// header once the length is known.
unsigned char *asn_build_sequence(unsigned char *data, int *datalength, unsigned char type, int length)
{
    if (!data || *datalength < 4 || length < 0 || length > ASN_MAX_LENGTH)
        return nullptr;
    data[0] = type;
    data[1] = 0x82;
    data[2] = (unsigned char)(length >> 8);
    data[3] = (unsigned char)length;
    *datalength -= 4;
    return data + 4;
}

// Writes the low N bytes of V, most significant first, behind a header.
static unsigned char *build_bytes(unsigned char *data, int *datalength, unsigned char type,
                                  unsigned long long v, int n, bool leading_zero)
{
    // The extra zero byte counts as content, so it must be part of the length in the header and of
    // the room check below.
    int len = n + (leading_zero ? 1 : 0);
    data = asn_build_header(data, datalength, type, len);
    if (!data || *datalength < len)
        return nullptr;
    if (leading_zero)
        *data++ = 0;
    for (int i = n - 1; i >= 0; i--)
        *data++ = (unsigned char)(v >> (8 * i));
    *datalength -= len;
    return data;
}

unsigned char *asn_build_int(unsigned char *data, int *datalength, unsigned char type, const long *intp,
                             int intsize)
{
    // The size argument states the width of the caller's integer; 8 is the one width accepted, and
    // the value is then read as a long.
    if (intsize != 8 || !intp)
        return nullptr;
    long long v = *intp;
    int n = 8;
    // Drop leading bytes while the top nine bits are all equal.
    while (n > 1) {
        // With N bytes in use, this shift leaves the first dropped-to sign bit and everything
        // above it. For 127 and N = 2 the result is 0, so one byte is enough; for 128 it is 1, so
        // both bytes stay and 00 80 is written. For -128 it is -1, giving the single byte 80, and
        // -129 stops at FF 7F.
        long long top = v >> (8 * n - 9);
        if (top != 0 && top != -1)
            break;
        n--;
    }
    return build_bytes(data, datalength, type, (unsigned long long)v, n, false);
}

// Fewest bytes of an unsigned value, with a zero in front of a high first bit.
static unsigned char *build_unsigned(unsigned char *data, int *datalength, unsigned char type,
                                     unsigned long long v)
{
    int n = 1;
    // N < 8 is tested first because shifting a 64-bit value by 64 bits is undefined.
    while (n < 8 && (v >> (8 * n)) != 0)
        n++;
    // BER integers are signed, so 128 goes out as 00 80; without the zero a reader would take it
    // for -128. The largest 32-bit value therefore needs five content bytes.
    bool lead = ((v >> (8 * (n - 1))) & 0x80) != 0;
    return build_bytes(data, datalength, type, v, n, lead);
}

unsigned char *asn_build_unsigned_int(unsigned char *data, int *datalength, unsigned char type,
                                      const unsigned long *intp, int intsize)
{
    if (intsize != 8 || !intp)
        return nullptr;
    // Bits above the low 32 are dropped, so a counter kept in a wider variable wraps at 2^32 as a
    // 32-bit SNMP counter does.
    return build_unsigned(data, datalength, type, (unsigned long long)(*intp & 0xFFFFFFFFUL));
}

unsigned char *asn_build_unsigned_int64(unsigned char *data, int *datalength, unsigned char type,
                                        const counter64 *cp, int countersize)
{
    if (countersize != 16 || !cp)
        return nullptr;
    // Each half contributes its low 32 bits. The high half is widened before the shift and the low
    // half is masked, so stray upper bits in one cannot spill into the other.
    unsigned long long v = ((unsigned long long)(cp->high & 0xFFFFFFFFUL) << 32) | (cp->low & 0xFFFFFFFFUL);
    return build_unsigned(data, datalength, type, v);
}

unsigned char *asn_build_string(unsigned char *data, int *datalength, unsigned char type,
                                const unsigned char *string, int strlength)
{
    // A null pointer is accepted together with length 0, which yields an element with empty
    // content.
    if (strlength < 0 || (strlength > 0 && !string))
        return nullptr;
    data = asn_build_header(data, datalength, type, strlength);
    if (!data || *datalength < strlength)
        return nullptr;
    if (strlength)
        memcpy(data, string, (size_t)strlength);
    *datalength -= strlength;
    return data + strlength;
}

unsigned char *asn_build_bitstring(unsigned char *data, int *datalength, unsigned char type,
                                   const unsigned char *string, int strlength)
{
    // STRING is written unchanged, so it must already start with the byte that BER puts first in a
    // bit string, the count of unused bits.
    return asn_build_string(data, datalength, type, string, strlength);
}

unsigned char *asn_build_null(unsigned char *data, int *datalength, unsigned char type)
{
    return asn_build_header(data, datalength, type, 0);
}

// Bytes of V in base 128.
static inline int subid_bytes(unsigned long long v)
{
    int n = 1;
    while (v >= 0x80) {
        v >>= 7;
        n++;
    }
    return n;
}

// Writes V in N base-128 bytes, most significant group first, with the top
// bit set on every byte but the last.
static inline unsigned char *put_subid(unsigned char *out, unsigned long long v, int n)
{
    // For 300 in two bytes, the upper group is 2 and is written as 82, and the low seven bits are
    // 2C. N must come from subid_bytes for the same value, or high groups would be lost.
    for (int i = n - 1; i > 0; i--)
        *out++ = (unsigned char)(0x80 | ((v >> (7 * i)) & 0x7F));
    *out++ = (unsigned char)(v & 0x7F);
    return out;
}

unsigned char *asn_build_objid(unsigned char *data, int *datalength, unsigned char type, const oid *objid,
                               int objidlength)
{
    // Fewer than two arcs cannot form the combined first sub-identifier, so a single zero byte is
    // written instead. asn_parse_objid reads that back as the two arcs 0.0, not as an empty name.
    if (objidlength < 2 || !objid) {
        static const unsigned char zero = 0;
        return asn_build_string(data, datalength, type, &zero, 1);
    }
    // X.690: the first two arcs share one sub-identifier, 40 x a + b, itself
    // in base 128 (2.48 and up take more than one byte).
    if (objid[0] > SUBID_LIMIT || objid[1] > SUBID_LIMIT)
        return nullptr;
    // For 1.3 this is 43, the byte 2B; for 2.48 it is 128, written as 81 00.
    unsigned long long first = (unsigned long long)objid[0] * 40 + objid[1];
    int len = subid_bytes(first);
    // The content length has to be known before the header can be written, so the arcs are
    // measured in this pass and written in a second one. Both passes must agree on the size of
    // every arc. Testing the limit inside the loop also stops LEN from growing without bound on a
    // long input.
    for (int i = 2; i < objidlength; i++) {
        if (objid[i] > SUBID_LIMIT)
            return nullptr;
        len += objid[i] < 0x80 ? 1 : subid_bytes(objid[i]);
        if (len > MAX_OID_BYTES)
            return nullptr;
    }
    if (len > MAX_OID_BYTES)
        return nullptr;
    data = asn_build_header(data, datalength, type, len);
    if (!data || *datalength < len)
        return nullptr;
    unsigned char *p = put_subid(data, first, subid_bytes(first));
    for (int i = 2; i < objidlength; i++) {
        // Arcs below 128 are their own encoding, so the common case skips the base-128 helpers.
        if (objid[i] < 0x80)
            *p++ = (unsigned char)objid[i];
        else
            p = put_subid(p, objid[i], subid_bytes(objid[i]));
    }
    *datalength -= len;
    return p;
}

// ---- parse primitives -------------------------------------------------------

const unsigned char *asn_parse_length(const unsigned char *data, int *datalength, unsigned long *length)
{
    if (!data || *datalength < 1)
        return nullptr;
    unsigned char first = *data++;
    *datalength -= 1;
    if (first < 0x80) {
        *length = first;
        return data;
    }
    // The low seven bits give the number of length bytes that follow. Zero would be the indefinite
    // form, which SNMP does not use, and more than 8 would overflow the result.
    int n = first & 0x7F;
    if (n == 0 || n > 8 || *datalength < n)
        return nullptr;
    unsigned long v = 0;
    for (int i = 0; i < n; i++)
        v = (v << 8) | *data++;
    *datalength -= n;
    *length = v;
    return data;
}

// DATALENGTH changes meaning here: it goes in as the bytes available and comes out as the length
// of the element's content. Callers that also need what lies behind the element must keep their
// own count, as element does.
const unsigned char *asn_parse_header(const unsigned char *data, int *datalength, unsigned char *type)
{
    if (!data || *datalength < 2)
        return nullptr;
    // Low bits all set announce a tag that continues in further bytes; such tags are refused, so a
    // type always fits in one byte.
    if ((data[0] & 0x1F) == 0x1F)
        return nullptr;
    *type = data[0];
    int left = *datalength - 1;
    unsigned long length;
    const unsigned char *p = asn_parse_length(data + 1, &left, &length);
    // Compared as unsigned long before the cast to int below, so a huge encoded length is rejected
    // instead of turning into a small or negative one.
    if (!p || length > (unsigned long)left)
        return nullptr;
    *datalength = (int)length;
    return p;
}

// Header of a primitive element and the bytes left behind it.
static const unsigned char *element(const unsigned char *data, int *datalength, unsigned char *type, int *len)
{
    // Turns the content length reported by asn_parse_header into a running count. With 13 bytes
    // available and 02 01 05 in front, the header takes 2 and the content 1, so DATALENGTH becomes
    // 10 and LEN is 1.
    int total = *datalength;
    int content = total;
    const unsigned char *p = asn_parse_header(data, &content, type);
    if (!p)
        return nullptr;
    *len = content;
    *datalength = total - (int)(p - data) - content;
    return p;
}

// Reports the type it found without judging it, as the other typed parsers here do; a caller for
// whom the tag matters has to compare it. DATALENGTH is already advanced when the content turns
// out to be unusable.
const unsigned char *asn_parse_int(const unsigned char *data, int *datalength, unsigned char *type, long *intp,
                                   int intsize)
{
    int len;
    if (intsize != 8 || !intp)
        return nullptr;
    const unsigned char *p = element(data, datalength, type, &len);
    if (!p || len < 1 || len > 8)
        return nullptr;
    // Starting from all ones extends the sign of a negative number: FF 7F shifts in to give -129.
    // The work is done unsigned because left-shifting negative values was not well defined in
    // older C++ standards.
    unsigned long long v = (p[0] & 0x80) ? ~0ULL : 0ULL;
    for (int i = 0; i < len; i++)
        v = (v << 8) | p[i];
    *intp = (long)v;
    return p + len;
}

// Unsigned content of at most MAX bytes; a MAX-byte value must begin with 0.
static const unsigned char *parse_unsigned(const unsigned char *data, int *datalength, unsigned char *type,
                                           unsigned long long *out, int max)
{
    int len;
    const unsigned char *p = element(data, datalength, type, &len);
    // MAX is one more than the width of the value in bytes, leaving space for a leading zero. With
    // 5, both FF FF FF FF and 00 FF FF FF FF are read as 4294967295, while 01 00 00 00 00 is
    // refused.
    if (!p || len < 1 || len > max || (len == max && p[0] != 0))
        return nullptr;
    unsigned long long v = 0;
    for (int i = 0; i < len; i++)
        v = (v << 8) | p[i];
    *out = v;
    return p + len;
}

const unsigned char *asn_parse_unsigned_int(const unsigned char *data, int *datalength, unsigned char *type,
                                            unsigned long *intp, int intsize)
{
    unsigned long long v;
    if (intsize != 8 || !intp)
        return nullptr;
    // Five content bytes at most, the first of them zero, keep the result within 32 bits. INTP is
    // left untouched on failure.
    const unsigned char *p = parse_unsigned(data, datalength, type, &v, 5);
    if (p)
        *intp = (unsigned long)v;
    return p;
}

const unsigned char *asn_parse_unsigned_int64(const unsigned char *data, int *datalength,
                                              unsigned char *type, counter64 *cp, int countersize)
{
    unsigned long long v;
    if (countersize != 16 || !cp)
        return nullptr;
    // Nine bytes are allowed for 64 bits plus the leading zero. That zero is shifted out of the
    // top during decoding, so nothing is lost.
    const unsigned char *p = parse_unsigned(data, datalength, type, &v, 9);
    if (p) {
        cp->high = (unsigned long)(v >> 32);
        cp->low = (unsigned long)(v & 0xFFFFFFFFULL);
    }
    return p;
}

// STRLENGTH is the capacity of STRING on entry and the content length on return. Longer content is
// an error rather than being cut off, and no terminating zero is added.
const unsigned char *asn_parse_string(const unsigned char *data, int *datalength, unsigned char *type,
                                      unsigned char *string, int *strlength)
{
    int len;
    const unsigned char *p = element(data, datalength, type, &len);
    if (!p || len > *strlength)
        return nullptr;
    if (len)
        memcpy(string, p, (size_t)len);
    *strlength = len;
    return p + len;
}

const unsigned char *asn_parse_bitstring(const unsigned char *data, int *datalength, unsigned char *type,
                                         unsigned char *string, int *strlength)
{
    int before = *datalength;
    const unsigned char *p = asn_parse_string(data, datalength, type, string, strlength);
    // A bit string holds at least the byte that counts its unused bits, so empty content is
    // malformed. DATALENGTH is put back because asn_parse_string has already moved it past the
    // element.
    if (p && *strlength < 1) {
        *datalength = before;
        return nullptr;
    }
    return p;
}

const unsigned char *asn_parse_null(const unsigned char *data, int *datalength, unsigned char *type)
{
    int len;
    const unsigned char *p = element(data, datalength, type, &len);
    if (!p || len != 0)
        return nullptr;
    return p;
}

const unsigned char *asn_parse_objid(const unsigned char *data, int *datalength, unsigned char *type,
                                     oid *objid, int *objidlength)
{
    int len;
    const unsigned char *p = element(data, datalength, type, &len);
    // At least two slots are required because the first sub-identifier is stored as two arcs
    // without a further capacity test.
    if (!p || *objidlength < 2)
        return nullptr;
    // Empty content is tolerated and reported as the single arc 0.
    if (len == 0) {
        objid[0] = 0;
        *objidlength = 1;
        return p;
    }
    const unsigned char *end = p + len;
    int count = 0;
    bool first = true;
    while (p < end) {
        unsigned long long v;
        if (*p < 0x80) {
            v = *p++;
        } else {
            v = 0;
            unsigned char b;
            do {
                if (p >= end)
                    return nullptr; // last byte still had its continuation bit
                b = *p++;
                // The limit is tested after every seven bits, so V stays far below 64 bits however
                // many continuation bytes follow.
                v = (v << 7) | (b & 0x7F);
                // The first sub-identifier carries 40 x a + b, up to 2^32 - 1 + 80.
                if (v > SUBID_LIMIT + 80)
                    return nullptr;
            } while (b & 0x80);
        }
        if (first) {
            // Undoes 40 x a + b. Values below 40 belong to arc 0, 40 to 79 to arc 1 and everything
            // else to arc 2, whose second arc may exceed 39: 43 gives 1.3, and 128 gives 2.48.
            unsigned long long a = v < 40 ? 0 : (v < 80 ? 1 : 2);
            unsigned long long rest = v - 40 * a;
            if (rest > SUBID_LIMIT)
                return nullptr;
            objid[count++] = (oid)a;
            objid[count++] = (oid)rest;
            first = false;
        } else {
            // A name with more arcs than the caller has slots for fails as a whole; it is not
            // truncated, since a shortened name would denote a different object.
            if (v > SUBID_LIMIT || count >= *objidlength)
                return nullptr;
            objid[count++] = (oid)v;
        }
    }
    *objidlength = count;
    return p;
}

// ---- raw PDU ----------------------------------------------------------------

snmp_pdu *snmp_pdu_create(int command)
{
    // Zeroed memory matters: the null binding list and null enterprise are what append_var,
    // snmp_parse_each and snmp_free_pdu expect of a new PDU.
    snmp_pdu *pdu = (snmp_pdu *)calloc(1, sizeof(snmp_pdu));
    if (pdu)
        pdu->command = command;
    return pdu;
}

// Freed binding records are kept for reuse (per thread), so that building and
// parsing messages in a loop does not go to the allocator for each binding.
namespace {
// Pairs with the malloc in new_var, so a record given to the cache must have come from malloc.
void release_var(void *p) { free(p); }
thread_local RecycleCache<release_var> var_cache;
} // namespace

// Releases what the record owns but not the record itself, which suits records on the stack. A
// pointer to the record's own array must not reach free, hence the comparisons; a null pointer
// may. The type, lengths and link keep their old values.
void snmp_clear_var(variable_list *var)
{
    if (var->name != var->name_loc)
        free(var->name);
    if (var->val.ptr != var->val_loc.bytes)
        free(var->val.ptr);
    var->name = nullptr;
    var->val.ptr = nullptr;
}

// Does not unlink the record, so a caller walking a list has to read next_variable beforehand. The
// record must come from malloc, not from the stack, because it is kept for reuse.
void snmp_free_var(variable_list *var)
{
    if (!var)
        return;
    snmp_clear_var(var);
    var_cache.put(var);
}

// Empties VAR (no name, no value, NULL type).
static void init_var(variable_list *var)
{
    // Old pointers are overwritten without being freed, so this is meant for new or already
    // cleared records. A recycled record still carries its former link and lengths, which are
    // reset here.
    var->next_variable = nullptr;
    var->name = nullptr;
    var->name_length = 0;
    var->type = ASN_NULL;
    var->val.ptr = nullptr;
    var->val_len = 0;
}

// An empty binding record.
static variable_list *new_var()
{
    variable_list *var = (variable_list *)var_cache.take();
    if (!var)
        var = (variable_list *)malloc(sizeof(variable_list));
    if (var)
        init_var(var);
    return var;
}

// Copies N sub-identifiers into the binding's name.
static bool set_var_name(variable_list *var, const oid *name, int n)
{
    size_t bytes = (size_t)n * sizeof(oid);
    // Short names use the array inside the record and save an allocation. Since the name may then
    // point into its own record, a plain structure copy would still refer to the original;
    // append_copy goes through this function for that reason.
    var->name = n <= VAR_INLINE_NAME ? var->name_loc : (oid *)malloc(bytes);
    if (!var->name)
        return false;
    if (bytes)
        memcpy(var->name, name, bytes);
    var->name_length = n;
    return true;
}

// Copies N bytes into the binding's value (a value of 0 bytes is allowed).
static bool set_var_val(variable_list *var, const void *value, size_t n)
{
    // An empty value still gets a non-null pointer, to the inline array. That keeps it distinct
    // from a binding without a value, whose pointer is null.
    var->val.ptr = n <= VAR_INLINE_VAL ? (void *)var->val_loc.bytes : malloc(n);
    if (!var->val.ptr)
        return false;
    if (n)
        memcpy(var->val.ptr, value, n);
    var->val_len = (int)n;
    return true;
}

void snmp_free_pdu(snmp_pdu *pdu)
{
    if (!pdu)
        return;
    variable_list *v = pdu->variables;
    while (v) {
        variable_list *next = v->next_variable;
        snmp_free_var(v);
        v = next;
    }
    free(pdu->enterprise);
    free(pdu);
}

static void append_var(snmp_pdu *pdu, variable_list *var)
{
    // AT points at the link to be filled, first the PDU's head and then a record's next_variable,
    // so an empty list needs no case of its own. The walk makes each append linear in the list
    // length.
    variable_list **at = &pdu->variables;
    while (*at)
        at = &(*at)->next_variable;
    *at = var;
}

// A heap copy of N bytes (at least one byte is allocated).
static void *dup_bytes(const void *src, size_t n)
{
    // malloc(0) may return null, which callers would take for failure.
    void *p = malloc(n ? n : 1);
    if (p && n)
        memcpy(p, src, n);
    return p;
}

// Copies the name and value, so the caller keeps ownership of its arguments. Because the record is
// reset first, one that is in use must be cleared beforehand or its heap storage is lost, and one
// that is in a list loses its successors.
bool snmp_set_var(variable_list *var, const oid *name, int name_length, const SmiVALUE *value)
{
    init_var(var);
    if (!value || name_length < 0 || (name_length > 0 && !name))
        return false;
    bool ok = set_var_name(var, name, name_length);
    var->type = (unsigned char)value->syntax;
    switch (value->syntax) {
    case sNMP_SYNTAX_INT:
        ok = ok && set_var_val(var, &value->value.sNumber, sizeof(long));
        break;
    case sNMP_SYNTAX_OCTETS:
    case sNMP_SYNTAX_IPADDR:
    case sNMP_SYNTAX_OPAQUE:
        ok = ok && value->value.string.len <= MAX_SNMP_PACKET &&
             (value->value.string.len == 0 || value->value.string.ptr) &&
             set_var_val(var, value->value.string.ptr, value->value.string.len);
        break;
    case sNMP_SYNTAX_OID:
        // The length counts sub-identifiers, not bytes. Bounding it before the multiplication
        // keeps the byte count from wrapping and lets it fit the int val_len.
        ok = ok && value->value.oid.len <= MAX_SNMP_PACKET && (value->value.oid.len == 0 || value->value.oid.ptr) &&
             set_var_val(var, value->value.oid.ptr, value->value.oid.len * sizeof(oid));
        break;
    case sNMP_SYNTAX_CNTR32:
    case sNMP_SYNTAX_GAUGE32:
    case sNMP_SYNTAX_TIMETICKS:
    case sNMP_SYNTAX_UINT32:
        // 32-bit types are stored as a full unsigned long, the width that build_var reads back.
        ok = ok && set_var_val(var, &value->value.uNumber, sizeof(unsigned long));
        break;
    case sNMP_SYNTAX_CNTR64: {
        counter64 c = {value->value.hNumber.hipart, value->value.hNumber.lopart};
        ok = ok && set_var_val(var, &c, sizeof c);
        break;
    }
    default: // NULL, exceptions and anything else carry no value
        break;
    }
    // Either part may have been allocated before the other failed, so both are released.
    if (!ok)
        snmp_clear_var(var);
    return ok;
}

// The returned record belongs to the PDU and goes away with it in snmp_free_pdu. On failure the
// PDU's list is unchanged.
variable_list *snmp_add_var(snmp_pdu *pdu, const oid *name, int name_length, const SmiVALUE *value)
{
    if (!pdu)
        return nullptr;
    variable_list *var = new_var();
    if (!var)
        return nullptr;
    if (!snmp_set_var(var, name, name_length, value)) {
        snmp_free_var(var);
        return nullptr;
    }
    append_var(pdu, var);
    return var;
}

// ---- messages ---------------------------------------------------------------

static unsigned char *build_var(unsigned char *data, int *left, const variable_list *v)
{
    unsigned char *start = data;
    int room = *left;
    if (room < 4)
        return nullptr;
    // Leaves a gap for the sequence header, whose length is not known yet. For 1.3.6.1.2.1.1.3.0
    // with integer 5, the name takes 10 bytes and the value 3, so the gap is later filled with 30
    // 82 00 0D and the binding takes 17 bytes.
    data += 4;
    room -= 4;
    data = asn_build_objid(data, &room, ASN_OBJECT_ID, v->name, v->name_length);
    if (!data)
        return nullptr;
    switch (v->type) {
    case ASN_INTEGER:
        if (!v->val.integer)
            return nullptr;
        data = asn_build_int(data, &room, v->type, v->val.integer, 8);
        break;
    case ASN_BIT_STR:
        data = asn_build_bitstring(data, &room, v->type, v->val.string, v->val_len);
        break;
    case ASN_OCTET_STR:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_NSAP:
        data = asn_build_string(data, &room, v->type, v->val.string, v->val_len);
        break;
    case ASN_NULL:
        data = asn_build_null(data, &room, v->type);
        break;
    case ASN_OBJECT_ID:
        // val_len is in bytes, while the builder wants the number of arcs.
        data = asn_build_objid(data, &room, v->type, v->val.objid, v->val_len / (int)sizeof(oid));
        break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
        if (!v->val.integer)
            return nullptr;
        data = asn_build_unsigned_int(data, &room, v->type, (const unsigned long *)v->val.integer, 8);
        break;
    case ASN_COUNTER64:
        if (!v->val.c64)
            return nullptr;
        data = asn_build_unsigned_int64(data, &room, v->type, v->val.c64, 16);
        break;
    case ASN_NOSUCHOBJECT:
    case ASN_NOSUCHINSTANCE:
    case ASN_ENDOFMIBVIEW:
        data = asn_build_null(data, &room, v->type);
        break;
    // An unknown type fails the binding, and with it the whole message, instead of leaving the
    // binding out.
    default:
        return nullptr;
    }
    if (!data)
        return nullptr;
    // The gap was already deducted from ROOM, so the header gets a count of its own. LEFT is
    // updated only after this succeeds.
    int seq_room = 4;
    if (!asn_build_sequence(start, &seq_room, ASN_SEQUENCE, (int)(data - start - 4)))
        return nullptr;
    *left = room;
    return data;
}

// OUT_LENGTH is the buffer's capacity on entry and the message size on success; it is unchanged on
// failure, though PACKET may have been overwritten. Since a BER header carries the length of what
// follows, the content is built first and then moved behind its header, alternating between PACKET
// and a work buffer so that the copies do not overlap.
int snmp_build(snmp_pdu *pdu, unsigned char *packet, int *out_length, long version,
               const unsigned char *community, int community_len)
{
    if (!pdu || !packet || !out_length || (version != SNMP_VERSION_1 && version != SNMP_VERSION_2C))
        return -1;
    // The message header below writes the community length in one byte.
    if (community_len < 0 || community_len > SNMP_MAX_BUILD_COMMUNITY || (community_len && !community))
        return -1;
    int capacity = *out_length < MAX_SNMP_PACKET ? *out_length : MAX_SNMP_PACKET;
    unsigned char work[MAX_SNMP_PACKET];

    // 1. Bindings into the packet buffer.
    unsigned char *p = packet;
    int left = capacity;
    for (const variable_list *v = pdu->variables; v; v = v->next_variable) {
        p = build_var(p, &left, v);
        if (!p)
            return -1;
    }
    int vars_len = (int)(p - packet);

    // 2. Binding list behind its SEQUENCE header, in the work buffer.
    int wleft = MAX_SNMP_PACKET;
    unsigned char *w = asn_build_header(work, &wleft, ASN_SEQUENCE, vars_len);
    if (!w || wleft < vars_len)
        return -1;
    memcpy(w, packet, (size_t)vars_len);
    int list_len = (int)(w - work) + vars_len;

    // 3. PDU fields into the packet buffer, then the binding list.
    p = packet;
    left = capacity;
    // 0xA4 is the SNMPv1 trap, whose PDU has five fields of its own in place of request id, error
    // status and error index. Their order here must match snmp_parse_each.
    if (pdu->command == 0xA4) {
        p = asn_build_objid(p, &left, ASN_OBJECT_ID, pdu->enterprise, pdu->enterprise_length);
        if (p)
            p = asn_build_string(p, &left, ASN_IPADDRESS, (const unsigned char *)&pdu->agent_addr.sin_addr, 4);
        // As an 8-byte long, a 32-bit tick count of 2^31 or more stays positive, so asn_build_int
        // gives it the leading zero that an unsigned value needs.
        long generic = pdu->trap_type, specific = pdu->specific_type, stamp = (long)pdu->time;
        if (p)
            p = asn_build_int(p, &left, ASN_INTEGER, &generic, 8);
        if (p)
            p = asn_build_int(p, &left, ASN_INTEGER, &specific, 8);
        if (p)
            p = asn_build_int(p, &left, ASN_TIMETICKS, &stamp, 8);
    } else {
        // Going through long lets a negative request id return as it came: parsing stores -1 as
        // all ones, and this cast makes it -1 again, one byte FF.
        long reqid = (long)pdu->reqid, errstat = (long)pdu->errstat, errindex = (long)pdu->errindex;
        p = asn_build_int(p, &left, ASN_INTEGER, &reqid, 8);
        if (p)
            p = asn_build_int(p, &left, ASN_INTEGER, &errstat, 8);
        if (p)
            p = asn_build_int(p, &left, ASN_INTEGER, &errindex, 8);
    }
    if (!p || left < list_len)
        return -1;
    memcpy(p, work, (size_t)list_len);
    int fields_len = (int)(p - packet) + list_len;

    // 4. PDU behind its header, in the work buffer.
    wleft = MAX_SNMP_PACKET;
    w = asn_build_header(work, &wleft, (unsigned char)pdu->command, fields_len);
    if (!w || wleft < fields_len)
        return -1;
    memcpy(w, packet, (size_t)fields_len);
    int pdu_len = (int)(w - work) + fields_len;

    // 5. Message header, version, community, PDU.
    int total = 4 + 3 + 2 + community_len + pdu_len;
    if (total > capacity)
        return -1;
    left = capacity;
    p = asn_build_sequence(packet, &left, ASN_SEQUENCE, pdu_len + community_len + 5);
    if (p)
        p = asn_build_int(p, &left, ASN_INTEGER, &version, 8);
    if (p)
        p = asn_build_string(p, &left, ASN_OCTET_STR, community, community_len);
    if (!p || left < pdu_len)
        return -1;
    memcpy(p, work, (size_t)pdu_len);
    *out_length = (int)(p - packet) + pdu_len;
    return 0;
}

// Decodes the value element at DATA (LEN bytes, the rest of its binding).
static void parse_value(variable_list *var, const unsigned char *data, int len)
{
    int left = len;
    unsigned char type;
    const unsigned char *content = asn_parse_header(data, &left, &type);
    if (!content)
        return;
    var->type = type;
    int content_len = left;
    // asn_parse_header reduced LEFT to the content length. The typed parsers start again at the
    // header, so they need the full count.
    left = len;
    switch (type) {
    case ASN_INTEGER: {
        long v;
        if (asn_parse_int(data, &left, &type, &v, 8))
            set_var_val(var, &v, sizeof v);
        break;
    }
    case ASN_OCTET_STR:
    case ASN_IPADDRESS:
    case ASN_OPAQUE:
    case ASN_NSAP:
        // The header was checked against the binding: the contents are there.
        set_var_val(var, content, (size_t)content_len);
        break;
    case ASN_OBJECT_ID: {
        oid id[MAX_OID_LEN];
        int n = MAX_OID_LEN;
        if (asn_parse_objid(data, &left, &type, id, &n))
            set_var_val(var, id, (size_t)n * sizeof(oid));
        break;
    }
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER: {
        unsigned long v;
        if (asn_parse_unsigned_int(data, &left, &type, &v, 8))
            set_var_val(var, &v, sizeof v);
        break;
    }
    case ASN_COUNTER64: {
        counter64 c;
        if (asn_parse_unsigned_int64(data, &left, &type, &c, 16))
            set_var_val(var, &c, sizeof c);
        break;
    }
    // NULL, the exception types and other tags not listed above pass on just their type.
    default:
        break;
    }
}

// COMMUNITY must have room for SNMP_MAX_COMMUNITY_LEN bytes; COMMUNITY_LEN is not read on entry
// and receives the length, as no terminator is written. Fields are stored as they are decoded, so
// after -1 the PDU may be partly filled and the visitor may already have seen some bindings.
int snmp_parse_each(snmp_pdu *pdu, const unsigned char *data, unsigned char *community, int *community_len,
                    long *version, int length, snmp_var_visitor visit, void *context)
{
    if (!pdu || !data || !community || !community_len || !version || length < 0 || length > MAX_SNMP_PACKET)
        return -1;
    unsigned char type;
    int left = length;
    const unsigned char *p = asn_parse_header(data, &left, &type);
    if (!p || type != ASN_SEQUENCE)
        return -1;
    // LEFT: bytes of the message's content.
    p = asn_parse_int(p, &left, &type, version, 8);
    if (!p || (*version != SNMP_VERSION_1 && *version != SNMP_VERSION_2C))
        return -1;
    int clen = SNMP_MAX_COMMUNITY_LEN;
    p = asn_parse_string(p, &left, &type, community, &clen);
    if (!p)
        return -1;
    *community_len = clen;

    // The header parser replaces its count with the PDU's content length, which then bounds all
    // the fields below, so none of them can run past the PDU.
    int pdu_left = left;
    p = asn_parse_header(p, &pdu_left, &type);
    if (!p)
        return -1;
    pdu->command = type;
    left = pdu_left; // bytes of the PDU's content
    if (pdu->command == 0xA4) {
        oid ent[MAX_OID_LEN];
        int n = MAX_OID_LEN;
        p = asn_parse_objid(p, &left, &type, ent, &n);
        if (!p)
            return -1;
        // The PDU may already own an enterprise name from earlier use. If the copy fails, the
        // pointer is null and snmp_free_pdu still works.
        free(pdu->enterprise);
        pdu->enterprise = (oid *)dup_bytes(ent, (size_t)n * sizeof(oid));
        if (!pdu->enterprise)
            return -1;
        pdu->enterprise_length = n;
        unsigned char addr[4] = {0, 0, 0, 0};
        // Four is the capacity: a longer address fails, and a shorter one leaves the remaining
        // bytes zero.
        int alen = 4;
        p = asn_parse_string(p, &left, &type, addr, &alen);
        if (!p)
            return -1;
        memcpy(&pdu->agent_addr.sin_addr, addr, 4);
        long v;
        p = asn_parse_int(p, &left, &type, &v, 8);
        if (!p)
            return -1;
        pdu->trap_type = (int)v;
        p = asn_parse_int(p, &left, &type, &v, 8);
        if (!p)
            return -1;
        pdu->specific_type = (int)v;
        p = asn_parse_int(p, &left, &type, &v, 8);
        if (!p)
            return -1;
        pdu->time = (unsigned long)v;
    } else {
        long v;
        p = asn_parse_int(p, &left, &type, &v, 8);
        if (!p)
            return -1;
        pdu->reqid = (unsigned long)v;
        p = asn_parse_int(p, &left, &type, &v, 8);
        if (!p)
            return -1;
        pdu->errstat = (unsigned long)v;
        p = asn_parse_int(p, &left, &type, &v, 8);
        if (!p)
            return -1;
        pdu->errindex = (unsigned long)v;
    }

    int list_left = left;
    p = asn_parse_header(p, &list_left, &type);
    if (!p || type != ASN_SEQUENCE)
        return -1;
    const unsigned char *list_end = p + list_left;
    // A header takes at least 2 bytes, so every round moves forward. Each binding is checked
    // against LIST_END before its contents are read.
    while (p < list_end) {
        int var_left = (int)(list_end - p);
        const unsigned char *vp = asn_parse_header(p, &var_left, &type);
        if (!vp || type != ASN_SEQUENCE)
            return -1;
        const unsigned char *var_end = vp + var_left;
        oid name[MAX_OID_LEN];
        int n = MAX_OID_LEN;
        int in_var = var_left;
        vp = asn_parse_objid(vp, &in_var, &type, name, &n);
        if (!vp || type != ASN_OBJECT_ID)
            return -1;
        // The record lives for the visit only: its name stays in NAME.
        variable_list var;
        init_var(&var);
        var.name = name;
        var.name_length = n;
        parse_value(&var, vp, (int)(var_end - vp));
        // The visitor must copy whatever it wants to keep, since both the name array and the value
        // are gone after this round. Returning false ends the parse with -1.
        bool ok = visit(&var, context);
        // NAME is an array on the stack; left in place, snmp_clear_var would pass it to free.
        var.name = nullptr;
        snmp_clear_var(&var);
        if (!ok)
            return -1;
        // Continues from the binding's stated end, not from where decoding stopped, so a value
        // that could not be decoded does not upset the next binding.
        p = var_end;
    }
    return 0;
}

namespace {
// Appends a copy of each parsed binding to a raw PDU, keeping its last record.
struct ParseTail {
    variable_list **at;
};

bool append_copy(const variable_list *parsed, void *context)
{
    ParseTail *tail = (ParseTail *)context;
    variable_list *var = new_var();
    if (!var)
        return false;
    bool ok = set_var_name(var, parsed->name, parsed->name_length);
    var->type = parsed->type;
    // A null value pointer is carried over as null, while an empty value is copied as empty.
    if (ok && parsed->val.ptr)
        ok = set_var_val(var, parsed->val.ptr, (size_t)parsed->val_len);
    if (!ok) {
        snmp_free_var(var);
        return false;
    }
    *tail->at = var;
    // new_var left this link null, so the list is properly ended after every append. If a later
    // binding fails, the records added so far stay with the PDU and are released with it.
    tail->at = &var->next_variable;
    return true;
}
} // namespace

int snmp_parse(snmp_pdu *pdu, const unsigned char *data, unsigned char *community, int *community_len,
               long *version, int length)
{
    if (!pdu)
        return -1;
    // Finds the end of any existing list first, so parsed bindings are added after those the PDU
    // already has.
    ParseTail tail = {&pdu->variables};
    while (*tail.at)
        tail.at = &(*tail.at)->next_variable;
    return snmp_parse_each(pdu, data, community, community_len, version, length, append_copy, &tail);
}
