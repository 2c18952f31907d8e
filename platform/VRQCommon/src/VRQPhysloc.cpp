/*
 * Turns physical location records into short texts, unique IDs and parallel lists of numbers and
 * codes. The conversions keep no state between calls; init and close share the open counter and
 * nothing else here reads it. The text form of createLocationInfoVectors parses its input and
 * hands the record to the other overload, so both follow the same rules for the lists.
 */
#include "VRQPhysloc.h"

#include "BaseServerFixture.h"

#include <atomic>

namespace VRQ {

namespace {
std::atomic<int> openCount{0};
}

int VRQPhysloc::init(int)
{
    openCount++;
    return 0;
}

int VRQPhysloc::close(int)
{
    // A failed exchange reloads n, so the test for a positive count runs again on the fresh value.
    // A close without a matching init therefore leaves the counter at 0 instead of taking it
    // negative.
    int n = openCount.load();
    while (n > 0 && !openCount.compare_exchange_weak(n, n - 1)) {
    }
    return 0;
}

// The platform's one partition switch: the host's "partitioned" flag.
bool VRQPhysloc::isVandrel()
{
    Logger log("VRQPhysloc");
    return BaseServerFixture(log).flag("partitioned").value_or(false);
}

std::string VRQPhysloc::physlocToHWLocation(const physloc_t &location)
{
    if (location.detail == PHYSLOC_DTL_IO_ADAPTER_SLOT)
        return "Slot " + std::to_string(location.slot);
    if (location.detail == PHYSLOC_DTL_IO_UNKNOWN || BMC_physloc_NULL_test(&location))
        return "External";
    return "Embedded";
}

std::string VRQPhysloc::physlocToUniqueID(const std::string &, const physloc_t &location,
                                          int controllerNumber)
{
    physloc_str text;
    BMC_physloc_to_str(&location, text);
    return std::string(text) + "-" + std::to_string(controllerNumber);
}

int VRQPhysloc::createLocationInfoVectors(const physloc_t &location, std::vector<std::string> &strings,
                                          std::vector<uint16_t> &codes, bool flag)
{
    strings.clear();
    codes.clear();
    if (BMC_physloc_NULL_test(&location))
        return 0;
    // Pushing to both vectors in one place keeps them parallel: codes[i] tells what strings[i]
    // measures.
    auto add = [&](unsigned value, locationInfoDescEnum code) {
        strings.push_back(std::to_string(value));
        codes.push_back(static_cast<uint16_t>(code));
    };
    add(location.cab, locationInfoDescCabinet);
    add(location.cell, locationInfoDescCell);
    add(location.ioc, locationInfoDescIOChassis);
    add(location.slot, location.detail == PHYSLOC_DTL_IO_ADAPTER_SLOT ? locationInfoDescPCISlot
                                                                      : locationInfoDescSlot);
    if (flag) {
        add(location.subslot, locationInfoDescSubslot);
        add(location.bay, locationInfoDescBay);
    }
    return strings.size() == codes.size() ? 0 : -1;
}

int VRQPhysloc::createLocationInfoVectors(const std::string &locationText,
                                          std::vector<std::string> &strings,
                                          std::vector<uint16_t> &codes)
{
    // Cleared before parsing, so a text that cannot be parsed returns -1 with both lists empty.
    strings.clear();
    codes.clear();
    physloc_t loc = BMC_physloc_NULL;
    if (BMC_physloc_from_str(locationText.c_str(), &loc) != 0)
        return -1;
    return createLocationInfoVectors(loc, strings, codes, false);
}

} // namespace VRQ
