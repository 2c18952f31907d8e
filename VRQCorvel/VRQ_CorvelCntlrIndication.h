// Controller status alerts, "VRQ_CorvelCntlrIndication": a controller
// becoming good or bad, mirrored as trap 3015.
#ifndef VRQCORVEL_VRQ_CORVELCNTLRINDICATION_H
#define VRQCORVEL_VRQ_CORVELCNTLRINDICATION_H

#include "CorvelAlert.h"

namespace VRQ {

// Keeps no controller state of its own: the frame is its one instance member, and the details of
// an event arrive as arguments to sendIndication.
class VRQ_CorvelCntlrIndication {
public:
    static const std::string _name;
    // These two IDs select trap 3015; others pass 0 as the trap number.
    static const int ControllerOk = 1, ControllerError = 2;

    VRQ_CorvelCntlrIndication(Logger &log, const std::string &nameSpace);

    // controllerIndex ends the trap's OIDs, while controllerSlotNum is sent as a value.
    void sendIndication(int eventID, int controllerIndex, int controllerSlotNum, const std::string &firmwareVersion,
                        const std::string &logicalLocation, const std::string &manufacturer,
                        const std::string &serialNumber, const std::string &deviceModel,
                        const std::string &failureDescription, uint32_t cacheSizeTotal,
                        const std::string &cacheSerialNumber, const std::string &cvAME,
                        const CmpiCpp::CmpiContext &context);

private:
    CorvelAlertFrame _frame;
};

} // namespace VRQ

#endif
