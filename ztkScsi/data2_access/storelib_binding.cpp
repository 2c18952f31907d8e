/*
 * Loads libstorelib.so at run time and sends each request to it as a filled-in command record. The
 * wrappers build that record with command(), and ProcessLibCommandCall hands it to the entry point
 * found by dlsym. initStorLib has to load the library first: until then the function pointer is
 * null and a wrapper's call ends in SL_ERR_LOAD. The wrappers share gCtrlList, which the
 * initialise command fills and which turns a controller number into the library's own id. Nothing
 * here locks these globals.
 */
#include "storelib_binding.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/prctl.h>

#include "vesk_util.h"

SL_CTRL_LIST_T gCtrlList;
void *dllInstanceMR = nullptr;
int libMRPresent = 0;
ProcessLibCommandFunc pfnProcessLibCommandMR = nullptr;
ProcessLibCommandFunc pfnProcessLibCommand = nullptr;
const char *sas_process_name = "veskd-sas";

namespace {

// A command record for controller CTRL (-1: none).
SL_LIB_CMD_PARAM_T command(uint8_t type, uint8_t cmd, int ctrl, uint32_t size, void *data)
{
    // Zeroing first means that CTRL -1 or an out-of-range number goes out with ctrlId 0, and that
    // fields a wrapper doesn't set are zero.
    SL_LIB_CMD_PARAM_T p;
    memset(&p, 0, sizeof p);
    p.cmdType = type;
    p.cmd = cmd;
    if (ctrl >= 0 && ctrl < SL_MAX_CONTROLLERS)
        p.ctrlId = gCtrlList.ctrlId[ctrl];
    p.dataSize = size;
    p.pData = data;
    return p;
}

void set_device(SL_LIB_CMD_PARAM_T &p, uint16_t device_id)
{
    sl_put(p.pdRef, 0, 2, device_id);
}

// A wrapper whose reply record R is copied to OUT only on success.
template <class R>
uint32_t copying(uint8_t type, uint8_t cmd, int ctrl, void *out)
{
    // The library writes into this local record, so a failed command leaves OUT untouched. OUT
    // needs room for a whole R; with a null OUT the caller gets just the status.
    R buf;
    memset(&buf, 0, sizeof buf);
    SL_LIB_CMD_PARAM_T p = command(type, cmd, ctrl, sizeof buf, &buf);
    uint32_t status = ProcessLibCommandCall(&p, ctrl);
    if (status == SL_SUCCESS && out)
        memcpy(out, &buf, sizeof buf);
    return status;
}

void passthru(uint32_t opcode, void *reply, uint32_t size, uint8_t mbox0, int ctrl)
{
    // Two records are nested: this one carries the opcode, mailbox byte and reply buffer, and
    // SendDCMDPassThru sends it as the data of an outer library command. The status is dropped on
    // the way, so callers have to judge by the reply.
    SL_DCMD_INPUT_T in;
    memset(&in, 0, sizeof in);
    in.dataTransferLength = size;
    in.opCode = opcode;
    in.flags = SL_DIR_READ;
    in.mbox[0] = mbox0;
    in.pData = reply;
    SendDCMDPassThru(&in, ctrl);
}

} // namespace

uint32_t ProcessLibCommandCall(SL_LIB_CMD_PARAM_T *cmd, int ctrl)
{
    // A controller id with a zero top byte selects the MR entry point: 0x00000100 does, 0x01000000
    // does not. Other calls, including those with CTRL -1, use whatever pointer is current.
    if (ctrl >= 0 && ctrl < SL_MAX_CONTROLLERS && (gCtrlList.ctrlId[ctrl] >> 24) == 0)
        pfnProcessLibCommand = pfnProcessLibCommandMR;
    if (!pfnProcessLibCommand)
        return SL_ERR_LOAD;
    return pfnProcessLibCommand(cmd);
}

uint32_t InitializeLibraryMR(void)
{
    memset(&gCtrlList, 0, sizeof gCtrlList);
    SL_LIB_CMD_PARAM_T p = command(SL_SYSTEM_CMD_TYPE, SL_INIT_LIB, -1, sizeof gCtrlList, &gCtrlList);
    uint32_t status = ProcessLibCommandCall(&p, -1);
    // The count comes from the library; the cap keeps loops over it within the range of controller
    // numbers that command() accepts.
    if (gCtrlList.count > SL_MAX_CONTROLLERS)
        gCtrlList.count = SL_MAX_CONTROLLERS;
    return status;
}

void UnInitializeLibrary(void)
{
    SL_LIB_CMD_PARAM_T p = command(SL_SYSTEM_CMD_TYPE, SL_EXIT_LIB, -1, 0, nullptr);
    ProcessLibCommandCall(&p, -1);
}

