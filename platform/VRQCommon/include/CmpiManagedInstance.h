// Bases of the CIM class handlers: one object per CIM instance.
#ifndef VRQ_CMPIMANAGEDINSTANCE_H
#define VRQ_CMPIMANAGEDINSTANCE_H

#include "VRQCmpi.h"

#include <vector>

namespace VRQ {

class CmpiManagedInstance {
public:
    CmpiManagedInstance();
    virtual ~CmpiManagedInstance();
    CmpiManagedInstance(const CmpiManagedInstance &) = delete;
    CmpiManagedInstance &operator=(const CmpiManagedInstance &) = delete;

    virtual CmpiCpp::CmpiObjectPath getPath() = 0;
    virtual CmpiCpp::CmpiInstance getInstance() = 0;
    // An extrinsic method on this object. The base has none: it throws
    // CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND).
    virtual void invokeMethod(const CmpiCpp::CmpiName &name, const CmpiCpp::CmpiArgs &args,
                              CmpiCpp::CmpiMethodResult &result);
    virtual CmpiCpp::CmpiName getClassName() = 0;

    // Hidden objects are skipped by the collection's read operations.
    bool visible() const { return _visible; }
    void setVisible(bool visible) { _visible = visible; }

private:
    bool _visible = true;
};

// A two-ended association.
class CmpiManagedInstanceAssociation : public CmpiManagedInstance {
public:
    // The other end's path when PATH is one end's path, else an empty path.
    virtual CmpiCpp::CmpiObjectPath getAssociatedPath(const CmpiCpp::CmpiObjectPath &path) = 0;
};

// An association of three or more ends.
class CmpiManagedInstanceMultiAssociation : public CmpiManagedInstance {
public:
    // The other ends' paths when PATH is one end's path, else none.
    virtual std::vector<CmpiCpp::CmpiObjectPath> getAssociatedPaths(const CmpiCpp::CmpiObjectPath &path) = 0;
};

} // namespace VRQ

#endif
