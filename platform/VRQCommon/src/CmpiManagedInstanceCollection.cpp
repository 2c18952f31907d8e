/*
 * Owns a set of managed objects and answers instance and association requests from them. The
 * owning list _objects keeps insertion order; _byPath and _byClass index it by path text and
 * lower-case class name, and _pathOf remembers the text each object was indexed under. Adding and
 * removing objects must keep all four in step, which is why removals go through removeIf().
 * Association requests run through links(), which picks the matching association objects, and then
 * deliver either those objects or the far ends they name. Objects that are not visible stay stored
 * until cleanup() but are left out of the answers to requests.
 */
#include "CmpiManagedInstanceCollection.h"

#include "VRQUtil.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace VRQ {

// One association object that touches the requested path, with the paths at its other ends. The
// pointer is borrowed from _objects, so a link must not outlive a removal.
struct CmpiManagedInstanceCollection::Link {
    CmpiManagedInstance *association = nullptr;
    // Set when the role filters already had to build the instance, so that references() can
    // deliver it without building it again.
    bool haveInstance = false;
    CmpiCpp::CmpiInstance instance;
    std::vector<CmpiObjectPath> others;
};

namespace {

// An empty namespace on either side matches any other: "" matches "root/orvq", but "root/a" does
// not match "root/b".
bool nameSpaceMatches(const CmpiObjectPath &a, const CmpiObjectPath &b)
{
    return a.getNameSpace().empty() || b.getNameSpace().empty() || a.getNameSpace() == b.getNameSpace();
}

// Lower-case form of a class name, used as the key of _byClass, so spellings that differ only in
// case share one list.
std::string folded(const CmpiName &name)
{
    std::string s = name.str();
    for (auto &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void eraseFrom(std::vector<CmpiManagedInstance *> &list, const CmpiManagedInstance *object)
{
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end())
        list.erase(it);
}

// Names of the reference properties of INST that hold P.
std::vector<CmpiName> rolesOf(const CmpiCpp::CmpiInstance &inst, const CmpiObjectPath &p)
{
    std::vector<CmpiName> out;
    for (const auto &prop : inst.getProperties()) {
        // Reading a property as a path makes sense only for a non-null reference, so others are
        // skipped before the conversion below.
        if (prop.second.getType() != CMPI_ref || prop.second.isNull())
            continue;
        CmpiObjectPath ref = prop.second;
        if (ref == p)
            out.push_back(prop.first);
    }
    return out;
}

// Whether OBJECT is the one at PATH; only objects of the path's class are
// asked for their path.
bool isAt(CmpiManagedInstance &object, const CmpiObjectPath &path)
{
    // The class test comes first because && then spares objects of other classes the call of
    // getPath().
    return object.getClassName() == path.getClassName() && object.getPath() == path;
}

bool hasName(const std::vector<CmpiName> &names, const CmpiName &n)
{
    return std::find(names.begin(), names.end(), n) != names.end();
}

} // namespace

CmpiManagedInstanceCollection::CmpiManagedInstanceCollection(Logger &log) : _log(log)
{
    _log.appendLogSource(":CmpiManagedInstanceCollection");
}

CmpiManagedInstanceCollection::~CmpiManagedInstanceCollection() = default;

void CmpiManagedInstanceCollection::indexObject(CmpiManagedInstance *object)
{
    std::string text = object->getPath().str();
    _byPath[text].push_back(object);
    // Kept because the object's path may change later; removal needs the text it was filed under,
    // not the current one.
    _pathOf[object] = std::move(text);
}

// Takes ownership of OBJECT; null is ignored. Duplicate paths are not refused: both objects are
// stored, and find() normally returns the one indexed first.
void CmpiManagedInstanceCollection::createInstance(CmpiManagedInstance *object)
{
    if (!object)
        return;
    _objects.emplace_back(object);
    indexObject(object);
    _byClass[folded(object->getClassName())].push_back(object);
}

// Removes the objects for which GOES is true, from the indexes first and from the owning list
// last, because the class lookup still calls the objects.
template <class Pred>
void CmpiManagedInstanceCollection::removeIf(Pred goes)
{
    // A partition rather than std::remove_if: the tail must still hold the doomed objects, whose
    // pointers are collected next, and remove_if may leave moved-from entries there. The stable
    // form keeps the order of the survivors.
    auto keep = std::stable_partition(_objects.begin(), _objects.end(),
                                      [&](const std::unique_ptr<CmpiManagedInstance> &o) { return !goes(*o); });
    std::unordered_set<const CmpiManagedInstance *> gone;
    for (auto it = keep; it != _objects.end(); ++it)
        gone.insert(it->get());
    if (gone.empty())
        return;
    // Drops the doomed pointers from one index in a single sweep, along with lists that become
    // empty.
    auto prune = [&](std::unordered_map<std::string, std::vector<CmpiManagedInstance *>> &index) {
        for (auto it = index.begin(); it != index.end();) {
            auto &list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(), [&](CmpiManagedInstance *o) { return gone.count(o); }),
                       list.end());
            it = list.empty() ? index.erase(it) : std::next(it);
        }
    };
    // A single object is taken out of its own two lists, which avoids sweeping both indexes;
    // several are cheaper to prune together.
    if (gone.size() == 1) {
        CmpiManagedInstance *o = keep->get();
        auto p = _byPath.find(_pathOf[o]);
        if (p != _byPath.end()) {
            eraseFrom(p->second, o);
            if (p->second.empty())
                _byPath.erase(p);
        }
        // The class list may stay behind empty here; lookups treat that like a missing class.
        auto c = _byClass.find(folded(o->getClassName()));
        if (c != _byClass.end())
            eraseFrom(c->second, o);
    } else {
        prune(_byPath);
        prune(_byClass);
    }
    for (const auto *o : gone)
        _pathOf.erase(o);
    // Destroys the objects. From here on, pointers handed out for them are dangling.
    _objects.erase(keep, _objects.end());
}

