// INTEGER and unsigned 32-bit values. The "32" names the SNMP type: the
// number is kept in a long and never range-checked.
#ifndef DRELTD_SNMP_INTEGER_H
#define DRELTD_SNMP_INTEGER_H

#include "smival.h"

class SnmpInt32 : public SnmpSyntax {
public:
    SnmpInt32();
    SnmpInt32(long i);
    SnmpInt32(const SnmpInt32 &c);
    ~SnmpInt32() override {}

    char *get_printable() override;
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_INT; }
    SnmpSyntax *clone() const override { return new SnmpInt32(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    int valid() const override { return valid_flag; }

    SnmpInt32 &operator=(long i);
    SnmpInt32 &operator=(const SnmpInt32 &uli);
    operator long() const { return smival.value.sNumber; }

protected:
    int valid_flag;
    char output_buffer[15];
};

class SnmpUInt32 : public SnmpSyntax {
public:
    SnmpUInt32();
    SnmpUInt32(unsigned long i);
    SnmpUInt32(const SnmpUInt32 &c);
    ~SnmpUInt32() override {}

    char *get_printable() override;
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_UINT32; }
    SnmpSyntax *clone() const override { return new SnmpUInt32(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    int valid() const override { return valid_flag; }

    SnmpUInt32 &operator=(unsigned long i);
    SnmpUInt32 &operator=(const SnmpUInt32 &uli);
    operator unsigned long() const { return smival.value.uNumber; }

protected:
    // Shared assignment of the 32-bit family: raw copy of the number when the
    // source is valid and its syntax is in ACCEPT (a list ending in 0).
    void assign_from(SnmpSyntax &val, const SmiUINT32 *accept);
    int valid_flag;
    char output_buffer[15];
};

// Syntax codes the INTEGER and unsigned classes take from other classes.
extern const SmiUINT32 snmp_int_accept[];
extern const SmiUINT32 snmp_gauge_accept[];

#endif
