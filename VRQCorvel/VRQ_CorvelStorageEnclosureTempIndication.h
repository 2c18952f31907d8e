// Enclosure temperature alerts, "VRQ_CorvelStorageEnclosureTempIndication",
// mirrored as the traps 8011 (ok), 8010 (warning) and 8009 (critical).
#ifndef VRQCORVEL_VRQ_CORVELSTORAGEENCLOSURETEMPINDICATION_H
#define VRQCORVEL_VRQ_CORVELSTORAGEENCLOSURETEMPINDICATION_H

#include "CorvelAlert.h"

namespace VRQ {

// Shares the frame's enclosure alert builder but numbers its events from 7, and keeps no enclosure
// state between calls.
class VRQ_CorvelStorageEnclosureTempIndication {
public:
    static const std::string _name;
    // The IDs must stay consecutive and in this order, because sendIndication uses their distance
    // from EnclosureTempSensorOK as a table position.
    static const int EnclosureTempSensorOK = 7, EnclosureTempSensorWarning = 8, EnclosureTempSensorCritical = 9;

    VRQ_CorvelStorageEnclosureTempIndication(Logger &log, const std::string &nameSpace);

    // controllerIndex and boxNumber affect the trap's OID, not the alert.
    void sendIndication(int eventID, const std::string &logicalLocation, const std::string &serialNumber,
                        const std::string &deviceModel, int controllerIndex, int boxNumber, const std::string &cvAME,
                        const CmpiCpp::CmpiContext &context);

private:
    CorvelAlertFrame _frame;
};

} // namespace VRQ

#endif
