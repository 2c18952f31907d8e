// CSMI access of the SAS topology library: adapter handles and enumeration,
// the request wrappers, and the SCSI, ATA and SMP commands sent through the
// pass-through requests.
#ifndef SASIOCTL_H
#define SASIOCTL_H

#include "saslist.h"

struct LX_SAS_HANDLE {
    int LxHandle;
    int HbaIndex;
    CSMI_SAS_CNTLR_CONFIG CsmiConfig;
};

#define SAS_MAX_MAPPER 10
struct HBA_INDEX_MAP {
    int fd;
    int controller;
};

// ---- Handles and enumeration (orva_sas_lowlevel) ----------------------------

int OpenSasHandle(int deviceIndex, SAS_HANDLE *out);
int CloseSasHandle(SAS_HANDLE h);
int SasGetNextHba(SAS_HANDLE current, SAS_HANDLE *next, int *hbaIndex, int hostCount);
int SasDeviceIoControl(SAS_HANDLE h, uint32_t code, void *buffer, size_t size, uint32_t *returned);
// IOC number of an adapter's handle (-1 when not mapped).
int SasIocNumber(SAS_HANDLE h);
void GetHBASlot(SAS_LL_HBA *hba, const CSMI_SAS_CNTLR_CONFIG *cfg);
// Sends the host-information ioctl; 0 with *hostNo set, or -1.
int SasGetHostNumber(SAS_HANDLE h, unsigned *hostNo);
// Forgets the enumeration state (tests only: a process enumerates once).
void SasResetEnumeration();

// ---- CSMI request wrappers (sasioctl) ------------------------------------------

int CsmiSasGetDriverInfo(SAS_HANDLE h, CSMI_SAS_DRIVER_INFO_BUFFER *b);
int CsmiSasGetControllerConfig(SAS_HANDLE h, CSMI_SAS_CNTLR_CONFIG_BUFFER *b);
int CsmiSasGetControllerStatus(SAS_HANDLE h, CSMI_SAS_CNTLR_STATUS_BUFFER *b);
int CsmiSasGetRaidInfo(SAS_HANDLE h, CSMI_SAS_RAID_INFO_BUFFER *b);
int CsmiSasGetRaidConfig(SAS_HANDLE h, CSMI_SAS_RAID_CONFIG_BUFFER *b, size_t size);
int CsmiSasGetPhyInfo(SAS_HANDLE h, CSMI_SAS_PHY_INFO_BUFFER *b);
int CsmiSasSmpPassThru(SAS_HANDLE h, CSMI_SAS_SMP_PASSTHRU_BUFFER *b);
int CsmiSasSspPassThru(SAS_HANDLE h, CSMI_SAS_SSP_PASSTHRU_BUFFER *b, uint32_t *dataBytes);
int CsmiSasStpPassThru(SAS_HANDLE h, CSMI_SAS_STP_PASSTHRU_BUFFER *b, uint32_t *dataBytes);
int CsmiSasGetSataSignature(SAS_HANDLE h, CSMI_SAS_SATA_SIGNATURE_BUFFER *b);
int CsmiSasGetScsiAddress(SAS_HANDLE h, CSMI_SAS_GET_SCSI_ADDRESS_BUFFER *b);
int CsmiSasGetDeviceAddress(SAS_HANDLE h, CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER *b);
int CsmiSasGetConnectorInfo(SAS_HANDLE h, CSMI_SAS_CONNECTOR_INFO_BUFFER *b);
int CsmiSasGetLocation(SAS_HANDLE h, CSMI_SAS_GET_LOCATION_BUFFER *b, size_t size);
int CsmiSasGetVoskCarrierInfo(SAS_HANDLE h, CSMI_SAS_VOSK_CARRIER_INFO_BUFFER *b);
int CsmiSasReadI2C(SAS_HANDLE h, CSMI_SAS_I2C_TRANSFER_BUFFER *b);

// ---- Device commands (saslist) ----------------------------------------------------

