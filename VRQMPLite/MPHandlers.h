// The element handlers of the management-processor provider: processor,
// controller, firmware, the processor collection with its membership
// association, and the consolidated status view. Each processor-side
// handler keeps its own copy of the processor's record and refreshes it
// through the data source; the provider serialises every call (one mutex).
#ifndef VRQMPLITE_HANDLERS_H
#define VRQMPLITE_HANDLERS_H

#include "AssociationHandler.h"
#include "DataStore.h"
#include "ElementHandler.h"
#include "MPMRA.h"
#include "PropertyKit.h"
#include "VRQCommon.h"

#include <string>
#include <vector>

namespace VRQ {

// The status of a processor or its controller from its enabled state and
// NIC condition: the first rule that applies.
struct MPStatus {
    operationalStatus status;
    std::string text;
    CMPIUint16 health;
    bool withNic;            // a second (NIC) entry: not for a disabled processor
    CMPIUint16 nicStatus;
    std::string nicText;
};
MPStatus mpStatusOf(mpEnabledEnum enabled, mpNICCondEnum nic);
// The enabled state of RECORD; Disabled when unreadable.
mpEnabledEnum enabledStateOf(const MPMRADataObject &record);
// product name + " (Active)" or " (Inactive)".
std::string mpCaption(const MPMRADataObject &record);

// Base of the three handlers made from one processor record.
class MPRecordHandler : public ElementHandler {
protected:
    MPRecordHandler(Logger &log, const std::string &nameSpace, const std::string &className,
                    const MPMRADataObject &record, const std::string &id, MPMRA *mpMRA)
        : ElementHandler(log, nameSpace, className), _mpMRAObject(record), _id(id), _mpMRA(mpMRA)
    {
    }
    // "ORVQ:" + class name + ":" + id.
    std::string instanceId() const { return "ORVQ:" + className() + ":" + _id; }
    // The current NIC condition, logged.
    mpNICCondEnum updatedNic();

    MPMRADataObject _mpMRAObject;
    const std::string _id;
    MPMRA *_mpMRA;
};

class VRQ_ManagementProcessor : public MPRecordHandler {
public:
    static const std::string _name;
    VRQ_ManagementProcessor(Logger &log, const std::string &nameSpace, const MPMRADataObject &record,
                            const std::string &id, MPMRA *mpMRA);
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    // Position from 0 (id "1" is 0): the processor's membership bit.
    int getIndex() const { return std::stoi(_id) - 1; }
    void getOpStatus(operationalStatus &status, std::string &text);
    // The alert watch of one PerformWork pass.
    void manageDynamic(bool indicationsEnabled, const CmpiCpp::CmpiContext &context);

    bool _included = true;

private:
    uint16_t _hackerAttackThreshold = 0;
    bool _interfaceErrorflag = false;
    int _count = 0;
};

class VRQ_ManagementController : public MPRecordHandler {
public:
    static const std::string _name;
    VRQ_ManagementController(Logger &log, const std::string &nameSpace, const MPMRADataObject &record,
                             const std::string &id, MPMRA *mpMRA)
        : MPRecordHandler(log, nameSpace, _name, record, id, mpMRA)
    {
    }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
};

class VRQ_MPFirmware : public MPRecordHandler {
public:
    static const std::string _name;
    VRQ_MPFirmware(Logger &log, const std::string &nameSpace, const MPMRADataObject &record, const std::string &id,
                   MPMRA *mpMRA)
        : MPRecordHandler(log, nameSpace, _name, record, id, mpMRA)
    {
    }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
};

class VRQ_MPCollection : public ElementHandler {
public:
    static const std::string _name;
    VRQ_MPCollection(Logger &log, const std::string &nameSpace, operationalStatus status, const std::string &text)
        : ElementHandler(log, nameSpace, _name), _status(status), _statDesc(text)
    {
    }
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    void getOpStatus(operationalStatus &status, std::string &text) const;
    void initMPCollectionStatus();
    bool getPolicyChanged() const { return _policyChanged; }
    void clearPolicyChanged() { _policyChanged = false; }
    // One step of the group status: HANDLER counts when it is an included
    // processor worse than the status so far.
    void manageDynamic(CmpiManagedInstance *handler, bool policyChanged);
    // initMPCollectionStatus and one step per handler of COLLECTION.
    void recompute(CmpiManagedInstanceCollection &collection, bool policyChanged);
    // Loads every processor's Included flag from STORE.
    void updateStatusFilter(CmpiManagedInstanceCollection &collection, DataStore &store);

private:
    operationalStatus _status;
    std::string _statDesc;
    bool _policyChanged = false;
};

class VRQ_MPMemberOfCollection : public TwoEndedAssociation {
public:
    static const std::string _name;
    VRQ_MPMemberOfCollection(Logger &log, const std::string &nameSpace, VRQ_MPCollection *collection,
                             VRQ_ManagementProcessor *mp)
        : TwoEndedAssociation(log, nameSpace, _name, {"Collection", collection}, {"Member", mp}, FirstKeyA,
                              LogPathAndInstance),
          _mp(mp)
    {
    }
    // Applies a change of "Included" (the only writable property): a wrong
    // property list or a non-boolean value throws CMPI_RC_ERR_INVALID_PARAMETER
    // with nothing changed. A new value is written to the store first (when
    // it holds the processor's key) and then to the platform bits (when there
    // are 8 of them); a failed store write throws CMPI_RC_ERR_FAILED and
    // leaves the old value in force everywhere. MODIFIED tells whether the
    // flag changed. Returns the collection's path.
    CmpiCpp::CmpiObjectPath modifyInstance(const CmpiCpp::CmpiInstance &instance, const char **properties,
                                           DataStore *store, std::vector<bool> &bits, bool &modified);

protected:
    void addExtraProperties(CmpiCpp::CmpiInstance &instance) override;

private:
    VRQ_ManagementProcessor *_mp;
};

class VRQ_MPConsolidatedStatusView : public ElementHandler {
public:
    static const std::string _name;
    VRQ_MPConsolidatedStatusView(Logger &log, const std::string &nameSpace,
                                 CmpiManagedInstanceCollection &collection);
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    // Reports a change of the group status (the first one is taken silently).
    void manageDynamic(bool indicationsEnabled, const CmpiCpp::CmpiContext &context);

private:
    const std::string _instanceID;
    operationalStatus _collectionstatus = statusUnknown;
    bool _firstStatus = true;
    VRQ_MPCollection *_mpColl = nullptr;
    std::vector<VRQ_ManagementProcessor *> _MPs;
};

} // namespace VRQ

#endif
