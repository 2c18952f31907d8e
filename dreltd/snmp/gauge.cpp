/*
 * Gives SnmpUInt32 the identity of a gauge by retagging the value after the base constructor has
 * run. Conversion from other types uses snmp_gauge_accept, which unlike snmp_int_accept admits
 * another gauge.
 */
#include "gauge.h"

Gauge32::Gauge32() : SnmpUInt32() { smival.syntax = sNMP_SYNTAX_GAUGE32; }
Gauge32::Gauge32(unsigned long i) : SnmpUInt32(i) { smival.syntax = sNMP_SYNTAX_GAUGE32; }
Gauge32::Gauge32(const Gauge32 &c) : SnmpUInt32(c) { smival.syntax = sNMP_SYNTAX_GAUGE32; }

Gauge32 &Gauge32::operator=(unsigned long i)
{
    smival.value.uNumber = i;
    return *this;
}

Gauge32 &Gauge32::operator=(const Gauge32 &uli)
{
    smival.value.uNumber = uli.smival.value.uNumber;
    return *this;
}

SnmpSyntax &Gauge32::operator=(SnmpSyntax &val)
{
    assign_from(val, snmp_gauge_accept);
    return *this;
}