// Tries the path text first, then compares the paths of the whole class. The second pass finds
// objects whose path changed after indexing, or whose path is equal but written differently.
CmpiManagedInstance *CmpiManagedInstanceCollection::find(const CmpiObjectPath &path)
{
    auto p = _byPath.find(path.str());
    if (p != _byPath.end())
        for (CmpiManagedInstance *o : p->second)
            if (isAt(*o, path))
                return o;
    auto c = _byClass.find(folded(path.getClassName()));
    if (c == _byClass.end())
        return nullptr;
    for (CmpiManagedInstance *o : c->second)
        if (o->getPath() == path)
            return o;
    return nullptr;
}

// Removes at most one object, even when several share the path; an unknown path changes nothing.
void CmpiManagedInstanceCollection::deleteInstance(const CmpiObjectPath &path)
{
    CmpiManagedInstance *found = find(path);
    if (found)
        removeIf([&](const CmpiManagedInstance &o) { return &o == found; });
}

// Looks up all paths before removing anything, so one pass over the collection is enough. A path
// listed twice yields the same object and counts once.
void CmpiManagedInstanceCollection::deleteInstances(const std::vector<CmpiObjectPath> &paths)
{
    std::unordered_set<const CmpiManagedInstance *> doomed;
    for (const auto &p : paths)
        if (CmpiManagedInstance *o = find(p))
            doomed.insert(o);
    removeIf([&](const CmpiManagedInstance &o) { return doomed.count(&o) != 0; });
}

CmpiManagedInstance *CmpiManagedInstanceCollection::getManagedInstance(const CmpiObjectPath &path)
{
    return find(path);
}

// Looks at the indexed text alone, without the fallback of find(): after a path change it still
// answers for the old text until reindex() runs.
bool CmpiManagedInstanceCollection::containsPathText(const CmpiObjectPath &path) const
{
    return _byPath.count(path.str()) != 0;
}

// Call after objects changed their paths. The class index is not rebuilt, so an object's class
// name must stay the same while it is stored.
void CmpiManagedInstanceCollection::reindex()
{
    _byPath.clear();
    _pathOf.clear();
    for (auto &o : _objects)
        indexObject(o.get());
}

// Positions follow insertion order and move down when an earlier object is removed; an index past
// the end gives null.
CmpiManagedInstance *CmpiManagedInstanceCollection::getManagedInstance(size_t index)
{
    return index < _objects.size() ? _objects[index].get() : nullptr;
}

