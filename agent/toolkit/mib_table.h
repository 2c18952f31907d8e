// The agent's MIB module pattern, written once for every module. A table is
// data plus its loader:
//  - a row type whose first member `index` is a vesk_row_index<N>;
//  - one column descriptor per answered column (VESK_COL_* below), checked at
//    compile time against the member it reads;
//  - a vesk_table_def made by vesk_table_of<Row>() (own container and cache)
//    or vesk_table_on<Row>() (container and cache of a data-access source);
//  - VESK_TABLE(T, Row, DEF), which defines the table's named operations:
//    init_<T>, initialize_table_<T>, <T>_handler, <T>_cache_load,
//    <T>_cache_free, <T>_createEntry, <T>_removeEntry, <T>_freeEntry and
//    <T>_freeEntry_cb; VESK_TABLE_OPS the same without init_<T>, for a module
//    whose init_<T> does more.
// A loader fills rows with vesk_row_create / vesk_row_find_or_create and hands
// each to vesk_row_commit. Scalar groups: vesk_scalar_def and VESK_SCALAR_GROUP.
// agent/README.md shows a whole table and a whole group.
#ifndef VESK_MIB_TABLE_H
#define VESK_MIB_TABLE_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <type_traits>
#include <vector>

// ---- Cache flag sets ------------------------------------------------------

enum : unsigned {
    // Rows kept and updated in place; preloaded; never freed while running.
    VESK_CACHE_KEEP_ROWS = NETSNMP_CACHE_DONT_INVALIDATE_ON_SET | NETSNMP_CACHE_DONT_FREE_BEFORE_LOAD |
                           NETSNMP_CACHE_DONT_FREE_EXPIRED | NETSNMP_CACHE_DONT_AUTO_RELEASE |
                           NETSNMP_CACHE_PRELOAD, // 31
    // Rows rebuilt at each reload; preloaded.
    VESK_CACHE_REBUILD_PRELOAD = NETSNMP_CACHE_DONT_INVALIDATE_ON_SET | NETSNMP_CACHE_DONT_FREE_EXPIRED |
                                 NETSNMP_CACHE_DONT_AUTO_RELEASE | NETSNMP_CACHE_PRELOAD, // 29
    // Rows rebuilt; loaded on first use; expired data released by the library's timer.
    VESK_CACHE_REBUILD_ON_USE = NETSNMP_CACHE_DONT_INVALIDATE_ON_SET, // 1
};
static_assert(VESK_CACHE_KEEP_ROWS == 31 && VESK_CACHE_REBUILD_PRELOAD == 29 && VESK_CACHE_REBUILD_ON_USE == 1,
              "cache flag values");

struct vesk_cache_spec {
    int timeout;    // seconds of the unscaled clock
    unsigned flags; // one of the VESK_CACHE_* sets
};

// The library cache time-out for TIMEOUT seconds under VESK_TIME_SCALE (whole
// seconds, at least 1 for a positive time-out).
int vesk_cache_timeout(int timeout);

// ---- Rows -----------------------------------------------------------------

// First member of every row: the library's index header pointing at the row's
// own index array.
template <unsigned N>
struct vesk_row_index {
    netsnmp_index oid_index;
    oid idx[N];
};

static_assert(offsetof(vesk_row_index<2>, idx) == sizeof(netsnmp_index), "the index array follows the header");

template <class Row>
struct vesk_row_traits {
    static constexpr unsigned indexes = sizeof(decltype(Row::index)::idx) / sizeof(oid);
    static_assert(std::is_standard_layout<Row>::value && std::is_trivial<Row>::value,
                  "a row is a plain record (allocated zero-filled, freed with free)");
    static_assert(std::is_same<decltype(Row::index), vesk_row_index<indexes>>::value,
                  "a row's member `index` is a vesk_row_index<N>");
    static_assert(offsetof(Row, index) == 0, "a row starts with its index header");
};

