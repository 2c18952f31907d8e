// Controller-firmware view: CIM class "ORVC_CVControllerFirmware" in
// "root/cimv2", one per controller.
#ifndef VRQCORVEL_ORVC_CVCONTROLLERFIRMWARE_H
#define VRQCORVEL_ORVC_CVCONTROLLERFIRMWARE_H

#include "ViewElement.h"

namespace VRQ {

class ORVC_CVControllerFirmware : public ViewElement {
public:
    static const std::string _className;
    // Controller number 0 gives "Corvel Controller ORVCV0", which becomes the InstanceID
    // "ORVQ:Corvel Controller ORVCV0".
    ORVC_CVControllerFirmware(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                              CorvelController *controller)
        : ViewElement(log, nameSpace, _className, internalCVControllerNumber, controller),
          _elementName("Corvel Controller ORVCV" + std::to_string(internalCVControllerNumber))
    {
    }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    // getPath and getInstance each build the InstanceID from this string; being const, it keeps
    // the two in agreement for the life of the view.
    const std::string _elementName;
};

} // namespace VRQ

#endif
