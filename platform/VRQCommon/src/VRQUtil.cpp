// VRQUtil members that use the CMPI object wrapper.
#include "VRQUtil.h"

#include "VRQConstants.h"

#include <atomic>

using namespace CmpiCpp;

namespace VRQ {

namespace {
// Null until setBroker has run. Atomic, so one thread may set the pointer while others read it;
// the pointer is borrowed and not freed here.
std::atomic<const CMPIBroker *> processBroker{nullptr};
}

void VRQUtil::setBroker(const CmpiBroker &broker)
{
    processBroker.store(broker.getBroker());
}

const CMPIBroker *VRQUtil::getBroker()
{
    return processBroker.load();
}

// The host name serves twice, as the host part of the path and as its Name key, so it is fetched
// once to keep the two equal.
CmpiObjectPath VRQUtil::getComputerSystemPath()
{
    CmpiObjectPath p = makeCmpiObjectPath(CmpiBroker(getBroker()), CentralNameSpace, ScopedCentralClassName);
    std::string host = getHostName();
    p.setHost(host);
    p.addKey("CreationClassName", ScopedCentralClassName);
    p.addKey("Name", host);
    return p;
}

// Works in two stages: first the status number is taken from the instance, then it is sent to the
// computer system's PostStatus method. A CmpiStatus thrown in either stage is logged and goes no
// further, so a failed post does not disturb the caller that way. The broker must have been set
// beforehand.
void VRQUtil::postStatus(Logger &log, const CmpiContext &context, const CmpiInstance &instance)
{
    std::string className = instance.getClassName().str();
    CMPIUint16 status = 0;
    try {
        // A collection carries its status as GroupOperationalStatus.
        const char *name = instance.hasProperty("OperationalStatus") || !instance.hasProperty("GroupOperationalStatus")
                               ? "OperationalStatus"
                               : "GroupOperationalStatus";
        CmpiData os = instance.getProperty(name);
        if (os.isArray()) {
            // Of an array the first element alone is posted. The size is tested first because an
            // empty array has no element to take.
            CmpiArray a = os;
            if (a.getSize() == 0) {
                log.error("postStatus: %s has an empty OperationalStatus", className.c_str());
                return;
            }
            status = a.getElementAt(0);
        } else {
            status = os;
        }
    } catch (const CmpiStatus &s) {
        log.error("postStatus: %s carries no usable OperationalStatus: %s", className.c_str(), s.str().c_str());
        return;
    }
    try {
        CmpiArgs in;
        in.setArg("ClassName", CmpiData(className));
        in.setArg("Status", CmpiData(status));
        CmpiMBService mb(getBroker(), log);
        CmpiData rc = mb.invokeMethod(context, getComputerSystemPath(), "PostStatus", in);
        log.info("postStatus: %s -> %u answered %s", className.c_str(), static_cast<unsigned>(status),
                 rc.str().c_str());
    } catch (const CmpiStatus &s) {
        log.error("postStatus: %s -> %u failed: %s", className.c_str(), static_cast<unsigned>(status),
                  s.str().c_str());
    }
}

void VRQUtil::addVersionNumbers(CmpiCpp::CmpiInstance &inst, const std::string &text, bool withRevision)
{
    // The whole text must have a valid shape before any property is added. After that each number
    // stands alone: "70000.1" adds MinorVersion 1 but no MajorVersion, as 70000 does not fit 16
    // bits, and "1.2" has no revision to add.
    if (!validateVersion(text))
        return;
    uint16_t n = 0;
    if (stringVersionToMajor(text, n))
        inst.addProperty("MajorVersion", CMPIUint16(n));
    if (stringVersionToMinor(text, n))
        inst.addProperty("MinorVersion", CMPIUint16(n));
    if (withRevision && stringVersionToRevision(text, n))
        inst.addProperty("RevisionNumber", CMPIUint16(n));
}

} // namespace VRQ
