// ztkNicIfLogMapTable (1.3.6.1.4.1.232.18.2.2.1): one row per logical
// interface of the NIC model, and the overall-condition scalar beside it.
#include "ztkNic.h"

#include <cstring>

#include "mib_table.h"

namespace {

// Publishes one row per logical interface of the NIC model, and the model's overall condition as a
// scalar. The loader locks the model once, keys each row by MapIndex and hands fill the whole
// model, because a row mixes the logical interface with the physical adapter at the same position.
// Rows are kept and refilled across loads, so variable-length columns carry their own length,
// which fill resets each time. The scalar bypasses the table's rows and reads the model under a
// lock of its own.
struct ztkNicIfLogMapTable_entry {
    vesk_row_index<1> index;
    int64_t ztkNicIfLogMapIndex;
    u_char ztkNicIfLogMapIfNumber[4];
    char ztkNicIfLogMapDescription[256];
    int64_t ztkNicIfLogMapGroupType, ztkNicIfLogMapAdapterCount, ztkNicIfLogMapAdapterOKCount;
    u_char ztkNicIfLogMapPhysicalAdapters[16];
    // Length in use of the array above, set by counted_bytes; the same pairing holds for the MAC
    // address and VLAN lists.
    size_t ztkNicIfLogMapPhysicalAdapters_len;
    u_char ztkNicIfLogMapMACAddress[6];
    size_t ztkNicIfLogMapMACAddress_len;
    int64_t ztkNicIfLogMapSwitchoverMode, ztkNicIfLogMapCondition, ztkNicIfLogMapStatus;
    uint64_t ztkNicIfLogMapNumSwitchovers;
    char ztkNicIfLogMapHwLocation[256];
    uint64_t ztkNicIfLogMapSpeed;
    int64_t ztkNicIfLogMapVlanCount;
    u_char ztkNicIfLogMapVlans[256];
    size_t ztkNicIfLogMapVlans_len;
    uint64_t ztkNicIfLogMapLastChange;
    int64_t ztkNicIfLogMapAdvancedTeaming;
    uint64_t ztkNicIfLogMapSpeedMbps;
    char ztkNicIfLogMapIPV6Address[256];
    char ztkNicIfLogMapLACNumber[256];
    int64_t ztkNicIfLogMapDHCP;
    char ztkNicIfLogMapPciLocation[256];
};
using Row = ztkNicIfLogMapTable_entry;

const vesk_column ztkNicIfLogMapTable_columns[] = {
    VESK_COL_INTEGER(1, Row, ztkNicIfLogMapIndex),
    VESK_COL_FIXED(2, Row, ztkNicIfLogMapIfNumber),
    VESK_COL_TEXT(3, Row, ztkNicIfLogMapDescription),
    VESK_COL_INTEGER(4, Row, ztkNicIfLogMapGroupType),
    VESK_COL_INTEGER(5, Row, ztkNicIfLogMapAdapterCount),
    VESK_COL_INTEGER(6, Row, ztkNicIfLogMapAdapterOKCount),
    VESK_COL_OCTETS(7, Row, ztkNicIfLogMapPhysicalAdapters, ztkNicIfLogMapPhysicalAdapters_len),
    VESK_COL_OCTETS(8, Row, ztkNicIfLogMapMACAddress, ztkNicIfLogMapMACAddress_len),
    VESK_COL_INTEGER(9, Row, ztkNicIfLogMapSwitchoverMode),
    VESK_COL_INTEGER(10, Row, ztkNicIfLogMapCondition),
    VESK_COL_INTEGER(11, Row, ztkNicIfLogMapStatus),
    VESK_COL_COUNTER(12, Row, ztkNicIfLogMapNumSwitchovers),
    VESK_COL_TEXT(13, Row, ztkNicIfLogMapHwLocation),
    VESK_COL_GAUGE(14, Row, ztkNicIfLogMapSpeed),
    VESK_COL_INTEGER(15, Row, ztkNicIfLogMapVlanCount),
    VESK_COL_OCTETS(16, Row, ztkNicIfLogMapVlans, ztkNicIfLogMapVlans_len),
    VESK_COL_TIMETICKS(17, Row, ztkNicIfLogMapLastChange),
    VESK_COL_INTEGER(18, Row, ztkNicIfLogMapAdvancedTeaming),
    VESK_COL_GAUGE(19, Row, ztkNicIfLogMapSpeedMbps),
    VESK_COL_TEXT(20, Row, ztkNicIfLogMapIPV6Address),
    VESK_COL_TEXT(21, Row, ztkNicIfLogMapLACNumber),
    VESK_COL_INTEGER(22, Row, ztkNicIfLogMapDHCP),
    VESK_COL_TEXT(23, Row, ztkNicIfLogMapPciLocation),
};

// The first COUNT bytes (at most CAP - 1) of SRC, ended with a zero byte;
// returns the length up to the first zero byte.
size_t counted_bytes(u_char *dst, size_t cap, const char *src, long count)
{
    // Clearing the whole buffer removes what an earlier load left in a re-used row, and guarantees
    // the zero byte that ends the copy.
    memset(dst, 0, cap);
    // A negative count is taken as zero; cast directly it would become a huge size.
    size_t n = count < 0 ? 0 : (size_t)count;
    // Leaves room for the closing zero byte: with a 16-byte buffer, a count of 20 copies 15 bytes.
    if (n > cap - 1)
        n = cap - 1;
    // Copies n bytes even past a zero byte in src, so src must have that many readable.
    memcpy(dst, src, n);
    // The length can be less than count: the bytes 1, 2, 0, 4 with count 4 give 2.
    return strnlen(reinterpret_cast<const char *>(dst), cap);
}

void fill(Row *r, const ztkNic_t &m, int i)
{
    const ztkNicIfLogical_t &l = m.pIfLog[i];
    // Logical and physical rows are paired by position, not by any index they hold. With four
    // adapters, a fifth logical interface (i = 4) gets a null p, which the code below has to allow
    // for.
    const ztkNicIfPhysical_t *p = m.pIfPhys && i < m.NumPhysNics ? &m.pIfPhys[i] : nullptr;
    r->ztkNicIfLogMapIndex = l.MapIndex;
    memcpy(r->ztkNicIfLogMapIfNumber, l.MapIfNumber, 4);
    vesk_copy_column(r->ztkNicIfLogMapDescription, sizeof r->ztkNicIfLogMapDescription, l.MapDescription);
    r->ztkNicIfLogMapGroupType = l.MapGroupType;
    r->ztkNicIfLogMapAdapterCount = l.MapAdapterCount;
    r->ztkNicIfLogMapAdapterOKCount = l.MapAdapterOKCount;
    r->ztkNicIfLogMapPhysicalAdapters_len =
        counted_bytes(r->ztkNicIfLogMapPhysicalAdapters, sizeof r->ztkNicIfLogMapPhysicalAdapters,
                      l.MapPhysicalAdapters, l.MapAdapterCount);
    // Without a paired adapter the length 0 makes the column empty; bytes of an earlier load may
    // stay in the array but lie outside that length.
    if (p) {
        memcpy(r->ztkNicIfLogMapMACAddress, p->AdapterMACAddress, 6);
        r->ztkNicIfLogMapMACAddress_len = 6;
    } else {
        r->ztkNicIfLogMapMACAddress_len = 0;
    }
    r->ztkNicIfLogMapSwitchoverMode = l.MapSwitchoverMode;
    r->ztkNicIfLogMapCondition = l.MapCondition;
    r->ztkNicIfLogMapStatus = l.MapStatus;
    // Keeps the low 32 bits, so a negative value is not sign-extended into the 64-bit member.
    r->ztkNicIfLogMapNumSwitchovers = (uint32_t)l.MapNumSwitchovers;
    vesk_copy_column(r->ztkNicIfLogMapHwLocation, sizeof r->ztkNicIfLogMapHwLocation, l.MapHwLocation);
    // Speed is given only for an interface other than loopback whose paired adapter had link at
    // boot and whose own status is 2. The test of p must come before its use.
    bool up = strcmp(l.InterfaceName, "lo") != 0 && p && p->link_status_at_boot == 1 && l.MapStatus == 2;
    // The two speed columns differ on fast links: 10000 Mbps reads 10000 here but 0 in bits per
    // second, since nic_speed_bps gives 0 for what exceeds 32 bits. When up is false both are 0.
    r->ztkNicIfLogMapSpeedMbps = up ? l.MapSpeedMbps : 0;
    r->ztkNicIfLogMapSpeed = up ? nic_speed_bps(l.MapSpeedMbps) : 0;
    // Published unclipped, while the list below holds at most 255 bytes and ends at the first zero
    // byte, so its length may be smaller than this count.
    r->ztkNicIfLogMapVlanCount = l.VlanCount;
    r->ztkNicIfLogMapVlans_len =
        counted_bytes(r->ztkNicIfLogMapVlans, sizeof r->ztkNicIfLogMapVlans, l.MapVlans, (long)l.VlanCount);
    // Scaled to the hundredths of a second that TimeTicks use, and held to 32 bits.
    r->ztkNicIfLogMapLastChange = (uint32_t)(iGetIfLastChange(l.InterfaceName) * 100u);
    r->ztkNicIfLogMapAdvancedTeaming = 0;
    vesk_copy_column(r->ztkNicIfLogMapIPV6Address, sizeof r->ztkNicIfLogMapIPV6Address, l.MapIPV6Address);
    // This column carries the interface name.
    vesk_copy_column(r->ztkNicIfLogMapLACNumber, sizeof r->ztkNicIfLogMapLACNumber, l.InterfaceName);
    r->ztkNicIfLogMapDHCP = l.ipv6_dhcp;
    vesk_copy_column(r->ztkNicIfLogMapPciLocation, sizeof r->ztkNicIfLogMapPciLocation, l.MapHwPciLocation);
}

const oid ztkNicIfLogMapTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 2, 1};
// The kept rows are why fill has to write each column or its length on every load.
const vesk_table_def ztkNicIfLogMapTable_def =
    vesk_table_of<Row>("ztkNicIfLogMapTable", ztkNicIfLogMapTable_oid, 23, {60, VESK_CACHE_KEEP_ROWS},
                       netsnmp_arch_iflog_container_load, ztkNicIfLogMapTable_columns, true);