// Untyped row operations behind the templates.
void *vesk_row_alloc(size_t row_size, size_t capacity, const oid *idx, size_t n);
void *vesk_row_find(netsnmp_container *container, const oid *idx, size_t n);
// Inserts ROW unless the container already holds this very row (a row found
// by vesk_row_find_or_create); a row whose index is already taken by another
// row is freed. Returns 0, or -1 when ROW was not kept.
int vesk_row_commit(netsnmp_container *container, void *row);
void vesk_row_remove(netsnmp_container *container, void *row);
// Every row of CONTAINER, in the container's order.
std::vector<void *> vesk_row_list(netsnmp_container *container);
void vesk_row_free(void *row);
void vesk_row_free_cb(void *row, void *context);
// Writes the "Re-Use old entry" debug line under TOKEN.
void vesk_row_log_reuse(const char *token);

// A zero-filled row with one index value per index (not inserted); null when
// out of memory.
template <class Row, class... I>
Row *vesk_row_create(I... idx)
{
    static_assert(sizeof...(I) == vesk_row_traits<Row>::indexes, "one value per index");
    const oid values[] = {static_cast<oid>(idx)...};
    return static_cast<Row *>(vesk_row_alloc(sizeof(Row), vesk_row_traits<Row>::indexes, values, sizeof...(I)));
}

// For loaders that keep their rows (flags 31): the row already in CONTAINER
// under these index values (logged under TOKEN as re-used), else a new one.
// Either way the loader fills every column and calls vesk_row_commit.
template <class Row, class... I>
Row *vesk_row_find_or_create(netsnmp_container *container, const char *token, I... idx)
{
    static_assert(sizeof...(I) == vesk_row_traits<Row>::indexes, "one value per index");
    const oid values[] = {static_cast<oid>(idx)...};
    if (void *old = vesk_row_find(container, values, sizeof...(I))) {
        vesk_row_log_reuse(token);
        return static_cast<Row *>(old);
    }
    return vesk_row_create<Row>(idx...);
}

template <class Row>
std::vector<Row *> vesk_rows(netsnmp_container *container)
{
    std::vector<Row *> out;
    for (void *r : vesk_row_list(container))
        out.push_back(static_cast<Row *>(r));
    return out;
}

// Copies TEXT into a fixed column buffer of CAP bytes (cut to CAP - 1 and
// terminated); returns the stored length.
size_t vesk_copy_column(char *buf, size_t cap, const char *text);
// The same for a buffer answered with its stored length, which may be filled
// to its full CAP bytes (then not terminated).
size_t vesk_copy_octets(char *buf, size_t cap, const char *text);

// ---- Column descriptors ---------------------------------------------------

enum class vesk_col_kind : unsigned char {
    integer,      // INTEGER from a 64-bit integer
    unsigned_int, // Counter32, Gauge32, TimeTicks from uint64_t
    fixed,        // OCTET STRING: the whole buffer
    octets,       // OCTET STRING: buffer with a stored length (size_t)
    text,         // OCTET STRING: zero-terminated text in a buffer
    object_id,    // OBJECT IDENTIFIER: oid array with a stored count (size_t)
    ipaddress,    // IpAddress: uint32_t, the four bytes in network order
    computed,     // answered by a hook
};

// Sets VAR for a computed column; returns SNMP_ERR_NOERROR, or
// SNMP_NOSUCHOBJECT when the row has no value for it.
typedef int (*vesk_column_hook)(const void *row, netsnmp_variable_list *var);

struct vesk_column {
    unsigned number;
    vesk_col_kind kind;
    u_char type;       // ASN type answered
    size_t offset;     // of the member
    size_t size;       // of the member
    size_t len_offset; // of the stored length (octets, object_id)
    vesk_column_hook hook;
};

