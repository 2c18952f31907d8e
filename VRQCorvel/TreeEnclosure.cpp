// The enclosure subtree and the physical side of each drive: enclosures,
// their processors, firmware, drive cages and locations; the carrier
// firmware, package, cage links and location of a drive.
#include "VRQCorvelProvider.h"

#include "Associations.h"
#include "TreeEnclosure.h"
#include "TreeTools.h"
#include "VRQ_CVPhysicalPackage.h"
#include "VRQ_CVArraySystem.h"
#include "VRQ_CVDiskDrive.h"
#include "VRQ_CVDiskDriveLocation.h"
#include "VRQ_CVDiskPhysicalPackage.h"
#include "VRQ_CVDriveCage.h"
#include "VRQ_CVEnclosureLocations.h"
#include "VRQ_CVFirmwareIdentities.h"
#include "VRQ_CVStorageEnclosure.h"
#include "VRQ_CVStorageEnclosureProcessor.h"

namespace VRQ {

namespace {

DriveCagePath cageEntry(VRQ_CVDriveCage *cage)
{
    // The keys are copied out of the cage, but the last member is a plain pointer to it, so the
    // entry is usable only while the cage exists.
    return {cage->getSerialNumber(), cage->getEnclosureBoxNumber(), cage->getPhysicalPaths(), cage};
}

} // namespace

// Stages one subtree per enclosure and appends its cage to DRIVECAGEPATHS without clearing the
// list. _createNewEnclosureInstances depends on that: it tells new cages from known ones by their
// position. ENCLOSURES is a copy, so nothing done to its records reaches the caller's list.
void VRQCorvelProvider::_createAllEnclosureInstances(int controllerNumber, CorvelController *controller,
                                                     VRQ_CVArraySystem *arraySystem,
                                                     CmpiManagedInstance *physicalPackage,
                                                     std::vector<CorvelEnclosure> enclosures,
                                                     std::vector<DriveCagePath> &driveCagePaths, Staging &staging)
{
    _log.info("_createAllEnclosureInstances");
    for (auto &e : enclosures) {
        auto *enclosure = stage<VRQ_CVStorageEnclosure>(staging, _log, controllerNumber, e, controller);
        // Without a package the enclosure is still built; only its link to the controller's
        // package is missing.
        if (physicalPackage)
            stage<VRQ_CVPhysicalPackageStorageEnclosure>(staging, _log, physicalPackage, enclosure);
        auto *location = stage<VRQ_CVStorageEnclosureLocation>(staging, _log, controllerNumber, e, controller);
        stage<VRQ_CVStorageEnclosureEnclosureLocation>(staging, _log, enclosure, location);
        auto *processor = stage<VRQ_CVStorageEnclosureProcessor>(staging, _log, controllerNumber, e, controller);
        stage<VRQ_CVStorageEnclosureStorageEnclosureProcessor>(staging, _log, enclosure, processor);
        stage<VRQ_CVArraySystemStorageEnclosureProcessor>(staging, _log, arraySystem, processor);
        // An enclosure that reports no firmware version gets no firmware object, and so no link
        // from its processor to one.
        if (!e.getFWVersion().empty()) {
            auto *firmware = stage<VRQ_CVEnclosureFirmware>(staging, _log, controllerNumber, e, controller);
            stage<VRQ_CVStorageEnclosureProcessorEnclosureFirmware>(staging, _log, processor, firmware);
        }
        auto *cage = stage<VRQ_CVDriveCage>(staging, _log, controllerNumber, e, controller);
        // The cage has to be in the list before drives are handled, because
        // _createPhysicalDiskPackageInstances finds a drive's cage only through that list.
        driveCagePaths.push_back(cageEntry(cage));
        auto *cageLocation = stage<VRQ_CVDriveCageLocation>(staging, _log, controllerNumber, e, controller);
        stage<VRQ_CVDriveCageDriveCageLocation>(staging, _log, cage, cageLocation);
        stage<VRQ_CVStorageEnclosureDriveCage>(staging, _log, enclosure, cage);
    }
    _log.info("driveCagePaths size %d:", static_cast<int>(driveCagePaths.size()));
}

void VRQCorvelProvider::_createPhysicalDiskPackageInstances(int controllerNumber, CorvelController *controller,
                                                            CorvelPhysicalDisk &d, VRQ_CVArraySystem *arraySystem,
                                                            VRQ_CVDiskDrive *drive,
                                                            const std::vector<DriveCagePath> &driveCagePaths,
                                                            Staging &staging)
{
    // Carrier firmware objects are made only for a drive that has a serial number and whose
    // carrier is authenticated. Application and boot loader each get an object, a link to the
    // drive and a link to the array system.
    if (!d.getSerialNumber().empty() && d.getVoskCarrierAuthStatus() == CorvelPhysicalDiskAuthStatusAuthenticated) {
        auto *app = stage<VRQ_CVVoskCarrierAppFirmware>(staging, _log, controllerNumber, d, controller);
        stage<VRQ_CVVoskCarrierAppElementFirmwareIdentity>(staging, _log, drive, app);
        stage<VRQ_CVVoskCarrierAppInstalledFirmwareIdentity>(staging, _log, arraySystem, app);
        auto *boot = stage<VRQ_CVVoskCarrierBootldrFirmware>(staging, _log, controllerNumber, d, controller);
        stage<VRQ_CVVoskCarrierBootldrElementFirmwareIdentity>(staging, _log, drive, boot);
        stage<VRQ_CVVoskCarrierBootldrInstalledFirmwareIdentity>(staging, _log, arraySystem, boot);
    }
    auto *package = stage<VRQ_CVDiskPhysicalPackage>(staging, _log, controllerNumber, d, controller);
    // The package is tested against the whole list and linked to each cage that holds it. When
    // none matches, the package, its drive link and its location are still staged.
    for (const auto &c : driveCagePaths)
        if (isDiskInDriveCage(c.cvDriveCage, package))
            stage<VRQ_CVDriveCageDiskPhysicalPackage>(staging, _log, c.cvDriveCage, package);
    stage<VRQ_CVDiskPhysicalPackageDiskDrive>(staging, _log, package, drive);
    auto *location = stage<VRQ_CVDiskDriveLocation>(staging, _log, controllerNumber, d, controller);
    stage<VRQ_CVDiskPhysicalPackageDiskDriveLocation>(staging, _log, package, location);
}

// Collects the cages already in the tree that can take drives in this pass. A cage must belong to
// the controller, must not be going away and must match the box number of a current enclosure.
std::vector<DriveCagePath> VRQCorvelProvider::_currentDriveCages(int id, const ControllerChanges &changes)
{
    std::vector<DriveCagePath> cages;
    for (size_t i = 0; i < _managedCollection.size(); i++) {
        CmpiManagedInstance *o = _managedCollection.getManagedInstance(i);
        // The removal test is needed besides the match below: when the enclosure in box 2 is
        // replaced, the old cage still matches the current enclosure of box 2 by number and would
        // otherwise be offered to new drives.
        auto *cage = dynamic_cast<VRQ_CVDriveCage *>(o);
        // A cage that goes in this pass takes no new drive.
        if (!cage || cage->getControllerID() != id || removedEnclosure<VRQ_CVDriveCage>(o, id, changes))
            continue;
        for (const auto &e : changes.currentEnclosures)
            if (VRQCVUtil::_matchEnclosure(e, cage->getEnclosureBoxNumber())) {
                _log.info("found current cvDriveCage");
                cages.push_back(cageEntry(cage));
            }
    }
    return cages;
}

void VRQCorvelProvider::_createNewEnclosureInstances(int id, CorvelController *controller,
                                                     VRQ_CVArraySystem *arraySystem, const ControllerChanges &changes,
                                                     std::vector<DriveCagePath> &driveCagePaths, Staging &staging)
{
    // The entries before this position are cages that were known already, those from it on are
    // made by the call below. With two known cages and one new enclosure the list grows to three,
    // and the loop at the end looks at index 2 alone.
    size_t known = driveCagePaths.size();
    // The controller's physical package joins its new enclosures.
    CmpiManagedInstance *physicalPackage = controllerObject<VRQ_CVPhysicalPackage>(_managedCollection, id);
    _createAllEnclosureInstances(id, controller, arraySystem, physicalPackage, changes.newEnclosures, driveCagePaths,
                                 staging);
    // A new cage (an enclosure added, or replaced in its box) also holds the
    // drives already in the tree that stay.
    for (size_t i = 0; i < _managedCollection.size(); i++) {
        // Only the collection is searched, so packages staged in this pass are not seen here;
        // those are linked to cages when _createPhysicalDiskPackageInstances builds them.
        CmpiManagedInstance *o = _managedCollection.getManagedInstance(i);
        auto *package = dynamic_cast<VRQ_CVDiskPhysicalPackage *>(o);
        if (!package || package->getControllerID() != id)
            continue;
        // A package whose drive is being removed is passed over, so no link is staged to an object
        // that is about to go.
        bool removed = false;
        for (const auto &d : changes.removedPhysicalDisks)
            removed = removed || VRQCVUtil::isPhysicalDiskHandler(d, package);
        if (removed)
            continue;
        // Starting at KNOWN avoids staging a second link between a package and a cage that was in
        // the tree before.
        for (size_t k = known; k < driveCagePaths.size(); k++)
            if (isDiskInDriveCage(driveCagePaths[k].cvDriveCage, package))
                stage<VRQ_CVDriveCageDiskPhysicalPackage>(staging, _log, driveCagePaths[k].cvDriveCage, package);
    }
}

} // namespace VRQ
