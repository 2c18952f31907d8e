// Storage-enclosure alerts, "VRQ_CorvelStorageEnclosureIndication": power
// supply and fan status of an enclosure, mirrored as the traps 8031 and 8029.
#ifndef VRQCORVEL_VRQ_CORVELSTORAGEENCLOSUREINDICATION_H
#define VRQCORVEL_VRQ_CORVELSTORAGEENCLOSUREINDICATION_H

#include "CorvelAlert.h"

namespace VRQ {

// Holds no enclosure state of its own; the frame is its one instance member, and sendIndication
// takes the details of an event as arguments.
class VRQ_CorvelStorageEnclosureIndication {
public:
    static const std::string _name;
    // The IDs double as positions in the event table, so they must stay consecutive from 1 and in
    // the table's order.
    static const int EnclosurePowerSupplyNonRedundant = 1, EnclosurePowerSupplyOK = 2,
                     EnclosurePowerSupplyRedundancyDegraded = 3, EnclosureFanOK = 4, EnclosureFanDegraded = 5,
                     EnclosureFanFailed = 6;

    VRQ_CorvelStorageEnclosureIndication(Logger &log, const std::string &nameSpace);

    // boxNumber is passed without the offset, since the trap code adds one itself.
    void sendIndication(int eventID, const std::string &logicalLocation, std::string controllerLogicalLocation,
                        const std::string &serialNumber, const std::string &deviceModel, std::string vendor,
                        int controllerIndex, int boxNumber, const std::string &cvAME,
                        const CmpiCpp::CmpiContext &context);

private:
    CorvelAlertFrame _frame;
};

} // namespace VRQ

#endif
