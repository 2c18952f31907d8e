/*
 * Answers requests from a tree of handlers and associations, and sends the server's alerts.
 * beforeRequest, the filter calls and invokeMethod first make sure the tree is built; the build
 * also saves the shutdown cause and POST error data for the worker. PostStatus stores one status
 * per class, and readInstances rolls these up into each computer system instance it delivers. The
 * worker method makes one pass over the pending alerts. _mutex guards the build,
 * _groupStatusValuesMutex the posted statuses and _eventIDMutex the queued test event.
 */
#include "VRQBaseServerProvider.h"

#include "BaseServerAssociations.h"
#include "BaseServerHandlers.h"
#include "MPMRA.h"
#include "PeriodicAlert.h"
#include "SFWMRA.h"
#include "VRQEVFilters.h"
#include "VRQ_BaseServerIndication.h"
#include "vesk_util.h"

#include <cstdio>
#include <memory>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQBaseServerProvider::providerName = "VRQBaseServer";
const std::string VRQBaseServerProvider::providerNameSpace = "root/orvq";

namespace {

const char ProvidersVersion[] = "03.15.00";
const char OSStartupMarker[] = "/opt/vrq/os-start-up.txt";
const char HypervisorClass[] = "VMware_HypervisorSoftwareIdentity";
const char HypervisorNameSpace[] = "root/cimv2";

bool isComputerSystem(const CmpiObjectPath &path) { return path.getClassName() == CmpiName(ScopedCentralClassName); }

} // namespace

// ---- status decorator ------------------------------------------------------

AddOpStatusInstanceResult::AddOpStatusInstanceResult(CmpiInstanceResult &result, const CmpiArray &operationalStatus,
                                                     const CmpiArray &operationalStatusClassNames,
                                                     time_t timeOfLastStateChange)
    : _result(result), _operationalStatus(operationalStatus),
      _operationalStatusClassNames(operationalStatusClassNames), _timeOfLastStateChange(timeOfLastStateChange)
{
}

// Lets other classes through untouched and adds the status properties to computer system
// instances. The status and class name arrays run in parallel: slot 0 is the roll-up, and each
// later slot is one class that posted a status.
void AddOpStatusInstanceResult::deliver(const CmpiInstance &instance)
{
    if (instance.getClassName() != CmpiName(ScopedCentralClassName)) {
        _result.deliver(instance);
        return;
    }
    CmpiInstance inst = instance;
    CMPICount n = _operationalStatus.getSize();
    CmpiArray descriptions = makeCmpiArray(handlerBroker(), n, CMPI_string);
    for (CMPICount i = 0; i < n; i++) {
        operationalStatus s = opstatusFromUint16(static_cast<CMPIUint16>(_operationalStatus.getElementAt(i)));
        std::string text = opstatusToString(s);
        // Only the roll-up gets the long sentence, and only when it is not OK; the slots of the
        // single classes keep the plain status text.
        if (i == 0 && s != statusOK)
            text = "One or more of the subsystems that make up this computer system have an Operational status "
                   "value of " +
                   text;
        descriptions.setElementAt(i, text);
    }
    // _getOperationalStatus has already put the worst value into slot 0, so the other slots need
    // no second comparison. An empty array counts as OK.
    operationalStatus worst =
        n > 0 ? opstatusFromUint16(static_cast<CMPIUint16>(_operationalStatus.getElementAt(0))) : statusOK;
    inst.addProperty("OperationalStatus", _operationalStatus);
    inst.addProperty("OperationalStatusClassNames", _operationalStatusClassNames);
    inst.addProperty("StatusDescriptions", descriptions);
    // One slot means that no class has posted yet. Health is then 0 instead of a value derived
    // from the roll-up, while Status below still says OK.
    inst.addProperty("HealthState", CMPIUint16(n < 2 ? 0 : VRQUtil::opstatusToHealthState(worst)));
    const char *status = "OK";
    // An error gives "Error"; any other roll-up that is not OK gives "Degraded".
    if (n > 1 && worst != statusOK)
        status = worst == statusError || worst == statusNonRecoverableError ? "Error" : "Degraded";
    inst.addProperty("Status", status);
    inst.addProperty("TimeOfLastStateChange", makeCmpiDateTime(handlerBroker(), _timeOfLastStateChange));
    _result.deliver(inst);
}

