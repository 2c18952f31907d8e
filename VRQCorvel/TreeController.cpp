// The controller-level objects of the tree, made once per controller when
// the provider builds its tree.
#include "Associations.h"
#include "VRQCorvelProvider.h"
#include "VRQ_CVArrayController.h"
#include "VRQ_CVArrayControllerLocation.h"
#include "VRQ_CVArrayControllerPhysicalPackage.h"
#include "VRQ_CVArraySystem.h"
#include "VRQ_CVArraySystemLocation.h"
#include "VRQ_CVDAPort.h"
#include "VRQ_CVFirmware.h"
#include "VRQ_CVPortController.h"
#include "VRQ_CVProduct.h"
#include "VRQ_CVSCSIProtocolController.h"
#include "VRQ_CVSCSIProtocolEndpoint.h"

using namespace CmpiCpp;

namespace VRQ {

// Stages the objects that describe the controller as a system and returns those that later steps
// link to. In this method an object is staged before the associations that take its pointer, an
// order to keep when adding one. The SCSI protocol controller of the result is filled in later by
// _createControllerCardInstances.
ControllerLevel VRQCorvelProvider::_createControllerSystemInstances(int number, CorvelController *c,
                                                                    const CmpiObjectPath &host,
                                                                    VRQ_CVArraySystem *as, Staging &staging)
{
    ControllerLevel level;
    VRQ_CVPhysicalPackage *package = stage<VRQ_CVPhysicalPackage>(staging, _log, number, c);
    // The card step reads this pointer to attach the card to the package, so it has to be set
    // before LEVEL is passed there.
    level.physicalPackage = package;
    stage<VRQ_CVPhysicalPackageArraySystem>(staging, _log, package, as);
    VRQ_CVFirmware *firmware = stage<VRQ_CVFirmware>(staging, _log, number, c);
    // Firmware and array system are joined by two associations of different classes, with the ends
    // in opposite order.
    stage<VRQ_CVFirmwareArraySystem>(staging, _log, firmware, as);
    stage<VRQ_CVArraySystemFirmware>(staging, _log, as, firmware);
    VRQ_CVPortController *portController = stage<VRQ_CVPortController>(staging, _log, number, c);
    level.portController = portController;
    stage<VRQ_CVArraySystemPortController>(staging, _log, as, portController);
    stage<VRQ_CVPhysicalPackagePortController>(staging, _log, package, portController);
    // The host end is given as an object path, since the host system is not an object staged here.
    stage<VRQ_CVComputerSystemPortController>(staging, _log, host, portController);
    VRQ_CVProduct *product = stage<VRQ_CVProduct>(staging, _log, number, c);
    stage<VRQ_CVProductPhysicalPackage>(staging, _log, product, package);
    VRQ_CVArraySystemLocation *location = stage<VRQ_CVArraySystemLocation>(staging, _log, number, c);
    stage<VRQ_CVPhysicalPackageArraySystemLocation>(staging, _log, package, location);
    return level;
}

// Needs the LEVEL returned by _createControllerSystemInstances: it reads the physical package from
// it and adds the protocol controller. AS and AC are made by the caller and are only linked here.
void VRQCorvelProvider::_createControllerCardInstances(int number, CorvelController *c, VRQ_CVArraySystem *as,
                                                       VRQ_CVArrayController *ac, ControllerLevel &level,
                                                       Staging &staging)
{
    VRQ_CVArrayControllerPhysicalPackage *card = stage<VRQ_CVArrayControllerPhysicalPackage>(staging, _log, number, c);
    stage<VRQ_CVArrayControllerPhysicalPackageArrayController>(staging, _log, card, ac);
    // This link nests the card's package inside the controller's package; the card's location is
    // tied to the card, not to the outer package.
    stage<VRQ_CVPhysicalPackageArrayControllerPhysicalPackage>(staging, _log, level.physicalPackage, card);
    VRQ_CVArrayControllerLocation *location = stage<VRQ_CVArrayControllerLocation>(staging, _log, number, c);
    stage<VRQ_CVArrayControllerPhysicalPackageArrayControllerLocation>(staging, _log, card, location);
    VRQ_CVDAPort *port = stage<VRQ_CVDAPort>(staging, _log, number, c);
    stage<VRQ_CVArraySystemDAPort>(staging, _log, as, port);
    VRQ_CVSCSIProtocolEndpoint *endpoint = stage<VRQ_CVSCSIProtocolEndpoint>(staging, _log, number, c);
    stage<VRQ_CVArraySystemSCSIProtocolEndpoint>(staging, _log, as, endpoint);
    stage<VRQ_CVDAPortSCSIProtocolEndpoint>(staging, _log, port, endpoint);
    VRQ_CVSCSIProtocolController *protocolController = stage<VRQ_CVSCSIProtocolController>(staging, _log, number, c);
    // The caller gets this pointer through LEVEL; _createAllLogicalDiskInstances takes such an
    // object to attach the volumes to, and leaves those links out when it is null.
    level.scsiProtocolController = protocolController;
    stage<VRQ_CVArraySystemSCSIProtocolController>(staging, _log, as, protocolController);
    stage<VRQ_CVSCSIProtocolEndpointSCSIProtocolController>(staging, _log, endpoint, protocolController);
}

} // namespace VRQ
