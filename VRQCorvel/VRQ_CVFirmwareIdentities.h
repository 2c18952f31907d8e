// The firmware below the controller that is not a drive's own: the
// enclosure processor's firmware ("VRQ_CVEnclosureFirmware", one per
// enclosure that reports a firmware version) and the application and
// boot-loader firmware of an authenticated drive carrier
// ("VRQ_CVVoskCarrierAppFirmware", "VRQ_CVVoskCarrierBootldrFirmware", one
// each per such drive). One template; each class is a descriptor.
#ifndef VRQCORVEL_VRQ_CVFIRMWAREIDENTITIES_H
#define VRQCORVEL_VRQ_CVFIRMWAREIDENTITIES_H

#include "EnclosureModel.h"

namespace VRQ {

// A firmware identity class as data.
template <class Keyed>
struct FirmwareDescriptor {
    const char *name;
    // What follows the class name and "-" in InstanceID.
    std::string (*key)(const Keyed &identity);
    // Every property after InstanceID, from the record found.
    void (*properties)(CmpiCpp::CmpiInstance &instance, const typename Keyed::Record &record);
    // Logged and thrown with status 100 when the record is gone.
    const char *notFound;
};

template <class Keyed, const FirmwareDescriptor<Keyed> &D>
class FirmwareIdentity : public Keyed {
public:
    static const std::string _name;

    FirmwareIdentity(Logger &log, const std::string &nameSpace, int internalCVControllerNumber,
                     typename Keyed::Record &record, CorvelController *cv)
        : Keyed(log, nameSpace, _name, internalCVControllerNumber, record, cv)
    {
    }

    CmpiCpp::CmpiObjectPath getPath() override
    {
        CmpiCpp::CmpiObjectPath p = this->makePath();
        p.addKey("InstanceID", instanceID());
        return p;
    }
    CmpiCpp::CmpiInstance getInstance() override
    {
        CmpiCpp::CmpiInstance i = this->makeInstance();
        const auto &record = this->record(D.notFound);
        i.addProperty("InstanceID", instanceID());
        D.properties(i, record);
        return i;
    }

private:
    std::string instanceID() const { return "ORVQ:" + _name + "-" + D.key(*this); }
};

template <class Keyed, const FirmwareDescriptor<Keyed> &D>
const std::string FirmwareIdentity<Keyed, D>::_name = D.name;

extern const FirmwareDescriptor<EnclosureElement> enclosureFirmwareDescriptor;
extern const FirmwareDescriptor<DriveElement> carrierAppFirmwareDescriptor;
extern const FirmwareDescriptor<DriveElement> carrierBootldrFirmwareDescriptor;

using VRQ_CVEnclosureFirmware = FirmwareIdentity<EnclosureElement, enclosureFirmwareDescriptor>;
using VRQ_CVVoskCarrierAppFirmware = FirmwareIdentity<DriveElement, carrierAppFirmwareDescriptor>;
using VRQ_CVVoskCarrierBootldrFirmware = FirmwareIdentity<DriveElement, carrierBootldrFirmwareDescriptor>;

} // namespace VRQ

#endif
