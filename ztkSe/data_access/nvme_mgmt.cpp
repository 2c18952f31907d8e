#include "nvme_mgmt.h"

#include <cstdlib>
#include <cstring>

namespace {

vmk_MgmtCallbackInfo globalCallbacks[] = {
    {VMK_MGMT_CALLBACK_KERNEL, nullptr, 1, 2, {4, sizeof(nvmeAdapterInfo) * NVME_MAX_ADAPTERS},
     {VMK_MGMT_PARMTYPE_OUT, VMK_MGMT_PARMTYPE_OUT}, NVME_CB_LIST_ADAPTERS},
};
vmk_MgmtApiSignature globalSignature = {NVME_MGMT_VERSION, {NVME_MGMT_NAME}, {NVME_MGMT_VENDOR}, 1, globalCallbacks};

vmk_MgmtCallbackInfo nvmeCallbacks[] = {
    {VMK_MGMT_CALLBACK_KERNEL, nullptr, 1, 2, {4, 208}, {VMK_MGMT_PARMTYPE_IN, VMK_MGMT_PARMTYPE_OUT},
     NVME_CB_ADAPTER_INFO},
    {VMK_MGMT_CALLBACK_KERNEL, nullptr, 1, 2, {4, sizeof(usr_io)}, {VMK_MGMT_PARMTYPE_IN, VMK_MGMT_PARMTYPE_INOUT},
     NVME_CB_IOCTL},
};

const uint64_t kTimeoutUs = 2000000;

} // namespace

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
    const uint32_t n = list->count < NVME_MAX_ADAPTERS ? list->count : NVME_MAX_ADAPTERS;
    const nvmeAdapterInfo *entry = nullptr;
    for (uint32_t i = 0; i < n && !entry; i++)
        if (strncmp(list->adapters[i].name, name, sizeof list->adapters[i].name) == 0)
            entry = &list->adapters[i];
    if (!entry)
        return nullptr;
    auto *h = static_cast<nvme_handle *>(calloc(1, sizeof(nvme_handle)));
    if (!h)
        return nullptr;
    strncpy(h->name, name, sizeof h->name - 1);
    vmk_MgmtApiSignature sig = {};
    sig.version = NVME_MGMT_VERSION;
    memcpy(sig.name.string, entry->signature, sizeof sig.name.string);
    sig.name.string[sizeof sig.name.string - 1] = '\0';
    strncpy(sig.vendor.string, NVME_MGMT_VENDOR, sizeof sig.vendor.string - 1);
    sig.numCallbacks = 2;
    sig.callbacks = nvmeCallbacks;
    if (vmk_MgmtUserInit(&sig, 0, &h->handle) != VMK_OK) {
        free(h);
        return nullptr;
    }
    return h;
}

void Nvme_Close(nvme_handle *handle)
{
    if (handle && handle->handle) {
        vmk_MgmtUserDestroy(handle->handle);
        free(handle);
    }
}

int Nvme_Ioctl(nvme_handle *handle, int cmd, usr_io *uio)
{
    uint32_t code = (uint32_t)cmd;
    return vmk_MgmtUserCallbackInvokeInt(handle->handle, 0, NVME_CB_IOCTL, 2, &code, uio);
}

int Nvme_AdminPassthru(nvme_handle *handle, usr_io *uio)
{
    int rc = Nvme_Ioctl(handle, NVME_IOCTL_ADMIN_CMD, uio);
    return rc != 0 ? rc : (int)uio->status;
}

int Nvme_Identify(nvme_handle *handle, int ns, void *buffer)
{
    usr_io uio;
    memset(&uio, 0, sizeof uio);
    uio.cmd.cdw0 = 0x06;
    if (ns < 0) {
        uio.cmd.cdw10 = 1;
        uio.cmd.nsid = 0;
    } else {
        uio.cmd.nsid = (uint32_t)ns;
    }
    uio.namespace_ = 0xFF;
    uio.direction = 1;
    uio.timeoutUs = kTimeoutUs;
    uio.length = 4096;
    uio.addr = (uint64_t)(uintptr_t)buffer;
    return Nvme_AdminPassthru(handle, &uio);
}
