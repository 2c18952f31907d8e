/*
 * Converts network addresses between text and raw bytes. For the concrete kinds, parsing fills
 * address_buffer and sets valid_flag, and format_output then renders the bytes as the text that
 * printing and comparison read. Kinds with a port or socket reuse their base class for the leading
 * bytes and store a 16-bit number right after them. The record smival points into the object's own
 * buffer, so copies go through assignment instead of duplicating that pointer. GenAddress owns one
 * heap address of a concrete kind, mirrors its bytes and forwards text, syntax and type requests
 * to it.
 */
#include "address.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

// ---- Address ---------------------------------------------------------------

Address::Address() : SnmpSyntax(), valid_flag(0)
{
    memset(address_buffer, 0, sizeof address_buffer);
    bind_bytes(sNMP_SYNTAX_NULL, 0);
}

Address::Address(const Address &) : Address() {}

void Address::bind_bytes(SmiUINT32 syntax, SmiUINT32 n)
{
    smival.syntax = syntax;
    smival.value.string.len = n;
    smival.value.string.ptr = address_buffer;
}

void Address::copy_bytes(const Address &a, SmiUINT32 n)
{
    // When the source is invalid only the flag changes; the old bytes stay in the buffer and must
    // not be read as an address.
    valid_flag = a.valid_flag;
    if (valid_flag)
        memcpy(address_buffer, a.address_buffer, n);
}

bool Address::take_bytes(const SnmpSyntax &val, SmiUINT32 n)
{
    // A false return leaves both valid_flag and the bytes as they were, so callers clear the flag
    // before trying.
    if (!val.valid() || val.smival.value.string.len != n)
        return false;
    memcpy(address_buffer, val.smival.value.string.ptr, n);
    valid_flag = 1;
    return true;
}

SnmpSyntax &Address::assign_octets(SnmpSyntax &val, SmiUINT32 n)
{
    // Self-assignment has to leave early, because clearing valid_flag below would also invalidate
    // the source before it is read.
    if (this == &val)
        return *this;
    valid_flag = 0;
    if (val.get_syntax() == sNMP_SYNTAX_OCTETS)
        take_bytes(val, n);
    // Virtual call, so the text of the concrete class is rebuilt, or emptied when the value was
    // refused.
    format_output();
    return *this;
}

unsigned char &Address::operator[](int i)
{
    // The result is a reference into the buffer; writing through it changes neither valid_flag nor
    // the text until format_output runs.
    if (i < 0 || i >= ADDRBUF)
        return address_buffer[0];
    return address_buffer[i];
}

void Address::trim_white_space(char *text)
{
    char *p = text;
    while (*p == ' ')
        p++;
    // The regions overlap, hence memmove; the extra byte carries the terminator along.
    if (p != text)
        memmove(text, p, strlen(p) + 1);
    char *blank = strchr(text, ' ');
    if (blank)
        *blank = 0;
}

bool operator==(const Address &a, const Address &b) { return strcmp((const char *)a, (const char *)b) == 0; }
bool operator!=(const Address &a, const Address &b) { return strcmp((const char *)a, (const char *)b) != 0; }
bool operator<(const Address &a, const Address &b) { return strcmp((const char *)a, (const char *)b) < 0; }
bool operator<=(const Address &a, const Address &b) { return strcmp((const char *)a, (const char *)b) <= 0; }
bool operator>(const Address &a, const Address &b) { return strcmp((const char *)a, (const char *)b) > 0; }
bool operator>=(const Address &a, const Address &b) { return strcmp((const char *)a, (const char *)b) >= 0; }