uint32_t initStorLib(SL_CTRL_LIST_T *list)
{
    // Emptied before loading, so a failed load doesn't leave the controllers of an earlier run in
    // the count.
    gCtrlList.count = 0;
    gCtrlList.flags = 0;
    libMRPresent = 0;
    // Renames the calling thread; Linux keeps at most 15 characters of such a name, and this one
    // has nine.
    prctl(PR_SET_NAME, sas_process_name, 0, 0, 0);
    char path[256];
    snprintf(path, sizeof path, "%s/libstorelib.so", vesk_path("/opt/vesk").c_str());
    dllInstanceMR = dlopen(path, RTLD_LAZY);
    if (!dllInstanceMR) {
        const char *why = dlerror();
        vesk_syslog("initStorLib: cannot load %s: %s", path, why ? why : "unknown error");
        return SL_ERR_LOAD;
    }
    libMRPresent = 1;
    pfnProcessLibCommandMR = reinterpret_cast<ProcessLibCommandFunc>(dlsym(dllInstanceMR, "ProcessLibCommand"));
    if (!pfnProcessLibCommandMR) {
        vesk_syslog("initStorLib: %s has no entry point ProcessLibCommand; no SAS data", path);
        dlclose(dllInstanceMR);
        dllInstanceMR = nullptr;
        libMRPresent = 0;
        return SL_ERR_LOAD;
    }
    pfnProcessLibCommand = pfnProcessLibCommandMR;
    uint32_t status = InitializeLibraryMR();
    // The library stays loaded with libMRPresent at 1 here, so deinitStoreLib still has to be
    // called after this failure.
    if (status != SL_SUCCESS)
        return status;
    if (list)
        memcpy(list, &gCtrlList, sizeof gCtrlList);
    return SL_SUCCESS;
}

void deinitStoreLib(void)
{
    // The flag makes a second call, or one after a failed load, do nothing. The exit command goes
    // out before dlclose because it runs library code, and the pointers are cleared because they
    // would point into an unloaded library.
    if (libMRPresent != 1)
        return;
    pfnProcessLibCommand = pfnProcessLibCommandMR;
    UnInitializeLibrary();
    dlclose(dllInstanceMR);
    dllInstanceMR = nullptr;
    pfnProcessLibCommandMR = nullptr;
    pfnProcessLibCommand = nullptr;
    libMRPresent = 0;
}

uint32_t GetCtrlInfoFunc(void *info, int ctrl)
{
    return copying<MR_CTRL_INFO>(SL_CTRL_CMD_TYPE, SL_GET_CTRL_INFO, ctrl, info);
}

uint32_t GetPDListFunc(void *list, uint32_t size, int ctrl)
{
    if (!list || size < MR_PD_LIST_HEAD)
        return SL_ERR_INVALID_PARAM;
    memset(list, 0, size);
    SL_LIB_CMD_PARAM_T p = command(SL_CTRL_CMD_TYPE, SL_GET_PD_LIST, ctrl, size, list);
    return ProcessLibCommandCall(&p, ctrl);
}

uint32_t GetPCIInfo(void *info, int ctrl)
{
    return copying<MR_DRV_PCI_INFORMATION>(SL_CTRL_CMD_TYPE, SL_GET_PCI_INFO, ctrl, info);
}

uint32_t GetDriverVersion(void *info, int ctrl)
{
    return copying<MR_DRV_DRIVER_VERSION>(SL_CTRL_CMD_TYPE, SL_GET_DRIVER_VER, ctrl, info);
}

void GetPDInfo(void *info, uint16_t device_id, int ctrl)
{
    // The status is dropped, so a record still all zero is the caller's sign that nothing was
    // read.
    memset(info, 0, sizeof(MR_PD_INFO));
    SL_LIB_CMD_PARAM_T p = command(SL_PD_CMD_TYPE, SL_GET_PD_INFO, ctrl, sizeof(MR_PD_INFO), info);
    set_device(p, device_id);
    ProcessLibCommandCall(&p, ctrl);
}

uint32_t GetLDOfPD(int ctrl, uint16_t device_id)
{
    SL_LD_OF_PD_T lds;
    memset(&lds, 0, sizeof lds);
    SL_LIB_CMD_PARAM_T p = command(SL_PD_CMD_TYPE, SL_GET_LD_OF_PD, ctrl, sizeof lds, &lds);
    set_device(p, device_id);
    // A failed command gives 0, the same answer as a drive that belongs to no logical drive.
    if (ProcessLibCommandCall(&p, ctrl) != SL_SUCCESS)
        return 0;
    return lds.count;
}

void SendDCMDPassThru(SL_DCMD_INPUT_T *in, int ctrl)
{
    SL_LIB_CMD_PARAM_T p = command(SL_PASSTHRU_CMD_TYPE, SL_DCMD_PASSTHRU, ctrl, sizeof *in, in);
    ProcessLibCommandCall(&p, ctrl);
}

void GetSASConnectorFunc(void *connectors, int ctrl)
{
    memset(connectors, 0, sizeof(MR_SAS_CONNECTORS));
    passthru(MR_DCMD_SAS_CONFIG_GET_CONNECTORS, connectors, sizeof(MR_SAS_CONNECTORS), 0, ctrl);
}

void GetEnclListExt(void *list, int ctrl, uint32_t size)
{
    // Unlike GetSASConnectorFunc, this doesn't clear the reply, so the caller has to prepare LIST.
    passthru(MR_DCMD_ENCL_GET_LIST, list, size, 1, ctrl);
}

void FormatSASAddr(uint64_t addr, char *text, size_t len)
{
    // Each half is padded to eight digits, so address 1 gives 0000000000000001. LEN must be at
    // least 17 to hold the digits and the terminator.
    snprintf(text, len, "%08x%08x", (unsigned)(addr >> 32), (unsigned)(addr & 0xffffffffu));
}
