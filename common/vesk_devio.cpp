/*
 * Passes device opens, ioctls and closes either to the kernel or to a simulator library. The first
 * call reads VESK_DEVSIM and fills one shared Plugin record; later changes of the variable have no
 * effect. Simulated handles are returned with an offset, and ioctl and close use that range to
 * pick the destination and subtract the offset again.
 */
#include "vesk_devio.h"

#include "vesk_util.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <syslog.h>
#include <unistd.h>

namespace {

struct Plugin {
    bool enabled = false; // VESK_DEVSIM set
    bool loaded = false;  // all entry points found
    devsim_open_fn open = nullptr;
    devsim_ioctl_fn ioctl = nullptr;
    devsim_close_fn close = nullptr;
};

const Plugin &plugin()
{
    static Plugin p;
    static std::once_flag once;
    // Threads arriving during the first call wait here until the record is complete, so it can be
    // read afterwards without a lock.
    std::call_once(once, [] {
        const char *lib = getenv("VESK_DEVSIM");
        if (!lib || !lib[0])
            return;
        p.enabled = true;
        void *h = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char *why = dlerror();
            vesk_syslog_pri(LOG_ERR, "device simulator %s not loaded: %s", lib, why ? why : "?");
            return;
        }
        p.open = reinterpret_cast<devsim_open_fn>(dlsym(h, "devsim_open"));
        p.ioctl = reinterpret_cast<devsim_ioctl_fn>(dlsym(h, "devsim_ioctl"));
        p.close = reinterpret_cast<devsim_close_fn>(dlsym(h, "devsim_close"));
        if (!p.open || !p.ioctl || !p.close) {
            vesk_syslog_pri(LOG_ERR, "device simulator %s lacks devsim_open/ioctl/close", lib);
            return;
        }
        // The library stays loaded for the life of the process.
        p.loaded = true;
    });
    return p;
}

bool is_sim_fd(int fd)
{
    // The base is compared first, so the subtraction cannot overflow for negative descriptors. The
    // accepted range is 0x40000000 to 0x4FFFFFFF.
    return fd >= VESK_DEVSIM_FD_BASE && fd - VESK_DEVSIM_FD_BASE < VESK_DEVSIM_MAX_HANDLE;
}

} // namespace

bool vesk_devsim_enabled(void)
{
    return plugin().enabled;
}

int vesk_dev_open(const char *path, int flags)
{
    if (!path || path[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    std::string rooted = vesk_path(path);
    const Plugin &p = plugin();
    if (!p.enabled)
        return open(rooted.c_str(), flags | O_CLOEXEC);
    if (!p.loaded) {
        errno = ENXIO;
        return -1;
    }
    int h = p.open(rooted.c_str(), flags);
    if (h < 0)
        return -1;
    // A handle this large would fall outside the range is_sim_fd accepts, so it is given back at
    // once. errno is set after the close, which could overwrite it.
    if (h >= VESK_DEVSIM_MAX_HANDLE) {
        p.close(h);
        errno = EMFILE;
        return -1;
    }
    // Handle 3 becomes 0x40000003, and ioctl and close turn it back into 3.
    return VESK_DEVSIM_FD_BASE + h;
}

int vesk_dev_ioctl(int fd, unsigned long request, void *arg)
{
    const Plugin &p = plugin();
    if (p.loaded && is_sim_fd(fd))
        return p.ioctl(fd - VESK_DEVSIM_FD_BASE, request, arg);
    return ioctl(fd, request, arg);
}

int vesk_dev_close(int fd)
{
    const Plugin &p = plugin();
    if (p.loaded && is_sim_fd(fd))
        return p.close(fd - VESK_DEVSIM_FD_BASE);
    return close(fd);
}
