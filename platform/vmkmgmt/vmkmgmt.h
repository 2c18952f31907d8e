// Stand-in for the hypervisor's kernel management library (user side): a
// management interface is opened by its signature, its callbacks are invoked
// synchronously with the parameters the signature declares, and the handle is
// destroyed again. The one kernel-side interface served here is the NVMe
// driver's "nvmeMgmt" (adapter list) with its per-adapter interfaces (admin
// pass-through), answered from $VESK_ROOT/sim/nvme/ (see NVME.md).
#ifndef VMKMGMT_H
#define VMKMGMT_H

#include <cstdint>

typedef int32_t VMK_ReturnStatus;
typedef uint32_t vmk_revnum;
typedef uint64_t vmk_uint64;
typedef uint32_t vmk_uint32;

enum : VMK_ReturnStatus {
    VMK_OK = 0,
    VMK_FAILURE = 0x0bad0001,
    VMK_NOT_FOUND = 0x0bad0003,
    VMK_BAD_PARAM = 0x0bad0007,
    VMK_NO_MEMORY = 0x0bad0014,
    VMK_NOT_SUPPORTED = 0x0bad0022,
};

#define VMK_MGMT_MAX_PARAMS 4
#define VMK_MISC_NAME_MAX 32

enum vmk_MgmtCallbackLocation { VMK_MGMT_CALLBACK_KERNEL = 1, VMK_MGMT_CALLBACK_USER = 2 };
enum vmk_MgmtParmType { VMK_MGMT_PARMTYPE_IN = 1, VMK_MGMT_PARMTYPE_OUT = 2, VMK_MGMT_PARMTYPE_INOUT = 3 };

struct vmk_Name {
    char string[VMK_MISC_NAME_MAX];
};

struct vmk_MgmtCallbackInfo {
    vmk_MgmtCallbackLocation location;
    void *callback; // none on the user side
    int synchronous;
    vmk_uint32 numParameters;
    vmk_uint32 parameterSizes[VMK_MGMT_MAX_PARAMS];
    vmk_MgmtParmType parameterTypes[VMK_MGMT_MAX_PARAMS];
    vmk_uint64 callbackId;
};

struct vmk_MgmtApiSignature {
    vmk_revnum version;
    vmk_Name name;
    vmk_Name vendor;
    vmk_uint32 numCallbacks;
    vmk_MgmtCallbackInfo *callbacks;
};

struct vmk_MgmtUserHandleInt;
typedef vmk_MgmtUserHandleInt *vmk_MgmtUserHandle;

extern "C" {
// Opens the interface SIG describes (its name, version, vendor and callbacks
// must be those the kernel side published).
VMK_ReturnStatus vmk_MgmtUserInit(vmk_MgmtApiSignature *sig, vmk_uint64 cookie, vmk_MgmtUserHandle *handle);
// Invokes callback CALLBACK_ID with NUM_PARAMS pointers, one per declared parameter.
VMK_ReturnStatus vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle handle, vmk_uint64 instance_id,
                                               vmk_uint64 callback_id, vmk_uint32 num_params, ...);
VMK_ReturnStatus vmk_MgmtUserDestroy(vmk_MgmtUserHandle handle);
}

// ---- The NVMe driver's interface ------------------------------------------------

#define NVME_MGMT_NAME "nvmeMgmt"
#define NVME_MGMT_VENDOR "VMware"
#define NVME_MGMT_VERSION 0x01000000u
#define NVME_MAX_ADAPTERS 64
#define NVME_CB_LIST_ADAPTERS 16 // global interface: count, adapters
#define NVME_CB_ADAPTER_INFO 16  // adapter interface: 4 bytes in, 208 out
#define NVME_CB_IOCTL 17         // adapter interface: command code, usr_io
#define NVME_IOCTL_ADMIN_CMD 1

struct nvmeAdapterInfo {
    char name[32];
    char signature[32];
    uint64_t status; // 1: usable
    uint64_t cookie;
};
static_assert(sizeof(nvmeAdapterInfo) == 80, "adapter entry of 80 bytes");

struct nvme_adapter_list {
    uint32_t count;
    nvmeAdapterInfo adapters[NVME_MAX_ADAPTERS];
};

// Submission and completion queue entries.
struct nvme_cmd {
    uint32_t cdw0; // opcode 7:0, fused 9:8, command id 31:16
    uint32_t nsid;
    uint32_t rsvd[2];
    uint64_t mptr;
    uint64_t prp1, prp2;
    uint32_t cdw10, cdw11, cdw12, cdw13, cdw14, cdw15;
};
static_assert(sizeof(nvme_cmd) == 64, "submission entry of 64 bytes");

struct nvme_comp {
    uint32_t dw0;
    uint32_t rsvd;
    uint32_t dw2; // SQ head 15:0, SQ id 31:16
    uint32_t dw3; // command id 15:0, phase 16, status code 24:17, type 27:25, more 30, dnr 31
};

#pragma pack(push, 1)
struct usr_io {
    nvme_cmd cmd;
    nvme_comp comp;
    uint8_t namespace_; // namespace selector: FFh identify
    uint8_t direction;  // 1: data to the caller
    uint16_t reserved;
    uint32_t status; // driver status, 0 on success
    uint32_t length;
    uint32_t meta_length;
    uint64_t timeoutUs;
    uint64_t addr;
    uint64_t meta_addr;
};
#pragma pack(pop)
static_assert(sizeof(usr_io) == 120, "pass-through request of 120 bytes");

#endif