bool overall_condition_value(unsigned object, long *value)
{
    if (object != 2)
        return false;
    *value = get_ztkNicIfLogMapOverallCondition();
    return true;
}

const oid ztkNicIfLogMapOverallCondition_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 2};
const vesk_scalar_def ztkNicIfLogMapOverallCondition_def = {
    "ztkNicIfLogMapOverallCondition", ztkNicIfLogMapOverallCondition_oid,
    OID_LENGTH(ztkNicIfLogMapOverallCondition_oid), 2, 2, overall_condition_value,
    "ztkNicIfLogMapOverallCondition_handler", "ztkNicIfLogMapOverallCondition_handler"};

} // namespace

int netsnmp_arch_iflog_container_load(netsnmp_container *container)
{
    NicModelReader m;
    // A null list loads no rows. Both lambdas use m by reference, which is sound because
    // nic_update_rows calls them before the reader goes out of scope.
    nic_update_rows<Row>(container, m->pIfLog ? m->NumLogNics : 0, [&](int i) { return m->pIfLog[i].MapIndex; },
                         [&](Row *r, int i) { fill(r, *m, i); });
    return 0;
}

int get_ztkNicIfLogMapOverallCondition(void)
{
    NicModelReader m;
    return m->MapOverallCondition;
}

VESK_TABLE(ztkNicIfLogMapTable, Row, ztkNicIfLogMapTable_def)
VESK_SCALAR(ztkNicIfLogMapOverallCondition, ztkNicIfLogMapOverallCondition_def)
