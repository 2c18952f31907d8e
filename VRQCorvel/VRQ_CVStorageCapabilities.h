// The storage capabilities: CIM class "VRQ_CVStorageCapabilities", the
// redundancy a pool of the controller's data drives can give; one for the
// primordial pool (empty array id) and one per storage pool.
#ifndef VRQCORVEL_VRQ_CVSTORAGECAPABILITIES_H
#define VRQCORVEL_VRQ_CVSTORAGECAPABILITIES_H

#include "StorageModel.h"

namespace VRQ {

class VRQ_CVStorageCapabilities : public ControllerElement {
public:
    static const std::string _name;
    static const uint16_t ElementTypeStoragePool = 5;

    VRQ_CVStorageCapabilities(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                              CorvelQCUArray &array, CorvelController *cv)
        : ControllerElement(log, nameSpace, _name, internalCVControllerNumber, cv), _arrayID(array.getArrayID())
    {
    }
    std::string getArrayID() const { return _arrayID; }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    std::string instanceID() const;

    const std::string _arrayID;
};

} // namespace VRQ

#endif