// A null text stands for the absent address.
bool operator==(const Address &a, const char *b) { return b ? strcmp((const char *)a, b) == 0 : !a.valid(); }
bool operator!=(const Address &a, const char *b) { return !(a == b); }
// In the ordering a null text equals an invalid address and lies below every valid one, so nothing
// is less than it and everything is greater or equal.
bool operator<(const Address &a, const char *b) { return b ? strcmp((const char *)a, b) < 0 : false; }
bool operator<=(const Address &a, const char *b) { return b ? strcmp((const char *)a, b) <= 0 : !a.valid(); }
bool operator>(const Address &a, const char *b) { return b ? strcmp((const char *)a, b) > 0 : a.valid() != 0; }
bool operator>=(const Address &a, const char *b) { return b ? strcmp((const char *)a, b) >= 0 : true; }

// Fills OUT[0..N-1] from 2*N hex digits; false on any other character.
static bool hex_bytes(const char *text, unsigned char *out, int n)
{
    // Checking all digits before converting keeps OUT untouched on failure. The terminator is not
    // a hex digit, so a short text ends the loop without reading past its end.
    for (int i = 0; i < 2 * n; i++)
        if (!isxdigit((unsigned char)text[i]))
            return false;
    for (int i = 0; i < n; i++) {
        char pair[3] = {text[2 * i], text[2 * i + 1], 0};
        out[i] = (unsigned char)strtoul(pair, nullptr, 16);
    }
    return true;
}

// Copies TEXT into BUF (SIZE bytes) when shorter than SIZE.
static bool copy_short(const char *text, char *buf, size_t size)
{
    // Text that does not fit is refused rather than truncated, and BUF is then left unchanged; a
    // null text is refused too.
    if (!text || strlen(text) >= size)
        return false;
    memcpy(buf, text, strlen(text) + 1);
    return true;
}

// WORK = TEXT without its leading blanks and cut at the next blank, when
// TEXT is shorter than WORK.
static bool trimmed_copy(const char *text, char (&work)[30])
{
    // The limit of 29 characters applies before trimming, so leading and trailing blanks count
    // towards it.
    if (!copy_short(text, work, sizeof work))
        return false;
    Address::trim_white_space(work);
    return true;
}

// The 16-bit number in network order at P, and its store.
static unsigned short get16(const unsigned char *p) { return (unsigned short)((p[0] << 8) | p[1]); }
static void put16(unsigned char *p, unsigned short v)
{
    // Splitting by shifts gives the same byte order on any host: 8080 is stored as 31, 144, and
    // get16 rebuilds it as 31 * 256 + 144.
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)(v & 0xFF);
}

// Cuts WORK at the first of the SEPS characters it holds, tried in order,
// and gives the number after it; 0 when it holds none.
static unsigned short cut_number(char *work, const char *seps)
{
    for (; *seps; seps++) {
        char *at = strchr(work, *seps);
        if (at) {
            *at = 0;
            // Reading stops at the first non-digit, a suffix without digits gives 0, and the cast
            // keeps the low 16 bits, so 65537 becomes 1.
            return (unsigned short)strtol(at + 1, nullptr, 10);
        }
    }
    return 0;
}

// OUT = "BASE/N" for a valid address, empty otherwise.
static void format_suffixed(char *out, size_t size, int valid, const char *base, unsigned short n)
{
    if (!valid || snprintf(out, size, "%s/%d", base, n) < 0)
        out[0] = 0;
}

// ---- IpAddress -------------------------------------------------------------

IpAddress::IpAddress() : Address(), iv_friendly_name_status(0)
{
    bind_bytes(sNMP_SYNTAX_IPADDR, 4);
    output_buffer[0] = 0;
    iv_friendly_name[0] = 0;
}

IpAddress::IpAddress(const char *text) : IpAddress()
{
    // parse_address only fills bytes and flags; format_output has to follow it before the text is
    // read.
    IpAddress::parse_address(text);
    IpAddress::format_output();
}

IpAddress::IpAddress(const IpAddress &a) : IpAddress() { *this = a; }

