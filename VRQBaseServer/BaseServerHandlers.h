// The element handlers of the base-server provider and the helpers they
// share. Each handler answers from the copies of the data records it was
// made with; a property whose getter fails is left out (PropertyKit.h).
#ifndef VRQBASESERVER_HANDLERS_H
#define VRQBASESERVER_HANDLERS_H

#include "ComputerSystemMRA.h"
#include "ElementHandler.h"
#include "PropertyKit.h"
#include "SFWMRA.h"
#include "VRQCommon.h"

#include <pthread.h>
#include <string>
#include <vector>

namespace VRQ {

// 39 for the hypervisor, 36 for Linux, else 0 (also when unreadable).
CMPIUint16 osTypeOf(const ComputerSystemMRADataObject &record);
// True on the partitioned multi-blade platform; an unset flag is false.
bool isPartitioned(const ComputerSystemMRADataObject &record);

class VRQ_ComputerSystem : public ElementHandler {
public:
    static const std::string _name;
    static const int DedicatedNotDedicated = 0, DedicatedUnknown = 1, DedicatedOther = 2,
                     DedicatedPhysicalPartition = 32569, DedicatedBlade = 32572;
    static const int ResetCapabilityDisabled = 3, ResetCapabilityEnabled = 4;
    static const int LocationIndicatorUnknown = 0, LocationIndicatorOn = 2, LocationIndicatorOff = 3,
                     LocationIndicatorAlternating = 5;

    // The factory comes here only after a successful first read, so it passes a data source that
    // is not null.
    VRQ_ComputerSystem(Logger &log, const std::string &nameSpace, ComputerSystemMRADataObject &record,
                       ComputerSystemMRA *computerSystemMRA);
    ~VRQ_ComputerSystem() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    void addLocationIndicator(CmpiCpp::CmpiInstance &inst);

    // Guarded by _recordMutex; a read without the lock could meet a refresh halfway.
    ComputerSystemMRADataObject _computerSystemMRADataObject;
    // Borrowed from the provider, which creates the data source once and deletes it in its
    // destructor.
    ComputerSystemMRA *_computerSystemMRA;
    // The record is refreshed (solution) and read by request threads at once.
    pthread_mutex_t _recordMutex;
};

class VRQ_OperatingSystem : public ElementHandler {
public:
    static const std::string _name;
    static const int OSPrimaryStatusOK = 1;
    // The factory puts the hypervisor's boot time and caption into the record before this call; a
    // change made to its record afterwards does not reach the copy.
    VRQ_OperatingSystem(Logger &log, const std::string &nameSpace, ComputerSystemMRADataObject &record)
        : ElementHandler(log, nameSpace, _name), _computerSystemMRADataObject(record)
    {
    }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    ComputerSystemMRADataObject _computerSystemMRADataObject;
};

// Built in two ways: once per blade on the partitioned platform, with that blade's data, and
// otherwise once, with an empty chassis record beside the system record.
class VRQ_ComputerSystemChassis : public ElementHandler {
public:
    static const std::string _name;
    static const int RackMountableUnknown = 0;
    // The chassis record comes first and the system record second, the reverse of
    // VRQ_ServerProduct.
    VRQ_ComputerSystemChassis(Logger &log, const std::string &nameSpace, ComputerSystemChassisMRADataObject &chassis,
                              ComputerSystemMRADataObject &record)
        : ElementHandler(log, nameSpace, _name), _computerSystemMRADataObject(record),
          _computerSystemChassisMRADataObject(chassis)
    {
    }
    // The factory calls this while the tree is still being built, to name the chassis end of an
    // association, so it has to work as soon as the constructor returns.
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    void addBladeProperties(CmpiCpp::CmpiInstance &inst);
    void addSystemProperties(CmpiCpp::CmpiInstance &inst);

    ComputerSystemMRADataObject _computerSystemMRADataObject;
    // Copied because the factory reads the next blade into the same object.
    ComputerSystemChassisMRADataObject _computerSystemChassisMRADataObject;
};

class VRQ_VRQSoftwareIdentity : public ElementHandler {
public:
    static const std::string _name;
    VRQ_VRQSoftwareIdentity(Logger &log, const std::string &nameSpace, ComputerSystemMRADataObject &record)
        : ElementHandler(log, nameSpace, _name), _computerSystemMRADataObject(record)
    {
    }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    ComputerSystemMRADataObject _computerSystemMRADataObject;
};

class VRQ_SystemFirmware : public ElementHandler {
public:
    static const std::string _name;
    // The id comes in by reference, so a literal does not bind to it, but it is stored as a copy.
    // The caller's variable is a loop counter that moves on after this handler is made.
    VRQ_SystemFirmware(Logger &log, const std::string &nameSpace, SFWMRADataObject &record, int &id)
        : ElementHandler(log, nameSpace, _name), _sfwMRADataObject(record), _id(id)
    {
    }
    // Called twice per firmware entry during the build, once for each of its two associations.
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    SFWMRADataObject _sfwMRADataObject;
    // Counts from 1 in the order in which the data source returns the entries.
    int _id;
};

class VRQ_CPLDFirmware : public ElementHandler {
public:
    static const std::string _name;
    // The strings are taken by value, so the handler does not depend on the provider's version
    // list or product name staying unchanged.
    VRQ_CPLDFirmware(Logger &log, const std::string &nameSpace, std::string version, unsigned recNo,
                     bool kxChassisCPLD, std::string productName);
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    std::string deviceText() const;

    std::string _cpldFirmwareVersion;
    // Index into the provider's version list, counted from 0, unlike the id of VRQ_SystemFirmware.
    unsigned _recNo;
    // One flag for the whole version list: the factory gives the same value to each CPLD handler.
    bool _kxChassisCPLD;
    std::string _productName;
};

// The aggregate product (whole partitioned system) and a blade's server
// product: four keys Vendor, Name, IdentifyingNumber, Version, each when read.
class VRQ_AggregateProduct : public ElementHandler {
public:
    static const std::string _name;
    // Made once, and only when the record says the system is partitioned; each blade's product is
    // then linked to it as a child.
    VRQ_AggregateProduct(Logger &log, const std::string &nameSpace, ComputerSystemMRADataObject &record)
        : ElementHandler(log, nameSpace, _name), _computerSystemMRADataObject(record)
    {
    }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    ComputerSystemMRADataObject _computerSystemMRADataObject;
};

class VRQ_ServerProduct : public ElementHandler {
public:
    static const std::string _name;
    // Made once per blade on the partitioned platform only. Both records are copied, since the
    // loop that calls this overwrites the blade record in its next round.
    VRQ_ServerProduct(Logger &log, const std::string &nameSpace, ComputerSystemMRADataObject &record,
                      ComputerSystemChassisMRADataObject &chassis)
        : ElementHandler(log, nameSpace, _name), _computerSystemMRADataObject(record),
          _computerSystemChassisMRADataObject(chassis)
    {
    }
    // The factory uses the result for two associations, to the blade's chassis and to the
    // aggregate product.
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

private:
    ComputerSystemMRADataObject _computerSystemMRADataObject;
    ComputerSystemChassisMRADataObject _computerSystemChassisMRADataObject;
};

} // namespace VRQ

#endif
