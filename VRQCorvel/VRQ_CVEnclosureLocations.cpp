/*
 * Publishes where drive cages and storage enclosures sit. Both classes fetch the enclosure's
 * record and let the shared locationInstance() build the common part from a caption, a tag text
 * and a tag code; the cage then adds its ports.
 */
#include "VRQ_CVEnclosureLocations.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_CVDriveCageLocation::_name = "VRQ_CVDriveCageLocation";
const std::string VRQ_CVStorageEnclosureLocation::_name = "VRQ_CVStorageEnclosureLocation";

namespace {

const char kNotFound[] = "getInstance, findEnclosureInVector could not find drive based on serial #";

// The text of a duplex position; null for a value outside the enumeration.
const char *duplexText(CageDuplexLocationTypeEnum duplex)
{
    // Without a default case, compilers can warn when a new enumerator has no text here.
    switch (duplex) {
    case CageDuplexLocationTypeNone:
        return "Non Duplex";
    case CageDuplexLocationTypeDuplexTop:
        return "Duplex Top";
    case CageDuplexLocationTypeDuplexBottom:
        return "Duplex Bottom";
    }
    return nullptr;
}

} // namespace

CmpiInstance VRQ_CVDriveCageLocation::getInstance()
{
    CorvelEnclosure e = record(kNotFound);
    CmpiInstance i =
        locationInstance("Drive Cage", duplexText(e.getDuplexLocation()), cageElementLocationTagDescDriveCage);
    // The ports of the paths kept at construction.
    std::vector<std::string> ports;
    for (const auto &p : _paths)
        ports.push_back(p.getPort());
    i.addProperty("LocationInformation", stringArray(ports));
    // One port code is made per port to keep the arrays the same length: two ports give {13, 13},
    // no ports two empty arrays.
    i.addProperty("LocationInfoDesc", uint16Array(std::vector<uint16_t>(ports.size(), cageLocationInfoDescPort)));
    return i;
}

CmpiInstance VRQ_CVStorageEnclosureLocation::getInstance()
{
    static const char *const tags[] = {"Unknown", "Internal", "External"};
    CorvelEnclosure e = record(kNotFound);
    // The placement indexes the tags directly, so it must stay within 0 to 2 and in their order.
    // The -1 stands where a drive would pass its bay.
    return locationInstance(pathsToUserStr(e.getPaths(), -1), tags[enclosurePlacement(pathsToPortStr(e.getPaths()))],
                            enclosureElementLocationTagDescBox);
}

} // namespace VRQ
