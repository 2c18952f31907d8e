// veskd's binding to the RAID management library: loading it from
// /opt/vesk/libstorelib.so, the dispatch of one command, and the command
// wrappers the SAS lists call.
#ifndef STORELIB_BINDING_H
#define STORELIB_BINDING_H

#include "storelib_if.h"

#include <cstddef>
#include <cstdint>

extern SL_CTRL_LIST_T gCtrlList;
extern void *dllInstanceMR;
extern int libMRPresent;
extern ProcessLibCommandFunc pfnProcessLibCommandMR;
extern ProcessLibCommandFunc pfnProcessLibCommand;
extern const char *sas_process_name; // "veskd-sas"

// Loads and initialises the library; 0, SL_ERR_LOAD (no file, no entry
// point) or the initialise command's status. On 0 the controller list is
// copied to LIST when given.
uint32_t initStorLib(SL_CTRL_LIST_T *list);
void deinitStoreLib(void);

// Passes CMD to the library; CTRL is the controller number, -1 for none.
uint32_t ProcessLibCommandCall(SL_LIB_CMD_PARAM_T *cmd, int ctrl);

uint32_t InitializeLibraryMR(void);
void UnInitializeLibrary(void);
// Reply buffers hold the record named beside each wrapper.
uint32_t GetCtrlInfoFunc(void *info, int ctrl);                 // MR_CTRL_INFO
uint32_t GetPDListFunc(void *list, uint32_t size, int ctrl);    // MR_PD_LIST, at least MR_PD_LIST_HEAD bytes
uint32_t GetPCIInfo(void *info, int ctrl);                      // MR_DRV_PCI_INFORMATION
uint32_t GetDriverVersion(void *info, int ctrl);                // MR_DRV_DRIVER_VERSION
void GetPDInfo(void *info, uint16_t device_id, int ctrl);       // MR_PD_INFO
uint32_t GetLDOfPD(int ctrl, uint16_t device_id);
void SendDCMDPassThru(SL_DCMD_INPUT_T *in, int ctrl);
void GetSASConnectorFunc(void *connectors, int ctrl);           // MR_SAS_CONNECTORS
void GetEnclListExt(void *list, int ctrl, uint32_t size);       // MR_ENCL_LIST_EXT and its entries

// "%08x%08x" of the high and low halves: always 16 lower-case digits.
void FormatSASAddr(uint64_t addr, char *text, size_t len);

#endif
