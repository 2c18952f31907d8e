/*
 * Keeps revision, condition and registration flags per MIB, with conditions mirrored in a health
 * array whose storage and size the linked program supplies. Setters silently ignore out-of-range
 * indexes.
 */
#include "mib_status.h"

#include <cstring>

MibStatusEntry ztkHostMibStatusArray[ZTK_MIB_STATUS_ENTRIES];

static bool valid_mib(int mib)
{
    return mib >= 0 && mib < ZTK_MIB_STATUS_ENTRIES;
}

void vesk_clear_mib_status(void)
{
    memset(ztkHostMibStatusArray, 0, sizeof ztkHostMibStatusArray);
    memset(vesk_health_array(), 0, vesk_health_array_size());
}

void vesk_mib_set_revision(int mib, unsigned char major, unsigned char minor)
{
    if (!valid_mib(mib))
        return;
    ztkHostMibStatusArray[mib].major = major;
    ztkHostMibStatusArray[mib].minor = minor;
}

// The two indexes are checked separately, so one can be stored while the other is skipped. Health
// index 70 fits a 256-byte array but is dropped with 64 bytes.
void vesk_mib_set_condition(int mib, int health, unsigned char cond)
{
    if (valid_mib(mib))
        ztkHostMibStatusArray[mib].cond = cond;
    if (health >= 0 && (size_t)health < vesk_health_array_size())
        vesk_health_array()[health] = cond;
}

void vesk_mib_set_registered(int mib)
{
    if (valid_mib(mib))
        ztkHostMibStatusArray[mib].stat = 1;
}

// Returns false for an unknown object or a health index out of range, leaving *value untouched.
bool vesk_mib_revision_value(unsigned object, unsigned char major, unsigned char minor, int health, long *value)
{
    switch (object) {
    case 1:
        *value = major;
        return true;
    case 2:
        *value = minor;
        return true;
    case 3:
        if (health < 0 || (size_t)health >= vesk_health_array_size())
            return false;
        *value = vesk_health_array()[health];
        return true;
    }
    return false;
}
