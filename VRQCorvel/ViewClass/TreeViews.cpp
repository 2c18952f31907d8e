// The view classes of "root/cimv2": made once per controller with the tree,
// and the volume and extent views of a controller made anew by the pass when
// its disk lists changed significantly.
#include "ORVC_CVBattery.h"
#include "ORVC_CVController.h"
#include "ORVC_CVControllerFirmware.h"
#include "ORVC_CVStorageExtent.h"
#include "ORVC_CVStorageVolume.h"
#include "VRQCorvelProvider.h"

using namespace CmpiCpp;

namespace VRQ {

namespace {

// Makes a view in the view-class namespace and registers it with the collection. The returned
// pointer is the same object the collection holds, so a caller that keeps it must not delete it
// separately.
template <class T, class... Args>
T *createView(CmpiManagedInstanceCollection &collection, Logger &log, Args &&...args)
{
    T *view = new T(log, VRQCorvelProvider::viewclassProviderNameSpace, std::forward<Args>(args)...);
    collection.createInstance(view);
    return view;
}

// Hides every visible view of class T that belongs to a controller of
// RESCAN.
template <class T>
void hideViews(CmpiManagedInstanceCollection &collection, const std::vector<ORVC_CVController *> &rescan)
{
    for (size_t i = 0; i < collection.size(); i++) {
        // The cast gives null for handlers of other classes, which are passed over.
        T *view = dynamic_cast<T *>(collection.getManagedInstance(i));
        if (!view || !view->visible())
            continue;
        for (ORVC_CVController *c : rescan)
            if (view->attachToController(c->getControllerID())) {
                // Only the flag changes here; the view stays at its place in the collection, so
                // the index loop remains valid. One match is enough, as a view has one controller.
                view->setVisible(false);
                break;
            }
    }
}

} // namespace

// Builds the views of one controller; a null controller gets none. Volumes are identified by
// logical volume number and extents by list position.
void VRQCorvelProvider::_createViewClassInstances(int internalCVControllerNumber, CorvelController *controller)
{
    _log.info("_createViewClassInstances");
    if (!controller)
        return;
    CorvelControllerData data = controller->getCVData();
    const int id = internalCVControllerNumber;
    // Made before the disk lists below are read. Its constructor marks the change count as
    // consumed, so a change that arrives during the reading still triggers a rescan in a later
    // pass.
    _controllerViews.push_back(createView<ORVC_CVController>(_managedCollection, _log, id, controller));
    createView<ORVC_CVControllerFirmware>(_managedCollection, _log, id, controller);
    uint16_t hasBattery = 0;
    const uint16_t cacheHasBatteryYes = 1;
    // The battery view needs both a successful read and the value 1.
    if (data.getCacheHasBattery(hasBattery) == 0 && hasBattery == cacheHasBatteryYes)
        createView<ORVC_CVBattery>(_managedCollection, _log, id, controller);
    std::vector<CorvelLogicalDisk> logical;
    controller->getLastLogicalDisks(logical);
    for (const auto &l : logical)
        createView<ORVC_CVStorageVolume>(_managedCollection, _log, id, static_cast<int>(l.getLogicalVolumeNumber()),
                                         controller);
    size_t drives = controller->freshPhysicalDisks().size();
    for (size_t k = 0; k < drives; k++)
        createView<ORVC_CVStorageExtent>(_managedCollection, _log, id, static_cast<int>(k), controller);
}

// Rebuilds the extent and volume views of those controllers whose change count moved, and leaves
// the views of other controllers alone.
void VRQCorvelProvider::_updateViewClassInstances()
{
    _log.info("::_updateViewClassInstances");
    std::vector<ORVC_CVController *> cntrlRescanList;
    // needRescan consumes the change it reports, so it is asked once per controller and the answer
    // is kept in the list. A second call in the same pass would normally return false, and the
    // volume step would then miss the controller.
    for (ORVC_CVController *c : _controllerViews)
        if (c->needRescan())
            cntrlRescanList.push_back(c);
    if (cntrlRescanList.empty())
        return;
    // Hiding must come before creating: the new views carry the same controller number, so a later
    // hideViews would match them as well as the old ones.
    hideViews<ORVC_CVStorageExtent>(_managedCollection, cntrlRescanList);
    for (ORVC_CVController *c : cntrlRescanList) {
        size_t drives = c->getControllerObject()->freshPhysicalDisks().size();
        for (size_t k = 0; k < drives; k++)
            createView<ORVC_CVStorageExtent>(_managedCollection, _log, static_cast<int>(c->getControllerID()),
                                             static_cast<int>(k), c->getControllerObject());
    }
    // The same hide-then-create order for volumes. Every listed volume gets a new view, whose
    // constructor also works out its drive map afresh.
    hideViews<ORVC_CVStorageVolume>(_managedCollection, cntrlRescanList);
    for (ORVC_CVController *c : cntrlRescanList)
        for (const auto &l : c->getControllerObject()->freshLogicalDisks())
            createView<ORVC_CVStorageVolume>(_managedCollection, _log, static_cast<int>(c->getControllerID()),
                                             static_cast<int>(l.getLogicalVolumeNumber()), c->getControllerObject());
    // Runs after both kinds have been replaced; a pass with nothing to rescan has returned before
    // this point.
    _managedCollection.cleanup();
}

} // namespace VRQ
