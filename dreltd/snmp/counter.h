// Counter32 value.
#ifndef DRELTD_SNMP_COUNTER_H
#define DRELTD_SNMP_COUNTER_H

#include "integer.h"

class Counter32 : public SnmpUInt32 {
public:
    Counter32();
    Counter32(unsigned long i);
    Counter32(const Counter32 &c);

    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_CNTR32; }
    // Copies through the derived copy constructor, so the duplicate keeps its counter tag when
    // cloned through a base pointer. The caller owns the new object.
    SnmpSyntax *clone() const override { return new Counter32(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;

    Counter32 &operator=(unsigned long i);
    Counter32 &operator=(const Counter32 &uli);
};

#endif
