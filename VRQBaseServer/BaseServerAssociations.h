// The ten association classes of the base-server provider, each a few lines
// over the two-ended association base: ends in constructor order with their
// roles, which end holds the first key, and the extra properties.
#ifndef VRQBASESERVER_ASSOCIATIONS_H
#define VRQBASESERVER_ASSOCIATIONS_H

#include "AssociationHandler.h"
#include "ComputerSystemMRA.h"
#include "SFWMRA.h"

namespace VRQ {

using CmpiCpp::CmpiObjectPath;

// Generates an association between two managed instances with no extra properties. A and B become
// the constructor's parameter names as well as the ends, so the order in the macro call is the
// argument order for callers: VRQ_RunningOS is built as (log, ns, os, cs).
#define VRQ_HANDLER_ASSOCIATION(CLASS, ROLE_A, A, ROLE_B, B, FIRST)                                                \
    class CLASS : public TwoEndedAssociation {                                                                     \
    public:                                                                                                        \
        static const std::string _name;                                                                            \
        CLASS(Logger &log, const std::string &nameSpace, CmpiManagedInstance *A, CmpiManagedInstance *B)          \
            : TwoEndedAssociation(log, nameSpace, _name, {ROLE_A, A}, {ROLE_B, B}, FIRST)                          \
        {                                                                                                          \
        }                                                                                                          \
    };

// Both ends have the same pointer type, so swapped arguments compile and silently exchange the
// roles. The CPLD association keeps its first key on the second end, the computer system; the
// other three keep it on the first.
VRQ_HANDLER_ASSOCIATION(VRQ_RunningOS, "Antecedent", os, "Dependent", cs, FirstKeyA)
VRQ_HANDLER_ASSOCIATION(VRQ_InstalledOS, "PartComponent", os, "GroupComponent", cs, FirstKeyA)
VRQ_HANDLER_ASSOCIATION(VRQ_VRQInstalledSoftwareIdentity, "InstalledSoftware", swid, "System", cs, FirstKeyA)
VRQ_HANDLER_ASSOCIATION(VRQ_CPLDInstalledFirmwareIdentity, "InstalledSoftware", cpldFirmware, "System", cs,
                        FirstKeyB)
#undef VRQ_HANDLER_ASSOCIATION

class VRQ_ComputerSystemPackage : public TwoEndedAssociation {
public:
    static const std::string _name;
    // No first-key argument is passed, so the default of the base class decides.
    VRQ_ComputerSystemPackage(Logger &log, const std::string &nameSpace, CmpiManagedInstance *chassis,
                              CmpiManagedInstance *computerSystem, ComputerSystemMRADataObject &record)
        : TwoEndedAssociation(log, nameSpace, _name, {"Antecedent", chassis}, {"Dependent", computerSystem}),
          _computerSystemMRADataObject(record)
    {
    }

protected:
    void addExtraProperties(CmpiCpp::CmpiInstance &instance) override;

private:
    // Held by value because the factory's record is a local that is gone once the tree is built.
    ComputerSystemMRADataObject _computerSystemMRADataObject;
};

class VRQ_CPLDElementFirmwareIdentity : public TwoEndedAssociation {
public:
    static const std::string _name;
    // These have no definition outside the class, so they can be used as values but not bound to a
    // reference.
    static const int UpgradeConditionOwner = 3, ElementStatusCurrent = 2, ElementStatusInstalled = 6;
    // The computer system comes first here, the reverse of VRQ_CPLDInstalledFirmwareIdentity,
    // although the parameter types are the same. The factory makes both for each CPLD version.
    VRQ_CPLDElementFirmwareIdentity(Logger &log, const std::string &nameSpace, CmpiManagedInstance *cs,
                                    CmpiManagedInstance *cpldFirmware)
        : TwoEndedAssociation(log, nameSpace, _name, {"Dependent", cs}, {"Antecedent", cpldFirmware}, FirstKeyB)
    {
    }

protected:
    void addExtraProperties(CmpiCpp::CmpiInstance &instance) override;
};

class VRQ_ServerProductPhysicalComponent : public TwoEndedAssociation {
public:
    static const std::string _name;
    // Takes paths instead of instances: the factory asks the chassis and the product for theirs,
    // so both must be built before this association.
    VRQ_ServerProductPhysicalComponent(Logger &log, const std::string &nameSpace, const CmpiObjectPath &physPackage,
                                       const CmpiObjectPath &product)
        : TwoEndedAssociation(log, nameSpace, _name, {"PartComponent", physPackage}, {"GroupComponent", product},
                              FirstKeyB)
    {
    }
};

class VRQ_ProductParentChild : public TwoEndedAssociation {
public:
    static const std::string _name;
    // The child comes first: the factory passes the blade's product, then the aggregate product.
    VRQ_ProductParentChild(Logger &log, const std::string &nameSpace, const CmpiObjectPath &partComponent,
                           const CmpiObjectPath &groupComponent)
        : TwoEndedAssociation(log, nameSpace, _name, {"Child", partComponent}, {"Parent", groupComponent}, FirstKeyB)
    {
    }
};

class VRQ_SystemElementFirmwareIdentity : public TwoEndedAssociation {
public:
    static const std::string _name;
    // The paths let the factory make this association without a computer system handler, which is
    // missing when the computer system data could not be read.
    VRQ_SystemElementFirmwareIdentity(Logger &log, const std::string &nameSpace, SFWMRADataObject &record,
                                      const CmpiObjectPath &computerSystem, const CmpiObjectPath &sfw)
        : TwoEndedAssociation(log, nameSpace, _name, {"Dependent", computerSystem}, {"Antecedent", sfw}, FirstKeyB,
                              LogPathAndInstance | LogAssociatedPath),
          _sfwMRADataObject(record)
    {
    }

protected:
    void addExtraProperties(CmpiCpp::CmpiInstance &instance) override;

private:
    // Has to be a copy: the factory reuses one record for all firmware entries, and a reference
    // would show the data of a later one.
    SFWMRADataObject _sfwMRADataObject;
};

class VRQ_SystemInstalledFirmwareIdentity : public TwoEndedAssociation {
public:
    static const std::string _name;
    // The first key is on the computer system here, while VRQ_SystemElementFirmwareIdentity puts
    // it on the firmware.
    VRQ_SystemInstalledFirmwareIdentity(Logger &log, const std::string &nameSpace,
                                        const CmpiObjectPath &computerSystem, const CmpiObjectPath &sfw)
        : TwoEndedAssociation(log, nameSpace, _name, {"System", computerSystem}, {"InstalledSoftware", sfw},
                              FirstKeyA, LogPathAndInstance | LogAssociatedPath)
    {
    }
};

} // namespace VRQ

#endif
