// The list functions: new and removed items between two snapshots, lookups
// in a list and the texts of drive paths.
#include "CorvelMRAImpl.h"

#include <algorithm>
#include <sstream>

using namespace corvelmra;

namespace corvelmra {

// The prefixes keep the two kinds of key apart: a drive with serial number "1:3" gets "S1:3", one
// without a serial number in box 1, bay 3 gets "P1:3". A drive whose serial number stops being
// readable therefore shows up as one removed and one new.
std::string itemKey(const CorvelPhysicalDisk &d)
{
    std::string serial = d.getSerialNumber();
    if (!serial.empty())
        return "S" + serial;
    return "P" + std::to_string(d.getEnclosureBoxNumber()) + ":" + std::to_string(d.getBay());
}
// Nothing but the serial number counts, so a logical drive whose other fields change is neither
// new nor removed.
std::string itemKey(const CorvelLogicalDisk &l)
{
    return l.getSerialNumber();
}
std::string itemKey(const CorvelEnclosure &e)
{
    // The slash keeps box 1 with "2A" apart from box 12 with "A"; joined without it, both would be
    // "12A".
    return std::to_string(e.getEnclosureBoxNumber()) + "/" + e.getSerialNumber();
}

// The items of FROM that have no match in OTHER, in FROM's order.
template <class Item>
std::vector<Item> missingFrom(const std::vector<Item> &from, const std::vector<Item> &other)
{
    // Building the key set first saves a walk through OTHER per item. Only presence counts, not
    // number: one match in OTHER hides two items of FROM with the same key.
    std::set<std::string> keys;
    for (const auto &o : other)
        keys.insert(itemKey(o));
    std::vector<Item> out;
    for (const auto &i : from)
        if (!keys.count(itemKey(i)))
            out.push_back(i);
    return out;
}

} // namespace corvelmra

std::vector<CorvelEnclosure> findNewCVEnclosures(const std::vector<CorvelEnclosure> &last,
                                                 const std::vector<CorvelEnclosure> &current)
{
    // With last {A, B} and current {B, C} this gives C; the removed variant swaps the arguments
    // and gives A.
    return missingFrom(current, last);
}

std::vector<CorvelEnclosure> findRemovedCVEnclosures(const std::vector<CorvelEnclosure> &last,
                                                     const std::vector<CorvelEnclosure> &current)
{
    // The items returned are those of the older snapshot, with the values they had then.
    return missingFrom(last, current);
}

std::vector<CorvelLogicalDisk> findNewCVLogicalDisks(const std::vector<CorvelLogicalDisk> &last,
                                                     const std::vector<CorvelLogicalDisk> &current)
{
    return missingFrom(current, last);
}

std::vector<CorvelLogicalDisk> findRemovedCVLogicalDisks(const std::vector<CorvelLogicalDisk> &last,
                                                         const std::vector<CorvelLogicalDisk> &current)
{
    return missingFrom(last, current);
}

void findNewCVPhysicalDisks(const std::vector<CorvelPhysicalDisk> &last, const std::vector<CorvelPhysicalDisk> &current,
                            std::vector<CorvelPhysicalDisk> &out)
{
    // Appends to OUT without clearing it, so a caller that reuses a vector must empty it first.
    for (auto &d : missingFrom(current, last))
        out.push_back(d);
}

void findRemovedCVPhysicalDisks(const std::vector<CorvelPhysicalDisk> &last,
                                const std::vector<CorvelPhysicalDisk> &current, std::vector<CorvelPhysicalDisk> &out)
{
    for (auto &d : missingFrom(last, current))
        out.push_back(d);
}

// Gives the first index when serial numbers repeat and -1 when none matches, so test the result
// before using it as an index.
int findLogicalDiskInVector(const std::string &serial, const std::vector<CorvelLogicalDisk> &list)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].getSerialNumber() == serial)
            return static_cast<int>(i);
    return -1;
}

int findPhysicalDiskInVector(const std::string &serial, int enclosureBox, int bay,
                             const std::vector<CorvelPhysicalDisk> &list)
{
    for (size_t i = 0; i < list.size(); i++) {
        const auto &d = list[i];
        // Given a serial number, box and bay are ignored. Without one, only drives that have no
        // serial number themselves can match: a search for "" in box 1, bay 3 passes over a drive
        // "X" sitting there. This is the rule of itemKey and of findLastPhysicalDisk; change them
        // together.
        bool match = !serial.empty() ? d.getSerialNumber() == serial
                                     : d.getSerialNumber().empty() && d.getEnclosureBoxNumber() == enclosureBox &&
                                           d.getBay() == bay;
        if (match)
            return static_cast<int>(i);
    }
    return -1;
}

// Matches by box alone, unlike itemKey: an enclosure replaced in the same box is found here
// although findNewCVEnclosures reports it as new.
int findEnclosureInVector(uint32_t enclosureBox, const std::vector<CorvelEnclosure> &list)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].getEnclosureBoxNumber() == enclosureBox)
            return static_cast<int>(i);
    return -1;
}

bool isPortInPaths(const std::string &port, const std::vector<CorvelPhysicalPath> &paths)
{
    return std::any_of(paths.begin(), paths.end(), [&](const CorvelPhysicalPath &p) { return p.getPort() == port; });
}

void findNewCVPhysicalPaths(const std::vector<CorvelPhysicalPath> &last, const std::vector<CorvelPhysicalPath> &current,
                            std::vector<CorvelPhysicalPath> &added)
{
    // Only the port decides. A path whose box or status changed on a known port is not added, and
    // entries already in ADDED stay.
    for (const auto &p : current)
        if (!isPortInPaths(p.getPort(), last))
            added.push_back(p);
}

std::string pathsToPortStr(const std::vector<CorvelPhysicalPath> &paths)
{
    std::string s;
    for (const auto &p : paths)
        s += (s.empty() ? "" : ",") + p.getPort();
    return s;
}

// BAY comes from the caller, not from the paths, and -1 leaves it out. A path with port 1I and box
// 1 gives "Port 1I Box 1 Bay 3" for bay 3 and "Port 1I Box 1" for -1.
std::string pathsToUserStr(const std::vector<CorvelPhysicalPath> &paths, int bay)
{
    std::string s;
    for (const auto &p : paths) {
        std::string one = "Port " + p.getPort() + " Box " + std::to_string(p.getEnclosureBoxNumber());
        if (bay != -1)
            one += " Bay " + std::to_string(bay);
        s += (s.empty() ? "" : ", ") + one;
    }
    return s;
}
