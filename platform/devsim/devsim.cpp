// Entry points of the device simulator (the plug-in interface of
// common/vesk_devio.h), the table of device kinds and the handle table.
#include "devsim.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace devsim {

namespace {

// Order matters because find_kind stops at the first matching prefix. The two exact SAS nodes must
// stand before "/dev/", or they would be opened as NICs.
const DeviceKind kinds[] = {
    {"disk", "/vmfs/devices/disks/", open_disk},
    {"sas-controller", "/dev/mptctl_sas", open_sas_controller},
    {"sas-controller", "/dev/mpt2ctl", open_sas_controller},
    {"nic", "/dev/", open_nic},
};

// Shared pointers let an ioctl keep its own copy of the slot, so device and lock outlive a close
// that happens meanwhile.
struct Slot {
    std::shared_ptr<Device> dev;
    std::shared_ptr<std::mutex> lock;
};

// Guards the handle table only. It is not held while a device answers, so a slow device does not
// block other handles.
std::mutex table_mutex;
std::vector<Slot> handles;

// Trailing slashes go, so "/srv/sim//" becomes "/srv/sim". An unset, relative or "/" root yields
// "", which leaves paths unchanged.
std::string sim_root()
{
    const char *r = getenv("VESK_ROOT");
    if (!r || r[0] != '/')
        return "";
    std::string root(r);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root == "/" ? "" : root;
}

// A directory prefix takes exactly one name below it. "/dev/a/b" matches "/dev/" but ends the
// search with null. For an exact node the name is empty.
const DeviceKind *find_kind(const std::string &path, std::string *name)
{
    for (const DeviceKind &k : kinds) {
        size_t pl = strlen(k.prefix);
        if (k.prefix[pl - 1] == '/') {
            if (path.compare(0, pl, k.prefix) != 0)
                continue;
            std::string rest = path.substr(pl);
            if (rest.empty() || rest.find('/') != std::string::npos || rest == "." || rest == "..")
                return nullptr;
            *name = rest;
            return &k;
        }
        if (path == k.prefix) {
            name->clear();
            return &k;
        }
    }
    return nullptr;
}

bool get_slot(int handle, Slot *out)
{
    std::lock_guard<std::mutex> g(table_mutex);
    if (handle < 0 || (size_t)handle >= handles.size() || !handles[handle].dev)
        return false;
    *out = handles[handle];
    return true;
}

} // namespace

void log(const char *fmt, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    fprintf(stderr, "devsim: %s\n", line);
}

} // namespace devsim

using namespace devsim;

extern "C" __attribute__((visibility("default"))) int devsim_open(const char *path, int flags)
{
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    OpenRequest req;
    req.root = sim_root();
    req.flags = flags;
    std::string p(path);
    // The third test stops a mere string prefix: with root "/srv/sim", the path "/srv/simx/disk"
    // is refused.
    if (p.compare(0, req.root.size(), req.root) != 0 || p.size() == req.root.size() || p[req.root.size()] != '/') {
        errno = ENOENT;
        return -1;
    }
    req.path = p.substr(req.root.size());
    // A node that does not exist fails as open(2) does.
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    const DeviceKind *kind = find_kind(req.path, &req.name);
    if (!kind) {
        errno = ENXIO; // a node with no simulated device behind it
        return -1;
    }
    // Preset so that a kind returning null without an error number still gives a defined errno.
    int err = ENXIO;
    std::unique_ptr<Device> dev = kind->open(req, &err);
    if (!dev) {
        errno = err;
        return -1;
    }
    // Taken only after the device is built, so opening does not hold up the table. The lowest free
    // slot is reused.
    std::lock_guard<std::mutex> g(table_mutex);
    size_t h = 0;
    while (h < handles.size() && handles[h].dev)
        h++;
    if (h == handles.size())
        handles.emplace_back();
    handles[h].dev = std::move(dev);
    handles[h].lock = std::make_shared<std::mutex>();
    return (int)h;
}

extern "C" __attribute__((visibility("default"))) int devsim_ioctl(int handle, unsigned long request, void *arg)
{
    Slot s;
    if (!get_slot(handle, &s)) {
        errno = EBADF;
        return -1;
    }
    // Serialises calls on one handle. Declared after s, the guard unlocks before s can destroy the
    // mutex.
    std::lock_guard<std::mutex> g(*s.lock);
    return s.dev->ioctl(request, arg);
}

extern "C" __attribute__((visibility("default"))) int devsim_close(int handle)
{
    std::lock_guard<std::mutex> g(table_mutex);
    if (handle < 0 || (size_t)handle >= handles.size() || !handles[handle].dev) {
        errno = EBADF;
        return -1;
    }
    // Does not wait for a running ioctl, whose copy keeps the device until it returns.
    handles[handle] = Slot();
    return 0;
}
