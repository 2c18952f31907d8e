// OBJECT IDENTIFIER value with its dotted-text form, and the generic-trap
// identifiers.
#ifndef DRELTD_SNMP_OID_H
#define DRELTD_SNMP_OID_H

#include "smival.h"

class Oid : public SnmpSyntax {
public:
    Oid();
    Oid(const char *dotted);
    Oid(const unsigned long *raw, int count);
    Oid(const Oid &o);
    ~Oid() override;

    char *get_printable() override;
    char *get_printable(unsigned long n);
    char *get_printable(unsigned long start, unsigned long n);
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_OID; }
    SnmpSyntax *clone() const override { return new Oid(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    int valid() const override { return smival.value.oid.ptr != nullptr; }

    Oid &operator=(const Oid &o);
    Oid &operator=(const char *dotted);
    Oid &operator+=(const Oid &o);
    Oid &operator+=(const char *dotted);
    Oid &operator+=(unsigned long i);

    // The sub-identifier at POS (0-based, below len()); a position outside
    // the OID gives a scratch value so that nothing outside is touched.
    unsigned long &operator[](int pos);
    const unsigned long &operator[](int pos) const;

    // The OID's own record, for reading (its array belongs to the OID).
    SmiLPOID oidval() { return &smival.value.oid; }
    void set_data(const unsigned long *raw, unsigned int count);
    unsigned long len() const { return smival.value.oid.len; }
    void trim(unsigned long n = 1);

    int nCompare(unsigned long n, const Oid &o) const;
    int RnCompare(unsigned long n, const Oid &o) const;

    // Conversions on raw records. StrToOid: number of sub-identifiers, or -1
    // (DST untouched for a malformed text, emptied for a null or empty one).
    // DST gets a new array the caller frees with delete[]; the array it held
    // before is the caller's and is never freed here.
    static int StrToOid(const char *text, SmiLPOID dst);
    static int OidCopy(SmiLPOID src, SmiLPOID dst);
    static int OidToStr(const SmiOID *src, unsigned long size, char *out);

protected:
    void clear();
    // Replaces the sub-identifiers by A (NA of them) followed by B (NB).
    void assign_concat(const unsigned long *a, unsigned long na, const unsigned long *b, unsigned long nb);
    // Replaces the sub-identifiers by the parse of TEXT (empty when it fails).
    void assign_text(const char *text);
    char *print_range(unsigned long first, unsigned long n);
    char *iv_str;
    // Short identifiers are kept here instead of on the heap.
    enum { OID_INLINE = 16 };
    unsigned long iv_inline[OID_INLINE];
};

bool operator==(const Oid &a, const Oid &b);
bool operator!=(const Oid &a, const Oid &b);
bool operator<(const Oid &a, const Oid &b);
bool operator<=(const Oid &a, const Oid &b);
bool operator>(const Oid &a, const Oid &b);
bool operator>=(const Oid &a, const Oid &b);
bool operator==(const Oid &a, const char *b);
bool operator!=(const Oid &a, const char *b);
bool operator<(const Oid &a, const char *b);
bool operator<=(const Oid &a, const char *b);
bool operator>(const Oid &a, const char *b);
bool operator>=(const Oid &a, const char *b);

// Generic-trap identifiers.
class snmpTrapsOid : public Oid {
public:
    snmpTrapsOid() : Oid("1.3.6.1.6.3.1.1.5") {}
};
class coldStartOid : public snmpTrapsOid {
public:
    coldStartOid() { *this += ".1"; }
};
class warmStartOid : public snmpTrapsOid {
public:
    warmStartOid() { *this += ".2"; }
};
class linkDownOid : public snmpTrapsOid {
public:
    linkDownOid() { *this += ".3"; }
};
class linkUpOid : public snmpTrapsOid {
public:
    linkUpOid() { *this += ".4"; }
};
class authenticationFailureOid : public snmpTrapsOid {
public:
    authenticationFailureOid() { *this += ".5"; }
};
class egpNeighborLossOid : public snmpTrapsOid {
public:
    egpNeighborLossOid() { *this += ".6"; }
};
class snmpTrapEnterpriseOid : public Oid {
public:
    snmpTrapEnterpriseOid() : Oid("1.3.6.1.6.3.1.1.4.3.0") {}
};

#endif
