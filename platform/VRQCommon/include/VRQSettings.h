// Settings of the provider framework. Each key is read from the environment
// variable "VRQ_<KEY>" (the key in upper case) when it is set, else from the
// settings file (VRQ_SETTINGS_FILE, default <root>/etc/cim/vrq/settings.conf,
// lines "Key = value", '#' starts a comment), else the caller's default.
//
// Keys used by the framework:
//   LogFile          append log lines to this file instead of syslog
//   LogLevel         info | warn | error (lowest level written; default info)
//   HostName         host name reported by VRQUtil::getHostName (default uname)
//   PerfmonEnabled, HeartBeatIndicationsEnabled, TestIndicationsEnabled
//                    switches (1/true/yes/on)
//   IndicationDB     path of the indication database file
//   DataStoreDir     directory of the persistent data stores
//   TrapJournal      JSON-lines journal of every trap handed to the pass-through
//   TrapSink         "host:port" of a loopback trap receiver (127.0.0.1 or localhost)
//   TrapFail         1 makes the pass-through refuse every trap
//   EventJournal     JSON-lines journal of the event generator (mp_event_gen)
#ifndef VRQ_SETTINGS_H
#define VRQ_SETTINGS_H

#include <string>

namespace VRQ {

class VRQSettings {
public:
    static std::string get(const char *key, const std::string &def = "");
    static bool getBool(const char *key, bool def = false);
    static long getLong(const char *key, long def);
    // Forgets the cached settings file (the next get reads it again).
    static void reload();
};

} // namespace VRQ

#endif