// ---- construction ------------------------------------------------------------

VRQBaseServerProvider::VRQBaseServerProvider(const CmpiBroker &broker, Logger &log) : CollectionProvider(broker, log)
{
    pthread_mutex_init(&_groupStatusValuesMutex, nullptr);
    pthread_mutex_init(&_eventIDMutex, nullptr);
    pthread_mutex_init(&_mutex, nullptr);
    _log.info("cxtor()");
    VRQPhysloc::init(2);

    // Needed only to set the host name, and deleted when the constructor ends. A failure is logged
    // and does not stop the provider from starting.
    std::unique_ptr<MPMRA> mp(mpMRAFactory(_log));
    if (!mp)
        _log.error("failed to create MPMRA from factory!");
    else if (mp->setHostName(VRQUtil::getHostName()) != 0)
        _log.error("failed to set Host Name in MP!");

    // The interval can be read only after a successful init. A failure here is logged and leaves
    // the rest of the provider working.
    int rc = VRQEVFilters::init();
    if (rc != 0) {
        _log.info("Init EV filter failed with %d", rc);
    } else {
        _log.info("Init EV filter SUCCESS %d", rc);
        rc = VRQEVFilters::getTimeIntervalEV(&_EVval);
        if (rc != 0) {
            _log.info("VRQBaseServerProvider Constructor:getTimeIntervalEV() failed, rtn is %d", rc);
            // 0 stands for no interval, which makes _periodicTestAlert return without sending.
            _EVval = 0;
        } else {
            _log.info("VRQBaseServerProvider Constructor: getTimeIntervalEV() is SUCCESS, rtn is %d", rc);
        }
    }
    _log.info(" VRQBaseServerProvider Constructor: _EVval in day is %d", _EVval);
    _log.info("VRQ Providers Version:%s\n", ProvidersVersion);
}

VRQBaseServerProvider::~VRQBaseServerProvider()
{
    _log.info("dxtor()");
    // Deleting null does nothing, which covers a provider whose data source was never created.
    delete _computerSystemMRA;
    VRQEVFilters::close();
    pthread_mutex_destroy(&_groupStatusValuesMutex);
    pthread_mutex_destroy(&_eventIDMutex);
    pthread_mutex_destroy(&_mutex);
}

// ---- the instance tree -------------------------------------------------------

void VRQBaseServerProvider::_loadFactory(const CmpiContext &context)
{
    // Held during the whole build, so requests arriving together produce one tree: the later ones
    // wait and then find it filled. If the build added nothing, the next call tries again.
    AutoMutex lock(_mutex);
    if (_managedCollection.size() == 0)
        _cmpiManagedInstanceFactory(&context);
}

void VRQBaseServerProvider::_getCaptionAndBootTime(const CmpiContext &context)
{
    // The caption doubles as the mark that the search has succeeded, so the hypervisor is asked
    // again only while it is empty.
    if (!_OScaption.empty())
        return;
    try {
        CmpiMBService mb(VRQUtil::getBroker(), _log);
        CmpiEnumeration e = mb.enumInstances(
            context, makeCmpiObjectPath(CmpiBroker(VRQUtil::getBroker()), HypervisorNameSpace, HypervisorClass));
        while (e.hasNext()) {
            CmpiInstance inst = e.getNext();
            std::string name = static_cast<std::string>(inst.getProperty("ElementName"));
            // Skips entries for the alternate boot bank; the first entry without that text
            // supplies both values and ends the search.
            if (name.find("Alt Boot Bank") != std::string::npos)
                continue;
            _OScaption = name;
            _lastBootUpTime = static_cast<CmpiDateTime>(inst.getProperty("LastStartTime")).str();
            _log.info("VMware Caption: %s, Last Boot Up Time: %s", _OScaption.c_str(), _lastBootUpTime.c_str());
            break;
        }
    } catch (...) {
        // A failed query counts as no information, and the tree is built without it. Both texts
        // are cleared because the caption is set before the start time is read: left in place, it
        // would block another attempt.
        _OScaption.clear();
        _lastBootUpTime.clear();
    }
}

