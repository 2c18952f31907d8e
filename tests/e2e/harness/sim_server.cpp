/*
 * Runs a simulated host for the end-to-end tests. start() first builds a private root tree from a
 * fixture host, then starts the syslog sink, the trap receiver, snmpd and kelmsim as the options
 * ask; each one relies on files, a port or a socket set up before it. Products under test are then
 * started with an environment that points them into that root. Tests observe them through files
 * under the root: the syslog, product logs and journal are read again in full on each call or
 * poll, so no reader keeps a position. stop() ends the processes, products first.
 */
#include "sim_server.h"

#include "wire.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk_e2e {

namespace {

// A variable that is set but empty counts as unset, so the path fixed at build time is used.
std::string program(const char *env_name, const char *built)
{
    const char *v = getenv(env_name);
    return (v && *v) ? v : built;
}

// Removes the placeholder files that keep empty fixture directories in git.
void remove_keep_files(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> subdirs;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string p = dir + "/" + name;
        struct stat st;
        // lstat keeps the walk inside the tree: a link to a directory is not taken for a directory
        // and is never entered.
        if (lstat(p.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            subdirs.push_back(p);
        else if (name == ".keep")
            unlink(p.c_str());
    }
    // Subdirectories are visited only after this handle is closed, so a deep tree holds one open
    // directory at a time.
    closedir(d);
    for (auto &s : subdirs)
        remove_keep_files(s);
}

// Sets the modification times that sim/mtimes lists, one file a line:
// "YYYY-MM-DD hh:mm:ss[.nnnnnnnnn] PATH" (UTC, PATH absolute inside the
// root; the file itself, not a link's target). A copy does not keep them.
bool apply_mtimes(const std::string &root, std::string *error)
{
    std::string list = root + "/sim/mtimes";
    if (!vtest::file_exists(list))
        return true;
    for (const std::string &line : vtest::split_lines(vtest::read_file(list))) {
        if (line.empty() || line[0] == '#')
            continue;
        struct tm tmv = {};
        const char *rest = strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &tmv);
        long nsec = 0;
        int used = 0;
        // The fraction is read as a whole number of nanoseconds, so all nine digits are needed:
        // ".500000000" is half a second, while ".5" would be 5 ns. %n does not add to the count
        // sscanf returns, hence the comparison with 1.
        if (rest && *rest == '.' && sscanf(rest, ".%9ld%n", &nsec, &used) == 1)
            rest += used;
        if (!rest || *rest != ' ' || rest[1] != '/') {
            *error = "bad line in " + list + ": " + line;
            return false;
        }
        struct timespec ts[2];
        // timegm reads the fields as UTC, whatever time zone the test machine is set to. Access
        // and modification time get the same value.
        ts[0].tv_sec = ts[1].tv_sec = timegm(&tmv);
        ts[0].tv_nsec = ts[1].tv_nsec = nsec;
        // Skips only the space; the path's own slash then joins it to the root.
        std::string path = root + (rest + 1);
        if (utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0) {
            *error = "cannot set the time of " + path + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

// Unlike remove_keep_files, this follows links, so a link to a directory is listed too. Names
// starting with a dot are left out, and a directory that cannot be opened gives an empty list.
std::vector<std::string> subdirectories(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (name[0] != '.' && stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out.push_back(name);
    }
    closedir(d);
    return out;
}

} // namespace

std::string SimServer::kelmsim_program() { return program("VESK_KELMSIM", VESK_KELMSIM); }

std::string SimServer::source_dir()
{
    const char *v = getenv("VESK_SOURCE_DIR");
    return (v && *v) ? v : VESK_E2E_SOURCE_DIR;
}

std::string SimServer::fakecmd_program() { return source_dir() + "/sim/host/bin/fakecmd"; }

// The argument has been moved from by the time root_ is set, so the tag is taken from opt_. This
// needs opt_ to be declared before root_, since members are initialised in declaration order.
SimServer::SimServer(SimOptions opt) : opt_(std::move(opt)), root_(opt_.tag) {}

// The body runs before the members are destroyed, so the processes are stopped while root_ still
// exists.
SimServer::~SimServer() { stop(); }

std::string SimServer::endpoint(int n) const
{
    return path("/vmfs/devices/char/vmkdriver/kelmio-d0ccb" + std::to_string(n));
}

bool SimServer::build_root()
{
    std::string host = source_dir() + "/sim/host/hosts/" + opt_.host;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error_ = "no fixture host " + host;
        return false;
    }
    vtest::copy_tree(host, root());
    remove_keep_files(root());
    // The host's vendor libraries are the stand-ins of this build.
    std::string hbaconf = root() + "/opt/fcen64/hba.conf";
    if (vtest::file_exists(hbaconf)) {
        std::string text = vtest::read_file(hbaconf);
        // Each search starts again at the beginning and 7 is the length of the marker. The loop
        // ends only because the inserted directory does not itself contain the marker.
        for (size_t at; (at = text.find("@BUILD@")) != std::string::npos;)
            text.replace(at, 7, vtest::binary_dir());
        vtest::write_file(hbaconf, text);
    }
    // The hook sees the copied fixture and may change it. It runs before the links are made, so a
    // command directory it adds under /sim/cmd gets a link, and a program it puts in /bin is kept.
    if (opt_.prepare)
        opt_.prepare(root());
    // Must follow the edits above, because writing a file would replace the modification time set
    // for it.
    if (!apply_mtimes(root(), &error_))
        return false;
    for (const char *d : {"/bin", "/sbin", "/dev", "/tmp", "/sim/nvram", "/sim/snmp"})
        vtest::mkdirs(root() + d);
    std::string fake = fakecmd_program();
    // Each directory under /sim/cmd names a command to fake. Its link in the root's /bin is found
    // first, since env() puts that directory at the front of PATH. A file already there wins over
    // the link.
    for (auto &name : subdirectories(root() + "/sim/cmd")) {
        std::string link = root() + "/bin/" + name;
        if (!vtest::file_exists(link) && symlink(fake.c_str(), link.c_str()) != 0) {
            error_ = "cannot link " + link + ": " + strerror(errno);
            return false;
        }
    }
    // Linked for every host, whether or not /sim/cmd has a directory for it.
    std::string localcli = root() + "/sbin/localcli";
    if (!vtest::file_exists(localcli) && symlink(fake.c_str(), localcli.c_str()) != 0) {
        error_ = "cannot link " + localcli;
        return false;
    }
#ifdef VESK_SMBIOSGEN
    std::string desc = root() + "/sim/smbios.desc";
    if (vtest::file_exists(desc)) {
        std::string out, err;
        std::string image = root() + "/vmfs/devices/char/mem/smbios";
        vtest::mkdirs(root() + "/vmfs/devices/char/mem");
        if (vtest::run({program("VESK_SMBIOSGEN", VESK_SMBIOSGEN), desc, image}, &out, &err) != 0) {
            error_ = "vesk-smbiosgen failed: " + out + err;
            return false;
        }
    }
#endif
    return true;
}

bool SimServer::start_sink()
{
    std::string ready = root() + "/sim/syslogsink.ready";
    sink_ = vtest::Proc::spawn({program("VESK_SYSLOGSINK", VESK_SYSLOGSINK), "--socket", root() + "/dev/log",
                                "--out", syslog_path(), "--ready", ready},
                               {}, root() + "/sim/syslogsink.out");
    // The wait also ends when the process dies, so a failed start is reported at once and not
    // after the full timeout. The second check tells the two cases apart, and rejects a sink that
    // became ready and then exited.
    if (!vtest::wait_until([&] { return vtest::file_exists(ready) || !sink_.running(); }, 10000) ||
        !sink_.running()) {
        error_ = "syslog sink did not start: " + vtest::read_file(root() + "/sim/syslogsink.out");
        return false;
    }
    return true;
}

bool SimServer::start_kelmsim()
{
    std::string ready = root() + "/sim/kelmsim.ready";
    std::vector<std::string> argv = {kelmsim_program(), "--root", root(), "--journal", journal_path(),
                                     "--ready", ready};
    if (opt_.snmp) {
        argv.push_back("--agentx");
        argv.push_back(agentx_socket());
    }
    // The options' own arguments go last, after the fixed ones.
    argv.insert(argv.end(), opt_.kelmsim_args.begin(), opt_.kelmsim_args.end());
    kelmsim_ = vtest::Proc::spawn(argv, {}, root() + "/sim/kelmsim.out");
    if (!vtest::wait_until([&] { return vtest::file_exists(ready) || !kelmsim_.running(); }, 10000) ||
        !kelmsim_.running()) {
        error_ = "kelmsim did not start: " + vtest::read_file(root() + "/sim/kelmsim.out");
        return false;
    }
    return true;
}

bool SimServer::patch_adapter(const std::string &name, const json &patch) const
{
    std::string file = path("/sim/nics.json");
    json doc = json::parse(vtest::read_file(file));
    // A merge patch changes just the keys it names: a null value removes a key, and other keys
    // stay. An adapter not yet in the file is added.
    doc["adapters"][name].merge_patch(patch);
    vtest::write_file(file + ".new", doc.dump(2));
    // The new text is completed beside the file and then renamed over it, so a reader sees the old
    // or the new document, never half of one.
    return rename((file + ".new").c_str(), file.c_str()) == 0;
}

// On failure, error_ holds the reason, and processes already started keep running until stop() or
// the destructor.
bool SimServer::start()
{
    if (!build_root() || !start_sink())
        return false;
    if (opt_.snmp) {
        if (!vtest::start_trapsink(trapsink_, root() + "/sim/trapd")) {
            error_ = "snmptrapd did not start";
            return false;
        }
        if (!start_snmpd())
            return false;
    }
    return !opt_.kelmsim || start_kelmsim();
}

bool SimServer::start_snmpd()
{
    vtest::SnmpdOptions so;
    // The trap receiver must already be running here, as its port goes into snmpd's settings. A
    // restart uses the same port and AgentX socket path again.
    so.trap_port = trapsink_.port;
    so.agentx_addr = agentx_socket();
    so.init_modules = opt_.snmpd_modules;
    so.extra_conf = opt_.snmpd_conf;
    if (!vtest::start_snmpd(snmpd_, root() + "/sim/snmpd", so)) {
        error_ = "snmpd did not start: " + vtest::read_file(snmpd_.log());
        return false;
    }
    return true;
}

bool SimServer::restart_snmpd()
{
    snmpd_.proc.stop();
    return start_snmpd();
}

// Products end first, while the services they talk to are still up. The syslog sink goes last so
// that it can take messages written during the shutdown. Clearing products_ makes references
// returned by start_product invalid.
void SimServer::stop()
{
    for (auto &p : products_)
        p.stop();
    products_.clear();
    kelmsim_.stop();
    snmpd_.proc.stop();
    trapsink_.proc.stop();
    sink_.stop();
}

std::vector<pid_t> SimServer::pids()
{
    std::vector<pid_t> out;
    for (vtest::Proc *p : {&sink_, &trapsink_.proc, &snmpd_.proc, &kelmsim_})
        if (p->running())
            out.push_back(p->pid());
    for (auto &p : products_)
        if (p.running())
            out.push_back(p.pid());
    return out;
}

std::vector<std::string> SimServer::env(const std::vector<std::string> &extra) const
{
    const char *path = getenv("PATH");
    // The SNMP library's configuration and persistent files are directed into the root, and its
    // MIB directory to a path that does not exist, to keep the machine's own SNMP setup out of the
    // tests.
    std::vector<std::string> e = {
        "VESK_ROOT=" + root(),
        "VESK_TIME_SCALE=" + std::to_string(opt_.time_scale),
        "PATH=" + root() + "/bin:" + (path ? path : "/usr/bin:/bin"),
        "MIBS=",
        "MIBDIRS=/nonexistent",
        "SNMPCONFPATH=" + root() + "/sim/snmp",
        "SNMP_PERSISTENT_DIR=" + root() + "/sim/snmp",
        "HOME=" + root() + "/sim/snmp",
    };
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
}

// Uses the base name only: "/x/veskd" logs to sim/veskd.out. Two products with the same base name
// therefore share a path unless start_product is given a log.
std::string SimServer::product_log(const std::string &program) const
{
    auto slash = program.rfind('/');
    return root() + "/sim/" + (slash == std::string::npos ? program : program.substr(slash + 1)) + ".out";
}

// Returns without waiting for the product to be ready; callers wait for a sign of their own, such
// as a log line or a socket.
vtest::Proc &SimServer::start_product(const std::vector<std::string> &argv,
                                      const std::vector<std::string> &extra_env, const std::string &log)
{
    products_.push_back(vtest::Proc::spawn(argv, env(extra_env),
                                           log.empty() && !argv.empty() ? product_log(argv[0]) : log));
    return products_.back();
}

std::vector<std::string> SimServer::syslog() const { return vtest::split_lines(vtest::read_file(syslog_path())); }

// Looks in the default log only, so it does not see a product started with a log path of its own
// elsewhere.
bool SimServer::wait_agent_initialized(const std::string &program, int timeout_ms) const
{
    return vtest::wait_until(
        [&] { return vtest::read_file(product_log(program)).find("done with initialize") != std::string::npos; },
        timeout_ms, 50);
}

// Searches from the start of the syslog, so a line written before the call also matches. Returns
// the first matching line, or an empty string on timeout.
std::string SimServer::wait_syslog(const std::string &needle, int timeout_ms) const
{
    std::string found;
    vtest::wait_until(
        [&] {
            for (auto &l : syslog())
                if (l.find(needle) != std::string::npos) {
                    found = l;
                    return true;
                }
            return false;
        },
        timeout_ms, 50);
    return found;
}

std::vector<json> SimServer::journal() const
{
    std::vector<json> out;
    for (auto &l : vtest::split_lines(vtest::read_file(journal_path()))) {
        // Parsing without exceptions lets a line that is not complete JSON, such as one still
        // being written, be skipped. Indexes into the result thus count parsed entries, not lines
        // of the file.
        json j = json::parse(l, nullptr, false);
        if (!j.is_discarded())
            out.push_back(std::move(j));
    }
    return out;
}

// An empty dir selects both directions; entries with no "dir" key are left out even then.
std::vector<json> SimServer::frames(const std::string &dir) const
{
    std::vector<json> out;
    for (auto &j : journal())
        if (j.contains("dir") && (dir.empty() || j["dir"] == dir))
            out.push_back(j);
    return out;
}

// Returns the index of the first match at or after from, or -1 on timeout; passing that index plus
// 1 waits for the next match. pred sees the same entries again on each poll, so it should not
// count or change anything.
long SimServer::wait_journal(const std::function<bool(const json &)> &pred, int timeout_ms, size_t from) const
{
    long found = -1;
    vtest::wait_until(
        [&] {
            auto j = journal();
            for (size_t i = from; i < j.size(); i++)
                if (pred(j[i])) {
                    found = (long)i;
                    return true;
                }
            return false;
        },
        timeout_ms, 20);
    return found;
}

// A failed request or an unreadable answer becomes an object with "ok" false, so callers can test
// that one key in every case.
json SimServer::ctl(const std::string &line) const
{
    std::string in, err;
    if (!kelmsim::ctl_request(root() + "/sim/kelmsim.ctl", line, &in, &err))
        return json{{"ok", false}, {"error", err}};
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded())
        return json{{"ok", false}, {"error", "no answer to: " + line}};
    return j;
}

int SimServer::snmpget(const std::vector<std::string> &oids, std::string *out) const
{
    return vtest::snmp_client("snmpget", snmpd_.peer(), oids, out);
}

int SimServer::snmpwalk(const std::string &oid, std::string *out) const
{
    return vtest::snmp_client("snmpwalk", snmpd_.peer(), {oid}, out);
}

std::map<std::string, pid_t> children_of(pid_t parent)
{
    std::map<std::string, pid_t> out;
    DIR *d = opendir("/proc");
    // If /proc cannot be opened the loop does not run and the map stays empty.
    while (struct dirent *de = d ? readdir(d) : nullptr) {
        // atoi gives 0 for names that are not numbers, which drops the other entries of /proc.
        pid_t pid = atoi(de->d_name);
        if (pid <= 0)
            continue;
        std::string dir = "/proc/" + std::string(de->d_name);
        std::string stat = vtest::read_file(dir + "/stat");
        auto rp = stat.rfind(')');
        char state = 0;
        int ppid = 0;
        // The name in parentheses may itself hold spaces or a ")", so fields are read after the
        // last one: "42 (a b) S 7" gives state S and parent 7. Zombies are skipped, as they have
        // already ended.
        if (rp == std::string::npos || sscanf(stat.c_str() + rp + 2, "%c %d", &state, &ppid) != 2 ||
            ppid != parent || state == 'Z')
            continue;
        std::string comm = vtest::read_file(dir + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        // Keyed by name, so of several children with the same name only the last one read is kept.
        // Linux cuts these names to 15 characters.
        out[comm] = pid;
    }
    if (d)
        closedir(d);
    return out;
}

} // namespace vesk_e2e
