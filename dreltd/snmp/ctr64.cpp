/*
 * Does arithmetic on 64-bit counters stored as two 32-bit halves. Operands are widened to long
 * double, combined there and split back by ld_to_c64, which clamps, so sums and products saturate
 * and differences stop at zero instead of wrapping. Assignment from another SNMP value puts a
 * 32-bit number into the low half, or takes both halves from another 64-bit counter.
 */
#include "ctr64.h"

#include <cstdio>

static const long double TWO32 = 4294967296.0L;

Counter64::Counter64() : SnmpSyntax()
{
    smival.syntax = sNMP_SYNTAX_CNTR64;
    smival.value.hNumber.hipart = 0;
    smival.value.hNumber.lopart = 0;
    output_buffer[0] = 0;
}

Counter64::Counter64(unsigned long lo) : Counter64() { smival.value.hNumber.lopart = lo; }

Counter64::Counter64(unsigned long hi, unsigned long lo) : Counter64()
{
    smival.value.hNumber.hipart = hi;
    smival.value.hNumber.lopart = lo;
}

Counter64::Counter64(const Counter64 &c) : Counter64() { smival.value.hNumber = c.smival.value.hNumber; }

Counter64 &Counter64::operator=(unsigned long i)
{
    smival.value.hNumber.hipart = 0;
    smival.value.hNumber.lopart = i;
    return *this;
}

Counter64 &Counter64::operator=(const Counter64 &c)
{
    smival.value.hNumber = c.smival.value.hNumber;
    return *this;
}

SnmpSyntax &Counter64::operator=(SnmpSyntax &val)
{
    if (this == &val)
        return *this;
    // Cleared first, so an invalid source or a syntax outside the cases below leaves zero; there
    // is no validity flag to record the refusal.
    smival.value.hNumber.hipart = 0;
    smival.value.hNumber.lopart = 0;
    if (!val.valid())
        return *this;
    switch (val.get_syntax()) {
    case sNMP_SYNTAX_INT:
    case sNMP_SYNTAX_CNTR32:
    case sNMP_SYNTAX_GAUGE32:
    case sNMP_SYNTAX_TIMETICKS:
        smival.value.hNumber.lopart = val.smival.value.uNumber;
        break;
    case sNMP_SYNTAX_CNTR64:
        smival.value.hNumber = val.smival.value.hNumber;
        break;
    default:
        break;
    }
    return *this;
}

char *Counter64::get_printable()
{
    // The low half is padded to eight digits to keep its place value: halves 1 and 2 print as
    // 0x100000002. With a zero high half the value prints in decimal.
    if (high() != 0)
        snprintf(output_buffer, sizeof output_buffer, "0x%lX%08lX", high(), low());
    else
        snprintf(output_buffer, sizeof output_buffer, "%lu", low());
    return output_buffer;
}

long double Counter64::c64_to_ld(const Counter64 &c)
{
    return (long double)c.high() * TWO32 + (long double)c.low();
}

// The negated comparison below also sends NaN to zero, since every ordered comparison with NaN is
// false.
Counter64 Counter64::ld_to_c64(long double ld)
{
    // Out-of-range results (negative, beyond 2^64) are clamped rather than
    // left to an undefined conversion.
    if (!(ld > 0))
        return Counter64();
    if (ld >= TWO32 * TWO32)
        return Counter64(0xFFFFFFFFUL, 0xFFFFFFFFUL);
    // The cast drops the fraction and leaves the whole multiples of 2^32; what remains is the low
    // half. For example, 4294967301 gives hi 1 and lo 5.
    unsigned long hi = (unsigned long)(ld / TWO32);
    unsigned long lo = (unsigned long)(ld - (long double)hi * TWO32);
    return Counter64(hi, lo);
}

Counter64 Counter64::operator+(const Counter64 &c) const { return ld_to_c64(c64_to_ld(*this) + c64_to_ld(c)); }
Counter64 Counter64::operator-(const Counter64 &c) const { return ld_to_c64(c64_to_ld(*this) - c64_to_ld(c)); }
Counter64 Counter64::operator*(const Counter64 &c) const { return ld_to_c64(c64_to_ld(*this) * c64_to_ld(c)); }

Counter64 Counter64::operator/(const Counter64 &c) const
{
    // A zero divisor is answered with zero before the division takes place. Otherwise the fraction
    // is lost in the conversion back, so 7 / 2 gives 3.
    long double d = c64_to_ld(c);
    if (d == 0)
        return Counter64();
    return ld_to_c64(c64_to_ld(*this) / d);
}

Counter64 operator+(unsigned long a, const Counter64 &b) { return Counter64(0, a) + b; }
Counter64 operator-(unsigned long a, const Counter64 &b) { return Counter64(0, a) - b; }
Counter64 operator*(unsigned long a, const Counter64 &b) { return Counter64(0, a) * b; }
Counter64 operator/(unsigned long a, const Counter64 &b) { return Counter64(0, a) / b; }

// Equality compares the halves directly, while the ordering operators below convert both sides to
// long double.
bool operator==(const Counter64 &a, const Counter64 &b) { return a.high() == b.high() && a.low() == b.low(); }
bool operator!=(const Counter64 &a, const Counter64 &b) { return !(a == b); }
bool operator<(const Counter64 &a, const Counter64 &b) { return Counter64::c64_to_ld(a) < Counter64::c64_to_ld(b); }
bool operator<=(const Counter64 &a, const Counter64 &b) { return Counter64::c64_to_ld(a) <= Counter64::c64_to_ld(b); }
bool operator>(const Counter64 &a, const Counter64 &b) { return Counter64::c64_to_ld(a) > Counter64::c64_to_ld(b); }
bool operator>=(const Counter64 &a, const Counter64 &b) { return Counter64::c64_to_ld(a) >= Counter64::c64_to_ld(b); }
