// CmpiDateTime: a CIM datetime, held as microseconds (since the epoch, UTC,
// for a point in time; the length for an interval).
#ifndef CMPICPP_CMPIDATETIME_H
#define CMPICPP_CMPIDATETIME_H

#include <ctime>
#include <string>

#include "cmpidt.h"

namespace CmpiCpp {

class CmpiDateTime {
public:
    CmpiDateTime() = default;
    CmpiDateTime(CMPIUint64 usec, bool interval) : _usec(usec), _interval(interval) {}

    // Parses the 25-character CIM text: "yyyymmddhhmmss.mmmmmmsutc" (s is
    // '+' or '-', utc the offset in minutes) or "ddddddddhhmmss.mmmmmm:000".
    // Throws CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER) on any other text.
    static CmpiDateTime fromString(const std::string &text);
    static CmpiDateTime fromTimeT(time_t t);
    static CmpiDateTime now();

    CMPIUint64 getBinary() const { return _usec; }
    bool isInterval() const { return _interval; }
    // Whole seconds: since the epoch, or of the interval.
    time_t getTimeT() const { return static_cast<time_t>(_usec / 1000000ULL); }
    // The CIM text; points in time are written in UTC ("+000").
    std::string str() const;

    bool operator==(const CmpiDateTime &o) const { return _usec == o._usec && _interval == o._interval; }
    bool operator!=(const CmpiDateTime &o) const { return !(*this == o); }

private:
    CMPIUint64 _usec = 0;
    bool _interval = false;
};

} // namespace CmpiCpp

#endif
