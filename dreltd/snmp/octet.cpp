/*
 * Stores a byte string of explicit length and turns it into text or a hex dump. Changes to the
 * contents go through replace or append, which build a new buffer before freeing the old one. A
 * separate validity flag records whether the last conversion from another SNMP value worked. The
 * printable forms are built on request into a second buffer owned by the object.
 */
#include "octet.h"

#include <cstdio>
#include <cstring>

OctetStr::OctetStr() : SnmpSyntax(), output_buffer(nullptr), validity(1)
{
    smival.syntax = sNMP_SYNTAX_OCTETS;
    smival.value.string.len = 0;
    smival.value.string.ptr = nullptr;
}

OctetStr::OctetStr(const char *text) : OctetStr()
{
    // A null pointer gives a valid empty string.
    if (text)
        replace((const unsigned char *)text, strlen(text));
}

OctetStr::OctetStr(const unsigned char *bytes, unsigned long n) : OctetStr() { replace(bytes, n); }

OctetStr::OctetStr(const OctetStr &o) : OctetStr()
{
    if (o.len() == 0)
        return;
    if (!o.validity) {
        validity = 0;
        return;
    }
    replace(o.data(), o.len());
}

OctetStr::~OctetStr()
{
    delete[] smival.value.string.ptr;
    delete[] output_buffer;
}

void OctetStr::replace(const unsigned char *bytes, unsigned long n)
{
    unsigned char *fresh = nullptr;
    // Null bytes or a zero length are both stored as a null pointer with length 0, so the two
    // fields agree.
    if (bytes && n) {
        fresh = new unsigned char[n];
        memcpy(fresh, bytes, n);
    } else {
        n = 0;
    }
    // Freed only after the copy, so bytes may point into the current contents.
    delete[] smival.value.string.ptr;
    smival.value.string.ptr = fresh;
    smival.value.string.len = n;
}

void OctetStr::append(const unsigned char *bytes, unsigned long n)
{
    if (!bytes || !n)
        return;
    unsigned long old = len();
    unsigned char *fresh = new unsigned char[old + n];
    // An empty string has a null pointer, which must not be given to memcpy.
    if (old)
        memcpy(fresh, data(), old);
    memcpy(fresh + old, bytes, n);
    delete[] smival.value.string.ptr;
    smival.value.string.ptr = fresh;
    smival.value.string.len = old + n;
}

void OctetStr::set_data(const unsigned char *bytes, unsigned long n)
{
    replace(bytes, n);
    validity = 1;
}

OctetStr &OctetStr::operator=(const char *text)
{
    replace((const unsigned char *)text, text ? strlen(text) : 0);
    validity = 1;
    return *this;
}

OctetStr &OctetStr::operator=(const OctetStr &o)
{
    // An invalid source leaves this string as it was, unlike the SnmpSyntax assignment, which
    // empties it and marks it invalid.
    if (this == &o || !o.validity)
        return *this;
    replace(o.data(), o.len());
    validity = 1;
    return *this;
}

SnmpSyntax &OctetStr::operator=(SnmpSyntax &val)
{
    // Needed because the contents are cleared before val is read; assigning to itself would lose
    // them.
    if (this == &val)
        return *this;
    replace(nullptr, 0);
    validity = 0;
    SmiUINT32 syn = val.get_syntax();
    // IP address values are accepted as well, since their bytes sit in the same string member.
    if (val.valid() && (syn == sNMP_SYNTAX_OCTETS || syn == sNMP_SYNTAX_IPADDR)) {
        replace(val.smival.value.string.ptr, val.smival.value.string.len);
        validity = 1;
    }
    return *this;
}

OctetStr &OctetStr::operator+=(const char *text)
{
    if (text)
        append((const unsigned char *)text, strlen(text));
    return *this;
}

OctetStr &OctetStr::operator+=(unsigned char c)
{
    append(&c, 1);
    return *this;
}

OctetStr &OctetStr::operator+=(const OctetStr &o)
{
    if (!o.validity || o.len() == 0)
        return *this;
    // Works from a separate copy when a string is appended to itself.
    if (&o == this) {
        OctetStr copy(o);
        append(copy.data(), copy.len());
    } else {
        append(o.data(), o.len());
    }
    return *this;
}

