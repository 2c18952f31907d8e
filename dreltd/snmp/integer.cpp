/*
 * Implements the signed and unsigned 32-bit values and the conversion rule their subclasses share.
 * A conversion checks the source's validity and looks its syntax up in an accept list, then copies
 * the raw number. A refused source leaves the old number in place but marks the target invalid, so
 * callers need to check valid() after assigning from another type.
 */
#include "integer.h"

#include <cstdio>

// Both lists end in 0, which stops the scan in accept_number; a new syntax must go before it.
const SmiUINT32 snmp_int_accept[] = {sNMP_SYNTAX_INT, sNMP_SYNTAX_CNTR32, sNMP_SYNTAX_TIMETICKS,
                                     sNMP_SYNTAX_UINT32, 0};
const SmiUINT32 snmp_gauge_accept[] = {sNMP_SYNTAX_INT, sNMP_SYNTAX_CNTR32, sNMP_SYNTAX_GAUGE32,
                                       sNMP_SYNTAX_TIMETICKS, sNMP_SYNTAX_UINT32, 0};

// Raw copy of the source number when it is valid and its syntax accepted.
static bool accept_number(SnmpSyntax &val, const SmiUINT32 *accept, SmiUINT32 &out)
{
    if (!val.valid())
        return false;
    SmiUINT32 syn = val.get_syntax();
    for (const SmiUINT32 *a = accept; *a; a++)
        if (*a == syn) {
            // Copies the stored number without a range check or sign conversion, whatever the
            // source type.
            out = val.smival.value.uNumber;
            return true;
        }
    return false;
}

SnmpInt32::SnmpInt32() : SnmpSyntax(), valid_flag(1)
{
    smival.syntax = sNMP_SYNTAX_INT;
    smival.value.sNumber = 0;
    output_buffer[0] = 0;
}

SnmpInt32::SnmpInt32(long i) : SnmpInt32() { smival.value.sNumber = i; }

SnmpInt32::SnmpInt32(const SnmpInt32 &c) : SnmpInt32() { smival.value.sNumber = c.smival.value.sNumber; }

SnmpInt32 &SnmpInt32::operator=(long i)
{
    smival.value.sNumber = i;
    valid_flag = 1;
    return *this;
}

SnmpInt32 &SnmpInt32::operator=(const SnmpInt32 &uli)
{
    smival.value.sNumber = uli.smival.value.sNumber;
    valid_flag = 1;
    return *this;
}

SnmpSyntax &SnmpInt32::operator=(SnmpSyntax &val)
{
    // Self-assignment must leave early: clearing valid_flag first would make the value refuse
    // itself as a source.
    if (this == &val)
        return *this;
    valid_flag = 0;
    SmiUINT32 n;
    if (accept_number(val, snmp_int_accept, n)) {
        smival.value.uNumber = n;
        valid_flag = 1;
    }
    return *this;
}

char *SnmpInt32::get_printable()
{
    // Keeps the low 32 bits and reads them as signed, so a stored 4294967295 prints as -1.
    snprintf(output_buffer, sizeof output_buffer, "%d", (int)(unsigned int)smival.value.uNumber);
    return output_buffer;
}

SnmpUInt32::SnmpUInt32() : SnmpSyntax(), valid_flag(1)
{
    smival.syntax = sNMP_SYNTAX_UINT32;
    smival.value.uNumber = 0;
    output_buffer[0] = 0;
}

SnmpUInt32::SnmpUInt32(unsigned long i) : SnmpUInt32() { smival.value.uNumber = i; }

SnmpUInt32::SnmpUInt32(const SnmpUInt32 &c) : SnmpUInt32() { smival.value.uNumber = c.smival.value.uNumber; }

SnmpUInt32 &SnmpUInt32::operator=(unsigned long i)
{
    smival.value.uNumber = i;
    valid_flag = 1;
    return *this;
}

SnmpUInt32 &SnmpUInt32::operator=(const SnmpUInt32 &uli)
{
    smival.value.uNumber = uli.smival.value.uNumber;
    return *this;
}

// Shared with the counter and gauge classes, which pass their own accept list. The syntax tag is
// not touched, so the target keeps its own type whatever the source was.
void SnmpUInt32::assign_from(SnmpSyntax &val, const SmiUINT32 *accept)
{
    if (this == &val)
        return;
    valid_flag = 0;
    SmiUINT32 n;
    if (accept_number(val, accept, n)) {
        smival.value.uNumber = n;
        valid_flag = 1;
    }
}

SnmpSyntax &SnmpUInt32::operator=(SnmpSyntax &val)
{
    assign_from(val, snmp_int_accept);
    return *this;
}

char *SnmpUInt32::get_printable()
{
    // The cast keeps the low 32 bits, so the text stays within ten digits even where unsigned long
    // is wider.
    snprintf(output_buffer, sizeof output_buffer, "%u", (unsigned int)smival.value.uNumber);
    return output_buffer;
}