IpAddress::IpAddress(const GenAddress &g) : IpAddress()
{
    // The copy is made by parsing the printable text of the generic address. For a UDP source the
    // port is parsed as well, but copy_ip takes only the first four bytes.
    addr_type t = g.get_type();
    if (g.valid() && t == type_ip) {
        IpAddress tmp((const char *)g);
        copy_ip(tmp);
    } else if (g.valid() && t == type_udp) {
        UdpAddress tmp((const char *)g);
        copy_ip(tmp);
    }
    IpAddress::format_output();
}

void IpAddress::copy_ip(const IpAddress &a)
{
    // copy_bytes must come first, since it sets the valid_flag that decides whether the friendly
    // name is taken over.
    copy_bytes(a, 4);
    iv_friendly_name[0] = 0;
    if (valid_flag)
        memcpy(iv_friendly_name, a.iv_friendly_name, sizeof iv_friendly_name);
}

void IpAddress::set_bytes(const unsigned char *b)
{
    memcpy(address_buffer, b, 4);
    iv_friendly_name[0] = 0;
    valid_flag = 1;
    format_output();
}

IpAddress &IpAddress::operator=(const IpAddress &a)
{
    if (this == &a)
        return *this;
    copy_ip(a);
    format_output();
    return *this;
}

SnmpSyntax &IpAddress::operator=(SnmpSyntax &val)
{
    if (this == &val)
        return *this;
    valid_flag = 0;
    SmiUINT32 syn = val.get_syntax();
    // A 4-byte value is accepted under either syntax. A UdpAddress also reports octets but has 6
    // bytes, so take_bytes refuses it and the result is invalid.
    if ((syn == sNMP_SYNTAX_OCTETS || syn == sNMP_SYNTAX_IPADDR) && take_bytes(val, 4))
        iv_friendly_name[0] = 0;
    format_output();
    return *this;
}

// Writes each field into address_buffer as it goes, so a failed parse can leave some bytes
// changed. It does not touch valid_flag; the caller sets that from the result.
int IpAddress::parse_dotted_ipstring(const char *text)
{
    char work[30];
    if (!trimmed_copy(text, work))
        return 0;
    size_t n = strlen(work);
    // Four fields of three digits and three dots make 15 characters, the longest possible form.
    if (n < 1 || n > 15)
        return 0;
    int dots = 0;
    for (size_t i = 0; i < n; i++)
        if (work[i] == '.')
            dots++;
    if (dots != 3)
        return 0;
    int fields = 0;
    bool failed = false;
    char *save = nullptr;
    // strtok_r skips empty fields, so "1..2.3" passes the dot count but yields only three fields
    // and fails the final check.
    for (char *f = strtok_r(work, ".", &save); f; f = strtok_r(nullptr, ".", &save)) {
        if (fields >= 4)
            return 0;
        size_t len = strlen(f);
        if (len > 3)
            return 0;
        for (size_t i = 0; i < len; i++)
            if (!isdigit((unsigned char)f[i]))
                return 0;
        long v = strtol(f, nullptr, 10);
        // Zero is accepted only as the single digit "0". Values above 255 and forms such as "00"
        // mark the whole address as failed, while "01" passes as 1.
        if (v >= 1 && v <= 255)
            address_buffer[fields] = (unsigned char)v;
        else if (strcmp(f, "0") == 0)
            address_buffer[fields] = 0;
        else {
            address_buffer[fields] = (unsigned char)v;
            failed = true;
        }
        fields++;
    }
    return fields == 4 && !failed;
}

// Tries the dotted form first, so numeric text needs no name lookup. Other text goes to the
// resolver, which can block; its error code is kept for friendly_name to report.
int IpAddress::parse_address(const char *text)
{
    iv_friendly_name[0] = 0;
    iv_friendly_name_status = 0;
    valid_flag = 0;
    if (!text)
        return 0;
    if (parse_dotted_ipstring(text)) {
        valid_flag = 1;
        return 1;
    }
    struct hostent *h = gethostbyname(text);
    if (!h) {
        iv_friendly_name_status = h_errno;
        return 0;
    }
    if (h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list[0])
        return 0;
    struct in_addr in;
    // Only the first address of the host is used. The bytes are copied out because gethostbyname
    // returns storage that later lookups may overwrite.
    memcpy(&in, h->h_addr_list[0], 4);
    if (parse_dotted_ipstring(inet_ntoa(in))) {
        // The name that was looked up becomes the friendly name, which spares a reverse lookup
        // later. A name too long for the buffer is not stored, and friendly_name then asks the
        // resolver.
        copy_short(text, iv_friendly_name, sizeof iv_friendly_name);
        valid_flag = 1;
    }
    return valid_flag;
}

