/*
 * Holds an object identifier as an array of sub-identifiers in the smival record, converts it to
 * and from dotted text, and compares identifiers element by element. Constructors, assignments and
 * appends end either in assign_concat, which chooses inline or heap storage, or in clear, which
 * empties the value. The code here keeps the array pointer null exactly when the length is zero,
 * and valid() relies on that. Text comes in through StrToOid and goes out through OidToStr into
 * iv_str, which each print replaces.
 */
#include "oid.h"

#include <cstdio>
#include <cstring>

static const unsigned long MAX_SUBID = 0xFFFFFFFFUL;

Oid::Oid() : SnmpSyntax(), iv_str(nullptr)
{
    smival.syntax = sNMP_SYNTAX_OID;
    smival.value.oid.len = 0;
    smival.value.oid.ptr = nullptr;
}

Oid::Oid(const char *dotted) : Oid() { assign_text(dotted); }

Oid::Oid(const unsigned long *raw, int count) : Oid()
{
    if (raw && count > 0)
        set_data(raw, (unsigned int)count);
}

// Starts empty and copies the elements, since a memberwise copy would aim the new pointer at the
// other object's inline array or give one heap array two owners.
Oid::Oid(const Oid &o) : Oid()
{
    if (o.smival.value.oid.len)
        set_data(o.smival.value.oid.ptr, (unsigned int)o.smival.value.oid.len);
}

Oid::~Oid()
{
    clear();
    delete[] iv_str;
}

// Tells inline from heap storage by the pointer and not by the length, because after trim a heap
// array can hold fewer than 16 elements. The printed text in iv_str is left alone.
void Oid::clear()
{
    if (smival.value.oid.ptr != iv_inline)
        delete[] smival.value.oid.ptr;
    smival.value.oid.ptr = nullptr;
    smival.value.oid.len = 0;
}

void Oid::assign_concat(const unsigned long *a, unsigned long na, const unsigned long *b, unsigned long nb)
{
    unsigned long n = na + nb;
    if (n == 0) {
        clear();
        return;
    }
    // A or B may be this OID's own array: copy before releasing it. A short
    // result is staged on the stack and then kept in the inline array.
    unsigned long tmp[OID_INLINE];
    // Nine elements plus one make 10 and use the stack array; 16 plus one make 17 and need a heap
    // array, which the OID then keeps.
    unsigned long *joined = n <= OID_INLINE ? tmp : new unsigned long[n];
    if (na)
        memcpy(joined, a, na * sizeof(unsigned long));
    if (nb)
        memcpy(joined + na, b, nb * sizeof(unsigned long));
    clear();
    if (joined == tmp) {
        memcpy(iv_inline, tmp, n * sizeof(unsigned long));
        joined = iv_inline;
    }
    smival.value.oid.ptr = joined;
    smival.value.oid.len = n;
}

void Oid::assign_text(const char *text)
{
    // A malformed text leaves this record at its null start value, so the delete[] at the end is
    // harmless on failure too.
    SmiOID parsed = {0, nullptr};
    if (StrToOid(text, &parsed) > 0)
        assign_concat(parsed.ptr, parsed.len, nullptr, 0);
    else
        clear();
    delete[] parsed.ptr;
}

void Oid::set_data(const unsigned long *raw, unsigned int count)
{
    if (!raw || count == 0) {
        clear();
        return;
    }
    assign_concat(raw, count, nullptr, 0);
}

Oid &Oid::operator=(const Oid &o)
{
    if (this == &o)
        return *this;
    if (o.smival.value.oid.len)
        set_data(o.smival.value.oid.ptr, (unsigned int)o.smival.value.oid.len);
    else
        clear();
    return *this;
}

Oid &Oid::operator=(const char *dotted)
{
    assign_text(dotted);
    return *this;
}

SnmpSyntax &Oid::operator=(SnmpSyntax &val)
{
    if (this == &val)
        return *this;
    clear();
    // A value of another syntax, or an empty one, leaves this OID empty because clear has already
    // run.
    if (val.valid() && val.get_syntax() == sNMP_SYNTAX_OID && val.smival.value.oid.len)
        set_data(val.smival.value.oid.ptr, (unsigned int)val.smival.value.oid.len);
    return *this;
}

Oid &Oid::operator+=(const Oid &o)
{
    if (o.smival.value.oid.len == 0)
        return *this;
    assign_concat(smival.value.oid.ptr, smival.value.oid.len, o.smival.value.oid.ptr, o.smival.value.oid.len);
    return *this;
}