// Returns the live index list, including objects that are not visible. Adding or removing objects
// can change or destroy it, so do not do either while iterating over it.
const std::vector<CmpiManagedInstance *> &CmpiManagedInstanceCollection::objectsOfClass(const CmpiName &className) const
{
    static const std::vector<CmpiManagedInstance *> none;
    auto c = _byClass.find(folded(className));
    return c == _byClass.end() ? none : c->second;
}

void CmpiManagedInstanceCollection::cleanup()
{
    removeIf([](const CmpiManagedInstance &o) { return !o.visible(); });
}

// Compares the class name itself and knows no class hierarchy, so asking for a parent class does
// not select objects of its subclasses.
bool CmpiManagedInstanceCollection::selectedByClass(CmpiManagedInstance *object, const CmpiObjectPath &path)
{
    return object->visible() && object->getClassName() == path.getClassName();
}

void CmpiManagedInstanceCollection::enumInstanceNames(CmpiCpp::CmpiObjectPathResult &result,
                                                      const CmpiCpp::CmpiContext &,
                                                      const CmpiObjectPath &path)
{
    auto c = _byClass.find(folded(path.getClassName()));
    if (c == _byClass.end())
        return;
    for (CmpiManagedInstance *o : c->second) {
        if (!selectedByClass(o, path))
            continue;
        CmpiObjectPath p = o->getPath();
        if (nameSpaceMatches(p, path))
            result.deliver(p);
    }
}

// The property list is ignored: whole instances are delivered.
void CmpiManagedInstanceCollection::enumInstances(CmpiCpp::CmpiInstanceResult &result,
                                                  const CmpiCpp::CmpiContext &, const CmpiObjectPath &path,
                                                  const char **)
{
    auto c = _byClass.find(folded(path.getClassName()));
    if (c == _byClass.end())
        return;
    for (CmpiManagedInstance *o : c->second) {
        if (!selectedByClass(o, path))
            continue;
        CmpiCpp::CmpiInstance inst = o->getInstance();
        if (nameSpaceMatches(inst.getPath(), path))
            result.deliver(inst);
    }
}

bool CmpiManagedInstanceCollection::getInstance(CmpiCpp::CmpiInstanceResult &result,
                                                const CmpiCpp::CmpiContext &, const CmpiObjectPath &path,
                                                const char **)
{
    CmpiManagedInstance *o = find(path);
    // A hidden object is reported like a missing one, with false and nothing delivered, so the
    // caller decides on the error.
    if (!o || !selectedByClass(o, path))
        return false;
    result.deliver(o->getInstance());
    return true;
}

// Collects the visible associations that contain PATH. For one with Antecedent = A and Dependent =
// B, asked about A, ROLE "Antecedent" keeps the link and "Dependent" drops it, while RESULTROLE
// "Dependent" keeps B among the other ends. Empty filters match everything.
std::vector<CmpiManagedInstanceCollection::Link>
CmpiManagedInstanceCollection::links(const CmpiObjectPath &path, const CmpiName &assocClass, const CmpiName &role,
                                     const CmpiName &resultRole, bool needOthers)
{
    std::vector<Link> out;
    for (auto &o : _objects) {
        if (!o->visible())
            continue;
        auto *two = dynamic_cast<CmpiManagedInstanceAssociation *>(o.get());
        // An object that is both kinds is handled as the two-ended one.
        auto *multi = two ? nullptr : dynamic_cast<CmpiManagedInstanceMultiAssociation *>(o.get());
        if (!two && !multi)
            continue;
        if (!assocClass.empty() && o->getClassName() != assocClass)
            continue;
        Link link;
        link.association = o.get();
        if (two) {
            CmpiObjectPath other = two->getAssociatedPath(path);
            if (other.empty())
                continue;
            link.others.push_back(other);
        } else {
            link.others = multi->getAssociatedPaths(path);
            if (link.others.empty())
                continue;
        }
        // Role names can only be read from the instance's reference properties, so the instance is
        // built only when a role filter is given.
        if (!role.empty() || !resultRole.empty()) {
            link.instance = o->getInstance();
            link.haveInstance = true;
            if (!role.empty() && !hasName(rolesOf(link.instance, path), role))
                continue;
            if (!resultRole.empty()) {
                std::vector<CmpiObjectPath> kept;
                for (const auto &other : link.others)
                    if (hasName(rolesOf(link.instance, other), resultRole))
                        kept.push_back(other);
                link.others.swap(kept);
                // With NEEDOTHERS, a link whose ends were all filtered out is dropped; otherwise
                // it is kept for its association object alone.
                if (needOthers && link.others.empty())
                    continue;
            }
        }
        out.push_back(std::move(link));
    }
    return out;
}

