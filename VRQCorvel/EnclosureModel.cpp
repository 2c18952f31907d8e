/*
 * Ties enclosure and drive handlers to records that can move or vanish between snapshots of the
 * controller. The constructors copy the identity out of the record they are given, and each record
 * call searches the last snapshot again with that identity instead of keeping an index. A record
 * that is gone ends in a logged exception, so callers of record have no missing result to test
 * for.
 */
#include "EnclosureModel.h"

using namespace CmpiCpp;

namespace VRQ {

const char enclosureNotFound[] = "getInstance, findEnclosureInVector could not find enclosure";
const char driveNotFound[] = "getInstance, findPhysicalDiskInVector could not find drive based on serial # or location";

void recordMissing(const Logger &log, const char *message)
{
    log.error("%s", message);
    throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, message);
}

void addUnlessEmpty(CmpiInstance &instance, const char *name, const std::string &text)
{
    if (!text.empty())
        instance.addProperty(name, text);
}

std::string textOrNA(const std::string &text)
{
    return text.empty() ? "N/A" : text;
}

int enclosurePlacement(const std::string &text)
{
    if (text.find('I') != std::string::npos)
        return 1;
    if (text.find_first_of("EX") != std::string::npos)
        return 2;
    return 0;
}

// _portStr is built from the member _paths, so _paths must stay declared before it in the class:
// members are initialised in declaration order, not in the order written here.
EnclosureElement::EnclosureElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                                   CorvelEnclosure &enclosure, CorvelController *cv)
    : ControllerElement(log, nameSpace, className, id, cv), _serialNumber(enclosure.getSerialNumber()),
      _paths(enclosure.getLastAllPhysicalPaths()), _portStr(pathsToPortStr(_paths)),
      _boxNumber(enclosure.getBoxNumber()), _enclosureBoxNumber(enclosure.getEnclosureBoxNumber())
{
}

std::string EnclosureElement::position() const
{
    return std::to_string(_id) + "-" + std::to_string(_enclosureBoxNumber);
}

CorvelEnclosure EnclosureElement::record(const char *message)
{
    std::vector<CorvelEnclosure> enclosures = _cv->getLastAllEnclosures();
    int k = findEnclosureInVector(_enclosureBoxNumber, enclosures);
    if (k < 0)
        recordMissing(_log, message);
    // The vector is local to this call, so the enclosure is returned by value; a reference would
    // dangle.
    return enclosures[static_cast<size_t>(k)];
}

DriveElement::DriveElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                           CorvelPhysicalDisk &drive, CorvelController *cv)
    : ControllerElement(log, nameSpace, className, id, cv), _serialNumber(drive.getSerialNumber()),
      _model(drive.getModel()), _paths(drive.getLastAllPhysicalPaths()), _portStr(pathsToPortStr(_paths)),
      _boxNumber(drive.getBox()), _enclosureBoxNumber(drive.getEnclosureBoxNumber()), _bay(drive.getBay())
{
}

// Controller 0, enclosure box 1 and bay 5 give "0-1:5".
std::string DriveElement::place() const
{
    return std::to_string(_id) + "-" + std::to_string(_enclosureBoxNumber) + ":" + std::to_string(_bay);
}

const CorvelPhysicalDisk &DriveElement::record(const char *message) const
{
    int k = _cv->findLastPhysicalDisk(_serialNumber, _enclosureBoxNumber, _bay);
    if (k < 0)
        recordMissing(_log, message);
    // Unlike the enclosure's copy, this is a reference into the controller's list, usable only
    // while that list stays unchanged.
    return _cv->lastAllPhysicalDisks()[static_cast<size_t>(k)];
}

} // namespace VRQ
