/*
 * Runs a private sfcbd from staging to cleanup and drives wbemcli against it. start() compiles the
 * classes and writes the registration under the root, takes a file lock in the prefix, then spawns
 * the broker with a configuration for a free port. stop() ends the whole process group before it
 * gives up the lock. The root, port and process handle set by start() are what url(), log() and
 * children() work from. Failures of start() and subscribe() return false and leave their text in
 * error_. Two free functions read the classes of a registration file and enumerate each of them.
 */
#include "sfcbd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vtest {

namespace {

const std::string kPrefix = SFCB_PREFIX;

// Clients and the broker's indication delivery talk to 127.0.0.1 directly.
const std::vector<std::string> kNoProxy = {"http_proxy=", "https_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=",
                                           "all_proxy=",  "ALL_PROXY=",   "no_proxy=*"};

// Looks for an executable PROGRAM in each directory of PATH, with a short default when PATH is
// unset. Empty entries are passed over, not read as the current directory.
bool onPath(const std::string &program)
{
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    size_t at = 0;
    // "/a:/b" gives "/a" (colon at 2), then "/b" from 3, where no colon is left and the loop ends.
    // After a trailing colon AT equals the size, which substr still accepts, and the entry is
    // empty.
    while (at <= path.size()) {
        size_t colon = path.find(':', at);
        std::string dir = path.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    return false;
}

} // namespace

Sfcbd::~Sfcbd()
{
    stop();
}

std::string Sfcbd::unavailable()
{
    // Only the broker and the client are looked for. A missing sfcbmof shows later, as a failed
    // compilation in stage().
    if (access((kPrefix + "/sbin/sfcbd").c_str(), X_OK) != 0)
        return "sfcb is not built in " + kPrefix + " (scripts/sfcb-build.sh; its sources may be missing)";
    if (!onPath("wbemcli"))
        return "wbemcli is not installed (Debian package sblim-wbemcli)";
    return "";
}

std::string Sfcbd::mofDir()
{
    return SFCB_MOFDIR;
}

// Returns false so that callers can write "return fail(...)". A later failure replaces the text of
// an earlier one.
bool Sfcbd::fail(const std::string &why)
{
    error_ = why;
    return false;
}

// Writes only below root_: reg/providerRegister and one class repository per namespace. The
// directories of all three namespaces are made, even where nothing is compiled into them.
bool Sfcbd::stage(const SfcbOptions &options)
{
    std::string reg = root_ + "/reg", repo = reg + "/repository";
    for (const char *ns : {"root/orvq", "root/interop", "root/cimv2"})
        mkdirs(repo + "/" + ns);
    std::string providers = read_file(kPrefix + "/var/lib/sfcb/stage/default.reg");
    // An empty text counts as a failed read, here and for the files of options.regs, so an empty
    // registration file is refused too.
    if (providers.empty())
        return fail("no default.reg in " + kPrefix);
    for (const auto &r : options.regs) {
        std::string text = read_file(r);
        if (text.empty())
            return fail("cannot read registration " + r);
        // The newline keeps the first line of this file apart from the last line of the one
        // before, should that lack its own line end.
        providers += "\n" + text;
    }
    write_file(reg + "/providerRegister", providers);
    // Compiles MOFS in the given order into the namespace's classSchemas, with the schema included
    // first. On failure it has already set error_ with both output streams, so the callers just
    // return false.
    auto compile = [&](const std::string &ns, const std::vector<std::string> &mofs) {
        std::vector<std::string> argv = {kPrefix + "/bin/sfcbmof", "-d", repo + "/", "-n", ns, "-o", "classSchemas",
                                         "-I", mofDir(), "-i", "schema.mof", "-t"};
        argv.insert(argv.end(), mofs.begin(), mofs.end());
        std::string out, err;
        int rc = run(argv, &out, &err, 60000);
        return rc == 0 ? true : fail("sfcbmof " + ns + " failed (" + std::to_string(rc) + "): " + out + err);
    };
    if (!compile("root/orvq", options.mofs))
        return false;
    if (!options.cimv2Mofs.empty() && !compile("root/cimv2", options.cimv2Mofs))
        return false;
    // Without the interop option this is true and nothing is compiled; otherwise the last
    // compilation decides the result.
    return !options.interop || compile("root/interop", {mofDir() + "/interop.mof"});
}

// Overwrites the lock descriptor and the process handle, so a running broker has to be stopped
// before a second start(). The same root may be used again.
bool Sfcbd::start(const std::string &root, const SfcbOptions &options)
{
    std::string why = unavailable();
    if (!why.empty())
        return fail(why);
    root_ = root;
    mkdirs(root_);
    if (!stage(options))
        return false;
    // O_CLOEXEC matters: a flock belongs to the open file, so a broker process that inherited the
    // descriptor would hold the lock even after stop() closes it here.
    lockFd_ = open((kPrefix + "/.sfcbd.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // LOCK_EX waits without a time limit until the other holder lets go.
    if (lockFd_ < 0 || flock(lockFd_, LOCK_EX) != 0)
        return fail("cannot lock " + kPrefix + "/.sfcbd.lock");
    std::string dirs = kPrefix + "/lib/sfcb " + kPrefix + "/lib";
    for (const auto &d : options.providerDirs)
        dirs += " " + d;
    // httpPort is left out here because it changes with each attempt. Both socket paths lie under
    // root_, which keeps them apart from those of a broker with another root.
    std::string cfg = "enableHttp: true\n"
                      "ip4AddrList: 127.0.0.1\n"
                      "httpProcs: 4\n"
                      "enableHttps: false\n"
                      "enableUds: false\n"
                      "doBasicAuth: false\n"
                      "provProcs: 16\n"
                      "maxMsgLen: 200000000\n"
                      "providerSampleInterval: 300\n"
                      "providerTimeoutInterval: 600\n"
                      "registrationDir: " + root_ + "/reg\n"
                      "providerDirs: " + dirs + "\n"
                      "enableInterOp: " + (options.interop ? "true" : "false") + "\n"
                      "DeliveryRetryInterval: 1\n"
                      "DeliveryRetryAttempts: 0\n"
                      "localSocketPath: " + root_ + "/sfcbLocal\n"
                      "httpSocketPath: " + root_ + "/sfcbHttp\n";
    std::vector<std::string> env = kNoProxy;
    env.insert(env.end(), options.env.begin(), options.env.end());
    // A port free when chosen may be taken before sfcbd binds it: then
    // sfcbd exits, and another port is tried.
    for (int attempt = 0; attempt < 3; attempt++) {
        port_ = free_tcp_port();
        write_file(root_ + "/sfcb.cfg", cfg + "httpPort: " + std::to_string(port_) + "\n");
        // Proc::spawn makes the child the leader of a new process group:
        // the broker and the provider processes it forks stay in that group.
        // (The setsid program would fork again, as a group leader, and lose
        // the pid.) Its messages go to sfcbd.log; to the system log only
        // errors (sfcbd has no way to keep them all from it).
        proc_ = Proc::spawn({kPrefix + "/sbin/sfcbd", "-c", root_ + "/sfcb.cfg", "-l", "LOG_ERR"}, env,
                            root_ + "/sfcbd.log", root_);
        // Nothing was spawned, and another port would not change that.
        if (proc_.pid() <= 0)
            break;
        // The wait ends when the port listens or when the child has exited. running() is asked
        // again because the listener may be the other process that took the port, with this sfcbd
        // already gone.
        if (wait_until([&] { return tcp_port_listening(port_) || !proc_.running(); }, 20000) && proc_.running())
            return true;
        // Not stop(): the lock has to stay held for the next attempt.
        endGroup();
    }
    stop();
    // log() reads a file under root_, so the text is still there after stop().
    return fail("sfcbd did not come up:\n" + log());
}

void Sfcbd::stop()
{
    // The group goes first and the lock second; the other way round, the next broker could start
    // while this one still uses the semaphores they share by name. The descriptor is reset so that
    // a second call does not close it again.
    endGroup();
    if (lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
}

// Goes from mild to hard: SIGTERM to sfcbd and 3 s to finish, then SIGKILL to the others and 5 s
// more, then SIGKILL to sfcbd itself. Does nothing when there is no process.
void Sfcbd::endGroup()
{
    pid_t group = proc_.pid();
    if (group > 0) {
        // sfcbd stops its provider processes itself, but at times misses
        // one and then waits for it (and for its logger, whose pipe that
        // process holds open) for ever: end the rest of the group then.
        kill(group, SIGTERM);
        if (proc_.wait(3000) == -1) {
            // With the others dead their ends of the pipe close, and sfcbd can finish its own
            // wait. That is why they are killed before it.
            for (pid_t child : children())
                kill(child, SIGKILL);
            if (proc_.wait(5000) == -1)
                proc_.stop(SIGKILL, 2000);
        }
        // The provider processes left in the group were reparented to this
        // process (a subreaper): end and reap them.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // A negative pid addresses the group. kill() succeeds as long as the group has a member,
        // and a zombie counts, so the members must be reaped inside the loop for it to end early.
        // The deadline covers those this process cannot reap.
        while (kill(-group, SIGKILL) == 0 && std::chrono::steady_clock::now() < deadline) {
            while (waitpid(-group, nullptr, WNOHANG) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Collects what died between the last round and the deadline.
        while (waitpid(-group, nullptr, WNOHANG) > 0) {
        }
        // sfcbd leaves its tracing segment behind: remove it.
        const std::string mark = "Shared memory ID for tracing: ";
        std::string text = log();
        // The last announcement in the log is the one used.
        size_t at = text.rfind(mark);
        if (at != std::string::npos) {
            key_t key = static_cast<key_t>(strtol(text.c_str() + at + mark.size(), nullptr, 16));
            // Size 0 and no IPC_CREAT: this only looks up an existing segment and never makes one.
            int id = shmget(key, 0, 0);
            shmid_ds ds{};
            // A segment that some process still has attached is left alone.
            if (id >= 0 && shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_nattch == 0)
                shmctl(id, IPC_RMID, nullptr);
        }
    }
}

// A snapshot of /proc, empty when there is no broker. The leader is left out, so endGroup() can
// kill the result and still wait for sfcbd.
std::vector<pid_t> Sfcbd::children() const
{
    std::vector<pid_t> out;
    pid_t group = proc_.pid();
    DIR *d = group > 0 ? opendir("/proc") : nullptr;
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        pid_t pid = static_cast<pid_t>(atol(e->d_name));
        // Names that are not numbers, such as "self", give 0 and drop out. For a process that has
        // ended meanwhile getpgid() returns -1, which equals no group.
        if (pid > 0 && pid != group && getpgid(pid) == group)
            out.push_back(pid);
    }
    closedir(d);
    return out;
}

std::string Sfcbd::url(const std::string &path, const std::string &ns) const
{
    // PATH is put in as it stands, without escaping: C.K="v" in the default namespace gives
    // /root/orvq:C.K="v" after the host and port.
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + ns + ":" + path;
}

// Needs a broker started with the interop option. Creates the destination, the filter and the
// subscription in that order, because the last refers to the other two.
bool Sfcbd::subscribe(int listener_port, const std::string &cls, const std::string &ns, const std::string &name)
{
    // The interop provider takes the keys from the properties; wbemcli reads
    // a reference property unquoted, up to the next property of the class.
    const std::string sys = "SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"localhost\",";
    const std::string destKeys = sys + "CreationClassName=\"CIM_ListenerDestinationCIMXML\",Name=\"" + name + "\"";
    const std::string filterKeys = sys + "CreationClassName=\"CIM_IndicationFilter\",Name=\"" + name + "\"";
    const std::string dest = "CIM_ListenerDestinationCIMXML." + destKeys;
    const std::string filter = "CIM_IndicationFilter." + filterKeys;
    // Serves both as the keys of the subscription's path and as its properties. In the properties
    // it stands last, after SubscriptionState, so that no plain value follows an unquoted
    // reference.
    const std::string refs = "Filter=" + filter + ",Handler=" + dest;
    const std::pair<std::string, std::string> steps[] = {
        {dest, destKeys + ",Destination=\"http://127.0.0.1:" + std::to_string(listener_port) + "\""},
        {filter, filterKeys + ",Query=\"SELECT * FROM " + cls + "\",QueryLanguage=\"WQL\",SourceNamespace=\"" + ns +
                     "\",IndividualSubscriptionSupported=true"},
        {"CIM_IndicationSubscription." + refs, "SubscriptionState=2," + refs},
    };
    // Ends at the first refusal and leaves the instances already created in place.
    for (const auto &s : steps) {
        WbemRun r = wbemcli({"ci", "-nl", url(s.first, "root/interop"), s.second});
        if (r.rc != 0)
            return fail(s.first + ": " + r.err);
    }
    return true;
}

WbemRun Sfcbd::wbemcli(const std::vector<std::string> &args, int timeout_ms) const
{
    WbemRun r;
    std::vector<std::string> argv = {"wbemcli"};
    argv.insert(argv.end(), args.begin(), args.end());
    // A failed request is not recorded in error_; the caller judges rc and err.
    r.rc = run(argv, &r.out, &r.err, timeout_ms, kNoProxy);
    return r;
}

std::string Sfcbd::log() const
{
    return read_file(root_ + "/sfcbd.log");
}

std::vector<std::pair<std::string, std::string>> registeredClasses(const std::string &reg)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::string cls, ns, type;
    // Closes the section being read: keeps it if its type names "instance", then clears all three
    // values so that none leaks into the next section. "instance method" is kept, "indication" is
    // not.
    auto flush = [&] {
        if (!cls.empty() && type.find("instance") != std::string::npos)
            out.push_back({cls, ns});
        cls.clear();
        ns.clear();
        type.clear();
    };
    for (const std::string &raw : split_lines(read_file(reg))) {
        const size_t b = raw.find_first_not_of(" \t");
        if (b == std::string::npos || raw[b] == '#')
            continue;
        const std::string line = raw.substr(b);
        // The rest of the line after the colon without leading blanks; an empty string when
        // nothing follows.
        auto value = [&](size_t from) {
            const size_t v = line.find_first_not_of(" \t", from);
            return v == std::string::npos ? std::string() : line.substr(v);
        };
        if (line[0] == '[') {
            flush();
            // In "[AB_C]" the bracket is found at 5, so 4 characters are taken from 1: "AB_C".
            cls = line.substr(1, line.find(']') - 1);
        } else if (line.compare(0, 5, "type:") == 0)
            type = value(5);
        else if (line.compare(0, 10, "namespace:") == 0)
            ns = value(10);
    }
    // No header follows the last section, so it has to be closed here.
    flush();
    return out;
}

std::string enumerateEach(const Sfcbd &broker, const std::vector<std::pair<std::string, std::string>> &registered,
                          std::map<std::string, size_t> &counts)
{
    std::string failures;
    for (const auto &c : registered) {
        WbemRun r = broker.wbemcli({"ein", "-nl", broker.url(c.first, c.second)});
        // A failure is noted and the loop goes on, so one run names every class that does not
        // answer.
        if (r.rc != 0)
            failures += c.first + " (" + c.second + "): " + r.err + "\n";
        // Set for failed requests too, from whatever was printed. The key has no namespace, so a
        // class listed in two keeps the later count.
        counts[c.first] = wbem::parsePaths(r.out).size();
    }
    return failures;
}

} // namespace vtest
