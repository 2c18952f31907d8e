/*
 * Gives SnmpUInt32 the identity of a 32-bit counter. The base constructors store the number and
 * tag it as a plain unsigned value, so the bodies here must retag it afterwards.
 */
#include "counter.h"

Counter32::Counter32() : SnmpUInt32() { smival.syntax = sNMP_SYNTAX_CNTR32; }
Counter32::Counter32(unsigned long i) : SnmpUInt32(i) { smival.syntax = sNMP_SYNTAX_CNTR32; }
Counter32::Counter32(const Counter32 &c) : SnmpUInt32(c) { smival.syntax = sNMP_SYNTAX_CNTR32; }

Counter32 &Counter32::operator=(unsigned long i)
{
    smival.value.uNumber = i;
    return *this;
}

Counter32 &Counter32::operator=(const Counter32 &uli)
{
    smival.value.uNumber = uli.smival.value.uNumber;
    return *this;
}

SnmpSyntax &Counter32::operator=(SnmpSyntax &val)
{
    // A gauge is refused, as snmp_int_accept does not list it; the old number then stays but is
    // marked invalid.
    assign_from(val, snmp_int_accept);
    return *this;
}
