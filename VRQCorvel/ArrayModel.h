// The array model's layer over the handler bases: what the classes of the
// array-controller model share, written once and filled in by each class as
// data.
//
// - ControllerElement: a handler of one controller (number and controller
//   pointer, the latest controller record, the system keys of a device).
// - Status tables: a code read from the controller data or kept by a roll-up
//   and the OperationalStatus, HealthState and StatusDescriptions it gives.
// - Property maps: rows that add one property each straight from a record
//   getter, left out when the getter cannot read its value.
// - Association descriptors: class name, the roles of ends A and B and which
//   one holds the first key; one line declares the C++ class of a CIM
//   association (see README.md).
#ifndef VRQCORVEL_ARRAYMODEL_H
#define VRQCORVEL_ARRAYMODEL_H

#include "AssociationHandler.h"
#include "CorvelMRA.h"
#include "ElementHandler.h"
#include "VRQCVUtil.h"

#include <functional>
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

    const int _id;
    CorvelController *const _cv;
};

// One row of a status table.
struct StatusRow {
    int code;
    std::vector<uint16_t> operationalStatus;
    uint16_t healthState;
    std::vector<std::string> descriptions;
};

// The row of CODE; the table's last row answers every code not listed.
const StatusRow &statusRow(const std::vector<StatusRow> &table, int code);

// A one-element array of a string or a uint16.
CmpiCpp::CmpiArray oneElement(const std::string &text);
CmpiCpp::CmpiArray oneElement(uint16_t value);

// Adds "HealthState", "OperationalStatus" and "StatusDescriptions" of ROW in
// that order.
void addStatusProperties(CmpiCpp::CmpiInstance &instance, const StatusRow &row);

// The identity of a system-like class: "CreationClassName", "ElementName",
// "Name", "NameFormat" "Other", "OtherIdentifyingInfo" [OTHERINFO] and
// "IdentifyingDescriptions" ["Other Vendor Specific Name"].
void addIdentity(CmpiCpp::CmpiInstance &instance, const std::string &className, const std::string &elementName,
                 const std::string &name, const std::string &otherInfo);

// "EnabledDefault" 2, "EnabledState" 5, "RequestedState" 12.
void addEnabledStates(CmpiCpp::CmpiInstance &instance);

// One property of a record.
template <class Record>
using PropertyRow = std::function<void(CmpiCpp::CmpiInstance &, const Record &)>;

// The property NAME from GETTER, whose out type gives the CIM type; left out
// when the getter does not answer 0.
template <class Record, class T>
PropertyRow<Record> whenRead(const char *name, int (Record::*getter)(T &) const)
{
    return [name, getter](CmpiCpp::CmpiInstance &instance, const Record &record) {
        T value{};
        if ((record.*getter)(value) == 0)
            instance.addProperty(name, CmpiCpp::CmpiData(value));
    };
}

// A boolean property from a check.
template <class Record>
PropertyRow<Record> checked(const char *name, bool (Record::*check)() const)
{
    return [name, check](CmpiCpp::CmpiInstance &instance, const Record &record) {
        instance.addProperty(name, CmpiCpp::CmpiData((record.*check)()));
    };
}

template <class Record>
void addProperties(CmpiCpp::CmpiInstance &instance, const Record &record, const std::vector<PropertyRow<Record>> &rows)
{
    for (const auto &row : rows)
        row(instance, record);
}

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

} // namespace VRQ

#endif
