/*
 * Talks to the NVMe driver through the VMkernel management interface. A short-lived connection
 * fetches the adapter list; Nvme_Open then picks an adapter from that list and keeps a connection
 * to it until Nvme_Close. The commands build a usr_io request, which goes through Nvme_Ioctl to
 * the driver and comes back with status and completion filled in. On top of that sit identify,
 * firmware, namespace and format operations. Request buffers belong to the caller and must stay
 * valid until the call returns.
 */
#include "nvme_mgmt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The parameter sizes and directions describe the two pointers Nvme_GetAdapterList passes, the
// count and the adapter array; change them together.
vmk_MgmtCallbackInfo globalCallbacks[] = {
    {VMK_MGMT_CALLBACK_KERNEL, nullptr, 1, 2, {4, sizeof(nvmeAdapterInfo) * NVME_MAX_ADAPTERS},
     {VMK_MGMT_PARMTYPE_OUT, VMK_MGMT_PARMTYPE_OUT}, NVME_CB_LIST_ADAPTERS},
};
vmk_MgmtApiSignature globalSignature = {NVME_MGMT_VERSION, {NVME_MGMT_NAME}, {NVME_MGMT_VENDOR}, 1, globalCallbacks};

// Nvme_Open announces exactly two callbacks, so its number must follow this array. The request of
// the second is in and out, because the driver writes its status and completion into it.
vmk_MgmtCallbackInfo nvmeCallbacks[] = {
    {VMK_MGMT_CALLBACK_KERNEL, nullptr, 1, 2, {4, 208}, {VMK_MGMT_PARMTYPE_IN, VMK_MGMT_PARMTYPE_OUT},
     NVME_CB_ADAPTER_INFO},
    {VMK_MGMT_CALLBACK_KERNEL, nullptr, 1, 2, {4, sizeof(usr_io)}, {VMK_MGMT_PARMTYPE_IN, VMK_MGMT_PARMTYPE_INOUT},
     NVME_CB_IOCTL},
};

// Time-outs are in microseconds: two seconds for ordinary commands and four for a format.
const uint64_t kTimeoutUs = 2000000;
const uint64_t kFormatTimeoutUs = 4000000;
const uint32_t kAllNamespaces = 0xFFFFFFFFu;
enum : uint8_t {
    OPC_GET_LOG_PAGE = 0x02,
    OPC_IDENTIFY = 0x06,
    OPC_FW_ACTIVATE = 0x10,
    OPC_FW_DOWNLOAD = 0x11,
    OPC_FORMAT_NVM = 0x80,
};
const uint8_t kLogFirmwareSlot = 0x03;

// Status code type and status code of a completion.
int status_type(const usr_io &uio) { return (int)((uio.comp.dw3 >> 25) & 0x7); }
// Dword 3 holds the code in bits 17 to 24 and the type in bits 25 to 27: 0x02160000 gives type 1
// and code 0x0B.
int status_code(const usr_io &uio) { return (int)((uio.comp.dw3 >> 17) & 0xFF); }

} // namespace

// The connection serves this one call and is closed whether or not the call succeeds. The count is
// passed on as the driver reported it, so callers have to bound it.
int Nvme_GetAdapterList(nvme_adapter_list *list)
{
    vmk_MgmtUserHandle handle = nullptr;
    int rc = vmk_MgmtUserInit(&globalSignature, 0, &handle);
    if (rc != VMK_OK)
        return rc;
    rc = vmk_MgmtUserCallbackInvokeInt(handle, 0, NVME_CB_LIST_ADAPTERS, 2, &list->count, list->adapters);
    vmk_MgmtUserDestroy(handle);
    return rc;
}

nvme_handle *Nvme_Open(const nvme_adapter_list *list, const char *name)
{
    // A reported count larger than the array must not lead the search past its end.
    const uint32_t n = list->count < NVME_MAX_ADAPTERS ? list->count : NVME_MAX_ADAPTERS;
    const nvmeAdapterInfo *entry = nullptr;
    for (uint32_t i = 0; i < n && !entry; i++)
        if (strncmp(list->adapters[i].name, name, sizeof list->adapters[i].name) == 0)
            entry = &list->adapters[i];
    if (!entry)
        return nullptr;
    // Zero-filled, so the name stays terminated after the strncpy below, which copies at most one
    // byte less than the field.
    auto *h = static_cast<nvme_handle *>(calloc(1, sizeof(nvme_handle)));
    if (!h)
        return nullptr;
    strncpy(h->name, name, sizeof h->name - 1);
    vmk_MgmtApiSignature sig = {};
    sig.version = NVME_MGMT_VERSION;
    // The signature taken from the list entry is what directs the connection to this particular
    // adapter.
    memcpy(sig.name.string, entry->signature, sizeof sig.name.string);
    sig.name.string[sizeof sig.name.string - 1] = '\0';
    strncpy(sig.vendor.string, NVME_MGMT_VENDOR, sizeof sig.vendor.string - 1);
    sig.numCallbacks = 2;
    sig.callbacks = nvmeCallbacks;
    if (vmk_MgmtUserInit(&sig, 0, &h->handle) != VMK_OK) {
        // Without a connection the handle is useless, so the caller gets null and has nothing to
        // release.
        free(h);
        return nullptr;
    }
    return h;
}