// Builds the tree from one record in order of dependency: an association needs the pointers or
// paths of its ends, so the handlers come first. With a null context the hypervisor is not queried
// and the record keeps what the data source read.
void VRQBaseServerProvider::_cmpiManagedInstanceFactory(const CmpiContext *context)
{
    _log.info("_cmpiManagedInstanceFactory");
    const std::string &ns = providerNameSpace;
    ComputerSystemMRADataObject record(_log);
    // The hypervisor's caption and start time, kept in the record over what
    // the data source reads. No start time found: nothing to convert.
    bool haveBootTime = false;
    time_t bootTime = 0;
    if (context) {
        _getCaptionAndBootTime(*context);
        if (!_lastBootUpTime.empty()) {
            bootTime = makeCmpiDateTime(CmpiBroker(VRQUtil::getBroker()), _lastBootUpTime).getTimeT();
            haveBootTime = true;
        }
    }
    // Created once and kept for later builds, because the computer system handler stores this
    // pointer.
    if (!_computerSystemMRA)
        _computerSystemMRA = computerSystemMRAFactory(_log);
    if (!_computerSystemMRA) {
        _log.error("failed to create _computerSystemMRA from factory!");
    } else if (_computerSystemMRA->getFirstData(false, &record) != MRA_STATUS_SUCCESS) {
        _log.error("failed to _computerSystemMRA::getFirstData()");
    } else {
        // Both setters have to run before any handler is made, since the handlers copy the record
        // in their constructors.
        if (haveBootTime)
            record.setLastBootUpTime(bootTime);
        if (context)
            record.setHostOSCaption(_OScaption);
        try {
            // The getters' statuses are not checked, so the locals start with the values that mean
            // nothing to report. The members are then set for the worker, which takes each one and
            // resets it in a single exchange.
            shutdownCauseEnum cause = CauseUnknown;
            bool postErr = false;
            record.getShutdownCause(cause);
            record.getPostErrOccurred(postErr);
            _shutdownCause = cause;
            _postErrOccurred = postErr;
            record.getCPLDFirmwareVersion(_cpldVersionArray, _kxChassisCPLD);
            record.getSystemProductName(_getSystemProductName);
            // The codes and messages are read only after a POST error. The worker passes them
            // along with its alerts.
            if (postErr) {
                _log.info("Getting post error information");
                record.getPostErrorCodes(_postErrorCodes);
                record.getPostErrorMessages(_postErrorMessages);
            }
            // Hands the object to the collection and returns the same pointer, so that it can
            // serve as an association end. This relies on the collection keeping the object itself
            // alive.
            auto add = [this](CmpiManagedInstance *object) {
                _managedCollection.createInstance(object);
                return object;
            };
            CmpiManagedInstance *cs = add(new VRQ_ComputerSystem(_log, ns, record, _computerSystemMRA));
            CmpiManagedInstance *os = add(new VRQ_OperatingSystem(_log, ns, record));
            add(new VRQ_RunningOS(_log, ns, os, cs));
            add(new VRQ_InstalledOS(_log, ns, os, cs));
            if (isPartitioned(record)) {
                CmpiManagedInstance *aggregate = add(new VRQ_AggregateProduct(_log, ns, record));
                // One object serves all blades. The handlers copy it before getNextBladeData
                // overwrites it.
                ComputerSystemChassisMRADataObject blade(_log);
                MRAStatusEnum rc = _computerSystemMRA->getFirstBladeData(false, &blade);
                _log.info("_computerSystemMRA->getFirstBladeData status %d (success %d)", rc, MRA_STATUS_SUCCESS);
                // The end of the data and a read error both end the loop. If the first read
                // already fails, the aggregate product stands without blades.
                while (rc == MRA_STATUS_SUCCESS) {
                    CmpiManagedInstance *chassis = add(new VRQ_ComputerSystemChassis(_log, ns, blade, record));
                    add(new VRQ_ComputerSystemPackage(_log, ns, chassis, cs, record));
                    CmpiManagedInstance *product = add(new VRQ_ServerProduct(_log, ns, record, blade));
                    // Asks the two handlers for their paths, so it has to follow their creation;
                    // the same holds for the parent and child link below.
                    add(new VRQ_ServerProductPhysicalComponent(_log, ns, chassis->getPath(), product->getPath()));
                    add(new VRQ_ProductParentChild(_log, ns, product->getPath(), aggregate->getPath()));
                    rc = _computerSystemMRA->getNextBladeData(false, &blade);
                }
            } else {
                // Without partitions there is a single chassis, its blade record left empty, and
                // no product objects are made.
                ComputerSystemChassisMRADataObject empty(_log);
                CmpiManagedInstance *chassis = add(new VRQ_ComputerSystemChassis(_log, ns, empty, record));
                add(new VRQ_ComputerSystemPackage(_log, ns, chassis, cs, record));
            }
            CmpiManagedInstance *swid = add(new VRQ_VRQSoftwareIdentity(_log, ns, record));
            add(new VRQ_VRQInstalledSoftwareIdentity(_log, ns, swid, cs));
            // Tries once more when the first read returned no versions. On failure the list is
            // emptied, so that a partly filled one produces no handlers.
            if (_cpldVersionArray.empty() &&
                record.getCPLDFirmwareVersion(_cpldVersionArray, _kxChassisCPLD) != MRA_STATUS_SUCCESS)
                _cpldVersionArray.clear();
            // Each version yields a firmware handler and two associations: two versions give
            // record numbers 0 and 1 and six objects. The associations take their ends in opposite
            // order.
            for (size_t i = 0; i < _cpldVersionArray.size(); i++) {
                CmpiManagedInstance *cpld = add(new VRQ_CPLDFirmware(
                    _log, ns, _cpldVersionArray[i], static_cast<unsigned>(i), _kxChassisCPLD, _getSystemProductName));
                add(new VRQ_CPLDElementFirmwareIdentity(_log, ns, cs, cpld));
                add(new VRQ_CPLDInstalledFirmwareIdentity(_log, ns, cpld, cs));
            }
        } catch (const std::bad_alloc &) {
            _log.error("_cmpiManagedInstanceFactory failed to create objects!");
            // Turns the allocation failure into a status that the CMPI caller can receive.
            throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, "_cmpiManagedInstanceFactory failed to create objects!");
        }
    }
    // Outside the branches above, so system firmware is listed even when the computer system data
    // could not be read.
    _createSystemFirmware();
}

