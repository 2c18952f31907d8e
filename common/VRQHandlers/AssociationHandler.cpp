/*
 * Builds association paths and instances from a list of role-and-end references, and finds the
 * opposite ends of a given path. The two concrete bases fix the key order once, in their
 * constructors; paths, properties and end indexes then all follow that order. End paths are
 * fetched again on each call, so results track handlers whose keys change.
 */
#include "AssociationHandler.h"

using namespace CmpiCpp;

namespace VRQ {

namespace {

// Moves the references in one at a time because an AssociationEnd holds a unique_ptr and cannot be
// copied, which an initializer list would require.
std::vector<Reference> references(Reference first, Reference second)
{
    std::vector<Reference> refs;
    // Leaves room for the third reference that the other overload appends.
    refs.reserve(3);
    refs.push_back(std::move(first));
    refs.push_back(std::move(second));
    return refs;
}

std::vector<Reference> references(Reference first, Reference second, Reference third)
{
    std::vector<Reference> refs = references(std::move(first), std::move(second));
    refs.push_back(std::move(third));
    return refs;
}

} // namespace

AssociationCore::AssociationCore(Logger &log, const std::string &nameSpace, const std::string &className,
                                 std::vector<Reference> refs, unsigned callLog)
    : HandlerCore(log, nameSpace, className), _references(std::move(refs)), _callLog(callLog)
{
}

CmpiObjectPath AssociationCore::referencePath() const
{
    CmpiObjectPath p = makePath();
    for (const Reference &r : _references)
        p.addKey(r.role, r.end.path());
    return p;
}

CmpiInstance AssociationCore::referenceInstance(const CmpiObjectPath &path) const
{
    CmpiInstance inst = makeCmpiInstance(handlerBroker(), path);
    for (const Reference &r : _references)
        inst.addProperty(r.role, r.end.path());
    return inst;
}

// Asks the ends for their paths one by one and stops at the first match, so two ends with equal
// paths both resolve to the lower index.
int AssociationCore::endAt(const CmpiObjectPath &path) const
{
    for (size_t i = 0; i < _references.size(); i++)
        if (path == _references[i].end.path())
            return static_cast<int>(i);
    return -1;
}

// CALL is tested as a bit: a _callLog of 3 logs both kinds of call, 2 the associated-path calls
// alone.
void AssociationCore::logCall(AssociationCallLog call, const char *text) const
{
    if (_callLog & call)
        _log.info("%s", text);
}

// FirstKeyB stores B at index 0 and A at index 1. From here on indexes mean key order, not
// constructor order.
TwoEndedAssociation::TwoEndedAssociation(Logger &log, const std::string &nameSpace, const std::string &className,
                                         Reference a, Reference b, FirstKey first, unsigned callLog)
    : AssociationCore(log, nameSpace, className,
                      first == FirstKeyA ? references(std::move(a), std::move(b))
                                         : references(std::move(b), std::move(a)),
                      callLog)
{
}

CmpiObjectPath TwoEndedAssociation::getPath()
{
    logCall(LogPathAndInstance, "getPath()");
    return referencePath();
}

CmpiInstance TwoEndedAssociation::getInstance()
{
    logCall(LogPathAndInstance, "getInstance()");
    // getPath is virtual, so an override also changes the instance's path. With LogPathAndInstance
    // set, one call here logs "getInstance()" and then "getPath()".
    CmpiInstance inst = referenceInstance(getPath());
    addExtraProperties(inst);
    return inst;
}

CmpiObjectPath TwoEndedAssociation::getAssociatedPath(const CmpiObjectPath &path)
{
    logCall(LogAssociatedPath, "getAssociatedPath()");
    int at = endAt(path);
    if (at < 0)
        return makeCmpiObjectPath(handlerBroker());
    // With two ends the opposite index is the other of 0 and 1: a match at 1 returns end 0.
    return endPath(at == 0 ? 1 : 0);
}

void TwoEndedAssociation::addExtraProperties(CmpiInstance &) {}

ThreeEndedAssociation::ThreeEndedAssociation(Logger &log, const std::string &nameSpace,
                                             const std::string &className, Reference first, Reference second,
                                             Reference third)
    : AssociationCore(log, nameSpace, className, references(std::move(first), std::move(second), std::move(third)),
                      LogNoCalls)
{
}

CmpiObjectPath ThreeEndedAssociation::getPath()
{
    return referencePath();
}

CmpiInstance ThreeEndedAssociation::getInstance()
{
    CmpiInstance inst = referenceInstance(getPath());
    addExtraProperties(inst);
    return inst;
}

std::vector<CmpiObjectPath> ThreeEndedAssociation::getAssociatedPaths(const CmpiObjectPath &path)
{
    std::vector<CmpiObjectPath> others;
    int at = endAt(path);
    if (at < 0)
        return others;
    // Skips by index, not by path: a match at 1 yields ends 0 and 2, even if one of those has the
    // same path.
    for (size_t i = 0; i < endCount(); i++)
        if (static_cast<int>(i) != at)
            others.push_back(endPath(i));
    return others;
}

void ThreeEndedAssociation::addExtraProperties(CmpiInstance &) {}

} // namespace VRQ