// Writes the four bytes at B as dotted decimal text at OUT (16 bytes room).
static void dotted_quad(const unsigned char *b, char *out)
{
    for (int i = 0; i < 4; i++) {
        unsigned v = b[i];
        if (v >= 100)
            *out++ = (char)('0' + v / 100);
        // Tests the whole value, not the tens digit, so the middle zero of 105 is written while 5
        // stays a single digit.
        if (v >= 10)
            *out++ = (char)('0' + v / 10 % 10);
        *out++ = (char)('0' + v % 10);
        *out++ = i < 3 ? '.' : 0;
    }
}

void IpAddress::format_output()
{
    if (valid_flag)
        dotted_quad(address_buffer, output_buffer);
    else
        output_buffer[0] = 0;
}

char *IpAddress::friendly_name(int &status)
{
    // The reverse lookup runs only while no name is stored, so a successful result is reused by
    // later calls. The returned pointer refers to the object's own buffer.
    if (iv_friendly_name[0] == 0 && valid_flag) {
        struct hostent *h = gethostbyaddr(address_buffer, 4, AF_INET);
        if (h && h->h_name)
            copy_short(h->h_name, iv_friendly_name, sizeof iv_friendly_name);
        else
            iv_friendly_name_status = h_errno;
    }
    status = iv_friendly_name_status;
    return iv_friendly_name;
}

void IpAddress::mask(const IpAddress &m)
{
    if (!valid_flag || !m.valid_flag)
        return;
    for (int i = 0; i < 4; i++)
        address_buffer[i] &= m.address_buffer[i];
    format_output();
}

// ---- UdpAddress ------------------------------------------------------------

UdpAddress::UdpAddress() : IpAddress()
{
    // Replaces the 4-byte binding made by the IpAddress constructor: four address bytes followed
    // by two port bytes, reported as an octet string.
    bind_bytes(sNMP_SYNTAX_OCTETS, 6);
    output_buffer[0] = 0;
}

UdpAddress::UdpAddress(const char *text) : UdpAddress()
{
    UdpAddress::parse_address(text);
    UdpAddress::format_output();
}

UdpAddress::UdpAddress(const UdpAddress &a) : UdpAddress() { *this = a; }

UdpAddress::UdpAddress(const IpAddress &a) : UdpAddress()
{
    // The port bytes are still zero from the Address constructor, so the result has port 0.
    copy_ip(a);
    UdpAddress::format_output();
}

UdpAddress::UdpAddress(const GenAddress &g) : UdpAddress()
{
    if (g.valid() && g.get_type() == type_udp) {
        UdpAddress tmp((const char *)g);
        *this = tmp;
    } else if (g.valid() && g.get_type() == type_ip) {
        // The cast selects the assignment from a general value, whose IpAddress branch yields the
        // same address with port 0.
        IpAddress tmp((const char *)g);
        *this = static_cast<SnmpSyntax &>(tmp);
    }
    UdpAddress::format_output();
}

UdpAddress &UdpAddress::operator=(const UdpAddress &a)
{
    if (this == &a)
        return *this;
    // Sets valid_flag, which the two port lines below depend on.
    copy_ip(a);
    address_buffer[4] = valid_flag ? a.address_buffer[4] : 0;
    address_buffer[5] = valid_flag ? a.address_buffer[5] : 0;
    format_output();
    return *this;
}

