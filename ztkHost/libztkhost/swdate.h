// Date texts of the package database and the drivers ("2019-03-05T10:20:30",
// optionally followed by more characters) as DateAndTime octets.
#ifndef ZTK_SWDATE_H
#define ZTK_SWDATE_H

#include <cstdint>

// Cuts DATE into year, month, day, hour, minutes and seconds and writes the
// 7 octets year/256, year%256, month, day, hour, minutes, seconds into OUT.
// A missing or non-numeric part counts as 0. LABEL names the date in debug
// output. DATE itself is not changed.
void process_rel_date(const char *label, const char *date, unsigned char out[7]);
// Reads the 14-character text YYYYMMDDhhmmss ("YYYY" and "XX" for missing
// parts, which read as 0) into the 7 octets.
void ConvertChTime_2_NumTime(const char *text14, unsigned char out7[7]);

#endif