unsigned char &OctetStr::operator[](int pos)
{
    // One byte shared by all strings. It is reset to 0 on each access outside the range, so a
    // write there is lost and a read gives 0.
    static unsigned char scratch;
    if (pos < 0 || (unsigned long)pos >= len()) {
        scratch = 0;
        return scratch;
    }
    return smival.value.string.ptr[pos];
}

int OctetStr::nCompare(unsigned long n, const OctetStr &o) const
{
    if (len() == 0)
        return (o.len() != 0 && n != 0) ? -1 : 0;
    if (o.len() == 0)
        return 1;
    unsigned long k = n;
    if (len() < k)
        k = len();
    if (o.len() < k)
        k = o.len();
    for (unsigned long i = 0; i < k; i++) {
        // Bytes compare as unsigned values, so 0x80 sorts above 0x7F.
        if (data()[i] < o.data()[i])
            return -1;
        if (data()[i] > o.data()[i])
            return 1;
    }
    return 0;
}

char *OctetStr::get_printable()
{
    for (unsigned long i = 0; i < len(); i++) {
        unsigned char c = data()[i];
        // One byte outside printable ASCII, other than a line feed or carriage return, switches
        // the whole value to the hex dump. A tab does so, and so does a zero byte, which would
        // otherwise cut the text short.
        if ((c < 0x20 || c > 0x7E) && c != '\n' && c != '\r')
            return get_printable_hex();
    }
    delete[] output_buffer;
    output_buffer = new char[len() + 1];
    if (len())
        memcpy(output_buffer, data(), len());
    // The stored bytes carry no terminator, so one is added here; an empty value gives an empty
    // string.
    output_buffer[len()] = 0;
    return output_buffer;
}

char *OctetStr::get_printable_hex()
{
    delete[] output_buffer;
    // A line takes at most 71 characters: 2 spaces, 48 for hex, 3 spaces, 16 for text and 2 for
    // the line end. For 20 bytes this reserves 72 + 73 = 145, while the two lines need 71 + 59 and
    // a terminator, 131.
    unsigned long size = (len() / 16) * 72 + 73;
    output_buffer = new char[size];
    char *out = output_buffer;
    *out = 0;
    for (unsigned long line = 0; line < len(); line += 16) {
        unsigned long n = len() - line < 16 ? len() - line : 16;
        *out++ = ' ';
        *out++ = ' ';
        for (unsigned long i = 0; i < n; i++)
            out += snprintf(out, 4, "%2.2X ", data()[line + i]);
        // Fills the missing hex columns of a short last line so that its text column lines up with
        // the others.
        for (unsigned long i = n; i < 16; i++) {
            *out++ = ' ';
            *out++ = ' ';
            *out++ = ' ';
        }
        memcpy(out, "   ", 3);
        out += 3;
        for (unsigned long i = 0; i < n; i++) {
            unsigned char c = data()[line + i];
            *out++ = (c >= 0x20 && c <= 0x7E) ? (char)c : '.';
        }
        *out++ = '\r';
        *out++ = '\n';
        *out = 0;
    }
    return output_buffer;
}

bool operator==(const OctetStr &a, const OctetStr &b) { return a.nCompare(b.len(), b) == 0; }
bool operator!=(const OctetStr &a, const OctetStr &b) { return a.nCompare(b.len(), b) != 0; }
bool operator<(const OctetStr &a, const OctetStr &b) { return a.nCompare(b.len(), b) < 0; }
bool operator<=(const OctetStr &a, const OctetStr &b) { return a.nCompare(b.len(), b) <= 0; }
bool operator>(const OctetStr &a, const OctetStr &b) { return a.nCompare(b.len(), b) > 0; }
bool operator>=(const OctetStr &a, const OctetStr &b) { return a.nCompare(b.len(), b) >= 0; }
// The text is wrapped in a temporary OctetStr, so a null pointer compares as an empty string.
bool operator==(const OctetStr &a, const char *b) { return a == OctetStr(b); }
bool operator!=(const OctetStr &a, const char *b) { return a != OctetStr(b); }
bool operator<(const OctetStr &a, const char *b) { return a < OctetStr(b); }
bool operator<=(const OctetStr &a, const char *b) { return a <= OctetStr(b); }
bool operator>(const OctetStr &a, const char *b) { return a > OctetStr(b); }
bool operator>=(const OctetStr &a, const char *b) { return a >= OctetStr(b); }
