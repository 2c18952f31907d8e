// Controller view: CIM class "ORVC_CVController" in "root/cimv2", one per
// controller, with the test that drives the rebuild of the volume and extent
// views.
#ifndef VRQCORVEL_ORVC_CVCONTROLLER_H
#define VRQCORVEL_ORVC_CVCONTROLLER_H

#include "ViewElement.h"

namespace VRQ {

class ORVC_CVController : public ViewElement {
public:
    static const std::string _className;
    ORVC_CVController(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                      CorvelController *controller);
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    // True once per move of the controller's significant-disk-change count.
    bool needRescan();

private:
    uint32_t _getHealthState(const CorvelControllerData &data);
    const std::string _name;
};

} // namespace VRQ

#endif
