/*
 * Builds alert indications as CMPI instances and appends a short form of them to an event journal.
 * The constructors add their share in turn: first the instance with its identifier and time, then
 * severity and host name. setFromRecord fills in texts and codes from a database record, and
 * mp_event_gen, called once the properties are set, writes selected ones as a line of JSON.
 */
#include "OrvaAlertIndication.h"

#include "VRQConstants.h"
#include "VRQSettings.h"
#include "VRQUtil.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace CmpiCpp;

namespace VRQ {

namespace {
// Atomic so that indications made on different threads get different numbers; counting starts
// again at 1 with each process.
std::atomic<unsigned> nextId{1};
}

CIMIndication::CIMIndication(Logger &log, const std::string &className, const std::string &nameSpace)
    : _log(log), _className(className), _nameSpace(nameSpace), _id(nextId++)
{
    _log.appendLogSource(":CIMIndication");
    CmpiObjectPath p = makeCmpiObjectPath(CmpiBroker(VRQUtil::getBroker()), nameSpace, className);
    _instance = makeCmpiInstance(CmpiBroker(VRQUtil::getBroker()), p);
    set("IndicationIdentifier", std::to_string(_id));
    set("IndicationTime", makeCurrentDateTime(CmpiBroker(VRQUtil::getBroker())));
}

CIMIndication::~CIMIndication() = default;

CmpiInstance CIMIndication::getInstance()
{
    return _instance;
}

// A severity outside 0 to 65535 is stored as 0; a bare cast would turn -1 into 65535.
CIMAlertIndication::CIMAlertIndication(Logger &log, const std::string &className, const std::string &nameSpace,
                                       int severity)
    : CIMIndication(log, className, nameSpace)
{
    set("PerceivedSeverity", CMPIUint16(severity < 0 || severity > 0xFFFF ? 0 : severity));
    set("SystemName", VRQUtil::getHostName());
}

CIMAlertIndication::~CIMAlertIndication() = default;

// Leaves the severity as the constructor set it. The event ID used is the record's WBEM text, not
// the number the record is looked up by.
void CIMAlertIndication::setFromRecord(const IndDBRec &rec)
{
    setDescription(rec.getDescription());
    setEventID(rec.getWBEMEventID());
    setAlertType(rec.getAlertType());
    setProviderName(rec.getWBEMProviderName());
    setRecommendedActions(rec.getRecommendedActions());
    setSystemCreationClassName(ScopedCentralClassName);
    setSummary(rec.getSummary());
    setEventCategory(rec.getEventCategory());
    setProbableCause(rec.getProbableCause());
    setProbableCauseDescription(rec.getProbableCauseDescription());
}

void CIMAlertIndication::setRecommendedActions(const std::string &text)
{
    // The property is an array while the record holds a single text, so that text is wrapped as
    // one element.
    CmpiArray a = makeCmpiArray(CmpiBroker(VRQUtil::getBroker()), 1, CMPI_string);
    a.setElementAt(0, text);
    set("RecommendedActions", a);
}

void CIMAlertIndication::setNetworkIPAddress(const CmpiContext &context)
{
    std::string addr = context.getEntryString("NetworkIPAddress");
    if (!addr.empty())
        set("NetworkIPAddress", addr);
}

OrvaAlertIndication::OrvaAlertIndication(Logger &log, const std::string &className, const std::string &nameSpace,
                                         int severity)
    : CIMAlertIndication(log, className, nameSpace, severity)
{
}

OrvaAlertIndication::~OrvaAlertIndication() = default;

// Returns 0 when the line was written or no journal is configured, and -1 when opening or writing
// fails.
int OrvaAlertIndication::mp_event_gen()
{
    std::string path = VRQSettings::get("EventJournal");
    if (path.empty()) {
        _log.info("event %u of %s: no event journal", _id, _className.c_str());
        return 0;
    }
    nlohmann::json j;
    j["time"] = static_cast<long long>(time(nullptr));
    j["id"] = _id;
    j["class"] = _className;
    j["namespace"] = _nameSpace;
    for (const char *name : {"PerceivedSeverity", "EventID", "Summary", "Description", "AlertingManagedElement"}) {
        if (_instance.hasProperty(name))
            j[name] = _instance.getProperty(name).str();
    }
    // An indent of -1 keeps the JSON on one line, and the replace handler swaps invalid UTF-8 for
    // U+FFFD where the default would throw.
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        _log.error("cannot open event journal %s: %s", path.c_str(), strerror(errno));
        return -1;
    }
    ssize_t n = write(fd, line.data(), line.size());
    close(fd);
    // A failed write returns -1, which differs from the size too, so this test covers errors and
    // partial writes.
    if (n != static_cast<ssize_t>(line.size())) {
        _log.error("short write to event journal %s", path.c_str());
        return -1;
    }
    return 0;
}

} // namespace VRQ
