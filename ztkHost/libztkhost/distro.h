// Operating-system identity parsed from the collector's OS version file
// (/tmp/vesk-distro.txt: "localcli system version get" then "uname -a").
#ifndef ZTK_DISTRO_H
#define ZTK_DISTRO_H

#include <cstdint>

struct distro_id_t {
    char Vendor[128];
    char LongDistro[128];
    char Description[256];
    char Role[128];
    char Code[32];
    char VersionString[128];
    char SysDescr[256];
    int32_t Version;
    int32_t SubVersion;
    int32_t BuildNumber;
    int32_t ServicePack;
};

// Fills *distro_id with the identity, read once per process and cached.
void getDistro(distro_id_t *distro_id);
// Forgets the cached identity (tests).
void vesk_distro_reset(void);

#endif