std::vector<CmpiObjectPath> CmpiManagedInstanceCollection::associatedPaths(const CmpiObjectPath &path,
                                                                           const CmpiName &assocClass,
                                                                           const CmpiName &resultClass,
                                                                           const CmpiName &role,
                                                                           const CmpiName &resultRole)
{
    std::vector<CmpiObjectPath> out;
    std::unordered_set<std::string> seen;
    for (auto &link : links(path, assocClass, role, resultRole, true)) {
        for (const auto &other : link.others) {
            if (!resultClass.empty() && other.getClassName() != resultClass)
                continue;
            // Two associations leading from A to B would name B twice; the set lets it through
            // once, at its first position.
            if (seen.insert(other.str()).second)
                out.push_back(other);
        }
    }
    return out;
}

void CmpiManagedInstanceCollection::associatorNames(CmpiCpp::CmpiObjectPathResult &result,
                                                    const CmpiCpp::CmpiContext &, const CmpiObjectPath &path,
                                                    const CmpiName &assocClass, const CmpiName &resultClass,
                                                    const CmpiName &role, const CmpiName &resultRole)
{
    for (const auto &other : associatedPaths(path, assocClass, resultClass, role, resultRole))
        result.deliver(other);
}

void CmpiManagedInstanceCollection::associators(CmpiCpp::CmpiInstanceResult &result,
                                                const CmpiCpp::CmpiContext &context, const CmpiObjectPath &path,
                                                const CmpiName &assocClass, const CmpiName &resultClass,
                                                const CmpiName &role, const CmpiName &resultRole,
                                                const char **properties)
{
    for (const auto &other : associatedPaths(path, assocClass, resultClass, role, resultRole)) {
        CmpiManagedInstance *end = getManagedInstance(other);
        // An end held here is settled here: if it is hidden it is skipped, and the broker is not
        // asked for it.
        if (end) {
            if (end->visible())
                result.deliver(end->getInstance());
            continue;
        }
        // The end belongs to no object of this collection, so the broker fetches it. Only this
        // route passes the property list on.
        const CMPIBroker *broker = result.getBroker() ? result.getBroker() : VRQUtil::getBroker();
        try {
            CmpiCpp::CmpiMBService mb(broker, _log);
            result.deliver(mb.getInstance(context, other, properties));
        } catch (const CmpiCpp::CmpiStatus &s) {
            _log.warn("associated instance %s not available: %s", other.str().c_str(), s.str().c_str());
        }
    }
}

void CmpiManagedInstanceCollection::references(CmpiCpp::CmpiInstanceResult &result,
                                               const CmpiCpp::CmpiContext &, const CmpiObjectPath &path,
                                               const CmpiName &resultClass, const CmpiName &role, const char **)
{
    // The result class of a reference request names the association itself, so it is passed as the
    // association class filter.
    for (auto &link : links(path, resultClass, role, CmpiName(), false))
        result.deliver(link.haveInstance ? link.instance : link.association->getInstance());
}

void CmpiManagedInstanceCollection::referenceNames(CmpiCpp::CmpiObjectPathResult &result,
                                                   const CmpiCpp::CmpiContext &, const CmpiObjectPath &path,
                                                   const CmpiName &resultClass, const CmpiName &role)
{
    // Only the path is needed, so an instance is built here just when ROLE has to be checked.
    for (auto &link : links(path, resultClass, role, CmpiName(), false))
        result.deliver(link.association->getPath());
}

} // namespace VRQ
