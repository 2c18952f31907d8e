// The pass's removal test of the enclosure classes.
#ifndef VRQCORVEL_TREEENCLOSURE_H
#define VRQCORVEL_TREEENCLOSURE_H

#include "VRQ_CVArrayController.h"

namespace VRQ {

// HANDLER keeps an enclosure's keys: it goes with a removed enclosure of its
// controller that has its enclosure box number.
template <class Handler>
bool removedEnclosure(CmpiManagedInstance *object, int id, const ControllerChanges &changes)
{
    Handler *h = dynamic_cast<Handler *>(object);
    if (!h || h->getControllerID() != id)
        return false;
    for (const auto &e : changes.removedEnclosures)
        if (VRQCVUtil::_matchEnclosure(e, h->getEnclosureBoxNumber()))
            return true;
    return false;
}

} // namespace VRQ

#endif
