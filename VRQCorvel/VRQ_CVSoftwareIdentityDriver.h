// The host driver through which the system reaches one controller: CIM class
// "VRQ_CVSoftwareIdentityDriver". Everything is copied from the controller
// record when the object is made.
#ifndef VRQCORVEL_VRQ_CVSOFTWAREIDENTITYDRIVER_H
#define VRQCORVEL_VRQ_CVSOFTWAREIDENTITYDRIVER_H

#include "ArrayModel.h"

namespace VRQ {

class VRQ_CVSoftwareIdentityDriver : public ElementHandler {
public:
    static const std::string _name;
    VRQ_CVSoftwareIdentityDriver(Logger &log, const std::string &nameSpace, const int &identifier,
                                 const CorvelControllerData &cvData);
    int getControllerID() const { return _id; }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

    // The part of a version text handed to the version checks: from the
    // first decimal digit up to the first "-".
    static std::string subVersion(const std::string &version);

private:
    std::string instanceID() const;
    const int _id;
    std::string _driverVersion, _driverName, _model, _manufacturer;
};

} // namespace VRQ

#endif
