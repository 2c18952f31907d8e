// Supported-server check: the management processor's PCI function of the
// expected generation in the hypervisor's PCI listing, then the server family
// in the SMBIOS system record. SmBiosInit must have run.
#ifndef SUPPORTED_H
#define SUPPORTED_H

// Management-processor PCI function.
#define KELM_PCI_VENDOR 0x103C
#define KELM_PCI_DEVICE 0x3307

// 1 when the server carries a management processor of GENERATION (4 or 5)
// and passes family_is_supported(); 0 otherwise.
int system_is_supported(int generation);
// The SMBIOS test alone: 1 passes, 0 fails.
int family_is_supported(void);

#endif
