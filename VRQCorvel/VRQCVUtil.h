// Names, keys and paths of the array-controller model, shared by every class
// handler and the provider engine so that a path built in one place equals
// the path the handler of that device returns.
#ifndef VRQCORVEL_VRQCVUTIL_H
#define VRQCORVEL_VRQCVUTIL_H

#include "CorvelMRA.h"
#include "VRQCmpi.h"
#include "VRQConstants.h"

#include <string>

namespace VRQ {

struct StoragePath;
class VRQ_CVDriveCage;
class VRQ_CVStorageEnclosure;
class VRQ_CVStorageEnclosureProcessor;
class VRQ_CVDriveCageLocation;
class VRQ_CVStorageEnclosureLocation;
class VRQ_CVStorageExtent;
class VRQ_CVDiskDrive;
class VRQ_CVDiskDriveLocation;
class VRQ_CVDiskPhysicalPackage;
class VRQ_CVMediaAccessStatData;
class VRQ_CVTSASPort;
class VRQ_CVTSASSCSIProtocolEndpoint;
class VRQ_CVISASSCSIProtocolEndpoint;
class EnclosureElement;

namespace CVUTIL {
static const std::string CVNamespace = "root/orvq";
static const std::string CVScopedCentralClassName = "VRQ_CVArraySystem";
static const std::string CVArrayControllerClassName = "VRQ_CVArrayController";
static const std::string CVLogicalDiskClassName = "VRQ_CVStorageVolume";
static const std::string CVPhysicalDiskClassName = "VRQ_CVDiskDrive";
static const std::string CVEnclosureClassName = "VRQ_CVStorageEnclosure";
static const std::string CVEnclosureProcessorClassName = "VRQ_CVStorageEnclosureProcessor";
} // namespace CVUTIL

static const std::string ScopedFCHBACentralClassName = "VRQ_FCHBAComputerSystem";
static const std::string PCIDeviceClassName = "VRQ_PCIDevice";
static const std::string ChassisClassName = "VRQ_ComputerSystemChassis";
static const std::string PersistentDataDir = "/etc/cim/";

class VRQCVUtil {
public:
    static std::string stripSpaces(const std::string &text);
    static std::string getCVArraySystemTag(const CorvelControllerData &data, int id);
    static std::string getCVArraySystemName(const CorvelControllerData &data, int id);
    // "Corvel Unknown ", "Corvel in ", "Corvel External " (detail 0) or
    // "Corvel ", then the location text.
    static std::string getCVControllerHWLocation(const CorvelControllerData &data);
    // The same without the "Corvel External " row (detail 0 gives "Corvel ").
    static std::string getCVControllerHWLocationNoExternal(const CorvelControllerData &data);
    // The controller's location into LOC; false, and LOC the null location,
    // when it cannot be read.
    static bool readCVLocation(const CorvelControllerData &data, physloc_t &loc);

    static CmpiCpp::CmpiObjectPath getCVControllerPath(const CorvelControllerData &data, int id);
    static CmpiCpp::CmpiObjectPath getPCIDevicePath(const CorvelControllerData &data);
    static CmpiCpp::CmpiObjectPath getCVLogicalDiskPath(const CorvelControllerData &data, int id,
                                                        const CorvelLogicalDisk &disk);
    static CmpiCpp::CmpiObjectPath getCVPhysicalDiskPath(const CorvelControllerData &data, int id,
                                                         const CorvelPhysicalDisk &disk);
    static CmpiCpp::CmpiObjectPath getCVEnclosurePath(int id, const CorvelEnclosure &enclosure);
    static CmpiCpp::CmpiObjectPath getCVEnclosureProcessorPath(int id, const CorvelEnclosure &enclosure);

    // DeviceID of a drive: stripped model "-" stripped serial, or, when the
    // stripped serial is empty, id "-" box ":" bay.
    static std::string physicalDiskID(int id, const std::string &model, const std::string &serial, int box, int bay);

    static bool _matchPhysicalDisk(const CorvelPhysicalDisk &disk, const std::string &serialNumber,
                                   int enclosureBoxNumber, int bay);
    static bool _matchPhysicalDiskPort(const CorvelPhysicalDisk &disk, const std::string &port, int enclosureBoxNumber,
                                       int bay);
    static bool _matchEnclosure(const CorvelEnclosure &enclosure, uint32_t boxNumber);

    // A record and a handler that keeps the drive keys (getSerialNumber,
    // getEnclosureBoxNumber, getBay) stand for the same drive.
    template <class Handler>
    static bool isPhysicalDiskHandler(const CorvelPhysicalDisk &disk, Handler *h)
    {
        return _matchPhysicalDisk(disk, h->getSerialNumber(), h->getEnclosureBoxNumber(), h->getBay());
    }

    // The record and the handler stand for the same enclosure (by the
    // handler's enclosure box number).
    static bool isDriveCageInEnclosure(const CorvelEnclosure &enclosure, const VRQ_CVDriveCage *cage);
    static bool isEnclosureCVEnclosure(const CorvelEnclosure &enclosure, const VRQ_CVStorageEnclosure *h);
    static bool isEnclosureForCVEnclosureProcessor(const CorvelEnclosure &enclosure,
                                                   const VRQ_CVStorageEnclosureProcessor *h);
    static bool isEnclosureForCVDriveCageLocation(const CorvelEnclosure &enclosure, const VRQ_CVDriveCageLocation *h);
    static bool isEnclosureForCVEnclosureLocation(const CorvelEnclosure &enclosure,
                                                  const VRQ_CVStorageEnclosureLocation *h);
    // H: the enclosure firmware handler.
    static bool isEnclosureForCVEnclosureFirmware(const CorvelEnclosure &enclosure, const EnclosureElement *h);
    // The record and the handler (or disk-path entry) stand for the same drive.
    static bool isPhysicalDiskCVExtent(const CorvelPhysicalDisk &disk, const VRQ_CVStorageExtent *h);
    static bool isPhysicalDiskCVDiskDrive(const CorvelPhysicalDisk &disk, const VRQ_CVDiskDrive *h);
    static bool isPhysicalDiskCVDiskDriveLocation(const CorvelPhysicalDisk &disk, const VRQ_CVDiskDriveLocation *h);
    static bool isPhysicalDiskCVDiskPhysicalPackage(const CorvelPhysicalDisk &disk, const VRQ_CVDiskPhysicalPackage *h);
    static bool isPhysicalDiskCVMediaAccessStatData(const CorvelPhysicalDisk &disk, const VRQ_CVMediaAccessStatData *h);
    static bool isPhysicalDiskStoragePath(const CorvelPhysicalDisk &disk, StoragePath path);
    // The same drive by a path port, box and bay.
    static bool isPhysicalDiskCVTSASPort(const CorvelPhysicalDisk &disk, const VRQ_CVTSASPort *h);
    static bool isPhysicalDiskCVTSASSCSIProtocolEndpoint(const CorvelPhysicalDisk &disk,
                                                         const VRQ_CVTSASSCSIProtocolEndpoint *h);
    // The initiator's port is one of the extent's paths, on the same controller.
    static bool isExtentAttachedToInitiator(const VRQ_CVStorageExtent *extent,
                                            const VRQ_CVISASSCSIProtocolEndpoint *initiator);
};

} // namespace VRQ

#endif
