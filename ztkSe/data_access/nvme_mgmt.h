// Client of the NVMe driver's management interface: the adapter list, a
// management handle per adapter and admin commands passed through to a disk.
// Results are the library's status codes or the driver's status; 0 is success.
#ifndef NVME_MGMT_H
#define NVME_MGMT_H

#include "vmkmgmt.h"

#include <cstddef>
#include <cstdint>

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

// A zero-filled pass-through request: OPCODE to namespace NSID with command
// dword 10, DIRECTION (1: data to the caller), time-out, data BUF of LEN bytes.
usr_io nvme_admin_request(uint8_t opcode, uint32_t nsid, uint32_t cdw10, uint8_t direction, uint64_t timeout_us,
                          void *buf, uint32_t len);

// Offered to management tools; the agent does not call them.
#define IDT_SYSTEM_CONFIG 0xC1 // vendor admin opcode: namespace create (dword 12 = 3) and delete (2)
#define NVME_FW_CHUNK 8192
// Nvme_Ioctl with the caller's command code CMD; the invoke status, else the driver's.
int Nvme_AdminPassthru_error(nvme_handle *handle, int cmd, usr_io *uio);
// Namespace NS over SNU.. (NNU units).
int Nvme_CreateNamespace_IDT(nvme_handle *handle, int ns, int snu, int nnu);
int Nvme_DeleteNamespace_IDT(nvme_handle *handle, int ns);
// Reads the regular file PATH whole into a new buffer (freed by the caller):
// 0, -2 cannot open, -1 no fstat or no regular file, -5 short read, -12 no
// memory, -9 closing failed.
int Nvme_FWLoadImage(const char *path, char **buffer, int *size);
// Firmware Image Download of IMAGE in chunks of NVME_FW_CHUNK bytes; the
// first failing status, -12 without a chunk buffer, -22 without an image.
// SLOT is not part of the download (the activation names it).
int Nvme_FWDownload(nvme_handle *handle, int slot, const char *image, int size);
// The first free firmware slot (1 to 7) by the firmware slot log: 0, -22 none
// free, -5 the log cannot be read.
int Nvme_FWFindSlot(nvme_handle *handle, int *slot);
// Firmware Activate of SLOT with ACTION: 0, 1 when a reset completes it, -5 failed.
int Nvme_FWActivate(nvme_handle *handle, int slot, int action);
// Format NVM of namespace NS: the pass-through failure, else
// (status code type << 8) | status code of the completion.
int Nvme_FormatNvm(nvme_handle *handle, int ses, int pil, int pi, int ms, int lbaf, int ns);

#endif
