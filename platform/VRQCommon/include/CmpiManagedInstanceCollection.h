// The instance collection of a provider: owns its handler objects and answers
// the broker's read requests from the visible ones.
//
// Matching: enumerate and get select objects by class name (without regard
// to case; no class hierarchy is known) and, where both are set, namespace;
// get compares whole paths (CmpiObjectPath equality). Associations are the
// objects derived from CmpiManagedInstanceAssociation or
// CmpiManagedInstanceMultiAssociation; an association joins PATH when its
// getAssociatedPath(s) answer for PATH is not empty. A role is the name of
// the association's reference property that holds an end's path. Ends that
// are not in the collection are fetched through the broker (getInstance
// upcall); one that cannot be fetched is logged and left out.
#ifndef VRQ_CMPIMANAGEDINSTANCECOLLECTION_H
#define VRQ_CMPIMANAGEDINSTANCECOLLECTION_H

#include "CmpiManagedInstance.h"
#include "Logger.h"
#include "VRQCmpi.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace VRQ {

class CmpiManagedInstanceCollection {
public:
    explicit CmpiManagedInstanceCollection(Logger &log);
    ~CmpiManagedInstanceCollection();
    CmpiManagedInstanceCollection(const CmpiManagedInstanceCollection &) = delete;
    CmpiManagedInstanceCollection &operator=(const CmpiManagedInstanceCollection &) = delete;

    // Takes ownership and appends (index order is creation order).
    void createInstance(CmpiManagedInstance *object);
    // Removes and destroys the object with PATH; no effect when none has it.
    void deleteInstance(const CmpiCpp::CmpiObjectPath &path);
    // The same for each of PATHS, in one sweep of the collection.
    void deleteInstances(const std::vector<CmpiCpp::CmpiObjectPath> &paths);
    CmpiManagedInstance *getManagedInstance(const CmpiCpp::CmpiObjectPath &path);
    // Whether OBJECT is one of the collection's.
    bool holds(const CmpiManagedInstance *object) const { return _pathOf.count(object) != 0; }
    // Whether an object was added whose path then had the text of PATH (the
    // index alone, no object asked).
    bool containsPathText(const CmpiCpp::CmpiObjectPath &path) const;
    // Indexes every object again under its current path (after the data its
    // paths are made of changed).
    void reindex();
    CmpiManagedInstance *getManagedInstance(size_t index);
    // The objects of class CLASSNAME (without regard to case), in creation
    // order.
    const std::vector<CmpiManagedInstance *> &objectsOfClass(const CmpiCpp::CmpiName &className) const;
    size_t size() const { return _objects.size(); }
    // Removes and destroys the hidden objects.
    void cleanup();

    void enumInstanceNames(CmpiCpp::CmpiObjectPathResult &result, const CmpiCpp::CmpiContext &context,
                           const CmpiCpp::CmpiObjectPath &path);
    void enumInstances(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                       const CmpiCpp::CmpiObjectPath &path, const char **properties);
    // True when an object with PATH was found (and delivered).
    bool getInstance(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                     const CmpiCpp::CmpiObjectPath &path, const char **properties);
    void associators(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                     const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &assocClass,
                     const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,
                     const CmpiCpp::CmpiName &resultRole, const char **properties);
    void associatorNames(CmpiCpp::CmpiObjectPathResult &result, const CmpiCpp::CmpiContext &context,
                         const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &assocClass,
                         const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,
                         const CmpiCpp::CmpiName &resultRole);
    void references(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                    const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &resultClass,
                    const CmpiCpp::CmpiName &role, const char **properties);
    void referenceNames(CmpiCpp::CmpiObjectPathResult &result, const CmpiCpp::CmpiContext &context,
                        const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &resultClass,
                        const CmpiCpp::CmpiName &role);

private:
    struct Link;
    std::vector<Link> links(const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &assocClass,
                            const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole, bool needOthers);
    bool selectedByClass(CmpiManagedInstance *object, const CmpiCpp::CmpiObjectPath &path);
    // The associated ends of PATH of RESULTCLASS (any when empty), each once.
    std::vector<CmpiCpp::CmpiObjectPath> associatedPaths(const CmpiCpp::CmpiObjectPath &path,
                                                         const CmpiCpp::CmpiName &assocClass,
                                                         const CmpiCpp::CmpiName &resultClass,
                                                         const CmpiCpp::CmpiName &role,
                                                         const CmpiCpp::CmpiName &resultRole);

    // The object with PATH: the path index first, else the objects of its
    // class (a path that changed since it was indexed); null when none.
    CmpiManagedInstance *find(const CmpiCpp::CmpiObjectPath &path);
    void indexObject(CmpiManagedInstance *object);
    // Drops the objects for which GOES holds, from the list and the indexes.
    template <class Pred>
    void removeIf(Pred goes);

    Logger _log;
    std::vector<std::unique_ptr<CmpiManagedInstance>> _objects;
    // Path text at indexing, and folded class name, to the objects, in
    // creation order.
    std::unordered_map<std::string, std::vector<CmpiManagedInstance *>> _byPath, _byClass;
    // The index key of each object.
    std::unordered_map<const CmpiManagedInstance *, std::string> _pathOf;
};

} // namespace VRQ

#endif
