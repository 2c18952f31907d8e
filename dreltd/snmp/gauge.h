// Gauge32 value.
#ifndef DRELTD_SNMP_GAUGE_H
#define DRELTD_SNMP_GAUGE_H

#include "integer.h"

class Gauge32 : public SnmpUInt32 {
public:
    Gauge32();
    Gauge32(unsigned long i);
    Gauge32(const Gauge32 &c);

    // Answers from the class rather than the stored tag. Conversions test this result, so a gauge
    // is accepted only by targets that list its syntax.
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_GAUGE32; }
    SnmpSyntax *clone() const override { return new Gauge32(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;

    Gauge32 &operator=(unsigned long i);
    Gauge32 &operator=(const Gauge32 &uli);
};

#endif
