// TimeTicks value: hundredths of a second.
#ifndef DRELTD_SNMP_TIMETICK_H
#define DRELTD_SNMP_TIMETICK_H

#include "integer.h"

// An SnmpUInt32 that reports the TimeTicks syntax and prints itself as elapsed time, reusing the
// base class's value and adding a text buffer.
class TimeTicks : public SnmpUInt32 {
public:
    TimeTicks();
    TimeTicks(unsigned long i);
    TimeTicks(const TimeTicks &c);

    char *get_printable() override;
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_TIMETICKS; }
    SnmpSyntax *clone() const override { return new TimeTicks(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;

    TimeTicks &operator=(unsigned long i);
    TimeTicks &operator=(const TimeTicks &uli);

protected:
    // A 32-bit count needs at most 22 bytes, as in "496 days, 23:59:59.99" with its terminator.
    char output_buffer[30];
};

#endif
