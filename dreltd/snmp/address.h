// Network addresses: IPv4, IPv4 with UDP port, IPX, IPX with socket, MAC,
// and the generic address that holds one of them.
#ifndef DRELTD_SNMP_ADDRESS_H
#define DRELTD_SNMP_ADDRESS_H

#include "smival.h"

enum addr_type { type_ip = 0, type_ipx, type_udp, type_ipxsock, type_mac, type_invalid };

#define ADDRBUF 40
#define OUTBUFF 80

class GenAddress;

class Address : public SnmpSyntax {
public:
    Address();
    Address(const Address &a);
    using SnmpSyntax::operator=;
    int valid() const override { return valid_flag; }

    virtual operator const char *() const = 0;
    virtual addr_type get_type() const = 0;
    virtual unsigned int hashFunction() const { return 0; }
    // 1 when TEXT is an address of the class (bytes filled), 0 otherwise.
    virtual int parse_address(const char *text) = 0;
    virtual void format_output() = 0;

    // The byte at I (0..39); any other index gives the first byte.
    unsigned char &operator[](int i);
    // Removes leading blanks, then cuts at the first blank left.
    static void trim_white_space(char *text);

protected:
    // Points the value record at the byte buffer with N bytes of SYNTAX.
    void bind_bytes(SmiUINT32 syntax, SmiUINT32 n);
    // Takes the validity of A and, when valid, its first N bytes.
    void copy_bytes(const Address &a, SmiUINT32 n);
    // Takes the N bytes of VAL when it is valid and holds exactly N bytes
    // (the caller checks its syntax first); false otherwise.
    bool take_bytes(const SnmpSyntax &val, SmiUINT32 n);
    // The assignment of an address that is an octet string of N bytes.
    SnmpSyntax &assign_octets(SnmpSyntax &val, SmiUINT32 n);
    int valid_flag;
    unsigned char address_buffer[ADDRBUF];
};

bool operator==(const Address &a, const Address &b);
bool operator!=(const Address &a, const Address &b);
bool operator<(const Address &a, const Address &b);
bool operator<=(const Address &a, const Address &b);
bool operator>(const Address &a, const Address &b);
bool operator>=(const Address &a, const Address &b);
bool operator==(const Address &a, const char *b);
bool operator!=(const Address &a, const char *b);
bool operator<(const Address &a, const char *b);
bool operator<=(const Address &a, const char *b);
bool operator>(const Address &a, const char *b);
bool operator>=(const Address &a, const char *b);

class IpAddress : public Address {
    friend class SnmpMessage;

public:
    IpAddress();
    IpAddress(const char *text);
    IpAddress(const IpAddress &a);
    IpAddress(const GenAddress &g);
    ~IpAddress() override {}

    char *get_printable() override { return output_buffer; }
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_IPADDR; }
    SnmpSyntax *clone() const override { return new IpAddress(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    IpAddress &operator=(const IpAddress &a);

    operator const char *() const override { return output_buffer; }
    addr_type get_type() const override { return type_ip; }
    int parse_address(const char *text) override;
    void format_output() override;

    // Host name this address was looked up by or that a reverse lookup found.
    char *friendly_name(int &status);
    void mask(const IpAddress &m);
    // Dotted-quad check and fill of the 4 bytes (no name lookup).
    int parse_dotted_ipstring(const char *text);

protected:
    // Copies the 4 address bytes and the friendly name of A.
    void copy_ip(const IpAddress &a);
    // Takes 4 address bytes in network order (a decoded IpAddress value).
    void set_bytes(const unsigned char *b);
    char output_buffer[OUTBUFF];
    char iv_friendly_name[OUTBUFF];
    int iv_friendly_name_status;
};

class UdpAddress : public IpAddress {
public:
    UdpAddress();
    UdpAddress(const char *text);
    UdpAddress(const UdpAddress &a);
    UdpAddress(const IpAddress &a);
    UdpAddress(const GenAddress &g);

    char *get_printable() override { return output_buffer; }
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_OCTETS; }
    SnmpSyntax *clone() const override { return new UdpAddress(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    UdpAddress &operator=(const UdpAddress &a);

    operator const char *() const override { return output_buffer; }
    addr_type get_type() const override { return type_udp; }
    int parse_address(const char *text) override;
    void format_output() override;

    void set_port(unsigned short p);
    unsigned short get_port() const;

protected:
    char output_buffer[OUTBUFF];
};

class MacAddress;

class IpxAddress : public Address {
public:
    IpxAddress();
    IpxAddress(const char *text);
    IpxAddress(const IpxAddress &a);
    IpxAddress(const GenAddress &g);

    char *get_printable() override { return output_buffer; }
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_OCTETS; }
    SnmpSyntax *clone() const override { return new IpxAddress(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    IpxAddress &operator=(const IpxAddress &a);

    operator const char *() const override { return output_buffer; }
    addr_type get_type() const override { return type_ipx; }
    int parse_address(const char *text) override;
    void format_output() override;

    int get_hostid(MacAddress &mac);

protected:
    char separator;
    char output_buffer[OUTBUFF];
};

class IpxSockAddress : public IpxAddress {
public:
    IpxSockAddress();
    IpxSockAddress(const char *text);
    IpxSockAddress(const IpxSockAddress &a);
    IpxSockAddress(const IpxAddress &a);
    IpxSockAddress(const GenAddress &g);

    char *get_printable() override { return output_buffer; }
    SnmpSyntax *clone() const override { return new IpxSockAddress(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    IpxSockAddress &operator=(const IpxSockAddress &a);

    operator const char *() const override { return output_buffer; }
    addr_type get_type() const override { return type_ipxsock; }
    int parse_address(const char *text) override;
    void format_output() override;

    void set_socket(unsigned short s);
    unsigned short get_socket() const;

protected:
    char output_buffer[OUTBUFF];
};

class MacAddress : public Address {
public:
    MacAddress();
    MacAddress(const char *text);
    MacAddress(const MacAddress &a);
    MacAddress(const GenAddress &g);

    char *get_printable() override { return output_buffer; }
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_OCTETS; }
    SnmpSyntax *clone() const override { return new MacAddress(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    MacAddress &operator=(const MacAddress &a);

    operator const char *() const override { return output_buffer; }
    addr_type get_type() const override { return type_mac; }
    unsigned int hashFunction() const override;
    int parse_address(const char *text) override;
    void format_output() override;

protected:
    char output_buffer[OUTBUFF];
};

class GenAddress : public Address {
public:
    GenAddress();
    GenAddress(const char *text);
    GenAddress(const Address &a);
    GenAddress(const GenAddress &g);
    ~GenAddress() override;

    char *get_printable() override;
    SmiUINT32 get_syntax() const override;
    SnmpSyntax *clone() const override { return new GenAddress(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    GenAddress &operator=(const GenAddress &g);

    operator const char *() const override;
    addr_type get_type() const override;
    int parse_address(const char *text) override;
    void format_output() override;

    // The held address, or none.
    const Address *held() const { return address; }

protected:
    // Takes ownership of A (may be null) and mirrors it when valid.
    void hold(Address *a);
    Address *address;
    char output_buffer[OUTBUFF];
};

#endif
