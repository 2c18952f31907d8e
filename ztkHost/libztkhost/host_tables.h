// The host module's tables and the memory group: file systems, memory,
// running worlds, software versions and installed software.
#ifndef ZTK_HOST_TABLES_H
#define ZTK_HOST_TABLES_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstring>
#include <string>
#include <vector>

// ---- File systems (1.3.6.1.4.1.232.11.2.4.1) --------------------------------
void init_ztkHoFileSysTable(void);
netsnmp_container *netsnmp_filesys_table_container(void);
netsnmp_cache *netsnmp_filesys_table_cache(void);
int netsnmp_arch_filesys_table_container_load(netsnmp_container *container);
// Runs the loader on CONTAINER (null: the module's own) and returns it; null
// when there is none, or when the loader failed on the module's own, which
// is then emptied (it stays the table's container).
netsnmp_container *netsnmp_filesys_table_container_load(netsnmp_container *container);
// 0 when the done file exists.
int HFSYSdone_wait(void);

// ---- Memory (1.3.6.1.4.1.232.11.2.13) -------------------------------------
void init_ztkHostOsMem(void);
// The group's handler.
int handle_ztkHostOsMem(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                        netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
void update_mem_info(void);
// Forgets the values read (tests).
void ztkHostOsMem_reset(void);

// ---- Running worlds -------------------------------------------------------
void initialize_table_ztkSwRunningTable(void);
void init_hrSWRunTable(void);
netsnmp_container *netsnmp_swrun_table_container(void);
netsnmp_cache *netsnmp_swrun_table_cache(void);
int netsnmp_arch_swrun_table_container_load(netsnmp_container *container);
int netsnmp_arch_hrSWRun_container_load(netsnmp_container *container);
int HCSWdone_wait(void);
int HHSWdone_wait(void);
// Offset of "Command" in the listing's header line, 0 when absent.
int get_command_name_column_num(const char *header);
// Parses one line of the listing (each output may be null; NAME, PATH and
// PARAMS hold 128 bytes). Returns 0 when the line starts with two numbers.
int get_process_info(const char *line, int cmd_col, int *wid, int *cid, char *name, char *path, char *params);

// ---- Software versions (1.3.6.1.4.1.232.11.2.7.2) --------------------------
void initialize_table_ztkHoSwVer(void);
netsnmp_container *netsnmp_swver_table_container(void);
netsnmp_cache *netsnmp_swver_table_cache(void);
int netsnmp_arch_swver_table_container_load(netsnmp_container *container);
int sw_ver_Processing_for_ESXi_50_vibs(netsnmp_container *container);
int sw_ver_get_driver_info(netsnmp_container *container);

// One driver of an adapter, as a driver source hands it out.
struct swver_driver {
    std::string name, version, date, description;
};
// The three kinds of driver rows, in row order.
enum swver_driver_kind { SWVER_NIC_DRIVERS, SWVER_SAS_DRIVERS, SWVER_FC_DRIVERS, SWVER_DRIVER_KINDS };
// A driver source fills OUT in adapter order under its own lock; 0,
// SWVER_SOURCE_NOT_LOADED while its adapter data has not loaded yet (the
// table then loads again at the next request), or -1 when its lock failed.
// Unset sources give no rows.
enum { SWVER_SOURCE_NOT_LOADED = 1 };
typedef int (*swver_driver_source)(std::vector<swver_driver> *out);
void swver_set_driver_source(swver_driver_kind kind, swver_driver_source source);
// The text of a fixed field of an adapter record (up to its first zero byte).
template <size_t N>
std::string swver_field(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// ---- Installed software (1.3.6.1.2.1.25.6.3) ------------------------------
void init_hrSWInstalledTable(void);
int netsnmp_arch_hrSWInstalled_container_load(netsnmp_container *container);

// The software tables in their order: versions, installed, running worlds.
void init_ztkHostTables(void);

#endif
