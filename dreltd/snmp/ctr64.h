// Counter64 value, kept as two halves of 32 bits.
#ifndef DRELTD_SNMP_CTR64_H
#define DRELTD_SNMP_CTR64_H

#include "smival.h"

class Counter64 : public SnmpSyntax {
public:
    Counter64();
    // Not explicit, so a plain number converts to a counter with a zero high half where a
    // Counter64 is expected.
    Counter64(unsigned long lo);
    Counter64(unsigned long hi, unsigned long lo);
    Counter64(const Counter64 &c);

    char *get_printable() override;
    SmiUINT32 get_syntax() const override { return sNMP_SYNTAX_CNTR64; }
    SnmpSyntax *clone() const override { return new Counter64(*this); }
    SnmpSyntax &operator=(SnmpSyntax &val) override;
    // A counter has no invalid state; an assignment that cannot be carried out yields zero
    // instead.
    int valid() const override { return 1; }

    Counter64 &operator=(unsigned long i);
    Counter64 &operator=(const Counter64 &c);

    unsigned long high() const { return smival.value.hNumber.hipart; }
    unsigned long low() const { return smival.value.hNumber.lopart; }
    // Each setter replaces one half and leaves the other as it was.
    void set_high(unsigned long h) { smival.value.hNumber.hipart = h; }
    void set_low(unsigned long l) { smival.value.hNumber.lopart = l; }

    static long double c64_to_ld(const Counter64 &c);
    static Counter64 ld_to_c64(long double ld);

    Counter64 operator+(const Counter64 &c) const;
    Counter64 operator-(const Counter64 &c) const;
    Counter64 operator*(const Counter64 &c) const;
    Counter64 operator/(const Counter64 &c) const;

protected:
    // Backs the pointer that get_printable returns: the next call on the same object overwrites
    // the text, and it goes away with the object. With 32-bit halves the hexadecimal form needs 18
    // characters and a terminator.
    char output_buffer[30];
};

inline long double c64_to_ld(const Counter64 &c) { return Counter64::c64_to_ld(c); }
inline Counter64 ld_to_c64(long double ld) { return Counter64::ld_to_c64(ld); }

// Free functions, because a member operator cannot take a plain number as its left operand.
Counter64 operator+(unsigned long a, const Counter64 &b);
Counter64 operator-(unsigned long a, const Counter64 &b);
Counter64 operator*(unsigned long a, const Counter64 &b);
Counter64 operator/(unsigned long a, const Counter64 &b);

bool operator==(const Counter64 &a, const Counter64 &b);
bool operator!=(const Counter64 &a, const Counter64 &b);
bool operator<(const Counter64 &a, const Counter64 &b);
bool operator<=(const Counter64 &a, const Counter64 &b);
bool operator>(const Counter64 &a, const Counter64 &b);
bool operator>=(const Counter64 &a, const Counter64 &b);

#endif