// Appends by printing the present value, joining the texts and parsing the result: 1.3 with ".6.1"
// becomes 1.3.6.1. A malformed tail empties the whole OID, not just the added part.
Oid &Oid::operator+=(const char *dotted)
{
    if (!dotted)
        return *this;
    if (*dotted == '.')
        dotted++;
    // DOTTED may be this OID's own printable text, which printing replaces.
    size_t extra = strlen(dotted);
    char *tail = new char[extra + 1];
    memcpy(tail, dotted, extra + 1);
    char *own = get_printable();
    size_t size = strlen(own) + 1 + extra + 1;
    char *text = new char[size];
    snprintf(text, size, "%s%s%s", own, *own ? "." : "", tail);
    delete[] tail;
    assign_text(text);
    delete[] text;
    return *this;
}

Oid &Oid::operator+=(unsigned long i)
{
    assign_concat(smival.value.oid.ptr, smival.value.oid.len, &i, 1);
    return *this;
}

unsigned long &Oid::operator[](int pos)
{
    static unsigned long scratch;
    if (pos < 0 || (unsigned long)pos >= smival.value.oid.len) {
        // The scratch cell is shared by all OIDs and zeroed at each such access, so a stray read
        // gives 0 and a stray write is forgotten.
        scratch = 0;
        return scratch;
    }
    return smival.value.oid.ptr[pos];
}

const unsigned long &Oid::operator[](int pos) const
{
    static const unsigned long zero = 0;
    if (pos < 0 || (unsigned long)pos >= smival.value.oid.len)
        return zero;
    return smival.value.oid.ptr[pos];
}

// Shortens the length and keeps the array as it is. An N above the length is refused, not clipped;
// reaching zero goes through clear so that valid() turns false.
void Oid::trim(unsigned long n)
{
    if (n == 0 || n > smival.value.oid.len)
        return;
    smival.value.oid.len -= n;
    if (smival.value.oid.len == 0)
        clear();
}

// Compares at most the first N elements. With N = 2, 1.3 and 1.3.6 are equal; with N = 3 the
// shorter one runs out first and is the smaller, giving -1. N = 0 gives 1 for any non-empty OID,
// which lets operator< rank it above an empty one.
int Oid::nCompare(unsigned long n, const Oid &o) const
{
    unsigned long mine = smival.value.oid.len, theirs = o.smival.value.oid.len;
    if (n == 0)
        return mine ? 1 : 0;
    unsigned long k = n;
    if (mine < k)
        k = mine;
    if (theirs < k)
        k = theirs;
    for (unsigned long i = 0; i < k; i++) {
        unsigned long a = smival.value.oid.ptr[i], b = o.smival.value.oid.ptr[i];
        if (a < b)
            return -1;
        if (a > b)
            return 1;
    }
    if (mine >= n && theirs >= n)
        return 0;
    if (mine < theirs)
        return -1;
    if (mine > theirs)
        return 1;
    return 0;
}

// If either side has fewer than N elements the result is -1 whichever is shorter, so that -1 is no
// ordering. Otherwise the last differing element decides: for 1.5.2 against 2.4.2 with N = 2, the
// 2s match and 5 > 4 gives 1.
int Oid::RnCompare(unsigned long n, const Oid &o) const
{
    unsigned long mine = smival.value.oid.len, theirs = o.smival.value.oid.len;
    if (mine < n || theirs < n)
        return -1;
    // Last N sub-identifiers, from the end towards the front.
    for (unsigned long i = 1; i <= n; i++) {
        unsigned long a = smival.value.oid.ptr[mine - i], b = o.smival.value.oid.ptr[theirs - i];
        if (a < b)
            return -1;
        if (a > b)
            return 1;
    }
    return 0;
}

