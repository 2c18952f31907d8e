// libVRQEVFilters: persistent platform settings, kept in
// "<root>/etc/cim/vrq/evfilters.conf" (lines "Key = value"):
//   TimeIntervalEV  periodic test-alert interval in days, 0 to 255 (0 = off)
//   MPEVFilter      the management-processor membership filter, 8 characters 0/1
// A missing file or key reads as 0 days and eight flags set.
#ifndef VRQ_VRQEVFILTERS_H
#define VRQ_VRQEVFILTERS_H

#include <string>
#include <vector>

namespace VRQ {

class VRQEVFilters {
public:
    // 0 when the settings directory can be used; counted, like close().
    static int init();
    static int close();
    // 0 and the interval; 1 when the stored value is not a number of days.
    static int getTimeIntervalEV(unsigned char *days);
    // 0 and 8 flags (vector of bool*, as the callers pass it).
    static int getMPEVFilter(std::vector<bool> *flags);
    // 0 when the 8 flags were stored; 1 for another count, 2 when the file
    // cannot be written.
    static int setMPEVFilter(std::vector<bool> flags);

    static std::string path();
};

} // namespace VRQ

#endif
