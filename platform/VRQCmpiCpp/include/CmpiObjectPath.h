// CmpiObjectPath: host, namespace, class name and keys of a CIM instance.
//
// Equality: class and key names compare without regard to case, key values
// exactly (same type and value; reference keys by path equality), key order
// is ignored, and host and namespace are compared only when both paths have
// them. str() is canonical and stable: keys are written in case-insensitive
// name order, string values quoted with '"' and '\' escaped:
//   //host/root/orvq:VRQ_Class.KeyA="x",KeyB=5
#ifndef CMPICPP_CMPIOBJECTPATH_H
#define CMPICPP_CMPIOBJECTPATH_H

#include <string>
#include <utility>
#include <vector>

#include "CmpiData.h"
#include "CmpiName.h"

namespace CmpiCpp {

class CmpiObjectPath {
public:
    typedef std::vector<std::pair<CmpiName, CmpiData>> KeyList;

    CmpiObjectPath() = default;
    CmpiObjectPath(const CmpiName &nameSpace, const CmpiName &className)
        : _nameSpace(nameSpace), _className(className) {}

    void setHost(const CmpiName &host) { _host = host; }
    void setNameSpace(const CmpiName &ns) { _nameSpace = ns; }
    void setClassName(const CmpiName &cls) { _className = cls; }
    CmpiName getHost() const { return _host; }
    CmpiName getNameSpace() const { return _nameSpace; }
    CmpiName getClassName() const { return _className; }

    // Keys keep the order in which they were added; adding a name again
    // replaces its value in place.
    void addKey(const CmpiName &name, const CmpiData &value);
    void addKey(const CmpiName &name, const char *value) { addKey(name, CmpiData(value)); }
    void addKey(const CmpiName &name, const std::string &value) { addKey(name, CmpiData(value)); }
    void addKey(const CmpiName &name, const CmpiName &value) { addKey(name, CmpiData(value)); }
    void addKey(const CmpiName &name, const CmpiObjectPath &value);
    // Throws CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY) when absent.
    CmpiData getKey(const CmpiName &name) const;
    bool hasKey(const CmpiName &name) const;
    CMPICount getKeyCount() const { return static_cast<CMPICount>(_keys.size()); }
    const KeyList &getKeys() const { return _keys; }

    // True for a path with nothing set (makeCmpiObjectPath(broker)).
    bool empty() const;

    std::string str() const;

    bool operator==(const CmpiObjectPath &o) const;
    bool operator!=(const CmpiObjectPath &o) const { return !(*this == o); }

private:
    CmpiName _host;
    CmpiName _nameSpace;
    CmpiName _className;
    KeyList _keys;
};

} // namespace CmpiCpp

#endif
