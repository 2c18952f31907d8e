// Physical-location record of a device: 8 bytes, the first holding the
// location detail (low four bits) and its source (high four bits).
#ifndef ORVABMIC_PHYSLOC_H
#define ORVABMIC_PHYSLOC_H

#include <cstdint>
#include <cstring>

enum PhysLocDetailIOEnum {
    PHYSLOC_DTL_IO_UNKNOWN = 0,
    PHYSLOC_DTL_IO_BUS = 1,
    PHYSLOC_DTL_IO_SBA = 2,
    PHYSLOC_DTL_IO_LBA = 3,
    PHYSLOC_DTL_IO_EXPANSION_BRIDGE = 4,
    PHYSLOC_DTL_IO_ADAPTER_SLOT = 5,
    PHYSLOC_DTL_IO_DISK = 6,
    PHYSLOC_DTL_IO_TAPE = 7,
    PHYSLOC_DTL_IO_NETWORK = 8,
    PHYSLOC_DTL_IO_SERIAL = 9,
    PHYSLOC_DTL_IO_PARALLEL = 10,
    PHYSLOC_DTL_IO_VIDEO = 11,
    PHYSLOC_DTL_IO_AUDIO = 12,
    PHYSLOC_DTL_IO_CARDCAGE = 13,
    PHYSLOC_DTL_IO_PCIE_BRIDGE = 14
};

struct physloc_t {
    uint8_t detail : 4; // PhysLocDetailIOEnum
    uint8_t source : 4;
    uint8_t subslot;
    uint8_t slot;
    uint8_t ext;
    uint8_t cell;
    uint8_t ioc;
    uint8_t bay;
    uint8_t cab;
};
static_assert(sizeof(physloc_t) == 8, "physloc_t is 8 bytes");

// Text buffer of a location: "PL" followed by the 8 bytes as 16 hex digits.
typedef char physloc_str[24];

extern const physloc_t BMC_physloc_NULL;

// 1 when the 8 bytes of LOC equal those of the null location, else 0.
static inline int BMC_physloc_NULL_test(const physloc_t *loc)
{
    return loc && memcmp(loc, &BMC_physloc_NULL, sizeof(physloc_t)) == 0 ? 1 : 0;
}

// Writes the text of LOC into BUF (always terminated); returns BUF.
char *BMC_physloc_to_str(const physloc_t *loc, physloc_str buf);
// Reads a text made by BMC_physloc_to_str; 0 when it was one, else -1.
int BMC_physloc_from_str(const char *text, physloc_t *loc);

#endif
