// The named matching predicates of VRQCVUtil: a controller record against the
// handler (or disk-path entry) that stands for the same device.
#include "VRQCVUtil.h"

#include "EnclosureModel.h"
#include "StoragePaths.h"
#include "VRQ_CVDiskDrive.h"
#include "VRQ_CVDiskDriveLocation.h"
#include "VRQ_CVDiskPhysicalPackage.h"
#include "VRQ_CVDriveCage.h"
#include "VRQ_CVEnclosureLocations.h"
#include "VRQ_CVISASSCSIProtocolEndpoint.h"
#include "VRQ_CVMediaAccessStatData.h"
#include "VRQ_CVStorageEnclosure.h"
#include "VRQ_CVStorageEnclosureProcessor.h"
#include "VRQ_CVStorageExtent.h"
#include "VRQ_CVTSASPort.h"
#include "VRQ_CVTSASSCSIProtocolEndpoint.h"

namespace VRQ {

namespace {

// The box number alone decides and no controller is compared, so box 1 of one controller also
// matches a handler for box 1 of another. Callers must bring the two sides down to one controller
// first. The handler is dereferenced at once and must not be null.
template <class Handler>
bool enclosureOf(const CorvelEnclosure &enclosure, const Handler *h)
{
    return VRQCVUtil::_matchEnclosure(enclosure, h->getEnclosureBoxNumber());
}

// Port, box and bay must all agree. The port counts as matching when it is among the disk's last
// read physical paths, so a disk reached over two ports matches the handler of either one.
template <class Handler>
bool drivePortOf(const CorvelPhysicalDisk &disk, const Handler *h)
{
    return VRQCVUtil::_matchPhysicalDiskPort(disk, h->getPort(), h->getEnclosureBoxNumber(), h->getBay());
}

} // namespace

bool VRQCVUtil::isDriveCageInEnclosure(const CorvelEnclosure &enclosure, const VRQ_CVDriveCage *cage)
{
    return enclosureOf(enclosure, cage);
}

bool VRQCVUtil::isEnclosureCVEnclosure(const CorvelEnclosure &enclosure, const VRQ_CVStorageEnclosure *h)
{
    return enclosureOf(enclosure, h);
}

bool VRQCVUtil::isEnclosureForCVEnclosureProcessor(const CorvelEnclosure &enclosure,
                                                   const VRQ_CVStorageEnclosureProcessor *h)
{
    return enclosureOf(enclosure, h);
}

bool VRQCVUtil::isEnclosureForCVDriveCageLocation(const CorvelEnclosure &enclosure, const VRQ_CVDriveCageLocation *h)
{
    return enclosureOf(enclosure, h);
}

bool VRQCVUtil::isEnclosureForCVEnclosureLocation(const CorvelEnclosure &enclosure,
                                                  const VRQ_CVStorageEnclosureLocation *h)
{
    return enclosureOf(enclosure, h);
}

// Takes the EnclosureElement type where the neighbours name one handler class; the template needs
// nothing from it but getEnclosureBoxNumber().
bool VRQCVUtil::isEnclosureForCVEnclosureFirmware(const CorvelEnclosure &enclosure, const EnclosureElement *h)
{
    return enclosureOf(enclosure, h);
}

// The extent, drive, location, package and statistics predicates all go through
// isPhysicalDiskHandler, so a change to that rule moves the five together.
bool VRQCVUtil::isPhysicalDiskCVExtent(const CorvelPhysicalDisk &disk, const VRQ_CVStorageExtent *h)
{
    return isPhysicalDiskHandler(disk, h);
}

bool VRQCVUtil::isPhysicalDiskCVDiskDrive(const CorvelPhysicalDisk &disk, const VRQ_CVDiskDrive *h)
{
    return isPhysicalDiskHandler(disk, h);
}

bool VRQCVUtil::isPhysicalDiskCVDiskDriveLocation(const CorvelPhysicalDisk &disk, const VRQ_CVDiskDriveLocation *h)
{
    return isPhysicalDiskHandler(disk, h);
}

bool VRQCVUtil::isPhysicalDiskCVDiskPhysicalPackage(const CorvelPhysicalDisk &disk, const VRQ_CVDiskPhysicalPackage *h)
{
    return isPhysicalDiskHandler(disk, h);
}

bool VRQCVUtil::isPhysicalDiskCVMediaAccessStatData(const CorvelPhysicalDisk &disk, const VRQ_CVMediaAccessStatData *h)
{
    return isPhysicalDiskHandler(disk, h);
}

// A serial number in the path decides alone. Box and bay count only when both the path and the
// disk have none.
bool VRQCVUtil::isPhysicalDiskStoragePath(const CorvelPhysicalDisk &disk, StoragePath path)
{
    return _matchPhysicalDisk(disk, path.serialNum, path.enclosureBoxNumber, path.bay);
}

// The target port handlers are matched by port and position, not by serial number as a storage
// path can be.
bool VRQCVUtil::isPhysicalDiskCVTSASPort(const CorvelPhysicalDisk &disk, const VRQ_CVTSASPort *h)
{
    return drivePortOf(disk, h);
}

bool VRQCVUtil::isPhysicalDiskCVTSASSCSIProtocolEndpoint(const CorvelPhysicalDisk &disk,
                                                         const VRQ_CVTSASSCSIProtocolEndpoint *h)
{
    return drivePortOf(disk, h);
}

// The port test does not tell which controller the port is on, so the controller IDs must be equal
// too. Without that, an extent would attach to an initiator of another controller that has the
// same port name.
bool VRQCVUtil::isExtentAttachedToInitiator(const VRQ_CVStorageExtent *extent,
                                            const VRQ_CVISASSCSIProtocolEndpoint *initiator)
{
    return isPortInPaths(initiator->getPort(), extent->getPhysicalPaths()) &&
           extent->getControllerID() == initiator->getControllerID();
}

} // namespace VRQ
