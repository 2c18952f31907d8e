/*
 * Turns a date text into seven binary octets in two stages. process_rel_date cuts the text at its
 * separators and builds a fixed 14-character form, with letters in place of parts that are missing
 * or not numeric. ConvertChTime_2_NumTime then reads that form by position, and its digit reader
 * turns any group holding a letter into 0. The stages share no state, and the second can be called
 * alone with a ready 14-character text.
 */
#include "swdate.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A decimal part of at most MAXDIGITS digits, or -1 when it is not one.
long part_value(const std::string &part, size_t maxdigits)
{
    if (part.empty() || part.size() > maxdigits)
        return -1;
    for (char c : part)
        if (!isdigit((unsigned char)c))
            return -1;
    return strtol(part.c_str(), nullptr, 10);
}

// Digits of TEXT[0..n) as a number; 0 when any of them is not a digit.
unsigned digits(const char *text, size_t n)
{
    unsigned v = 0;
    for (size_t i = 0; i < n; i++) {
        if (!isdigit((unsigned char)text[i]))
            return 0;
        v = v * 10 + (unsigned)(text[i] - '0');
    }
    return v;
}

// V (at most N digits) as N decimal digits at OUT.
void put_digits(char *out, long v, int n)
{
    for (int i = n - 1; i >= 0; i--, v /= 10)
        out[i] = (char)('0' + v % 10);
}

} // namespace

void process_rel_date(const char *label, const char *date, unsigned char out[7])
{
    static const char seps[] = {'-', '-', 'T', ':', ':'};
    std::string rest = date ? date : "";
    std::string parts[6];
    bool more = true;
    // Each round takes the text before the next separator. "2019-03-05" has no 'T', so the third
    // round takes "05" as the rest and stops, leaving hour, minutes and seconds empty.
    for (int i = 0; i < 5 && more; i++) {
        size_t at = rest.find(seps[i]);
        if (at == std::string::npos) {
            parts[i] = rest;
            more = false;
        } else {
            parts[i] = rest.substr(0, at);
            rest.erase(0, at + 1);
        }
    }
    // Two characters are enough for the seconds, so "30.123Z" counts as 30.
    if (more)
        parts[5] = rest.substr(0, 2);
    char text[15];
    long year = part_value(parts[0], 4);
    if (year < 0)
        memcpy(text, "YYYY", 4);
    else
        put_digits(text, year, 4);
    for (int i = 1; i < 6; i++) {
        // Part i lands at offset 4 + 2 * (i - 1): the month at 4, the seconds at 12.
        long v = part_value(parts[i], 2);
        if (v < 0)
            memcpy(text + 4 + 2 * (i - 1), "XX", 2);
        else
            put_digits(text + 4 + 2 * (i - 1), v, 2);
    }
    text[14] = '\0';
    DEBUGMSGTL(("swver:date", "%s date %s -> %s\n", label ? label : "", date ? date : "", text));
    ConvertChTime_2_NumTime(text, out);
}

void ConvertChTime_2_NumTime(const char *text14, unsigned char out7[7])
{
    // Cleared first, so a null or too short text yields seven zeros.
    memset(out7, 0, 7);
    if (!text14 || strlen(text14) < 14)
        return;
    unsigned year = digits(text14, 4);
    // The year goes high octet first: 2019 becomes 7 and 227, since 7 * 256 + 227 = 2019.
    out7[0] = (unsigned char)(year / 256);
    out7[1] = (unsigned char)(year % 256);
    for (int i = 0; i < 5; i++)
        out7[2 + i] = (unsigned char)digits(text14 + 4 + 2 * i, 2);
}
