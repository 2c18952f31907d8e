// Helpers of the tree builders and the PerformWork pass: finding objects of
// a class in the collection.
#ifndef VRQCORVEL_TREETOOLS_H
#define VRQCORVEL_TREETOOLS_H

#include "VRQCorvelProvider.h"

namespace VRQ {

// Every object of the collection of T's class that is a T, in collection
// order.
template <class T>
std::vector<T *> objectsOf(CmpiManagedInstanceCollection &collection)
{
    std::vector<T *> out;
    for (CmpiManagedInstance *o : collection.objectsOfClass(T::_name))
        if (T *t = dynamic_cast<T *>(o))
            out.push_back(t);
    return out;
}

// Every object of T that belongs to controller ID, in collection order.
template <class T>
std::vector<T *> controllerObjects(CmpiManagedInstanceCollection &collection, int id)
{
    std::vector<T *> out;
    for (T *t : objectsOf<T>(collection))
        if (t->getControllerID() == id)
            out.push_back(t);
    return out;
}

// The object of T that belongs to controller ID, or null.
template <class T>
T *controllerObject(CmpiManagedInstanceCollection &collection, int id)
{
    for (T *t : objectsOf<T>(collection))
        if (t->getControllerID() == id)
            return t;
    return nullptr;
}

} // namespace VRQ

#endif