SnmpSyntax &UdpAddress::operator=(SnmpSyntax &val)
{
    if (this == &val)
        return *this;
    valid_flag = 0;
    if (val.valid()) {
        SmiUINT32 syn = val.get_syntax();
        if (syn == sNMP_SYNTAX_OCTETS && take_bytes(val, 6)) {
            iv_friendly_name[0] = 0;
        } else if (syn == sNMP_SYNTAX_IPADDR) {
            // The dotted text carries no port suffix, so parsing it gives port 0.
            UdpAddress tmp(val.get_printable());
            *this = tmp;
        }
    }
    format_output();
    return *this;
}

int UdpAddress::parse_address(const char *text)
{
    valid_flag = 0;
    char work[OUTBUFF];
    if (!copy_short(text, work, sizeof work))
        return 0;
    // The suffix has to be cut off first, because IpAddress::parse_address would not recognise
    // dotted text with a port attached.
    unsigned short port = cut_number(work, ":/");
    // The class name is needed here: a plain virtual call would come back to this method.
    IpAddress::parse_address(work);
    put16(address_buffer + 4, port);
    return valid_flag;
}

void UdpAddress::format_output()
{
    IpAddress::format_output();
    format_suffixed(output_buffer, sizeof output_buffer, valid_flag, IpAddress::output_buffer, get_port());
}

void UdpAddress::set_port(unsigned short p)
{
    put16(address_buffer + 4, p);
    format_output();
}

unsigned short UdpAddress::get_port() const { return valid_flag ? get16(address_buffer + 4) : 0; }

// ---- IpxAddress ------------------------------------------------------------

IpxAddress::IpxAddress() : Address(), separator(0)
{
    bind_bytes(sNMP_SYNTAX_OCTETS, 10);
    output_buffer[0] = 0;
}

IpxAddress::IpxAddress(const char *text) : IpxAddress()
{
    IpxAddress::parse_address(text);
    IpxAddress::format_output();
}

IpxAddress::IpxAddress(const IpxAddress &a) : IpxAddress() { *this = a; }

IpxAddress::IpxAddress(const GenAddress &g) : IpxAddress()
{
    if (g.valid() && g.get_type() == type_ipx) {
        IpxAddress tmp((const char *)g);
        *this = tmp;
    } else if (g.valid() && g.get_type() == type_ipxsock) {
        // The first 10 of the 12 bytes are the IPX address; the socket in the last two is dropped.
        IpxSockAddress tmp((const char *)g);
        valid_flag = tmp.valid();
        if (valid_flag)
            memcpy(address_buffer, &tmp[0], 10);
    }
    IpxAddress::format_output();
}

IpxAddress &IpxAddress::operator=(const IpxAddress &a)
{
    if (this == &a)
        return *this;
    copy_bytes(a, 10);
    separator = a.separator;
    format_output();
    return *this;
}

SnmpSyntax &IpxAddress::operator=(SnmpSyntax &val)
{
    return assign_octets(val, 10);
}

int IpxAddress::parse_address(const char *text)
{
    valid_flag = 0;
    char work[30];
    if (!trimmed_copy(text, work))
        return 0;
    size_t n = strlen(work);
    // Eight network digits, a separator and twelve node digits make 21 characters; a '-' in the
    // middle of the node part makes 22.
    if (n != 21 && n != 22)
        return 0;
    for (size_t i = 0; i < n; i++)
        work[i] = (char)tolower((unsigned char)work[i]);
    // Removes that middle dash, as in "00000001:000102-030405", moving the terminator too. A
    // 21-character text with a dash here ends up one digit short and is refused below.
    if (work[15] == '-')
        memmove(work + 15, work + 16, n - 15);
    char sep = work[8];
    if (sep != ':' && sep != '-' && sep != '.')
        return 0;
    separator = sep;
    char *at = strchr(work, sep);
    if (at - work != 8 || strlen(at + 1) != 12)
        return 0;
    // The first four bytes may already be written when the node part fails, but valid_flag is
    // still 0 then.
    if (!hex_bytes(work, address_buffer, 4) || !hex_bytes(at + 1, address_buffer + 4, 6))
        return 0;
    valid_flag = 1;
    return 1;
}