void VRQBaseServerProvider::_createSystemFirmware()
{
    // Needed only during this call; the handlers and the element association keep copies of the
    // records.
    std::unique_ptr<SFWMRA> sfw(sfwMRAFactory(_log));
    if (!sfw) {
        _log.error("failed to create System Firmware MRA from factory!");
        return;
    }
    const std::string &ns = providerNameSpace;
    try {
        SFWMRADataObject record(_log);
        int id = 1;
        // The id advances together with the record, so three entries get 1, 2 and 3. Any status
        // but success ends the loop.
        for (MRAStatusEnum rc = sfw->getFirstData(&record); rc == MRA_STATUS_SUCCESS;
             rc = sfw->getNextData(&record), id++) {
            VRQ_SystemFirmware *firmware = new VRQ_SystemFirmware(_log, ns, record, id);
            _managedCollection.createInstance(firmware);
            // The computer system's path comes from VRQUtil because its handler may not exist
            // here.
            _managedCollection.createInstance(new VRQ_SystemElementFirmwareIdentity(
                _log, ns, record, VRQUtil::getComputerSystemPath(), firmware->getPath()));
            _managedCollection.createInstance(new VRQ_SystemInstalledFirmwareIdentity(
                _log, ns, VRQUtil::getComputerSystemPath(), firmware->getPath()));
        }
    } catch (const std::bad_alloc &) {
        _log.error("_cmpiManagedInstanceFactory failed to create firmware objects!");
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, "_cmpiManagedInstanceFactory failed to create firmware objects!");
    }
}

// ---- requests ------------------------------------------------------------------

void VRQBaseServerProvider::beforeRequest(const CmpiContext &context)
{
    _loadFactory(context);
}

