// The SAS connectivity elements of one controller: initiator ports and
// endpoints (one per port name of the controller) and target ports and
// endpoints (one per path of a drive). All four are keyed by the array
// system and an identifier the element builds from what it kept when it was
// made.
#ifndef VRQCORVEL_SASELEMENT_H
#define VRQCORVEL_SASELEMENT_H

#include "ArrayModel.h"

namespace VRQ {

class SASElement : public ControllerElement {
public:
    static constexpr uint16_t SASPortTypeSAS = 94, SASPortUsageNotRestricted = 4;
    static constexpr uint16_t SCSIProtocolEndpointProtocolIFTypeOther = 1;
    // CreationClassName, SystemCreationClassName, SystemName and the
    // identifier under the class's key name.
    CmpiCpp::CmpiObjectPath getPath() override;

protected:
    SASElement(Logger &log, const std::string &nameSpace, const std::string &className, const char *idKey, int id,
               CorvelController *cv)
        : ControllerElement(log, nameSpace, className, id, cv), _idKey(idKey)
    {
    }
    virtual std::string identifier() const = 0;
    // The keys again as properties (read afresh), then the class's own.
    CmpiCpp::CmpiInstance makeSASInstance();

    // The constant status of a port: PortType, ElementName and Caption,
    // the three status properties (OperationalStatus first when
    // OPERATIONALFIRST), the enabled states and UsageRestriction.
    static void addPortProperties(CmpiCpp::CmpiInstance &i, const std::string &elementName, bool operationalFirst,
                                  const char *description);
    // The constant properties of a SCSI endpoint of ROLE.
    static void addEndpointProperties(CmpiCpp::CmpiInstance &i, const std::string &elementName, uint16_t role);

private:
    const char *const _idKey;
};

// A port name of the controller: keyed by the controller serial number (as
// read, or the class name and controller number when it cannot be read) and
// the port name.
class InitiatorElement : public SASElement {
public:
    std::string getPort() const { return _port; }

protected:
    InitiatorElement(Logger &log, const std::string &nameSpace, const std::string &className, const char *idKey,
                     int id, CorvelController *cv, const std::string &port)
        : SASElement(log, nameSpace, className, idKey, id, cv), _port(port)
    {
    }
    std::string identifier() const override;
    const std::string _port;
};

// One path of one drive, with the drive's identity and the path's status as
// they were when the element was made.
class TargetElement : public SASElement {
public:
    std::string getSerialNumber() const { return _serialNumber; }
    std::string getPort() const { return _port; }
    int getEnclosureBoxNumber() const { return _enclosureBoxNumber; }
    int getBay() const { return _bay; }
    int getPathIndex() const { return _pathIndex; }

protected:
    TargetElement(Logger &log, const std::string &nameSpace, const std::string &className, const char *idKey, int id,
                  const CorvelPhysicalDisk &disk, const CorvelPhysicalPath &path, int pathIndex,
                  CorvelController *cv);
    // Stripped model "-" stripped serial, or port ":" box ":" bay without a
    // serial; then ":" and the path index.
    std::string identifier() const override;

    const int _pathIndex;
    const std::string _serialNumber, _port, _model;
    const int _enclosureBoxNumber, _bay;
};

} // namespace VRQ

#endif
