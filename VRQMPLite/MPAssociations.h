// The association classes of the management-processor provider, each a few
// lines over the two-ended association base. The ends are the paths the
// linked objects had when the association was made.
#ifndef VRQMPLITE_ASSOCIATIONS_H
#define VRQMPLITE_ASSOCIATIONS_H

#include "AssociationHandler.h"

namespace VRQ {

// Generates a class that is only a constructor and a name. A and B become the parameter names, so
// they must differ within one use. Both ends have the same type, which means swapped arguments
// still compile but put each path under the wrong role. Each new use also needs a definition of
// its _name, as in MPAssociations.cpp, or the program will not link once the class is constructed.
#define VRQ_MP_ASSOCIATION(CLASS, ROLE_A, A, ROLE_B, B, FIRST, LOG)                                                \
    class CLASS : public TwoEndedAssociation {                                                                     \
    public:                                                                                                        \
        static const std::string _name;                                                                            \
        CLASS(Logger &log, const std::string &nameSpace, const CmpiCpp::CmpiObjectPath &A,                         \
              const CmpiCpp::CmpiObjectPath &B)                                                                    \
            : TwoEndedAssociation(log, nameSpace, _name, {ROLE_A, A}, {ROLE_B, B}, FIRST, LOG)                     \
        {                                                                                                          \
        }                                                                                                          \
    };

// This use gives a constructor taking (log, nameSpace, mp, mpController), which places mp under
// "GroupComponent" and mpController under "PartComponent".
VRQ_MP_ASSOCIATION(VRQ_MPControllerMP, "GroupComponent", mp, "PartComponent", mpController, FirstKeyA,
                   LogPathAndInstance)
VRQ_MP_ASSOCIATION(VRQ_MPInstalledFirmwareIdentity, "InstalledSoftware", mpFW, "System", mp, FirstKeyB,
                   LogPathAndInstance)
VRQ_MP_ASSOCIATION(VRQ_MPHostedCollection, "Antecedent", computerSystem, "Dependent", mpColl, FirstKeyA,
                   LogPathAndInstance)
VRQ_MP_ASSOCIATION(VRQ_MPComponentCS, "GroupComponent", computerSystem, "PartComponent", mp, FirstKeyA,
                   LogPathAndInstance)
VRQ_MP_ASSOCIATION(VRQ_MPScopedConsolidatedStatusView, "Antecedent", computersystem, "Dependent", constatusview,
                   FirstKeyB, LogNoCalls)
// Defined for the schema; the provider makes no instance of it.
VRQ_MP_ASSOCIATION(VRQ_MPControllerPCIDevice, "SameElement", mpController, "SystemElement", pciDevice, FirstKeyB,
                   LogPathAndInstance)
#undef VRQ_MP_ASSOCIATION

class VRQ_MPElementFirmwareIdentity : public TwoEndedAssociation {
public:
    // Passed to the base constructor by reference to a static, so it must be initialized before
    // the first instance is made.
    static const std::string _name;
    // Spelled out in full because the macro has no place for an override. The firmware path comes
    // first and the processor second, the same order as in VRQ_MPInstalledFirmwareIdentity, though
    // the role names differ.
    VRQ_MPElementFirmwareIdentity(Logger &log, const std::string &nameSpace, const CmpiCpp::CmpiObjectPath &mpFW,
                                  const CmpiCpp::CmpiObjectPath &mp)
        : TwoEndedAssociation(log, nameSpace, _name, {"Antecedent", mpFW}, {"Dependent", mp}, FirstKeyA,
                              LogPathAndInstance)
    {
    }

protected:
    void addExtraProperties(CmpiCpp::CmpiInstance &instance) override;
};

} // namespace VRQ

#endif
