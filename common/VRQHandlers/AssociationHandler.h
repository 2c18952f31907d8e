// Bases of the association handlers: the object path and instance of an
// association consist of one reference per end, named by the end's role,
// plus the extra properties a class adds.
//
// An end is either another handler of the collection (not owned; asked for
// its path afresh at every use, so the association follows the end's current
// keys) or an object path outside the provider, of which the association
// keeps its own copy for its whole life.
//
// Each CIM association class derives from TwoEndedAssociation or
// ThreeEndedAssociation, declares its static `_name` and hands the base its
// ends with their roles; see README.md.
#ifndef VRQHANDLERS_ASSOCIATIONHANDLER_H
#define VRQHANDLERS_ASSOCIATIONHANDLER_H

#include "ElementHandler.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace VRQ {

class AssociationEnd {
public:
    // A handler end: HANDLER must outlive the association.
    AssociationEnd(CmpiManagedInstance *handler) : _handler(handler) {}
    // A path end: the association owns a copy of PATH.
    AssociationEnd(const CmpiCpp::CmpiObjectPath &path) : _path(new CmpiCpp::CmpiObjectPath(path)) {}

    // The handler's current path, or a copy of the kept one.
    CmpiCpp::CmpiObjectPath path() const { return _handler ? _handler->getPath() : *_path; }
    // The handler of a handler end, else null.
    CmpiManagedInstance *handler() const { return _handler; }

private:
    CmpiManagedInstance *_handler = nullptr;
    std::unique_ptr<const CmpiCpp::CmpiObjectPath> _path;
};

// An end and its role: the name of its reference key and property.
struct Reference {
    std::string role;
    AssociationEnd end;
};

// Which calls an association logs at info level.
enum AssociationCallLog : unsigned {
    LogNoCalls = 0,
    LogPathAndInstance = 1, // "getPath()" and "getInstance()"
    LogAssociatedPath = 2,  // "getAssociatedPath()"
};

// The ends in key order, shared by the two- and three-ended bases.
class AssociationCore : public HandlerCore {
public:
    // The ends in key order.
    size_t endCount() const { return _references.size(); }
    const AssociationEnd &end(size_t index) const { return _references[index].end; }

protected:
    AssociationCore(Logger &log, const std::string &nameSpace, const std::string &className,
                    std::vector<Reference> references, unsigned callLog);

    // A path of the class with one reference key per end, in key order.
    CmpiCpp::CmpiObjectPath referencePath() const;
    // An instance on PATH with one reference property per end, in key order.
    CmpiCpp::CmpiInstance referenceInstance(const CmpiCpp::CmpiObjectPath &path) const;
    // The index of the first end, in key order, whose current path equals
    // PATH (PATH on the left of the comparison); -1 when none.
    int endAt(const CmpiCpp::CmpiObjectPath &path) const;
    CmpiCpp::CmpiObjectPath endPath(size_t index) const { return _references[index].end.path(); }
    void logCall(AssociationCallLog call, const char *text) const;

private:
    std::vector<Reference> _references;
    unsigned _callLog;
};

class TwoEndedAssociation : public CmpiManagedInstanceAssociation, protected AssociationCore {
public:
    // Which end's reference is the first key of the path and the first
    // property of the instance.
    enum FirstKey { FirstKeyA, FirstKeyB };

    CmpiCpp::CmpiName getClassName() override { return className(); }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    using AssociationCore::end;
    using AssociationCore::endCount;
    // The other end's current path when PATH is one end's path (the first
    // key's end is tried first), else an empty path.
    CmpiCpp::CmpiObjectPath getAssociatedPath(const CmpiCpp::CmpiObjectPath &path) override;

protected:
    // A and B in constructor order; CALLLOG is a set of AssociationCallLog.
    TwoEndedAssociation(Logger &log, const std::string &nameSpace, const std::string &className, Reference a,
                        Reference b, FirstKey first = FirstKeyA, unsigned callLog = LogNoCalls);

    // Extra properties, added by getInstance after the references. Default:
    // none.
    virtual void addExtraProperties(CmpiCpp::CmpiInstance &instance);
};

class ThreeEndedAssociation : public CmpiManagedInstanceMultiAssociation, protected AssociationCore {
public:
    CmpiCpp::CmpiName getClassName() override { return className(); }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    using AssociationCore::end;
    using AssociationCore::endCount;
    // When PATH is an end's path, the other two ends' current paths in key
    // order; else none.
    std::vector<CmpiCpp::CmpiObjectPath> getAssociatedPaths(const CmpiCpp::CmpiObjectPath &path) override;

protected:
    // The ends in key order.
    ThreeEndedAssociation(Logger &log, const std::string &nameSpace, const std::string &className, Reference first,
                          Reference second, Reference third);

    // Extra properties, added by getInstance after the references. Default:
    // none.
    virtual void addExtraProperties(CmpiCpp::CmpiInstance &instance);
};

} // namespace VRQ

#endif
