// Client of the NVMe driver's management interface: the adapter list, a
// management handle per adapter and admin commands passed through to a disk.
// Results are the library's status codes or the driver's status; 0 is success.
#ifndef NVME_MGMT_H
#define NVME_MGMT_H

#include "vmkmgmt.h"

struct nvme_handle {
    char name[32];
    vmk_MgmtUserHandle handle;
};

int Nvme_GetAdapterList(nvme_adapter_list *list);
// The handle of the adapter named exactly NAME in LIST; null when none.
nvme_handle *Nvme_Open(const nvme_adapter_list *list, const char *name);
void Nvme_Close(nvme_handle *handle);
int Nvme_Ioctl(nvme_handle *handle, int cmd, usr_io *uio);
int Nvme_AdminPassthru(nvme_handle *handle, usr_io *uio);
// Identify: NS < 0 the controller, else namespace NS, into BUFFER (4096 bytes).
int Nvme_Identify(nvme_handle *handle, int ns, void *buffer);

#endif