// Accepts null. The handle's memory is freed together with its connection, so the pointer must not
// be used afterwards.
void Nvme_Close(nvme_handle *handle)
{
    if (handle && handle->handle) {
        vmk_MgmtUserDestroy(handle->handle);
        free(handle);
    }
}

int Nvme_Ioctl(nvme_handle *handle, int cmd, usr_io *uio)
{
    // The callback takes its parameters by address, hence a 4-byte local copy of the command code.
    uint32_t code = (uint32_t)cmd;
    return vmk_MgmtUserCallbackInvokeInt(handle->handle, 0, NVME_CB_IOCTL, 2, &code, uio);
}

// Merges two levels of failure: the invocation's own error comes first, and only when that is 0
// does the driver's status count.
int Nvme_AdminPassthru(nvme_handle *handle, usr_io *uio)
{
    int rc = Nvme_Ioctl(handle, NVME_IOCTL_ADMIN_CMD, uio);
    return rc != 0 ? rc : (int)uio->status;
}

usr_io nvme_admin_request(uint8_t opcode, uint32_t nsid, uint32_t cdw10, uint8_t direction, uint64_t timeout_us,
                          void *buf, uint32_t len)
{
    usr_io uio;
    // Callers set only the extra fields they need after this returns; dwords they leave alone
    // reach the driver as zero.
    memset(&uio, 0, sizeof uio);
    uio.cmd.cdw0 = opcode;
    uio.cmd.nsid = nsid;
    uio.cmd.cdw10 = cdw10;
    uio.direction = direction;
    uio.timeoutUs = timeout_us;
    uio.length = len;
    uio.addr = (uint64_t)(uintptr_t)buf;
    return uio;
}

int Nvme_Identify(nvme_handle *handle, int ns, void *buffer)
{
    // Dword 10 selects the structure: 1 is the controller, 0 the namespace named by the namespace
    // id.
    usr_io uio = ns < 0 ? nvme_admin_request(OPC_IDENTIFY, 0, 1, 1, kTimeoutUs, buffer, 4096)
                        : nvme_admin_request(OPC_IDENTIFY, (uint32_t)ns, 0, 1, kTimeoutUs, buffer, 4096);
    uio.namespace_ = 0xFF;
    return Nvme_AdminPassthru(handle, &uio);
}

int Nvme_AdminPassthru_error(nvme_handle *handle, int cmd, usr_io *uio)
{
    int rc = Nvme_Ioctl(handle, cmd, uio);
    return rc != 0 ? rc : (int)uio->status;
}

namespace {

// Common part of create and delete: the operation goes into dword 12 and the range into dwords 13
// and 14. No data is transferred.
int namespace_config(nvme_handle *handle, int ns, uint32_t what, uint32_t snu, uint32_t nnu)
{
    usr_io uio = nvme_admin_request(IDT_SYSTEM_CONFIG, (uint32_t)ns, 0, 0, kTimeoutUs, nullptr, 0);
    uio.namespace_ = (uint8_t)ns;
    uio.cmd.cdw12 = what;
    uio.cmd.cdw13 = snu;
    uio.cmd.cdw14 = nnu;
    return Nvme_AdminPassthru(handle, &uio);
}

} // namespace

int Nvme_CreateNamespace_IDT(nvme_handle *handle, int ns, int snu, int nnu)
{
    return namespace_config(handle, ns, 3, (uint32_t)snu, (uint32_t)nnu);
}

int Nvme_DeleteNamespace_IDT(nvme_handle *handle, int ns)
{
    return namespace_config(handle, ns, 2, 0, 0);
}

int Nvme_FWLoadImage(const char *path, char **buffer, int *size)
{
    *buffer = nullptr;
    *size = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        printf("cannot open fw file\n");
        return -2;
    }
    struct stat st;
    // Checks the opened descriptor rather than the path, so the file examined is the one that is
    // read.
    if (fstat(fd, &st) != 0) {
        printf("fail to call fstat\n");
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        printf("%s is not a file\n", path);
        close(fd);
        return -1;
    }
    // A size that does not fit an int becomes -1, which skips the allocation and ends in -12. An
    // empty file gets a one-byte buffer, so that null still means failure, and succeeds with size
    // 0.
    const int n = st.st_size > 0x7FFFFFFF ? -1 : (int)st.st_size;
    char *buf = n < 0 ? nullptr : static_cast<char *>(malloc(n > 0 ? (size_t)n : 1));
    if (!buf) {
        printf("unable to malloc %d bytes\n", n);
        close(fd);
        return -12;
    }
    int got = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the size is
    // reached, the file ends or an error occurs.
    while (got < n) {
        ssize_t r = read(fd, buf + got, (size_t)(n - got));
        if (r <= 0)
            break;
        got += (int)r;
    }
    if (got != n) { // the file shrank or could not be read: no partial image
        printf("fail to read fw file\n");
        free(buf);
        close(fd);
        return -5;
    }
    if (close(fd) != 0) {
        free(buf);
        return -9;
    }
    *buffer = buf;
    *size = n;
    printf("Load firmware success. fw_size = %d Byte\n", n);
    return 0;
}

