// Device I/O seam: open, ioctl and close of disks (/vmfs/devices/disks/...),
// SCSI generic nodes, SAS control devices and NIC control nodes.
//
// Every path given here is the hypervisor's absolute path; the seam prepends
// the root (vesk_path) before the path reaches the kernel or the simulator.
//
// Without VESK_DEVSIM these are the real system calls. When VESK_DEVSIM names
// a shared library (the device simulator, platform/devsim), it is loaded with
// dlopen on first use and every device opened here is routed to it. When the
// library cannot be loaded, or lacks an entry point, one line is logged and
// every open fails with ENXIO: a simulated run never falls through to real
// devices.
//
// Descriptors of simulated devices are the plug-in's handles offset by
// VESK_DEVSIM_FD_BASE, far above any real descriptor, so that both kinds can
// be open at once and vesk_dev_ioctl/vesk_dev_close tell them apart.
#ifndef VESK_DEVIO_H
#define VESK_DEVIO_H

// ---- Plug-in interface -------------------------------------------------------
//
// A device simulator is a shared library exporting these three C functions.
//
//   int devsim_open(const char *path, int flags);
//       PATH is the rooted path (after vesk_path), FLAGS the open(2) flags.
//       Returns a handle >= 0 (handles are small numbers chosen by the plug-in,
//       below VESK_DEVSIM_MAX_HANDLE), or -1 with errno set as open(2) would.
//   int devsim_ioctl(int handle, unsigned long request, void *arg);
//       As ioctl(2) on the device: returns 0 (or a request's positive result),
//       or -1 with errno set.
//   int devsim_close(int handle);
//       As close(2): 0, or -1 with errno EBADF for an unknown handle.
//
// The plug-in must be safe to call from several threads.
extern "C" {
typedef int (*devsim_open_fn)(const char *path, int flags);
typedef int (*devsim_ioctl_fn)(int handle, unsigned long request, void *arg);
typedef int (*devsim_close_fn)(int handle);
}

#define VESK_DEVSIM_FD_BASE 0x40000000
#define VESK_DEVSIM_MAX_HANDLE 0x10000000

// ---- Seam ------------------------------------------------------------------

// open(2) of the device at the hypervisor path PATH (absolute). Returns a
// descriptor, or -1 with errno set (EINVAL for a null or relative path).
int vesk_dev_open(const char *path, int flags);
// ioctl(2) on a descriptor from vesk_dev_open.
int vesk_dev_ioctl(int fd, unsigned long request, void *arg);
// close(2) of a descriptor from vesk_dev_open.
int vesk_dev_close(int fd);
// True when VESK_DEVSIM is set (devices are simulated, loaded or not).
bool vesk_devsim_enabled(void);

#endif
