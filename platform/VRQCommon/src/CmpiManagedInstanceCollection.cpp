#include "CmpiManagedInstanceCollection.h"

#include "VRQUtil.h"

#include <algorithm>

using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace VRQ {

struct CmpiManagedInstanceCollection::Link {
    CmpiManagedInstance *association = nullptr;
    bool haveInstance = false;
    CmpiCpp::CmpiInstance instance;
    std::vector<CmpiObjectPath> others;
};

namespace {

bool nameSpaceMatches(const CmpiObjectPath &a, const CmpiObjectPath &b)
{
    return a.getNameSpace().empty() || b.getNameSpace().empty() || a.getNameSpace() == b.getNameSpace();
}

bool containsPath(const std::vector<CmpiObjectPath> &list, const CmpiObjectPath &p)
{
    return std::find(list.begin(), list.end(), p) != list.end();
}

// Names of the reference properties of INST that hold P.
std::vector<CmpiName> rolesOf(const CmpiCpp::CmpiInstance &inst, const CmpiObjectPath &p)
{
    std::vector<CmpiName> out;
    for (const auto &prop : inst.getProperties()) {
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

void CmpiManagedInstanceCollection::createInstance(CmpiManagedInstance *object)
{
    if (object)
        _objects.emplace_back(object);
}

void CmpiManagedInstanceCollection::deleteInstance(const CmpiObjectPath &path)
{
    auto it = std::find_if(_objects.begin(), _objects.end(), [&](const auto &o) { return isAt(*o, path); });
    if (it != _objects.end())
        _objects.erase(it);
}

CmpiManagedInstance *CmpiManagedInstanceCollection::getManagedInstance(const CmpiObjectPath &path)
{
    for (auto &o : _objects)
        if (isAt(*o, path))
            return o.get();
    return nullptr;
}

CmpiManagedInstance *CmpiManagedInstanceCollection::getManagedInstance(size_t index)
{
    return index < _objects.size() ? _objects[index].get() : nullptr;
}

void CmpiManagedInstanceCollection::cleanup()
{
    _objects.erase(std::remove_if(_objects.begin(), _objects.end(),
                                  [](const std::unique_ptr<CmpiManagedInstance> &o) { return !o->visible(); }),
                   _objects.end());
}

bool CmpiManagedInstanceCollection::selectedByClass(CmpiManagedInstance *object, const CmpiObjectPath &path)
{
    return object->visible() && object->getClassName() == path.getClassName();
}

void CmpiManagedInstanceCollection::enumInstanceNames(CmpiCpp::CmpiObjectPathResult &result,
                                                      const CmpiCpp::CmpiContext &,
                                                      const CmpiObjectPath &path)
{
    for (auto &o : _objects) {
        if (!selectedByClass(o.get(), path))
            continue;
        CmpiObjectPath p = o->getPath();
        if (nameSpaceMatches(p, path))
            result.deliver(p);
    }
}

void CmpiManagedInstanceCollection::enumInstances(CmpiCpp::CmpiInstanceResult &result,
                                                  const CmpiCpp::CmpiContext &, const CmpiObjectPath &path,
                                                  const char **)
{
    for (auto &o : _objects) {
        if (!selectedByClass(o.get(), path))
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
    for (auto &o : _objects) {
        if (!selectedByClass(o.get(), path))
            continue;
        if (o->getPath() == path) {
            result.deliver(o->getInstance());
            return true;
        }
    }
    return false;
}

std::vector<CmpiManagedInstanceCollection::Link>
CmpiManagedInstanceCollection::links(const CmpiObjectPath &path, const CmpiName &assocClass, const CmpiName &role,
                                     const CmpiName &resultRole, bool needOthers)
{
    std::vector<Link> out;
    for (auto &o : _objects) {
        if (!o->visible())
            continue;
        auto *two = dynamic_cast<CmpiManagedInstanceAssociation *>(o.get());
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
    for (auto &link : links(path, assocClass, role, resultRole, true)) {
        for (const auto &other : link.others) {
            if (!resultClass.empty() && other.getClassName() != resultClass)
                continue;
            if (!containsPath(out, other))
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
        if (end) {
            if (end->visible())
                result.deliver(end->getInstance());
            continue;
        }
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
    for (auto &link : links(path, resultClass, role, CmpiName(), false))
        result.deliver(link.haveInstance ? link.instance : link.association->getInstance());
}

void CmpiManagedInstanceCollection::referenceNames(CmpiCpp::CmpiObjectPathResult &result,
                                                   const CmpiCpp::CmpiContext &, const CmpiObjectPath &path,
                                                   const CmpiName &resultClass, const CmpiName &role)
{
    for (auto &link : links(path, resultClass, role, CmpiName(), false))
        result.deliver(link.association->getPath());
}

} // namespace VRQ
