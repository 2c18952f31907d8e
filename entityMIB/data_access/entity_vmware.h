// Data of the entity tables: the server's physical entity from its SMBIOS
// system and BIOS records, and the hypervisor's SNMP agent as a logical
// entity from the collector's entity file (agent settings as XML, the
// interface listing, the version listing).
#ifndef ENTITY_VMWARE_H
#define ENTITY_VMWARE_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <ctime>

#include "smbios_vmw.h"

struct entmibphys_str {
    char entPhysicalDescr[256];
    oid entPhysicalVendorType[2];
    size_t entPhysicalVendorType_len;
    int entPhysicalContainedIn;
    int entPhysicalClass;
    int entPhysicalParentRelPos;
    char entPhysicalName[256];
    char entPhysicalHWRev[256];
    char entPhysicalFWRev[256];
    char entPhysicalSWRev[256];
    char entPhysicalSerialNum[32];
    char entPhysicalMfgName[256];
    char entPhysicalModelName[256];
    char entPhysicalAlias[32];
    char entPhysicalAssetID[32];
    int entPhysicalIsFRU;
    u_char entPhysicalMfgDate[32]; // DateAndTime octets
    size_t entPhysicalMfgDate_len; // 8 (all zero when the BIOS date is unreadable)
    char entPhysicalUris[256];
};

struct entmiblog_str {
    char entLogicalDescr[256];
    oid entLogicalType[6];
    char entLogicalCommunity[256];
    char entLogicalTAddress[256];
    oid entLogicalTDomain[9];
    char entLogicalContextEngineID[256];
    char entLogicalContextName[256];
    int snmpEnabled;
};

extern entmibphys_str entmibphys;
extern SMBIOS_SYSTEM_INFORMATION systemInfo;
extern SMBIOS_BIOS_INFORMATION biosInfo;
extern entmiblog_str entmiblog;
extern time_t timeToPoll;
extern time_t prevTimeStamp;

extern const oid mib2_oid[6];
extern const oid udpInIpv4_oid[9];
extern const oid udpInIpv6_oid[9];

// Keeps the first SMBIOS system record and, when there is one, the first
// BIOS record.
void netsnmp_arch_entityPhysical_init(void);
// Derives entmibphys from the kept records.
void get_entphysdata(void);
// The 8 DateAndTime octets of a BIOS release date mm/dd/yyyy into OUT;
// returns 8, or 0 (OUT then the 8 zero octets of an unknown date) when the
// text is not in that form.
size_t entity_bios_date(const char *release_date, u_char *out);

// Clears entmiblog and the settings file status.
void netsnmp_arch_entityLogical_init(void);
// Refreshes entmiblog from a new entity file when one is due and there.
void get_entlogdata(void);

#endif