void IpxAddress::format_output()
{
    if (valid_flag) {
        const unsigned char *b = address_buffer;
        // The text uses '-' whatever separator was parsed; parse_address accepts this form again,
        // which the conversions through text rely on.
        snprintf(output_buffer, sizeof output_buffer, "%02x%02x%02x%02x%c%02x%02x%02x%02x%02x%02x", b[0], b[1],
                 b[2], b[3], '-', b[4], b[5], b[6], b[7], b[8], b[9]);
    } else {
        output_buffer[0] = 0;
    }
}

int IpxAddress::get_hostid(MacAddress &mac)
{
    if (!valid_flag)
        return 0;
    char text[OUTBUFF];
    // The node part starts after the four network bytes. It is passed on in the colon form that
    // MacAddress parses.
    const unsigned char *b = address_buffer + 4;
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    MacAddress tmp(text);
    mac = tmp;
    return mac.valid();
}

// ---- IpxSockAddress --------------------------------------------------------

IpxSockAddress::IpxSockAddress() : IpxAddress()
{
    bind_bytes(sNMP_SYNTAX_OCTETS, 12);
    output_buffer[0] = 0;
}

IpxSockAddress::IpxSockAddress(const char *text) : IpxSockAddress()
{
    IpxSockAddress::parse_address(text);
    IpxSockAddress::format_output();
}

IpxSockAddress::IpxSockAddress(const IpxSockAddress &a) : IpxSockAddress() { *this = a; }

IpxSockAddress::IpxSockAddress(const IpxAddress &a) : IpxSockAddress()
{
    IpxAddress::operator=(a);
    address_buffer[10] = address_buffer[11] = 0;
    IpxSockAddress::format_output();
}

IpxSockAddress::IpxSockAddress(const GenAddress &g) : IpxSockAddress()
{
    if (g.valid() && g.get_type() == type_ipx) {
        IpxAddress tmp((const char *)g);
        IpxAddress::operator=(tmp);
        address_buffer[10] = address_buffer[11] = 0;
    } else if (g.valid() && g.get_type() == type_ipxsock) {
        IpxSockAddress tmp((const char *)g);
        *this = tmp;
    }
    IpxSockAddress::format_output();
}

IpxSockAddress &IpxSockAddress::operator=(const IpxSockAddress &a)
{
    if (this == &a)
        return *this;
    copy_bytes(a, 12);
    separator = a.separator;
    // copy_bytes leaves the bytes alone for an invalid source, so the old socket is cleared
    // explicitly.
    if (!valid_flag)
        address_buffer[10] = address_buffer[11] = 0;
    format_output();
    return *this;
}

SnmpSyntax &IpxSockAddress::operator=(SnmpSyntax &val)
{
    if (this == &val)
        return *this;
    valid_flag = 0;
    if (val.valid() && val.get_syntax() == sNMP_SYNTAX_OCTETS) {
        // Going through the text first lets a 10-byte IpxAddress be assigned, with socket 0. If
        // the text is no IPX address, exactly 12 raw bytes are required.
        IpxSockAddress tmp(val.get_printable());
        if (tmp.valid())
            *this = tmp;
        else
            take_bytes(val, 12);
    }
    format_output();
    return *this;
}

int IpxSockAddress::parse_address(const char *text)
{
    valid_flag = 0;
    char work[OUTBUFF];
    if (!copy_short(text, work, sizeof work))
        return 0;
    // Only '/' introduces the socket, because ':' may be the separator between network and node.
    unsigned short sock = cut_number(work, "/");
    IpxAddress::parse_address(work);
    put16(address_buffer + 10, sock);
    return valid_flag;
}

