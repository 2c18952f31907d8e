// Storage-volume alerts, "VRQ_CorvelStorageVolumeIndication": a logical
// drive changing state, mirrored as the logical-drive status trap 3034.
#ifndef VRQCORVEL_VRQ_CORVELSTORAGEVOLUMEINDICATION_H
#define VRQCORVEL_VRQ_CORVELSTORAGEVOLUMEINDICATION_H

#include "CorvelAlert.h"

namespace VRQ {

// Covers one event per sendIndication call and keeps no volume state, so the caller supplies both
// the old and the new operational status.
class VRQ_CorvelStorageVolumeIndication {
public:
    static const std::string _name;
    // IDs run from 1 to 13 without gaps because they index the event table; a new one needs a
    // table row and wider range checks in both methods.
    static const int StorageVolumeOk = 1, StorageVolumeError = 2, StorageVolumeDegraded = 3,
                     StorageVolumeMultiPathFailure = 4, StorageVolumeExpanding = 5, StorageVolumeExpansionQueued = 6,
                     StorageVolumeNotYetAvailable = 7, StorageVolumeNoAccessEncryptedwithNoControllerKey = 8,
                     StorageVolumeTransformingFromUnencryptedToEncrypted = 9,
                     StorageVolumeNoAccessEncryptedwithControllerEncryptionNotEnabled = 10,
                     StorageVolumeRPIInProgress = 11, StorageVolumeRPIPending = 12,
                     StorageVolumeNewLogicalDriveKeyRekeyInProgress = 13;

    VRQ_CorvelStorageVolumeIndication(Logger &log, const std::string &nameSpace);

    // extendedStatus matters just for events 2 and 3. An empty failureDescription or status list
    // leaves its property out of the alert.
    void sendIndication(int eventID, const std::string &logicalLocation, int controllerIndex, int driveIndex,
                        int extendedStatus, const std::vector<int> &oldOpStatus, const std::vector<int> &newOpStatus,
                        const std::string &failureDescription, const std::string &cvAME,
                        const CmpiCpp::CmpiContext &context);

    // The logical-drive status ("ztkDaLogDrvStatus") of an event.
    static int logicalDriveStatus(int eventID, int extendedStatus);

private:
    // Starts the alert and supplies the log and namespace that sendIndication uses for its own
    // sending.
    CorvelAlertFrame _frame;
};

} // namespace VRQ

#endif