void VRQBaseServerProvider::readInstances(const CmpiObjectPath &path, CmpiInstanceResult &result,
                                          const std::function<void(CmpiInstanceResult &)> &read)
{
    if (!isComputerSystem(path)) {
        read(result);
        return;
    }
    // Held until the read has ended. Both arrays are built from the same map, and a post between
    // the two calls could add a class to one and not to the other. PostStatus waits meanwhile.
    AutoMutex lock(_groupStatusValuesMutex);
    AddOpStatusInstanceResult decorated(result, _getOperationalStatus(), _getOperationalStatusClassNames(),
                                        _timeOfLastStateChange);
    read(decorated);
}

void VRQBaseServerProvider::authorizeFilter(const CmpiContext &context, const char *, const CmpiName &,
                                            const CmpiObjectPath &, const char *)
{
    _loadFactory(context);
}

void VRQBaseServerProvider::mustPoll(const CmpiContext &context, const char *, const CmpiName &,
                                     const CmpiObjectPath &)
{
    _loadFactory(context);
}

void VRQBaseServerProvider::activateFilter(const CmpiContext &context, const char *select, const CmpiName &className,
                                           const CmpiObjectPath &path, bool firstActivation)
{
    _loadFactory(context);
    // The tree is in place before the base class acts on the filter.
    CollectionProvider::activateFilter(context, select, className, path, firstActivation);
}

void VRQBaseServerProvider::deactivateFilter(const CmpiContext &context, const char *, const CmpiName &,
                                             const CmpiObjectPath &, bool)
{
    _loadFactory(context);
}

void VRQBaseServerProvider::cleanup(const CmpiContext &context, bool terminating)
{
    // A cleanup that does not end the provider changes nothing here. The stop alert goes out only
    // if sending had been enabled, and it carries no POST codes or messages.
    if (terminating && _readyToSendIndications) {
        VRQ_BaseServerIndication alerts(_log, providerNameSpace);
        alerts.sendIndication(VRQ_BaseServerIndication::BaseServerProvidersStopped, "", {}, {}, context);
    }
}

// ---- methods ---------------------------------------------------------------------

void VRQBaseServerProvider::invokeMethod(const CmpiContext &context, const CmpiObjectPath &, const CmpiName &methodName,
                                         const CmpiArgs &in, CmpiMethodResult &result)
{
    _loadFactory(context);
    if (methodName == WorkerMethodName) {
        result.deliver(CMPIUint32(_backgroundWorker(context)));
    } else if (methodName == "PostStatus") {
        result.deliver(_postStatus(in));
    } else if (methodName == "SendTestIndication") {
        // The return value is set while the queue's mutex is held.
        CMPIUint32 id = _sendTestIndication(in);
        // The queue is a single slot in which 0 means free. The first request stores its id and
        // gets 0; another one before the worker has emptied the slot gets 3, and its id is
        // dropped. Arguments are validated before the lock is taken, so a bad request leaves the
        // slot alone.
        AutoMutex lock(_eventIDMutex);
        CMPIUint32 rv = 3;
        if (_testIndicationEventID == 0) {
            _testIndicationEventID = static_cast<int>(id);
            rv = 0;
        }
        result.deliver(rv);
    } else {
        throw CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND);
    }
}

// Reads both arguments before taking the lock. If either cannot be read or converted, the caller
// gets an invalid-parameter status naming it, and the map stays as it was.
CMPIUint32 VRQBaseServerProvider::_postStatus(const CmpiArgs &in)
{
    std::string className;
    CMPIUint16 status = 0;
    try {
        className = static_cast<std::string>(in.getArg("ClassName"));
    } catch (const CmpiStatus &s) {
        _log.error("Error fetching ClassName arg: %s", s.str().c_str());
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "ClassName");
    }
    try {
        status = static_cast<CMPIUint16>(in.getArg("Status"));
    } catch (const CmpiStatus &s) {
        _log.error("Error fetching Status arg: %s", s.str().c_str());
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "Status");
    }
    _log.info("Received status update from %s -> %d", className.c_str(), status);
    AutoMutex lock(_groupStatusValuesMutex);
    // A repeated post replaces the class's value, and a new class adds one slot to both status
    // arrays. The number is kept as posted and is converted only when it is used.
    _groupStatusValues[className] = status;
    std::string groups;
    for (const auto &g : _groupStatusValues)
        groups += "(" + g.first + ", " + std::to_string(g.second) + ") ";
    _log.info("Group status now %s", groups.c_str());
    return 0;
}