void IpxSockAddress::format_output()
{
    // Must run first: it renders the network and node text that the next line extends with the
    // socket.
    IpxAddress::format_output();
    format_suffixed(output_buffer, sizeof output_buffer, valid_flag, IpxAddress::output_buffer, get_socket());
}

void IpxSockAddress::set_socket(unsigned short s) { put16(address_buffer + 10, s); }

unsigned short IpxSockAddress::get_socket() const { return valid_flag ? get16(address_buffer + 10) : 0; }

// ---- MacAddress ------------------------------------------------------------

MacAddress::MacAddress() : Address()
{
    bind_bytes(sNMP_SYNTAX_OCTETS, 6);
    output_buffer[0] = 0;
}

MacAddress::MacAddress(const char *text) : MacAddress()
{
    MacAddress::parse_address(text);
    MacAddress::format_output();
}

MacAddress::MacAddress(const MacAddress &a) : MacAddress() { *this = a; }

MacAddress::MacAddress(const GenAddress &g) : MacAddress()
{
    if (g.valid() && g.get_type() == type_mac) {
        MacAddress tmp((const char *)g);
        *this = tmp;
    }
    MacAddress::format_output();
}

MacAddress &MacAddress::operator=(const MacAddress &a)
{
    if (this == &a)
        return *this;
    copy_bytes(a, 6);
    format_output();
    return *this;
}

SnmpSyntax &MacAddress::operator=(SnmpSyntax &val)
{
    return assign_octets(val, 6);
}

int MacAddress::parse_address(const char *text)
{
    valid_flag = 0;
    char work[30];
    if (!trimmed_copy(text, work))
        return 0;
    if (strlen(work) != 17)
        return 0;
    char digits[13];
    int k = 0;
    // Positions 2, 5, 8, 11 and 14 must be colons; the other twelve characters are gathered so
    // that hex_bytes can read them as one run.
    for (int i = 0; i < 17; i++) {
        if (i % 3 == 2) {
            if (work[i] != ':')
                return 0;
        } else {
            digits[k++] = work[i];
        }
    }
    digits[12] = 0;
    if (!hex_bytes(digits, address_buffer, 6))
        return 0;
    valid_flag = 1;
    return 1;
}

void MacAddress::format_output()
{
    if (valid_flag) {
        const unsigned char *b = address_buffer;
        snprintf(output_buffer, sizeof output_buffer, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3],
                 b[4], b[5]);
    } else {
        output_buffer[0] = 0;
    }
}

unsigned int MacAddress::hashFunction() const
{
    const unsigned char *b = address_buffer;
    // Weights the three 16-bit halves differently so that swapping them usually changes the
    // result: 00:00:00:00:00:01 gives 7 and 00:01:00:00:00:00 gives 19. The largest sum, 65535 *
    // 39, fits an int.
    return (unsigned int)((b[0] * 256 + b[1]) * 19 + (b[2] * 256 + b[3]) * 13 + (b[4] * 256 + b[5]) * 7);
}

// ---- GenAddress ------------------------------------------------------------

// A heap copy of A as a plain address (a generic address gives its held one).
static Address *plain_clone(const SnmpSyntax &a)
{
    // Unwrapping keeps a generic address from holding another generic one. The caller owns the
    // result, which is null when there is no address to copy.
    const GenAddress *g = dynamic_cast<const GenAddress *>(&a);
    if (g)
        return g->held() ? plain_clone(*g->held()) : nullptr;
    SnmpSyntax *c = a.clone();
    Address *addr = dynamic_cast<Address *>(c);
    if (!addr)
        delete c;
    return addr;
}

GenAddress::GenAddress() : Address(), address(nullptr)
{
    output_buffer[0] = 0;
}

GenAddress::GenAddress(const char *text) : GenAddress() { GenAddress::parse_address(text); }

GenAddress::GenAddress(const Address &a) : GenAddress()
{
    if (a.valid())
        hold(plain_clone(a));
}

GenAddress::GenAddress(const GenAddress &g) : GenAddress()
{
    if (g.valid_flag && g.address)
        hold(plain_clone(*g.address));
}