int Nvme_FWDownload(nvme_handle *handle, int, const char *image, int size)
{
    // Size 0 is accepted even without an image; the loop then sends nothing and the result is 0.
    if (size < 0 || (size > 0 && !image))
        return -22;
    char *chunk = static_cast<char *>(malloc(NVME_FW_CHUNK));
    if (!chunk) {
        printf("unable to malloc %d bytes\n", NVME_FW_CHUNK);
        return -12;
    }
    int rc = 0;
    // Stops at the first failing chunk. For 10000 bytes it sends 8192 and then 1808.
    for (int offset = 0; offset < size && rc == 0; offset += NVME_FW_CHUNK) {
        const int n = size - offset < NVME_FW_CHUNK ? size - offset : NVME_FW_CHUNK;
        // The command counts dwords: a last chunk of an image that is no
        // dword multiple is padded with zeros rather than cut.
        const uint32_t len = ((uint32_t)n + 3) & ~3u;
        memset(chunk, 0, NVME_FW_CHUNK);
        memcpy(chunk, image + offset, (size_t)n);
        // The dword count is sent minus one: 2047 for a full chunk, and 2 for a last chunk of 10
        // bytes padded to 12.
        usr_io uio = nvme_admin_request(OPC_FW_DOWNLOAD, kAllNamespaces, len / 4 - 1, 0, kTimeoutUs, chunk, len);
        // The offset also counts dwords, so the second chunk starts at 2048. The division is exact
        // because the chunk size is a multiple of 4.
        uio.cmd.cdw11 = (uint32_t)offset / 4;
        rc = Nvme_AdminPassthru(handle, &uio);
    }
    free(chunk);
    return rc;
}

int Nvme_FWFindSlot(nvme_handle *handle, int *slot)
{
    uint8_t log[512];
    memset(log, 0, sizeof log);
    usr_io uio = nvme_admin_request(OPC_GET_LOG_PAGE, kAllNamespaces, kLogFirmwareSlot | (127u << 16), 1, kTimeoutUs,
                                    log, sizeof log);
    if (Nvme_AdminPassthru(handle, &uio) != 0)
        return -5;
    // The log holds an 8-byte revision text per slot, slot 1 at byte 8 and slot 7 at byte 56. A
    // zero first byte means the slot is free. SLOT is written only when one is found.
    for (int s = 1; s <= 7; s++) {
        if (log[8 * s] == 0) {
            *slot = s;
            return 0;
        }
    }
    return -22;
}

int Nvme_FWActivate(nvme_handle *handle, int slot, int action)
{
    // The slot occupies bits 0 to 2 and the action bits 3 and 4: slot 2 with action 1 gives 0x0A.
    usr_io uio = nvme_admin_request(OPC_FW_ACTIVATE, kAllNamespaces, ((uint32_t)slot & 7) | (((uint32_t)action & 3) << 3),
                                    1, kTimeoutUs, nullptr, 0);
    int rc = Nvme_AdminPassthru(handle, &uio);
    const int sct = status_type(uio), sc = status_code(uio);
    // Tested before rc, so this answer yields 1 even if the pass-through returned a non-zero
    // status for it.
    if (sct == 1 && sc == 0x0B) // activated at the next conventional reset
        return 1;
    if (rc != 0 || (sct != 0 && sc != 0))
        return -5;
    return 0;
}

int Nvme_FormatNvm(nvme_handle *handle, int ses, int pil, int pi, int ms, int lbaf, int ns)
{
    // The arguments are not masked, so each has to fit its field or it spills into the next one.
    // Format 1 with ses 1 and the rest zero gives 0x201.
    const uint32_t cdw10 = (uint32_t)lbaf | (uint32_t)ms << 4 | (uint32_t)pi << 5 | (uint32_t)pil << 8 |
                           (uint32_t)ses << 9;
    usr_io uio = nvme_admin_request(OPC_FORMAT_NVM, (uint32_t)ns, cdw10, 0, kFormatTimeoutUs, nullptr, 0);
    uio.namespace_ = (uint8_t)ns;
    int rc = Nvme_AdminPassthru(handle, &uio);
    if (rc != 0)
        return rc;
    // Type 1 with code 0x0A gives 0x10A; a successful completion gives 0.
    return status_type(uio) << 8 | status_code(uio);
}
