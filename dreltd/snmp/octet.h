// OCTET STRING value with its printable and hex-dump forms.
#ifndef DRELTD_SNMP_OCTET_H
#define DRELTD_SNMP_OCTET_H

#include "smival.h"

// Owns both its bytes and its printable text. The bytes may include zeros and are not terminated,
// so len() must be used with data() rather than string functions.
class OctetStr : public SnmpSyntax {
public:
    OctetStr();
    OctetStr(const char *text);
    OctetStr(const unsigned char *bytes, unsigned long n);
    OctetStr(const OctetStr &o);
    ~OctetStr() override;

    // The result belongs to this object and lasts until the next call of either printable method
    // or until destruction; callers must not free it.
    char *get_printable() override;
    char *get_printable_hex();
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_OCTETS; }
    SnmpSyntax *clone() const override { return new OctetStr(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    int valid() const override { return validity; }

    // The bytes are copied, and the string becomes valid even if it was not before.
    void set_data(const unsigned char *bytes, unsigned long n);
    OctetStr &operator=(const char *text);
    OctetStr &operator=(const OctetStr &o);
    OctetStr &operator+=(const char *text);
    OctetStr &operator+=(unsigned char c);
    OctetStr &operator+=(const OctetStr &o);

    // The byte at POS (below len()); outside gives a scratch byte.
    unsigned char &operator[](int pos);

    int nCompare(unsigned long n, const OctetStr &o) const;
    unsigned long len() const { return smival.value.string.len; }
    // Null when the string is empty. Any assignment or append that changes the contents frees this
    // buffer, so the pointer must not be kept across one.
    unsigned char *data() const { return smival.value.string.ptr; }

protected:
    // Leaves validity alone; callers set it themselves.
    void replace(const unsigned char *bytes, unsigned long n);
    void append(const unsigned char *bytes, unsigned long n);
    char *output_buffer;
    // Cleared when assignment from another SnmpSyntax meets an invalid value or an unsuitable
    // type.
    int validity;
};

bool operator==(const OctetStr &a, const OctetStr &b);
bool operator!=(const OctetStr &a, const OctetStr &b);
bool operator<(const OctetStr &a, const OctetStr &b);
bool operator<=(const OctetStr &a, const OctetStr &b);
bool operator>(const OctetStr &a, const OctetStr &b);
bool operator>=(const OctetStr &a, const OctetStr &b);
bool operator==(const OctetStr &a, const char *b);
bool operator!=(const OctetStr &a, const char *b);
bool operator<(const OctetStr &a, const char *b);
bool operator<=(const OctetStr &a, const char *b);
bool operator>(const OctetStr &a, const char *b);
bool operator>=(const OctetStr &a, const char *b);

#endif