namespace {

// Logs TEXT and ends the method with an invalid-parameter status.
[[noreturn]] void badTestArgument(Logger &log, const std::string &text)
{
    log.error("%s", text.c_str());
    throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, text);
}

// Two status codes count as absent; in _sendTestIndication this lets the second argument name be
// tried.
bool isMissing(const CmpiStatus &s) { return s.getRC() == CMPI_RC_ERR_NOT_FOUND || s.getRC() == CMPI_RC_ERR_NO_SUCH_PROPERTY; }
bool isMistyped(const CmpiStatus &s) { return s.getRC() == CMPI_RC_ERR_TYPE_MISMATCH || s.getRC() == 61; }

} // namespace

// The validated test event id; queuing is the caller's.
CMPIUint32 VRQBaseServerProvider::_sendTestIndication(const CmpiArgs &in)
{
    // With exactly one argument allowed, a missing EventID means that the one given has to be
    // TestIndicationID.
    if (in.getArgCount() != 1) {
        _log.error("Incorrect number of arguments in SendTestEvent()");
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "Incorrect number of arguments in SendTestEvent()");
    }
    CMPIUint32 id = 0;
    try {
        id = static_cast<CMPIUint32>(in.getArg("EventID"));
    } catch (const CmpiStatus &s) {
        // badTestArgument does not return, so these tests work as a chain: the second name is
        // tried only when EventID is absent, not when it has the wrong type or fails otherwise.
        if (isMistyped(s))
            badTestArgument(_log, "Invalid type for EventID parameter in SendTestEvent()");
        if (!isMissing(s))
            badTestArgument(_log, "Error getting EventID parameter in SendTestEvent(): " + s.getMsg());
        try {
            id = static_cast<CMPIUint32>(in.getArg("TestIndicationID"));
        } catch (const CmpiStatus &t) {
            if (isMissing(t))
                badTestArgument(_log, "TestIndicationID parameter not found in SendTestEvent()");
            if (isMistyped(t))
                badTestArgument(_log, "Invalid type for TestIndicationID parameter in SendTestEvent()");
            badTestArgument(_log, "Error getting TestIndicationID parameter in SendTestEvent(): " + t.getMsg());
        }
    }
    // Converted so that the comparison with the event constants is signed; 4294967295 becomes -1.
    // Both limits are themselves valid ids.
    int signedId = static_cast<int>(id);
    if (signedId < VRQ_BaseServerIndication::BaseServerTestInfo ||
        signedId > VRQ_BaseServerIndication::BaseServerTestCritical)
        badTestArgument(_log, "Invalid value for EventID parameter in SendTestEvent()");
    return id;
}

// ---- status roll-up ----------------------------------------------------------------

CmpiArray VRQBaseServerProvider::_getOperationalStatus()
{
    // Takes no lock itself: the caller must hold _groupStatusValuesMutex, as readInstances does.
    // With nothing posted the result is a single slot with OK.
    operationalStatus worst = statusOK;
    for (const auto &g : _groupStatusValues)
        worst = updateWorst(worst, opstatusFromUint16(g.second));
    // Only the roll-up is folded into error or degraded. If the worst status is statusStopped,
    // slot 0 says degraded while that class's own slot still says stopped.
    if (worst == statusNonRecoverableError)
        worst = statusError;
    else if (worst == statusStopped)
        worst = statusDegraded;
    // One slot more than there are classes, for the roll-up in front.
    CmpiArray a = makeCmpiArray(handlerBroker(), static_cast<CMPICount>(_groupStatusValues.size() + 1), CMPI_uint16);
    a.setElementAt(0, CMPIUint16(worst));
    CMPICount i = 1;
    for (const auto &g : _groupStatusValues)
        a.setElementAt(i++, CMPIUint16(g.second));
    return a;
}