// A leading dot is optional and an empty component counts as 0, so "1..3" gives 1.0.3. Each pass
// consumes at least one character, which is why an array as long as the text is large enough.
int Oid::StrToOid(const char *text, SmiLPOID dst)
{
    if (!text || !*text) {
        if (dst) {
            dst->ptr = nullptr;
            dst->len = 0;
        }
        return -1;
    }
    size_t max = strlen(text);
    unsigned long *work = new unsigned long[max];
    size_t count = 0;
    const char *p = text;
    for (;;) {
        if (*p == '.')
            p++;
        unsigned long number = 0;
        while (*p >= '0' && *p <= '9') {
            number = number * 10 + (unsigned long)(*p - '0');
            // Checked after every digit: 4294967295 passes and 4294967296 fails. Where unsigned
            // long has 64 bits, this also stops the multiplication from wrapping on long digit
            // strings.
            if (number > MAX_SUBID) {
                delete[] work;
                return -1;
            }
            p++;
        }
        if (*p != '.' && *p != '\0') {
            delete[] work;
            return -1;
        }
        work[count++] = number;
        if (*p == '\0' || count >= max)
            break;
    }
    if (dst) {
        unsigned long *fresh = new unsigned long[count];
        memcpy(fresh, work, count * sizeof(unsigned long));
        dst->ptr = fresh;
        dst->len = count;
    }
    delete[] work;
    return (int)count;
}

// Unlike StrToOid this allocates nothing: DST must already point to room for all of SRC's
// elements.
int Oid::OidCopy(SmiLPOID src, SmiLPOID dst)
{
    if (!src || src->len == 0 || !dst)
        return -1;
    memcpy(dst->ptr, src->ptr, src->len * sizeof(unsigned long));
    dst->len = src->len;
    return (int)src->len;
}

// Returns the text length plus one for the terminator, -1 for an empty source, or -2 when SIZE is
// too small.
int Oid::OidToStr(const SmiOID *src, unsigned long size, char *out)
{
    if (size)
        out[0] = 0;
    if (!src || src->len == 0)
        return -1;
    size_t used = 0;
    char digits[24];
    for (unsigned long i = 0; i < src->len; i++) {
        int n = snprintf(digits, sizeof digits, "%lu", src->ptr[i]);
        // Asks for room for a dot, the digits and the terminator before writing, so on -2 OUT
        // still holds a terminated run of whole sub-identifiers, or an empty text.
        if (used + (size_t)n + 2 > size)
            return -2;
        if (i)
            out[used++] = '.';
        memcpy(out + used, digits, (size_t)n + 1);
        used += (size_t)n;
    }
    return (int)used + 1;
}

// FIRST is 0-based and not checked here; the callers check the range. N = 0 gives an empty text.
char *Oid::print_range(unsigned long first, unsigned long n)
{
    delete[] iv_str;
    unsigned long size = smival.value.oid.len ? smival.value.oid.len * 11 : 1;
    iv_str = new char[size];
    iv_str[0] = 0;
    if (n) {
        SmiOID part;
        part.len = n;
        part.ptr = smival.value.oid.ptr + first;
        OidToStr(&part, size, iv_str);
    }
    return iv_str;
}

char *Oid::get_printable() { return print_range(0, smival.value.oid.len); }

char *Oid::get_printable(unsigned long n)
{
    if (n == 0 || n > smival.value.oid.len)
        return print_range(0, 0);
    return print_range(smival.value.oid.len - n, n);
}

char *Oid::get_printable(unsigned long start, unsigned long n)
{
    if (n == 0 || start == 0 || start - 1 + n > smival.value.oid.len)
        return print_range(0, 0);
    return print_range(start - 1, n);
}

// The length test is needed because nCompare ignores what follows the first b.len() elements: it
// returns 0 for 1.3.6 against 1.3.
bool operator==(const Oid &a, const Oid &b) { return a.len() == b.len() && a.nCompare(b.len(), b) == 0; }
bool operator!=(const Oid &a, const Oid &b) { return !(a == b); }
bool operator<(const Oid &a, const Oid &b)
{
    int r = a.nCompare(b.len(), b);
    if (r < 0)
        return true;
    if (r > 0)
        return false;
    return a.len() < b.len();
}
bool operator<=(const Oid &a, const Oid &b) { return a < b || a == b; }
bool operator>(const Oid &a, const Oid &b) { return !(a <= b); }
bool operator>=(const Oid &a, const Oid &b) { return !(a < b); }
// The text forms parse into a temporary OID, so a null or malformed text compares as an empty one.
bool operator==(const Oid &a, const char *b) { return a == Oid(b); }
bool operator!=(const Oid &a, const char *b) { return a != Oid(b); }
bool operator<(const Oid &a, const char *b) { return a < Oid(b); }
bool operator<=(const Oid &a, const char *b) { return a <= Oid(b); }
bool operator>(const Oid &a, const char *b) { return a > Oid(b); }
bool operator>=(const Oid &a, const char *b) { return a >= Oid(b); }