namespace vesk_col {

template <class T>
constexpr bool is_byte_buffer =
    std::is_array<T>::value && std::extent<T>::value > 0 &&
    (std::is_same<std::remove_extent_t<T>, char>::value || std::is_same<std::remove_extent_t<T>, u_char>::value);

template <class M>
constexpr vesk_column integer(unsigned n, size_t off)
{
    static_assert(std::is_same<M, int64_t>::value || std::is_same<M, uint64_t>::value,
                  "an INTEGER column reads a 64-bit integer member");
    return {n, vesk_col_kind::integer, ASN_INTEGER, off, sizeof(M), 0, nullptr};
}

template <u_char Type, class M>
constexpr vesk_column unsigned_int(unsigned n, size_t off)
{
    static_assert(Type == ASN_COUNTER || Type == ASN_GAUGE || Type == ASN_TIMETICKS, "Counter32, Gauge32 or TimeTicks");
    static_assert(std::is_same<M, uint64_t>::value, "a Counter32, Gauge32 or TimeTicks column reads a uint64_t member");
    return {n, vesk_col_kind::unsigned_int, Type, off, sizeof(M), 0, nullptr};
}

template <class M>
constexpr vesk_column fixed(unsigned n, size_t off)
{
    static_assert(is_byte_buffer<M>, "a fixed OCTET STRING column reads a char or u_char array");
    return {n, vesk_col_kind::fixed, ASN_OCTET_STR, off, sizeof(M), 0, nullptr};
}

template <class M, class L>
constexpr vesk_column octets(unsigned n, size_t off, size_t len_off)
{
    static_assert(is_byte_buffer<M>, "an OCTET STRING column reads a char or u_char array");
    static_assert(std::is_same<L, size_t>::value, "an OCTET STRING column's stored length is a size_t");
    return {n, vesk_col_kind::octets, ASN_OCTET_STR, off, sizeof(M), len_off, nullptr};
}

template <class M>
constexpr vesk_column text(unsigned n, size_t off)
{
    static_assert(std::is_array<M>::value && std::is_same<std::remove_extent_t<M>, char>::value &&
                      std::extent<M>::value > 0,
                  "a text column reads a char array");
    return {n, vesk_col_kind::text, ASN_OCTET_STR, off, sizeof(M), 0, nullptr};
}

template <class M, class L>
constexpr vesk_column object_id(unsigned n, size_t off, size_t len_off)
{
    static_assert(std::is_array<M>::value && std::is_same<std::remove_extent_t<M>, oid>::value &&
                      std::extent<M>::value > 0,
                  "an OBJECT IDENTIFIER column reads an oid array");
    static_assert(std::is_same<L, size_t>::value, "an OBJECT IDENTIFIER column's stored count is a size_t");
    return {n, vesk_col_kind::object_id, ASN_OBJECT_ID, off, sizeof(M), len_off, nullptr};
}

template <class M>
constexpr vesk_column ipaddress(unsigned n, size_t off)
{
    static_assert(std::is_same<M, uint32_t>::value, "an IpAddress column reads a uint32_t member");
    return {n, vesk_col_kind::ipaddress, ASN_IPADDRESS, off, sizeof(M), 0, nullptr};
}

template <class Row, int (*F)(const Row &, netsnmp_variable_list *)>
int computed_thunk(const void *row, netsnmp_variable_list *var)
{
    return F(*static_cast<const Row *>(row), var);
}

template <class Row, int (*F)(const Row &, netsnmp_variable_list *)>
constexpr vesk_column computed(unsigned n)
{
    return {n, vesk_col_kind::computed, 0, 0, 0, 0, computed_thunk<Row, F>};
}

} // namespace vesk_col

