// The plain value record carried by every value object, the syntax codes and
// the abstract base of the value classes.
#ifndef DRELTD_SNMP_SMIVAL_H
#define DRELTD_SNMP_SMIVAL_H

typedef long SmiINT;
typedef unsigned long SmiUINT32;
typedef unsigned char SmiBYTE;
typedef SmiBYTE *SmiLPBYTE;
typedef SmiUINT32 *SmiLPUINT32;

struct SmiCNTR64 {
    SmiUINT32 hipart;
    SmiUINT32 lopart;
};

struct SmiOCTETS {
    SmiUINT32 len;
    SmiLPBYTE ptr;
};

struct SmiOID {
    SmiUINT32 len;
    SmiLPUINT32 ptr;
};
typedef SmiOID *SmiLPOID;

struct SmiVALUE {
    SmiUINT32 syntax;
    union {
        SmiINT sNumber;
        SmiUINT32 uNumber;
        SmiCNTR64 hNumber;
        SmiOCTETS string;
        SmiOID oid;
        SmiBYTE empty;
    } value;
};
typedef SmiVALUE *SmiLPVALUE;

// Syntax codes: the BER tags of the SNMP types.
#define sNMP_SYNTAX_INT 0x02
#define sNMP_SYNTAX_BITS 0x03
#define sNMP_SYNTAX_OCTETS 0x04
#define sNMP_SYNTAX_NULL 0x05
#define sNMP_SYNTAX_OID 0x06
#define sNMP_SYNTAX_IPADDR 0x40
#define sNMP_SYNTAX_CNTR32 0x41
#define sNMP_SYNTAX_GAUGE32 0x42
#define sNMP_SYNTAX_TIMETICKS 0x43
#define sNMP_SYNTAX_OPAQUE 0x44
#define sNMP_SYNTAX_CNTR64 0x46
#define sNMP_SYNTAX_UINT32 0x47
#define sNMP_SYNTAX_NOSUCHOBJECT 0x80
#define sNMP_SYNTAX_NOSUCHINSTANCE 0x81
#define sNMP_SYNTAX_ENDOFMIBVIEW 0x82

// Abstract base of every value class. Printable texts live in buffers owned
// by the object and stay valid until the next print or the object's end.
class SnmpSyntax {
public:
    SnmpSyntax() { smival.syntax = sNMP_SYNTAX_NULL; smival.value.uNumber = 0; }
    SnmpSyntax(const SnmpSyntax &) = default;
    virtual char *get_printable() = 0;
    virtual SmiUINT32 get_syntax() const = 0;
    virtual SnmpSyntax *clone() const = 0;
    virtual ~SnmpSyntax() {}
    virtual SnmpSyntax &operator=(SnmpSyntax &) { return *this; }
    virtual int valid() const = 0;

    SmiVALUE smival;
};

#endif
