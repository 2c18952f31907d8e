// A device of one controller named by the device system keys and a fourth
// key from the controller's serial number: the port controller, the host
// port, the SCSI protocol endpoint and the SCSI protocol controller.
#ifndef VRQCORVEL_CONTROLLERDEVICE_H
#define VRQCORVEL_CONTROLLERDEVICE_H

#include "ArrayModel.h"

namespace VRQ {

class ControllerDevice : public ControllerElement {
public:
    // "CreationClassName", "SystemCreationClassName", "SystemName", then the
    // device key.
    CmpiCpp::CmpiObjectPath getPath() override;

protected:
    // IDKEY names the fourth key ("DeviceID" or "Name"); it must outlive the
    // handler.
    ControllerDevice(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                     CorvelController *cv, const char *idKey)
        : ControllerElement(log, nameSpace, className, id, cv), _idKey(idKey)
    {
    }
    // The controller serial number as read (blanks and an empty text kept),
    // or the class name "-" the controller number when it cannot be read.
    std::string deviceKey() const;
    // The three system keys as properties, in the path's order.
    void addSystemKeys(CmpiCpp::CmpiInstance &instance) const;
    // The fourth key as a property.
    void addDeviceKey(CmpiCpp::CmpiInstance &instance) const { instance.addProperty(_idKey, deviceKey()); }

private:
    const char *const _idKey;
};

} // namespace VRQ

#endif
