// The view classes of "root/cimv2": short summaries of a controller, its
// firmware, its cache battery, its volumes and its drives, keyed by the
// provider's controller number (and volume number or drive position).
#ifndef VRQCORVEL_VIEWELEMENT_H
#define VRQCORVEL_VIEWELEMENT_H

#include "ArrayModel.h"

namespace VRQ {

class ViewElement : public ElementHandler {
public:
    unsigned getControllerID() const { return static_cast<unsigned>(_cntrlID); }
    CorvelController *getControllerObject() const { return _cv; }
    // True when the view belongs to controller CNTRLID.
    bool attachToController(unsigned cntrlID) const { return getControllerID() == cntrlID; }

protected:
    ViewElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                CorvelController *cv)
        : ElementHandler(log, nameSpace, className), _cntrlID(id), _cv(cv)
    {
    }
    // CreationClassName, DeviceID, SystemCreationClassName
    // "VRQ_ComputerSystem" and SystemName the local host name.
    CmpiCpp::CmpiObjectPath devicePath(const std::string &deviceID) const;
    // An instance on that path with the four keys as properties.
    CmpiCpp::CmpiInstance deviceInstance(const std::string &deviceID);

    const int _cntrlID;
    CorvelController *const _cv;
};

// A health state by status code: the first row that lists the code or
// holds it in a range [low, high]; FALLBACK for any other.
struct HealthRange {
    int low, high;
    uint16_t healthState;
};
uint16_t healthFor(const std::vector<HealthRange> &table, int code, uint16_t fallback);

} // namespace VRQ

#endif
