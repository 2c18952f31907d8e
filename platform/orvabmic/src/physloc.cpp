/*
 * Converts a location record to and from an 18-character text by way of its eight raw bytes, and
 * defines the all-zero record used as the null location.
 */
#include "physloc.h"

#include <cstdio>

const physloc_t BMC_physloc_NULL = {0, 0, 0, 0, 0, 0, 0, 0, 0};

char *BMC_physloc_to_str(const physloc_t *loc, physloc_str buf)
{
    // A null LOC prints the same text as the null location.
    unsigned char b[8] = {0};
    if (loc)
        memcpy(b, loc, sizeof b);
    snprintf(buf, sizeof(physloc_str), "PL%02X%02X%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3],
             b[4], b[5], b[6], b[7]);
    return buf;
}

int BMC_physloc_from_str(const char *text, physloc_t *loc)
{
    // Lower-case digits are refused too, and *loc stays untouched on every failure.
    if (!text || !loc || strlen(text) != 18 || text[0] != 'P' || text[1] != 'L')
        return -1;
    unsigned char b[8];
    for (int i = 0; i < 8; i++) {
        unsigned v = 0;
        for (int k = 0; k < 2; k++) {
            char c = text[2 + 2 * i + k];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return -1;
        }
        b[i] = static_cast<unsigned char>(v);
    }
    memcpy(loc, b, sizeof b);
    return 0;
}
