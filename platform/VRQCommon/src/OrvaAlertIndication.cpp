#include "OrvaAlertIndication.h"

#include "VRQUtil.h"

#include <atomic>

using namespace CmpiCpp;

namespace VRQ {

namespace {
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

CIMAlertIndication::CIMAlertIndication(Logger &log, const std::string &className, const std::string &nameSpace,
                                       int severity)
    : CIMIndication(log, className, nameSpace)
{
    set("PerceivedSeverity", CMPIUint16(severity < 0 || severity > 0xFFFF ? 0 : severity));
    set("SystemName", VRQUtil::getHostName());
}

CIMAlertIndication::~CIMAlertIndication() = default;

void CIMAlertIndication::setRecommendedActions(const std::string &text)
{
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

int OrvaAlertIndication::mp_event_gen()
{
    _log.info("event %u of %s handed to the event generator", _id, _className.c_str());
    return 0;
}

} // namespace VRQ
