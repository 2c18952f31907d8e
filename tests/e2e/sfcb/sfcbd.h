// A private sfcbd for a test or a benchmark: its own configuration,
// registration and class repository under the caller's root, HTTP on a free
// port of 127.0.0.1, its own process group (stopped by the leader's pid),
// and wbemcli as its client. One sfcbd of a prefix runs at a time: the
// broker names its semaphores after its binary, so start() waits for a lock
// in the prefix.
#ifndef VTEST_SFCBD_H
#define VTEST_SFCBD_H

#include "vtest.h"
#include "wbemcli.h"

#include <map>
#include <string>
#include <vector>

namespace vtest {

struct SfcbOptions {
    // Class files compiled into "root/orvq" after the schema, in order.
    std::vector<std::string> mofs;
    // Class files compiled into "root/cimv2" after the schema (the
    // hypervisor's classes), in order.
    std::vector<std::string> cimv2Mofs;
    // Registration files appended to the broker's own.
    std::vector<std::string> regs;
    // Directories of the provider libraries.
    std::vector<std::string> providerDirs;
    // Environment of sfcbd and so of its provider processes ("NAME=value").
    std::vector<std::string> env;
    // The interop namespace, for indication subscriptions.
    bool interop = false;
};

struct WbemRun {
    int rc = -1;
    std::string out, err;
    wbem::Failure failure() const { return wbem::parseFailure(err); }
};

class Sfcbd {
public:
    Sfcbd() = default;
    ~Sfcbd();
    Sfcbd(const Sfcbd &) = delete;
    Sfcbd &operator=(const Sfcbd &) = delete;

    // Why sfcb cannot run here; empty when it can.
    static std::string unavailable();
    // The directory of the schema and interop class files.
    static std::string mofDir();

    // Stages the classes and registrations under ROOT and starts sfcbd;
    // false (and error()) when it did not come up.
    bool start(const std::string &root, const SfcbOptions &options);
    // SIGTERM to the process group, SIGKILL to what is left after a grace
    // period; reaps the group. The lock is released.
    void stop();
    bool running() { return proc_.running(); }
    // The pid of sfcbd, the leader of its process group.
    pid_t pid() const { return proc_.pid(); }
    // The other processes of the group: sfcbd's logger, adapters and
    // provider processes.
    std::vector<pid_t> children() const;

    int port() const { return port_; }
    // The wbemcli URL of PATH (model path text, "Class.Key=\"v\"") in NS.
    std::string url(const std::string &path, const std::string &ns = "root/orvq") const;
    // Runs wbemcli with ARGS (an operation, options and a URL).
    WbemRun wbemcli(const std::vector<std::string> &args, int timeout_ms = 60000) const;
    // A CIM-XML destination for a listener on LISTENER_PORT, a filter on
    // "SELECT * FROM CLS" in NS and the subscription between them, all named
    // NAME, in the interop namespace; false (and error()) when one is refused.
    bool subscribe(int listener_port, const std::string &cls, const std::string &ns, const std::string &name);
    // sfcbd's standard output and error.
    std::string log() const;
    const std::string &error() const { return error_; }

private:
    bool stage(const SfcbOptions &options);
    // Ends sfcbd and the rest of its group (see stop()).
    void endGroup();
    bool fail(const std::string &why);

    std::string root_, error_;
    int port_ = 0;
    int lockFd_ = -1;
    Proc proc_;
};

// The instance and association classes of the registration file REG (no
// indication classes), each with its namespace, in file order.
std::vector<std::pair<std::string, std::string>> registeredClasses(const std::string &reg);
// Asks BROKER for the instance names of every class of REGISTERED; a line
// per class whose request failed (empty when every one answered), and the
// count of each class in COUNTS.
std::string enumerateEach(const Sfcbd &broker, const std::vector<std::pair<std::string, std::string>> &registered,
                          std::map<std::string, size_t> &counts);

} // namespace vtest

#endif
