/*
 * Converts between the 25-character CIM datetime text and a count of microseconds with an interval
 * flag. A point in time counts from 1970-01-01 UTC, an interval from zero. Parsing checks the
 * length before it reads fixed columns, and malformed text ends in bad(), which throws.
 */
#include "CmpiDateTime.h"

#include <cctype>
#include <cstdio>
#include <sys/time.h>

#include "CmpiStatus.h"

namespace CmpiCpp {

namespace {

// Reads n decimal digits at a fixed column. The caller must make sure that from + n lies within
// the text. On failure *out is left unset.
bool digits(const std::string &s, size_t from, size_t n, CMPIUint64 *out)
{
    CMPIUint64 v = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (!isdigit(static_cast<unsigned char>(s[i])))
            return false;
        v = v * 10 + static_cast<CMPIUint64>(s[i] - '0');
    }
    *out = v;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end. For 1970-01-01, y becomes
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

[[noreturn]] void bad(const std::string &text)
{
    throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "invalid CIM datetime \"" + text + "\"");
}

} // namespace

// Column 21 decides the form: ':' marks an interval, '+' or '-' a point in time with its offset in
// minutes.
CmpiDateTime CmpiDateTime::fromString(const std::string &text)
{
    if (text.size() != 25 || text[14] != '.')
        bad(text);
    CMPIUint64 usec = 0;
    if (!digits(text, 15, 6, &usec))
        bad(text);
    if (text[21] == ':') {
        CMPIUint64 days, h, m, s;
        if (!digits(text, 0, 8, &days) || !digits(text, 8, 2, &h) || !digits(text, 10, 2, &m) ||
            !digits(text, 12, 2, &s) || text.compare(22, 3, "000") != 0 || h > 23 || m > 59 || s > 59)
            bad(text);
        // Eight digits of days give at most about 8.64e18 microseconds, which fits in 64 bits.
        return CmpiDateTime((((days * 24 + h) * 60 + m) * 60 + s) * 1000000ULL + usec, true);
    }
    if (text[21] != '+' && text[21] != '-')
        bad(text);
    CMPIUint64 y, mo, d, h, mi, s, off;
    if (!digits(text, 0, 4, &y) || !digits(text, 4, 2, &mo) || !digits(text, 6, 2, &d) ||
        !digits(text, 8, 2, &h) || !digits(text, 10, 2, &mi) || !digits(text, 12, 2, &s) ||
        !digits(text, 22, 3, &off))
        bad(text);
    static const unsigned kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February is allowed 29 days here and the leap year test follows. Second 60 is accepted for
    // leap seconds and counts as the first second of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 60)
        bad(text);
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        bad(text);
    long long secs = daysFromCivil(static_cast<long long>(y), static_cast<unsigned>(mo),
                                   static_cast<unsigned>(d)) * 86400LL +
                     static_cast<long long>(h * 3600 + mi * 60 + s);
    // The text is local time at the given offset east of UTC.
    long long offset = static_cast<long long>(off) * 60;
    // An offset of +060 means the local clock is an hour ahead, so 01:00:00 at +060 on 1970-01-01
    // gives 0.
    secs -= text[21] == '+' ? offset : -offset;
    // The count is unsigned, so times before 1970 are refused.
    if (secs < 0)
        bad(text);
    return CmpiDateTime(static_cast<CMPIUint64>(secs) * 1000000ULL + usec, false);
}

CmpiDateTime CmpiDateTime::fromTimeT(time_t t)
{
    if (t < 0)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "negative time");
    return CmpiDateTime(static_cast<CMPIUint64>(t) * 1000000ULL, false);
}

CmpiDateTime CmpiDateTime::now()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return CmpiDateTime(static_cast<CMPIUint64>(tv.tv_sec) * 1000000ULL + static_cast<CMPIUint64>(tv.tv_usec),
                        false);
}

// A point in time is written in UTC with +000, whatever offset it was parsed from. An interval of
// 90061 seconds gives 00000001010101.000000:000.
std::string CmpiDateTime::str() const
{
    char buf[64];
    const CMPIUint64 usec = _usec % 1000000ULL;
    CMPIUint64 secs = _usec / 1000000ULL;
    if (_interval) {
        const CMPIUint64 s = secs % 60, m = (secs / 60) % 60, h = (secs / 3600) % 24, days = secs / 86400;
        snprintf(buf, sizeof buf, "%08llu%02llu%02llu%02llu.%06llu:000", days % 100000000ULL, h, m, s, usec);
        return buf;
    }
    // The text has four year digits: later times are written as the last
    // second of 9999.
    const CMPIUint64 kLast = 253402300799ULL;
    if (secs > kLast)
        secs = kLast;
    time_t t = static_cast<time_t>(secs);
    struct tm tm = {};
    if (!gmtime_r(&t, &tm))
        return "99991231235959.999999+000";
    snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d.%06llu+000", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, usec);
    return buf;
}

} // namespace CmpiCpp