GenAddress::~GenAddress() { delete address; }

void GenAddress::hold(Address *a)
{
    // Handing in the pointer already held only refreshes the mirror; deleting it first would leave
    // a dangling pointer.
    if (a != address) {
        delete address;
        address = a;
    }
    valid_flag = 0;
    smival.syntax = address ? address->get_syntax() : sNMP_SYNTAX_NULL;
    smival.value.string.len = 0;
    smival.value.string.ptr = address_buffer;
    // An invalid held address is still owned, but the mirror then has length 0 and valid_flag
    // stays 0.
    if (address && address->valid()) {
        valid_flag = 1;
        SmiUINT32 n = address->smival.value.string.len;
        if (n > ADDRBUF)
            n = ADDRBUF;
        memcpy(address_buffer, address->smival.value.string.ptr, n);
        smival.value.string.len = n;
    }
}

GenAddress &GenAddress::operator=(const GenAddress &g)
{
    if (this == &g)
        return *this;
    // The clone is made before hold deletes the old address, and each object ends up owning its
    // own copy.
    hold(g.address ? plain_clone(*g.address) : nullptr);
    return *this;
}

SnmpSyntax &GenAddress::operator=(SnmpSyntax &val)
{
    if (this == &val)
        return *this;
    hold(nullptr);
    if (!val.valid())
        return *this;
    if (val.get_syntax() == sNMP_SYNTAX_OCTETS) {
        Address *a = nullptr;
        // Raw octets carry no kind, so the length decides. Six bytes are taken as IPv4 with port;
        // a MacAddress assigned this way becomes a UdpAddress, whereas constructing from an
        // Address keeps its kind through clone.
        switch (val.smival.value.string.len) {
        case 6: a = new UdpAddress(); break;
        case 4: a = new IpAddress(); break;
        case 10: a = new IpxAddress(); break;
        case 12: a = new IpxSockAddress(); break;
        default: break;
        }
        if (a)
            *a = val;
        hold(a);
    } else if (val.get_syntax() == sNMP_SYNTAX_IPADDR) {
        // A value with this syntax that is not an Address object gives a null clone and leaves
        // this address empty.
        hold(plain_clone(val));
    }
    return *this;
}

// A heap address of class A parsed from TEXT, or none when TEXT is not a
// valid one or ACCEPT refuses it.
template <class A> static Address *parsed_as(const char *text, bool (*accept)(const A &) = nullptr)
{
    A *a = new A(text);
    // Ownership passes to the caller on success; a refused candidate is freed here.
    if (a->valid() && (!accept || accept(*a)))
        return a;
    delete a;
    return nullptr;
}

int GenAddress::parse_address(const char *text)
{
    hold(nullptr);
    // A socket or port 0 makes the text the plain address of the kind.
    Address *found = parsed_as<IpxSockAddress>(text, [](const IpxSockAddress &a) { return a.get_socket() != 0; });
    if (!found)
        found = parsed_as<IpxAddress>(text);
    if (!found)
        found = parsed_as<UdpAddress>(text, [](const UdpAddress &a) { return a.get_port() != 0; });
    if (!found)
        found = parsed_as<IpAddress>(text);
    if (!found)
        found = parsed_as<MacAddress>(text);
    hold(found);
    return found ? 1 : 0;
}

// The text comes from the held address, so this buffer serves only as the empty text when none is
// held.
void GenAddress::format_output() { output_buffer[0] = 0; }

char *GenAddress::get_printable() { return address ? address->get_printable() : output_buffer; }

GenAddress::operator const char *() const { return address ? (const char *)*address : output_buffer; }

SmiUINT32 GenAddress::get_syntax() const { return address ? address->get_syntax() : sNMP_SYNTAX_NULL; }

// Needs a valid held address, unlike get_syntax, which still answers for an invalid one.
addr_type GenAddress::get_type() const { return (valid_flag && address) ? address->get_type() : type_invalid; }
