// The array model's layer over the handler bases: what the classes of the
// array-controller model share, written once and filled in by each class as
// data.
//
// - ControllerElement: a handler of one controller (number and controller
//   pointer, the latest controller record, the system keys of a device).
// - Status tables and property maps from PropertyKit.h, filled with codes
//   read from the controller data or kept by a roll-up.
// - Association descriptors: class name, the roles of ends A and B and which
//   one holds the first key; one line declares the C++ class of a CIM
//   association (see README.md).
#ifndef VRQCORVEL_ARRAYMODEL_H
#define VRQCORVEL_ARRAYMODEL_H

#include "AssociationHandler.h"
#include "CorvelMRA.h"
#include "ElementHandler.h"
#include "PropertyKit.h"
#include "VRQCVUtil.h"

#include <memory>
#include <string>
#include <vector>

namespace VRQ {

class ControllerElement : public ElementHandler {
public:
    int getControllerID() const { return _id; }
    CorvelController *getController() const { return _cv; }

protected:
    ControllerElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                      CorvelController *cv)
        : ElementHandler(log, nameSpace, className), _id(id), _cv(cv)
    {
    }
    // The controller's latest controller record.
    const CorvelControllerData &lastData() const { return _cv->lastCVData(); }
    std::string systemName() const { return VRQCVUtil::getCVArraySystemName(lastData(), _id); }
    // A path of the class with the device system keys: SystemCreationClassName,
    // CreationClassName and SystemName.
    CmpiCpp::CmpiObjectPath systemPath() const;
    // A path of the class keyed by CreationClassName and Name, the
    // array-system name (the controller's system classes).
    CmpiCpp::CmpiObjectPath namedPath() const;
    // A path of the class keyed by CreationClassName and KEY = VALUE.
    CmpiCpp::CmpiObjectPath classKeyPath(const char *key, const std::string &value) const;

    const int _id;
    CorvelController *const _cv;
};

// The identity of a system-like class: "CreationClassName", "ElementName",
// "Name", "NameFormat" "Other", "OtherIdentifyingInfo" [OTHERINFO] and
// "IdentifyingDescriptions" ["Other Vendor Specific Name"].
void addIdentity(CmpiCpp::CmpiInstance &instance, const std::string &className, const std::string &elementName,
                 const std::string &name, const std::string &otherInfo);

// "EnabledDefault" 2, "EnabledState" 5, "RequestedState" 12.
void addEnabledStates(CmpiCpp::CmpiInstance &instance);

// A two-ended association class as data.
struct AssociationDescriptor {
    const char *name;
    const char *roleA;
    const char *roleB;
    TwoEndedAssociation::FirstKey firstKey;
    // Extra properties after the two references (AssocExtras::none for
    // none); EXTRA is the fifth constructor argument of the classes that
    // take one.
    void (*extras)(CmpiCpp::CmpiInstance &instance, unsigned extra);
};

template <const AssociationDescriptor &D>
class DescribedAssociation : public TwoEndedAssociation {
public:
    static const std::string _name;
    // A and B are handlers (not owned) or paths (copied).
    DescribedAssociation(Logger &log, const std::string &nameSpace, AssociationEnd a, AssociationEnd b,
                         unsigned extra = 0)
        : TwoEndedAssociation(log, nameSpace, _name, {D.roleA, std::move(a)}, {D.roleB, std::move(b)}, D.firstKey),
          _extra(extra)
    {
    }

protected:
    void addExtraProperties(CmpiCpp::CmpiInstance &instance) override { D.extras(instance, _extra); }

private:
    const unsigned _extra;
};

template <const AssociationDescriptor &D>
const std::string DescribedAssociation<D>::_name = D.name;

// A described association that owns its two ends: A and B are made for it
// alone, never handed to the collection, and destroyed with it (A first).
template <const AssociationDescriptor &D>
class OwningAssociation : public DescribedAssociation<D> {
public:
    OwningAssociation(Logger &log, const std::string &nameSpace, std::unique_ptr<CmpiManagedInstance> a,
                      std::unique_ptr<CmpiManagedInstance> b)
        : DescribedAssociation<D>(log, nameSpace, a.get(), b.get()), _a(std::move(a)), _b(std::move(b))
    {
    }
    ~OwningAssociation() override
    {
        _a.reset();
        _b.reset();
    }

private:
    std::unique_ptr<CmpiManagedInstance> _a, _b;
};

} // namespace VRQ

#endif
