// VRQUtil: process-wide services of the provider framework (all static).
#ifndef VRQ_VRQUTIL_H
#define VRQ_VRQUTIL_H

#include "Logger.h"
#include "VRQStatus.h"

#include <cstdint>
#include <string>
#include <vector>

#ifdef VRQ_HAVE_CMPICPP
#include "VRQCmpi.h"
#endif

namespace VRQ {

class VRQUtil {
public:
#ifdef VRQ_HAVE_CMPICPP
    // The broker every provider constructor saves; the handle of the last one.
    static void setBroker(const CmpiCpp::CmpiBroker &broker);
    static const CMPIBroker *getBroker();
    // Path of the central "VRQ_ComputerSystem" in "root/orvq": keys
    // CreationClassName and Name (the host name), host set to the host name.
    static CmpiCpp::CmpiObjectPath getComputerSystemPath();
    // Invokes "PostStatus" on the base-server provider through the broker with
    // the instance's class name and the first element of its OperationalStatus
    // (or, for a collection, GroupOperationalStatus).
    // Failures are logged; nothing is thrown.
    static void postStatus(Logger &log, const CmpiCpp::CmpiContext &context,
                           const CmpiCpp::CmpiInstance &instance);
#endif

    // Host name (setting "HostName", else the node name of uname).
    static std::string getHostName();

    // Switches (settings of the same names).
    static bool PerfmonEnabled();
    static bool HeartBeatIndicationsEnabled();
    static bool TestIndicationsEnabled();
    // True while <root>/tmp/VRQ.EVConf exists.
    static bool TimeIntervalConfigured();

    static uint16_t opstatusToHealthState(operationalStatus status);

    // Version texts "major.minor[.revision...]", optionally followed by a
    // blank and any text ("2.50 (B)").
    static bool validateVersion(const std::string &text);
    static bool stringVersionToMajor(const std::string &text, uint16_t &major);
    static bool stringVersionToMinor(const std::string &text, uint16_t &minor);
    static bool stringVersionToRevision(const std::string &text, uint16_t &revision);
    // MajorVersion, MinorVersion (and, WITH_REVISION, RevisionNumber) of a
    // valid version text, each only when it can be read.
    static void addVersionNumbers(CmpiCpp::CmpiInstance &inst, const std::string &text, bool withRevision);
};

} // namespace VRQ

#endif