// The standard INQUIRY data as kept (116 bytes).
struct BUS_INQUIRY_DATA {
    BYTE bPeripheralType;
    BYTE bRemovable, bVersion, bResponseFormat, bAdditionalLength, bFlags[3];
    BYTE bVendorId[8];
    BYTE bProductId[16];
    BYTE bProductRevision[4];
    BYTE bVendorSpecific[80];
};
static_assert(sizeof(BUS_INQUIRY_DATA) == 116, "inquiry data");

struct TBM_INQUIRY_DATA {
    BYTE bHeader[8];
    char LocalManagIP[24];
    BYTE bReserved[4];
    char PartnerManagIP[24];
};
static_assert(sizeof(TBM_INQUIRY_DATA) == 60, "tbm inquiry data");

int CsmiGetIdentifyInfo(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, BUS_INQUIRY_DATA *inq);
int CsmiGetZentakInquiry(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, BUS_INQUIRY_DATA *inq);
int CsmiGetTBMInquiry(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, TBM_INQUIRY_DATA *tbm);
int CsmiGetSerialNumber(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, char *field, size_t size);
int CsmiGetCapacity(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
int CsmiIsSmartSupported(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
int GetCsmiSmartStatus(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
int CsmiGetDriveSpeed(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
int CsmiGetUsedReallocs(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
int SspReceiveDiagnosticResults(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, BYTE page, BYTE *buf, size_t size);
int CsmiCheckSasPhyDrvSSDSupport(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, bool *ssd, bool *wll);
int CsmiCheckSataPhyDrvSSDSupport(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, bool *ssd, bool *wll);
// Work-load log: 0 with *hours and *used (hundredths of a percent) set, 1 for
// a log version below "QV03", or a failed request's code.
int CsmiGetSasPhyDrvWorkloadLoggingInfo(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, uint32_t *hours, uint32_t *used);
int CsmiGetSataPhyDrvWorkloadLoggingInfo(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, uint32_t *hours, uint32_t *used);
int CsmiGetExpndrAttchdVoskCarrierData(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, SAS_LL_PHYDRV *d, BYTE bay);
int CsmiGetDirectAttachedVoskCarrierData(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
int CsmiGetVoskCarrierAuthenticationStatus(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
int CsmiSmpReportGeneral(SAS_LL_HBA *hba, SAS_LL_EXPANDER *x);
int CsmiSmpReportManufacturerInformation(SAS_LL_HBA *hba, const CSMI_SAS_PHY_ENTITY *e, BYTE *response, size_t size);
// SMP DISCOVER of phy PHY; the response bytes (from the frame type on) go to
// RESPONSE, at most SIZE of them, the rest zero.
int CsmiSmpDiscoverRequest(SAS_LL_HBA *hba, SAS_LL_EXPANDER *x, BYTE phy, BYTE *response, size_t size);
int CsmiGetPortId(SAS_LL_HBA *hba, BYTE phy, char *text, size_t size);
int CsmiGetLocationBuffer(CSMI_SAS_GET_LOCATION_BUFFER **buf, size_t *size);
int CsmiGetLocation(SAS_LL_HBA *hba, BYTE host, BYTE path, BYTE target, BYTE lun, CSMI_SAS_GET_LOCATION_BUFFER *buf, size_t size);
int GetDriveName(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d);
// The location reply for drive D at HOST/PATH/TARGET/LUN: one identifier with
// a valid SAS address equal to the drive's and a valid bay gives the drive
// its bay and carrier handle. True when it matched.
bool FindMatchingPhyDrvLocation(SAS_LL_HBA *hba, SAS_LL_PHYDRV *d, BYTE host, BYTE path, BYTE target, BYTE lun);

// Location identifier I of a location reply, or null when the reply does not
// hold it within SIZE bytes.
const CSMI_SAS_LOCATION_IDENTIFIER *CsmiLocationAt(const CSMI_SAS_GET_LOCATION_BUFFER *buf, size_t size, unsigned i);

#endif
