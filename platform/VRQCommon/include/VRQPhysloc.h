// Physical-location services of the framework: texts and location vectors
// made from an 8-byte physical-location record.
#ifndef VRQ_VRQPHYSLOC_H
#define VRQ_VRQPHYSLOC_H

#include "physloc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VRQ {

// Codes of ElementLocationTagDesc.
enum elementLocationTagDescEnum {
    elementLocationTagDescHoodTag = 0,
    elementLocationTagDescOther = 1,
    elementLocationTagDescCabinet = 2,
    elementLocationTagDescChassis = 3,
    elementLocationTagDescCell = 4,
    elementLocationTagDescIOChassis = 5,
    elementLocationTagDescBlade = 6,
    elementLocationTagDescRack = 7,
    elementLocationTagDescSystemBoard = 8,
    elementLocationTagDescProcessorBoard = 9,
    elementLocationTagDescMemoryBoard = 10,
    elementLocationTagDescIOBoard = 11,
    elementLocationTagDescRiser = 12,
    elementLocationTagDescProcessor = 13,
    elementLocationTagDescMemoryModule = 14,
    elementLocationTagDescFan = 15,
    elementLocationTagDescPowerSupply = 16,
    elementLocationTagDescSensor = 17,
    elementLocationTagDescBackplane = 18,
    elementLocationTagDescBox = 19,
    elementLocationTagDescBay = 20,
    elementLocationTagDescConnector = 21,
    elementLocationTagDescDriveCage = 22,
    elementLocationTagDescAdapter = 23,
    elementLocationTagDescPartition = 24,
    elementLocationTagDescServerNode = 25
};

// Codes of LocationInfoDesc.
enum locationInfoDescEnum {
    locationInfoDescSlot = 0,
    locationInfoDescCabinet = 1,
    locationInfoDescCell = 2,
    locationInfoDescPCISlot = 3,
    locationInfoDescIOChassis = 4,
    locationInfoDescSubslot = 5,
    locationInfoDescBay = 6,
    locationInfoDescExtension = 7,
    locationInfoDescBox = 8,
    locationInfoDescBus = 9,
    locationInfoDescDevice = 10,
    locationInfoDescFunction = 11,
    locationInfoDescSegment = 12,
    locationInfoDescPort = 13,
    locationInfoDescNode = 14,
    locationInfoDescBlade = 15,
    locationInfoDescOther = 16,
    locationInfoDescEmbedded = 17
};

class VRQPhysloc {
public:
    // Opens (counted) the location service; 0 on success.
    static int init(int flags);
    static int close(int flags);
    // True on the partitioned multi-blade platform (the host's "partitioned" flag).
    static bool isVandrel();

    // Hardware-location text: "Slot N" for an adapter slot, "Embedded" for a
    // known non-slot location, "External" for the null location or detail 0.
    static std::string physlocToHWLocation(const physloc_t &location);
    // A text unique per location and controller: the location's text form,
    // "-" and the controller number. PREFIX is not part of the id.
    static std::string physlocToUniqueID(const std::string &prefix, const physloc_t &location,
                                         int controllerNumber);
    // LocationInformation texts and their LocationInfoDesc codes, pairwise:
    // cabinet, cell, I/O chassis and slot of a known location (FLAG adds the
    // subslot and the bay); nothing for the null location. 0 on success.
    static int createLocationInfoVectors(const physloc_t &location, std::vector<std::string> &strings,
                                         std::vector<uint16_t> &codes, bool flag);
    // The same from a text made by BMC_physloc_to_str; -1 when it is not one.
    static int createLocationInfoVectors(const std::string &locationText,
                                         std::vector<std::string> &strings,
                                         std::vector<uint16_t> &codes);
};

} // namespace VRQ

#endif
