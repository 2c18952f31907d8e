/*
 * Keeps a count of hundredths of a second in the inherited SMI value and formats it as days and
 * clock time. The other constructors pass through the default one, which sets the syntax tag, so
 * assigning a number or another TimeTicks copies just the number.
 */
#include "timetick.h"

#include <cstdio>

TimeTicks::TimeTicks() : SnmpUInt32()
{
    smival.syntax = sNMP_SYNTAX_TIMETICKS;
    output_buffer[0] = 0;
}
TimeTicks::TimeTicks(unsigned long i) : TimeTicks() { smival.value.uNumber = i; }
TimeTicks::TimeTicks(const TimeTicks &c) : TimeTicks() { smival.value.uNumber = c.smival.value.uNumber; }

TimeTicks &TimeTicks::operator=(unsigned long i)
{
    smival.value.uNumber = i;
    return *this;
}

TimeTicks &TimeTicks::operator=(const TimeTicks &uli)
{
    smival.value.uNumber = uli.smival.value.uNumber;
    return *this;
}

SnmpSyntax &TimeTicks::operator=(SnmpSyntax &val)
{
    assign_from(val, snmp_int_accept);
    return *this;
}

// Splits the count by 8640000 per day, 360000 per hour, 6000 per minute and 100 per second:
// 9378405 gives "1 day 2:03:04.05". The text lives in the object and is overwritten by the next
// call.
char *TimeTicks::get_printable()
{
    unsigned long t = smival.value.uNumber;
    long days = (long)(t / 8640000);
    unsigned long r = t % 8640000;
    long hours = (long)(r / 360000);
    long minutes = (long)((r % 360000) / 6000);
    long seconds = (long)((r % 6000) / 100);
    long hundredths = (long)(r % 100);
    int n;
    if (days == 0)
        n = snprintf(output_buffer, sizeof output_buffer, "%ld:%02ld:%02ld.%02ld", hours, minutes, seconds,
                 hundredths);
    else if (days == 1)
        n = snprintf(output_buffer, sizeof output_buffer, "1 day %ld:%02ld:%02ld.%02ld", hours, minutes,
                 seconds, hundredths);
    else
        n = snprintf(output_buffer, sizeof output_buffer, "%ld days, %ld:%02ld:%02ld.%02ld", days, hours,
                 minutes, seconds, hundredths);
    if (n < 0)
        output_buffer[0] = 0;
    return output_buffer;
}
