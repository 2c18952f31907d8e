// Where the array system sits: CIM class "VRQ_CVArraySystemLocation", keyed
// by the array-system tag and the adapter slot (or the controller number).
#ifndef VRQCORVEL_VRQ_CVARRAYSYSTEMLOCATION_H
#define VRQCORVEL_VRQ_CVARRAYSYSTEMLOCATION_H

#include "ArrayModel.h"

namespace VRQ {

class VRQ_CVArraySystemLocation : public ControllerElement {
public:
    static const std::string _name;
    VRQ_CVArraySystemLocation(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                              CorvelController *cv)
        : ControllerElement(log, nameSpace, _name, internalCVControllerNumber, cv)
    {
    }
    CmpiCpp::CmpiObjectPath getPath() override;
    // Status 100 when the location vectors cannot be made.
    CmpiCpp::CmpiInstance getInstance() override;

private:
    // The location as read and the two keys made of it.
    struct Keys {
        physloc_t location;
        bool read;
        std::string name, physicalPosition;
    };
    Keys keys() const;
};

} // namespace VRQ

#endif
