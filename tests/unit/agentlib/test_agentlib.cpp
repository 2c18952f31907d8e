/*
 * Checks the trap flag arithmetic against a table, and the effect of the status setters on the raw
 * bytes of ztkHostMibStatusArray. That array is shared global state, so its test clears it before
 * writing and clears it again at the end.
 */
#include "mib_status.h"
#include "vesk_trap.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TrapFlags, ConditionTimesFourMaskedWithSeven)
{
    const struct {
        // Only the low three bits of the condition count: 9 & 7 = 1 gives 4, and -1 & 7 = 7 gives
        // 28.
        int condition;
        int32_t value;
    } cases[] = {{2, 8}, {3, 12}, {4, 16}, {0, 0}, {1, 4}, {7, 28}, {9, 4}, {-1, 28}};
    for (auto &c : cases)
        EXPECT_EQ(vesk_trap_flags_value(c.condition), c.value) << c.condition;
}

TEST(MibStatus, OnlyNamedSlotsAreWritten)
{
    vesk_clear_mib_status();
    vesk_mib_set_revision(ZTK_MIB_NIC, 1, 45);
    vesk_mib_set_condition(ZTK_MIB_NIC, ZTK_HEALTH_NIC, 4);
    vesk_mib_set_registered(ZTK_MIB_NIC);
    vesk_mib_set_condition(ZTK_MIB_HOST, -1, 2);
    vesk_mib_set_condition(99, 999, 3); // out of range: ignored

    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(ztkHostMibStatusArray);
    EXPECT_EQ(sizeof ztkHostMibStatusArray, 80u);
    EXPECT_EQ(vesk_health_array_size(), 64u);
    EXPECT_EQ(bytes[72], 1);  // stat of entry 18
    EXPECT_EQ(bytes[73], 4);  // a failed NIC shows in byte 73
    EXPECT_EQ(bytes[74], 1);
    EXPECT_EQ(bytes[75], 45);
    EXPECT_EQ(bytes[45], 2);  // host condition, no health byte
    EXPECT_EQ(vesk_health_array()[ZTK_HEALTH_NIC], 4);
    // Counting over all 80 bytes shows that the ignored calls changed nothing elsewhere.
    int nonzero = 0;
    for (unsigned i = 0; i < 80; i++)
        nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 5);
    vesk_clear_mib_status();
    for (unsigned i = 0; i < 80; i++)
        EXPECT_EQ(bytes[i], 0);
}
