// Compiled by the build's negative tests with -DCASE=n: each case but 0 pairs
// a column kind with a member of the wrong type and must not compile.
#include "mib_table.h"

struct row_t {
    vesk_row_index<1> index;
    int32_t narrow;
    int64_t number;
    uint64_t count;
    char text[16];
    int text_len;
    size_t len;
    long ids[4];
    uint64_t addr;
};

const vesk_column columns[] = {
#if CASE == 0
    VESK_COL_INTEGER(1, row_t, number),  VESK_COL_COUNTER(2, row_t, count),
    VESK_COL_OCTETS(3, row_t, text, len), VESK_COL_TEXT(4, row_t, text),
#elif CASE == 1
    VESK_COL_INTEGER(1, row_t, narrow),
#elif CASE == 2
    VESK_COL_GAUGE(1, row_t, number),
#elif CASE == 3
    VESK_COL_OCTETS(1, row_t, text, text_len),
#elif CASE == 4
    VESK_COL_TEXT(1, row_t, count),
#elif CASE == 5
    VESK_COL_OID(1, row_t, ids, len),
#elif CASE == 6
    VESK_COL_IPADDRESS(1, row_t, addr),
#endif
};

#if CASE == 7
struct unindexed_row {
    int64_t number;
    vesk_row_index<1> index;
};
unindexed_row *make() { return vesk_row_create<unindexed_row>(1); }
#elif CASE == 8
row_t *make() { return vesk_row_create<row_t>(1, 2); }
#endif

int main() { return (int)(sizeof columns / sizeof columns[0]); }