CmpiArray VRQBaseServerProvider::_getOperationalStatusClassNames()
{
    // Slot 0 names the computer system class itself, to match the roll-up. The rest follows the
    // same map in the same order, so name i belongs to status i as long as the caller holds the
    // lock across both calls.
    std::vector<std::string> names{ScopedCentralClassName};
    for (const auto &g : _groupStatusValues)
        names.push_back(g.first);
    return stringArray(names);
}

// ---- the worker pass -------------------------------------------------------------------

int VRQBaseServerProvider::_backgroundWorker(const CmpiContext &context)
{
    _log.info("::_backgroundWorker");
    // Returning here consumes nothing: the start of day, the shutdown cause, the POST error and a
    // queued test event all wait for a later pass.
    if (!_readyToSendIndications)
        return 0;
    _log.info("Creating BaseServerIndication object");
    VRQ_BaseServerIndication alerts(_log, providerNameSpace);
    _log.info("Done creating BaseServerIndication object");
    auto send = [&](int event) { alerts.sendIndication(event, "", _postErrorCodes, _postErrorMessages, context); };

    // The exchange returns the old value, so one pass gets in, and a second one running at the
    // same time already sees true.
    if (!_startOfDayIndicationsSent.exchange(true)) {
        if (VRQPhysloc::isVandrel()) {
            _log.info("IN Vandrel Section");
            std::string marker = vesk_path(OSStartupMarker);
            struct stat st;
            // The marker file records that the startup alert has been sent, so a restarted
            // provider that finds it does not send the alert again. Only its existence counts, not
            // its content.
            if (stat(marker.c_str(), &st) != 0) {
                // No start time found: nothing to convert. A text that is not
                // a datetime ends the pass with the start of day unsent.
                if (!_lastBootUpTime.empty()) {
                    try {
                        VRQ_BaseServerIndication::_LastBootUpTime =
                            makeCmpiDateTime(CmpiBroker(VRQUtil::getBroker()), _lastBootUpTime).getTimeT();
                    } catch (...) {
                        // Takes back the exchange above; otherwise later passes would skip the
                        // start of day.
                        _startOfDayIndicationsSent = false;
                        throw;
                    }
                }
                // Sent before the marker is written, so an interruption between the two repeats
                // the alert instead of losing it.
                send(VRQ_BaseServerIndication::BaseServerOSStartup);
                ComputerSystemMRAx86::_update_os_status();
                std::string text = "OS boot completed Indication is sent.\n This file is used for sending boot up "
                                   "indication. Do not delete this file manually. \n" +
                                   _lastBootUpTime;
                int fd = vesk_open_nofollow(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
                if (!f) {
                    // After a successful fdopen the stream owns the descriptor and fclose closes
                    // it. Only when fdopen fails does it have to be closed by hand.
                    if (fd >= 0)
                        close(fd);
                    _log.info("Error opening File %s", marker.c_str());
                } else {
                    // The whole text is written as one item, so a result of 1 means that all of it
                    // was accepted, and a short write counts as failed.
                    if (fwrite(text.data(), text.size(), 1, f) == 1)
                        _log.info("write operation sucessfull,BootUpTime: %s File name: %s", _lastBootUpTime.c_str(),
                                  marker.c_str());
                    else
                        _log.info("write operation failed,BootUpTime: %s File name: %s", _lastBootUpTime.c_str(),
                                  marker.c_str());
                    fclose(f);
                }
            }
        }
        // Sent on each platform, whether or not the startup alert above was due.
        send(VRQ_BaseServerIndication::BaseServerProvidersStarted);
    }

    _periodicTestAlert(alerts, context);

    if (_heartBeatIndicationEnabled)
        send(VRQ_BaseServerIndication::BaseServerHeartBeat);

    // Indexed by the cause, which relies on ASRShutdown to VRMShutdown having the values 1 to 4 in
    // this order. Slot 0 is a filler, and the range test below keeps other causes away from the
    // table.
    static const int shutdownEvents[] = {0, VRQ_BaseServerIndication::BaseServerASRShutdown,
                                         VRQ_BaseServerIndication::BaseServerThermalShutdown,
                                         VRQ_BaseServerIndication::BaseServerFanShutdown,
                                         VRQ_BaseServerIndication::BaseServerVRMShutdown};
    // Reading and resetting in one step makes a saved cause be reported once and not on each pass;
    // the POST error flag below works the same way.
    shutdownCauseEnum cause = _shutdownCause.exchange(CauseUnknown);
    if (cause >= ASRShutdown && cause <= VRMShutdown)
        send(shutdownEvents[cause]);
    if (_postErrOccurred.exchange(false))
        send(VRQ_BaseServerIndication::BaseServerPOSTError);
    if (VRQUtil::TestIndicationsEnabled())
        send(VRQ_BaseServerIndication::BaseServerTestInfo);

    // Held until the pass ends, so a SendTestIndication call waits while the event goes out. The
    // slot is cleared before sending: if the send throws, the event is dropped and not repeated.
    AutoMutex lock(_eventIDMutex);
    if (_testIndicationEventID != 0) {
        int event = _testIndicationEventID;
        _testIndicationEventID = 0;
        send(event);
    }
    return 0;
}

// The interval read while the configuration file exists is a state: a
// changed value starts a new period with an alert at once, the same value
// read again changes nothing. A clock set back restarts the period from now.
void VRQBaseServerProvider::_periodicTestAlert(VRQ_BaseServerIndication &alerts, const CmpiContext &context)
{
    // Without the configuration file the interval from the constructor or from the last read stays
    // in force.
    if (VRQUtil::TimeIntervalConfigured()) {
        _log.info("File /tmp/VRQ.EVConf is found");
        unsigned char days = 0;
        int rc = VRQEVFilters::getTimeIntervalEV(&days);
        if (rc != 0) {
            _log.info("getTimeIntervalEV() failed, rtn is %d", rc);
            // A failed read switches the periodic alert off. The next good read then differs from
            // 0 and counts as a change, even if it returns the earlier value.
            _EVval = 0;
        } else {
            // Compared before _EVval is overwritten. Going from 1 to 7 days marks an alert as due
            // at once; a change to 0 sets the mark too, but the return below comes before it is
            // used.
            if (days != _EVval)
                _indicationSent = true;
            _EVval = days;
            _log.info("getTimeIntervalEV() is SUCCESS, rtn is %d", rc);
        }
    }
    _log.info(" _EVval in day is %d", _EVval);
    if (_EVval == 0) {
        _log.info("TimeInterval is NOT configured \n");
        _lastIndicationSentTime = 0;
        return;
    }
    // An unsigned char holds at most 255 days, or 22032000 seconds, so the product fits into 32
    // bits; 7 days give 604800.
    uint32_t interval = static_cast<uint32_t>(_EVval) * 86400u;
    _log.info(" EVvalInSec is %u", interval);
    time_t now = vesk_time(nullptr);
    // True means that an alert is due now, whatever the name suggests. The exchange clears the
    // mark, so the following passes go by elapsed time.
    if (_indicationSent.exchange(false)) {
        alerts.sendIndication(VRQ_BaseServerIndication::BaseServerTestInfo, "", _postErrorCodes, _postErrorMessages,
                              context);
        _lastIndicationSentTime = now;
        _log.info("Indication is sent for the first time");
        return;
    }
    uint32_t elapsed = 0;
    PeriodicStep step = periodicStep(now, _lastIndicationSentTime, interval, elapsed);
    // With the last alert at 1000 and the clock now at 900, the period restarts at 900. Keeping
    // 1000 would delay the next alert until the clock had caught up and a full interval had
    // passed.
    if (step == PeriodicStep::Restart) {
        _log.info("clock set back: the test alert period starts again");
        _lastIndicationSentTime = now;
        return;
    }
    _log.info("Diff time is %u", elapsed);
    // For one day, 86399 elapsed seconds still wait and 86400 send. The next period counts from
    // this pass and not from the moment the alert fell due, so a late pass moves the later alerts
    // too.
    if (step == PeriodicStep::Send) {
        alerts.sendIndication(VRQ_BaseServerIndication::BaseServerTestInfo, "", _postErrorCodes, _postErrorMessages,
                              context);
        _lastIndicationSentTime = now;
        _log.info(" (diff_t >= EVvalInSec) is TRUE, indication is sent");
    }
}

} // namespace VRQ
