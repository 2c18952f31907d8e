// Disk-drive alerts, "VRQ_CorvelDiskDriveIndication": a physical drive's
// status or solid-state wear status, mirrored as the traps 3046 (status)
// and 3049 (wear).
#ifndef VRQCORVEL_VRQ_CORVELDISKDRIVEINDICATION_H
#define VRQCORVEL_VRQ_CORVELDISKDRIVEINDICATION_H

#include "CorvelAlert.h"

namespace VRQ {

class VRQ_CorvelDiskDriveIndication {
public:
    static const std::string _name;
    static const int PhysicalDiskOk = 1, PhysicalDiskError = 2, PhysicalDiskRebuilding = 3,
                     PhysicalDiskPredictiveFailure = 4, PhysicalDiskDegraded = 5, PhysicalDiskSSDWearOut = 6,
                     PhysicalDiskNonAuthenticated = 7, PhysicalDiskSSDWearOutOK = 8,
                     PhysicalDiskSSDWearOut2PercentThreshold = 9, PhysicalDiskSSDWearOut5PercentThreshold = 10,
                     PhysicalDiskSSDWearOut56DayThreshold = 11, PhysicalDiskSSDWearOutUnknown = 12,
                     PhysicalDiskEraseInProgress = 13, PhysicalDiskEraseCompleted = 14;

    VRQ_CorvelDiskDriveIndication(Logger &log, const std::string &nameSpace);

    void sendIndication(int eventID, uint16_t oldStatus, uint16_t newStatus, const std::string &firmwareVersion,
                        const std::string &logicalLocation, const std::string &physicalLocation,
                        const std::string &controllerLogicalLocation, const std::string &serialNumber,
                        const std::string &deviceModel, int controllerIndex, int driveIndex, uint16_t driveInterface,
                        uint16_t failureCode, int boxNumber, const std::string &lastFailureReasonStr,
                        const std::string &failureDescription, const std::string &cvAME,
                        const CmpiCpp::CmpiContext &context);

    // What an event sends: trap (0 none), flags, drive status and failure
    // code; false when the event sends nothing at all.
    struct Mirror {
        unsigned trap = 0;
        int flags = 0, driveStatus = 0;
        uint16_t failureCode = 0;
    };
    static bool mirror(int eventID, uint16_t oldStatus, uint16_t newStatus, uint16_t failureCode, Mirror &out);

private:
    CorvelAlertFrame _frame;
};

} // namespace VRQ

#endif