// One line per column: number, row type, member (and its stored length).
#define VESK_COL_INTEGER(n, Row, m) vesk_col::integer<decltype(Row::m)>(n, offsetof(Row, m))
#define VESK_COL_COUNTER(n, Row, m) vesk_col::unsigned_int<ASN_COUNTER, decltype(Row::m)>(n, offsetof(Row, m))
#define VESK_COL_GAUGE(n, Row, m) vesk_col::unsigned_int<ASN_GAUGE, decltype(Row::m)>(n, offsetof(Row, m))
#define VESK_COL_TIMETICKS(n, Row, m) vesk_col::unsigned_int<ASN_TIMETICKS, decltype(Row::m)>(n, offsetof(Row, m))
#define VESK_COL_FIXED(n, Row, m) vesk_col::fixed<decltype(Row::m)>(n, offsetof(Row, m))
#define VESK_COL_OCTETS(n, Row, m, len) \
    vesk_col::octets<decltype(Row::m), decltype(Row::len)>(n, offsetof(Row, m), offsetof(Row, len))
#define VESK_COL_TEXT(n, Row, m) vesk_col::text<decltype(Row::m)>(n, offsetof(Row, m))
#define VESK_COL_OID(n, Row, m, len) \
    vesk_col::object_id<decltype(Row::m), decltype(Row::len)>(n, offsetof(Row, m), offsetof(Row, len))
#define VESK_COL_IPADDRESS(n, Row, m) vesk_col::ipaddress<decltype(Row::m)>(n, offsetof(Row, m))
// HOOK: int hook(const Row &, netsnmp_variable_list *).
#define VESK_COL_COMPUTED(n, Row, hook) vesk_col::computed<Row, hook>(n)

// Answers column COL of ROW from COLUMNS into VAR; SNMP_ERR_NOERROR, or
// SNMP_NOSUCHOBJECT for a column not described (or a hook without a value).
int vesk_column_answer(const vesk_column *columns, size_t count, const void *row, unsigned col,
                       netsnmp_variable_list *var);

// ---- Tables ---------------------------------------------------------------

// Fills or updates the rows of a container; 0, or -1 when the source is unavailable.
typedef int (*vesk_table_loader)(netsnmp_container *container);

// A container and cache that belong to a table's data-access code, made on
// first use: container "<name>:table_container" named "<name> container",
// cache over ROOT with its loader. VESK_DATA_SOURCE defines the accessors.
struct vesk_data_source {
    const char *name;
    const oid *root;
    size_t root_len;
    vesk_cache_spec cache;
    vesk_table_loader load;
};

struct vesk_table_def {
    const char *name;  // e.g. "ztkNicIfLogMapTable"
    const oid *root;   // table OID
    size_t root_len;
    unsigned num_indexes; // one ASN_INTEGER per index
    unsigned max_column;  // min_column is 1
    // Own container and cache:
    vesk_cache_spec cache;
    vesk_table_loader load; // data-access loader
    bool direct_load;       // call the loader once right after registering
    // Or the data-access variant (read-only plus GETBULK):
    netsnmp_container *(*source_container)(void);
    netsnmp_cache *(*source_cache)(void);
    const vesk_column *columns;
    size_t column_count;
};

// A table with its own container and cache.
template <class Row, size_t R, size_t C>
constexpr vesk_table_def vesk_table_of(const char *name, const oid (&root)[R], unsigned max_column,
                                       vesk_cache_spec cache, vesk_table_loader load,
                                       const vesk_column (&columns)[C], bool direct_load = false)
{
    return {name, root, R, vesk_row_traits<Row>::indexes, max_column, cache, load, direct_load,
            nullptr, nullptr, columns, C};
}

// A table over the container and cache of its data-access code.
template <class Row, size_t R, size_t C>
constexpr vesk_table_def vesk_table_on(const char *name, const oid (&root)[R], unsigned max_column,
                                       netsnmp_container *(*source_container)(void),
                                       netsnmp_cache *(*source_cache)(void), const vesk_column (&columns)[C])
{
    return {name, root, R, vesk_row_traits<Row>::indexes, max_column, {0, 0}, nullptr, false,
            source_container, source_cache, columns, C};
}

