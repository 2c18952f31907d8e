// CmpiInstance: a CIM instance: its object path and its properties, in the
// order first added.
#ifndef CMPICPP_CMPIINSTANCE_H
#define CMPICPP_CMPIINSTANCE_H

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CmpiArray.h"
#include "CmpiData.h"
#include "CmpiName.h"
#include "CmpiObjectPath.h"

namespace CmpiCpp {

class CmpiInstance {
public:
    typedef std::vector<std::pair<CmpiName, CmpiData>> PropertyList;

    CmpiInstance() = default;
    // An instance of the path's class; the path's keys become its first
    // properties.
    explicit CmpiInstance(const CmpiObjectPath &path);

    // The CIM type is the value's (see CmpiData). Adding a name again
    // replaces the value (and its type) in place.
    void addProperty(const CmpiName &name, const CmpiData &value);
    void addProperty(const CmpiName &name, const std::ostringstream &text) { addProperty(name, CmpiData(text.str())); }
    void addProperty(const CmpiName &name, const std::stringstream &text) { addProperty(name, CmpiData(text.str())); }

    // Throws CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY) when absent.
    CmpiData getProperty(const CmpiName &name) const;
    bool hasProperty(const CmpiName &name) const;
    CMPICount getPropertyCount() const { return static_cast<CMPICount>(_properties.size()); }
    const PropertyList &getProperties() const { return _properties; }

    const CmpiObjectPath &getPath() const { return _path; }
    CmpiObjectPath getObjectPath() const { return _path; }
    void setPath(const CmpiObjectPath &path) { _path = path; }
    CmpiName getClassName() const { return _path.getClassName(); }

    bool operator==(const CmpiInstance &o) const { return _path == o._path && _properties == o._properties; }
    bool operator!=(const CmpiInstance &o) const { return !(*this == o); }

private:
    CmpiObjectPath _path;
    PropertyList _properties;
};

} // namespace CmpiCpp

#endif
