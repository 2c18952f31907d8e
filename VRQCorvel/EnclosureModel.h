// The physical side of a controller's storage: what the classes of
// enclosures, drive cages, drive packages and locations and the firmware
// below the controller share.
//
// - EnclosureElement: a handler of one enclosure record, keeping its
//   identity (serial number, box numbers, paths) from construction and
//   finding the record again by its enclosure box number.
// - DriveElement: the same for one physical drive record (serial number,
//   model, box, enclosure box, bay, paths), found by serial number or, when
//   it has none, by enclosure box and bay.
// - DriveCagePath: a drive cage of the tree, for putting drives into cages.
#ifndef VRQCORVEL_ENCLOSUREMODEL_H
#define VRQCORVEL_ENCLOSUREMODEL_H

#include "ArrayModel.h"

#include <string>
#include <vector>

namespace VRQ {

class EnclosureElement : public ControllerElement {
public:
    using Record = CorvelEnclosure;
    std::string getSerialNumber() const { return _serialNumber; }
    uint32_t getBoxNumber() const { return _boxNumber; }
    uint32_t getEnclosureBoxNumber() const { return _enclosureBoxNumber; }
    std::vector<CorvelPhysicalPath> getPhysicalPaths() const { return _paths; }
    std::string getPortStr() const { return _portStr; }

protected:
    EnclosureElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                     CorvelEnclosure &enclosure, CorvelController *cv);
    // The controller number "-" the enclosure box number.
    std::string position() const;
    // The enclosure in the controller's last snapshot; when it is gone, logs
    // MESSAGE and throws status 100 with it.
    CorvelEnclosure record(const char *message);

    std::string _serialNumber;
    std::vector<CorvelPhysicalPath> _paths;
    std::string _portStr;
    uint32_t _boxNumber;
    uint32_t _enclosureBoxNumber;
};

class DriveElement : public ControllerElement {
public:
    using Record = CorvelPhysicalDisk;
    std::string getSerialNumber() const { return _serialNumber; }
    std::string getModel() const { return _model; }
    int getBoxNumber() const { return _boxNumber; }
    int getEnclosureBoxNumber() const { return _enclosureBoxNumber; }
    int getBay() const { return _bay; }
    std::vector<CorvelPhysicalPath> getPhysicalPaths() const { return _paths; }
    std::string getPortStr() const { return _portStr; }

protected:
    DriveElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                 CorvelPhysicalDisk &drive, CorvelController *cv);
    // The controller number "-" the enclosure box ":" the bay.
    std::string place() const;
    // The drive in the controller's last snapshot; when it is gone, logs
    // MESSAGE and throws status 100 with it.
    const CorvelPhysicalDisk &record(const char *message) const;

    std::string _serialNumber;
    std::string _model;
    std::vector<CorvelPhysicalPath> _paths;
    std::string _portStr;
    int _boxNumber;
    int _enclosureBoxNumber;
    int _bay;
};

// Where a path text says an enclosure sits: 1 internal when it holds "I",
// else 2 external when it holds "E" or "X", else 0 unknown (case-sensitive).
int enclosurePlacement(const std::string &text);

// A location of the physical side, keyed by "Name" (the class name) and
// "PhysicalPosition".
template <class Keyed>
class PhysicalLocation : public Keyed {
public:
    CmpiCpp::CmpiObjectPath getPath() override
    {
        CmpiCpp::CmpiObjectPath p = this->makePath();
        p.addKey("Name", this->className());
        p.addKey("PhysicalPosition", physicalPosition());
        return p;
    }

protected:
    using Keyed::Keyed;
    virtual std::string physicalPosition() const = 0;
    // The instance with "Name", "PhysicalPosition", "Caption", "Description"
    // and "ElementName" (CAPTION each), "ElementLocationTag" (TAG, left out
    // when null) and "ElementLocationTagDesc" (TAGDESC), in this order.
    CmpiCpp::CmpiInstance locationInstance(const std::string &caption, const char *tag, uint16_t tagDesc)
    {
        CmpiCpp::CmpiInstance i = this->makeInstance();
        i.addProperty("Name", this->className());
        i.addProperty("PhysicalPosition", physicalPosition());
        for (const char *name : {"Caption", "Description", "ElementName"})
            i.addProperty(name, caption);
        if (tag)
            i.addProperty("ElementLocationTag", tag);
        i.addProperty("ElementLocationTagDesc", CMPIUint16(tagDesc));
        return i;
    }
};

// TEXT as the string property NAME, left out when empty.
void addUnlessEmpty(CmpiCpp::CmpiInstance &instance, const char *name, const std::string &text);
// TEXT, or "N/A" when it is empty.
std::string textOrNA(const std::string &text);

// What getInstance logs and throws when the record has left the snapshot.
extern const char enclosureNotFound[];
extern const char driveNotFound[];

// Logs MESSAGE at error level and throws status 100 with it.
[[noreturn]] void recordMissing(const Logger &log, const char *message);

class VRQ_CVDriveCage;

// A drive cage of the tree: its serial number, enclosure box number, paths
// and the cage itself (not owned).
struct DriveCagePath {
    std::string serialNum;
    uint32_t boxNumber;
    std::vector<CorvelPhysicalPath> paths;
    VRQ_CVDriveCage *cvDriveCage;
};

// The package (or any drive handler) lies in the cage: the same controller
// and the same enclosure box number.
template <class Cage, class Package>
bool isDiskInDriveCage(const Cage *cage, const Package *package)
{
    return cage->getControllerID() == package->getControllerID() && package->getEnclosureBoxNumber() >= 0 &&
           cage->getEnclosureBoxNumber() == static_cast<uint32_t>(package->getEnclosureBoxNumber());
}

} // namespace VRQ

#endif