// Run-time state of one registered table.
struct vesk_table {
    const vesk_table_def *def = nullptr;
    netsnmp_container *container = nullptr;
    netsnmp_cache *cache = nullptr;
    bool registered = false;
};

// Registers the table in the pattern's order; returns 0, or -1 after logging
// the failed step and releasing what was built.
int vesk_table_register(vesk_table *t, const vesk_table_def *def, Netsnmp_Node_Handler *handler,
                        NetsnmpCacheLoad *load_hook, NetsnmpCacheFree *free_hook);
// The GET-only column handler.
int vesk_table_handle(vesk_table *t, netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
// Cache hooks: NAME is the table's (or data source's) name for the log texts,
// TIMEOUT the cache's seconds (before scaling).
int vesk_table_cache_load(const char *name, vesk_table_loader load, int timeout, netsnmp_cache *cache, void *magic);
// Called by a loader while one of its sources has not loaded yet: the rows
// are answered, and the next request loads again rather than a cache period
// later.
void vesk_load_incomplete(void);
void vesk_table_cache_free(const char *name, netsnmp_cache *cache, void *magic);

// Defines the named operations of table T over rows of type Row, but for
// init_<T>: for a module whose init_<T> does more than register the table
// (it calls initialize_table_<T> itself).
#define VESK_TABLE_OPS(T, Row, DEF)                                                                     \
    static vesk_table T##_state;                                                                        \
    int T##_handler(netsnmp_mib_handler *, netsnmp_handler_registration *,                              \
                    netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)                \
    {                                                                                                   \
        return vesk_table_handle(&T##_state, reqinfo, requests);                                        \
    }                                                                                                   \
    int T##_cache_load(netsnmp_cache *cache, void *magic)                                               \
    {                                                                                                   \
        return vesk_table_cache_load(#T, (DEF).load, (DEF).cache.timeout, cache, magic);                \
    }                                                                                                   \
    void T##_cache_free(netsnmp_cache *cache, void *magic) { vesk_table_cache_free(#T, cache, magic); } \
    void initialize_table_##T(void)                                                                     \
    {                                                                                                   \
        vesk_table_register(&T##_state, &(DEF), T##_handler, T##_cache_load, T##_cache_free);           \
    }                                                                                                   \
    template <class... I>                                                                               \
    Row *T##_createEntry(netsnmp_container *, I... idx)                                                 \
    {                                                                                                   \
        return vesk_row_create<Row>(idx...);                                                            \
    }                                                                                                   \
    [[maybe_unused]] void T##_removeEntry(netsnmp_container *container, Row *row)                       \
    {                                                                                                   \
        vesk_row_remove(container, row);                                                                \
    }                                                                                                   \
    [[maybe_unused]] void T##_freeEntry(Row *row) { vesk_row_free(row); }                               \
    void T##_freeEntry_cb(void *row, void *context) { vesk_row_free_cb(row, context); }

// Defines the named operations of table T over rows of type Row.
#define VESK_TABLE(T, Row, DEF)                                                                         \
    VESK_TABLE_OPS(T, Row, DEF)                                                                         \
    void init_##T(void) { initialize_table_##T(); }

// The container and cache of a data-access source S (a vesk_data_source):
// defines S_container(), S_cache() and the cache hooks S_cache_load and
// S_cache_free.
netsnmp_container *vesk_data_source_container(const vesk_data_source *s, netsnmp_container **slot);
netsnmp_cache *vesk_data_source_cache(const vesk_data_source *s, netsnmp_container *container,
                                      NetsnmpCacheLoad *load_hook, NetsnmpCacheFree *free_hook, netsnmp_cache **slot);
#define VESK_DATA_SOURCE(S, SOURCE)                                                                     \
    static netsnmp_container *S##_container_slot;                                                       \
    static netsnmp_cache *S##_cache_slot;                                                               \
    int S##_cache_load(netsnmp_cache *cache, void *magic)                                               \
    {                                                                                                   \
        return vesk_table_cache_load((SOURCE).name, (SOURCE).load, (SOURCE).cache.timeout, cache, magic); \
    }                                                                                                   \
    void S##_cache_free(netsnmp_cache *cache, void *magic)                                              \
    {                                                                                                   \
        vesk_table_cache_free((SOURCE).name, cache, magic);                                             \
    }                                                                                                   \
    netsnmp_container *S##_container(void) { return vesk_data_source_container(&(SOURCE), &S##_container_slot); } \
    netsnmp_cache *S##_cache(void)                                                                      \
    {                                                                                                   \
        return vesk_data_source_cache(&(SOURCE), S##_container(), S##_cache_load, S##_cache_free,       \
                                      &S##_cache_slot);                                                 \
    }

// ---- Loads forced by a module's status check --------------------------------

// A loader's gate: true when *FORCE is set or *NEXT has been reached (the
// load runs); then *FORCE is cleared and *NEXT set INTERVAL seconds ahead.
bool vesk_load_due(int *force, time_t *next, int interval);
// A status check: unless before *CHECK, sets *CHECK INTERVAL seconds ahead,
// sets *FORCE and runs LOAD on the container of the cache registered at ROOT
// (when there is one).
void vesk_check_and_load(time_t *check, int interval, int *force, const oid *root, size_t root_len,
                         vesk_table_loader load);

// ---- Scalar groups ---------------------------------------------------------

struct vesk_scalar_def {
    const char *name; // registration name
    const oid *root;  // group OID
    size_t root_len;
    unsigned first, last;
    // The value of a known object (true), or false for an unknown one.
    bool (*value)(unsigned object, long *value);
    // Names in the texts "unknown mode (%d) in <mode_name>\n" and
    // "unknown object (%lu) in <object_name>\n".
    const char *mode_name;
    const char *object_name;
};

// Registers the group at its OID: the whole subtree below it is the group's,
// so no table may lie under it.
int vesk_scalar_group_register(const vesk_scalar_def *def, Netsnmp_Node_Handler *handler);
// Registers the group's one object (FIRST equal to LAST) at its own OID, for
// an object whose parent also holds a table.
int vesk_scalar_register(const vesk_scalar_def *def, Netsnmp_Node_Handler *handler);
// The object number of a scalar-group request (sub-identifier right below the group OID).
unsigned long vesk_scalar_object(const netsnmp_handler_registration *reginfo, const netsnmp_request_info *request);
// Answers an INTEGER scalar (a pointer to a 64-bit value, length 8).
void vesk_scalar_answer(netsnmp_request_info *request, long value);
// The group handler: non-GET modes log and give genErr; unknown objects log
// and give noSuchObject.
int vesk_scalar_group_handle(const vesk_scalar_def *def, netsnmp_handler_registration *reginfo,
                             netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);

// The handler G_handler of scalar group G.
#define VESK_SCALAR_HANDLER_(G, DEF)                                                                    \
    int G##_handler(netsnmp_mib_handler *, netsnmp_handler_registration *reginfo,                       \
                    netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)                \
    {                                                                                                   \
        return vesk_scalar_group_handle(&(DEF), reginfo, reqinfo, requests);                            \
    }

// Defines G_handler and initialize_G for scalar group G.
#define VESK_SCALAR_GROUP(G, DEF)                                                                       \
    VESK_SCALAR_HANDLER_(G, DEF)                                                                        \
    void initialize_##G(void) { vesk_scalar_group_register(&(DEF), G##_handler); }

// The same for a group of one object registered at its own OID.
#define VESK_SCALAR(G, DEF)                                                                             \
    VESK_SCALAR_HANDLER_(G, DEF)                                                                        \
    void initialize_##G(void) { vesk_scalar_register(&(DEF), G##_handler); }

#endif
