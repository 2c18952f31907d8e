// The agent's MIB module pattern, written once for every module:
//  - container tables: handler registration, row container, cache with a
//    timeout and one of three flag sets, a GET-only column handler;
//  - scalar groups answered by one handler;
//  - the value setters every column and scalar uses.
//
// A module describes each table with a vesk_table_def and keeps its names
// visible with VESK_TABLE_FUNCTIONS, which defines the table's
// initialize_table_<T>, <T>_handler, <T>_createEntry, <T>_removeEntry,
// <T>_freeEntry and <T>_freeEntry_cb, and the cache hooks <T>_cache_load and
// <T>_cache_free, all forwarding to the shared code below.
#ifndef VESK_MIB_TABLE_H
#define VESK_MIB_TABLE_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstddef>
#include <cstdint>

// Cache flag sets of the pattern.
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

// Fills or updates the rows of a table; 0, or -1 when the source is unavailable.
typedef int (*vesk_table_loader)(netsnmp_container *container);
// Sets VAR from column COL of ROW; returns SNMP_ERR_NOERROR, or SNMP_NOSUCHOBJECT
// for a column the table does not answer.
typedef int (*vesk_table_column)(void *row, unsigned col, netsnmp_variable_list *var);

struct vesk_table_def {
    const char *name;          // e.g. "ztkNicIfLogMapTable"
    const oid *root;           // table OID
    size_t root_len;
    unsigned num_indexes;      // one ASN_INTEGER per index
    unsigned max_column;       // min_column is 1
    int cache_timeout;         // seconds
    unsigned cache_flags;      // one of the VESK_CACHE_* sets
    vesk_table_loader load;    // data-access loader
    vesk_table_column column;  // column values
    bool direct_load;          // call the loader once right after registering
    size_t row_size;           // sizeof the row record (createEntry)
    size_t max_indexes;        // capacity of the row's index array
};

// Run-time state of one registered table.
struct vesk_table {
    const vesk_table_def *def = nullptr;
    netsnmp_container *container = nullptr;
    netsnmp_cache *cache = nullptr;
    bool registered = false;
};

// Every row record starts with this header: the library's index header
// pointing at the row's own index array.
struct vesk_row_header {
    netsnmp_index oid_index;
};

// Registers the table in the pattern's order; returns 0, or -1 after logging
// the failed step and releasing what was built.
int vesk_table_register(vesk_table *t, const vesk_table_def *def, Netsnmp_Node_Handler *handler,
                        NetsnmpCacheLoad *load_hook, NetsnmpCacheFree *free_hook);
// The GET-only column handler.
int vesk_table_handle(vesk_table *t, netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
// Cache hooks.
int vesk_table_cache_load(vesk_table *t, netsnmp_cache *cache, void *magic);
void vesk_table_cache_free(vesk_table *t, netsnmp_cache *cache, void *magic);
// Row life cycle. create: zero-filled row of def->row_size with the index
// values stored and the header pointed at them (not inserted).
void *vesk_table_create_row(const vesk_table *t, const oid *idx, size_t n);
void vesk_table_remove_row(netsnmp_container *container, void *row);
void vesk_table_free_row(void *row);
// For loaders of flags-31 tables: the row with these index values, or null.
void *vesk_table_find_row(netsnmp_container *container, const oid *idx, size_t n);
// Inserts ROW; frees it and returns -1 when its index is already present.
int vesk_table_insert_row(netsnmp_container *container, void *row);

// Value setters.
void vesk_set_integer(netsnmp_variable_list *var, u_char type, uint64_t value);
void vesk_set_string(netsnmp_variable_list *var, const char *buf, size_t len);
void vesk_set_ipaddress(netsnmp_variable_list *var, uint32_t addr_network_order);
// Copies TEXT into a fixed column buffer of CAP bytes; returns the stored length.
size_t vesk_copy_column(char *buf, size_t cap, const char *text);

// ---- Scalar groups ---------------------------------------------------------

struct vesk_scalar_def {
    const char *name;
    const oid *root;
    size_t root_len;
    unsigned first, last;
    Netsnmp_Node_Handler *handler;
};
int vesk_scalar_group_register(const vesk_scalar_def *def);
// The object number of a scalar-group request (sub-identifier right below the group OID).
unsigned vesk_scalar_object(netsnmp_handler_registration *reginfo, netsnmp_request_info *request);
// Answers an INTEGER scalar (a pointer to a 64-bit value, length 8, as the agent does).
void vesk_scalar_answer(netsnmp_request_info *request, long value);
// Scalar-group handler body: GETTER returns true with *value for a known object.
// Non-GET modes log MODE_FMT (with the mode number) and give genErr; unknown
// objects log OBJECT_FMT (with the object number) and give noSuchObject.
int vesk_scalar_group_handle(netsnmp_handler_registration *reginfo, netsnmp_agent_request_info *reqinfo,
                             netsnmp_request_info *requests, bool (*getter)(unsigned object, long *value),
                             const char *mode_fmt, const char *object_fmt);

// Defines the named operations of table T (state variable STATE, definition DEF).
#define VESK_TABLE_FUNCTIONS(T, STATE, DEF)                                                             \
    static vesk_table STATE;                                                                            \
    int T##_handler(netsnmp_mib_handler *, netsnmp_handler_registration *,                              \
                    netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)                \
    {                                                                                                   \
        return vesk_table_handle(&STATE, reqinfo, requests);                                            \
    }                                                                                                   \
    static int T##_cache_load(netsnmp_cache *cache, void *magic)                                        \
    {                                                                                                   \
        return vesk_table_cache_load(&STATE, cache, magic);                                             \
    }                                                                                                   \
    static void T##_cache_free(netsnmp_cache *cache, void *magic)                                       \
    {                                                                                                   \
        vesk_table_cache_free(&STATE, cache, magic);                                                    \
    }                                                                                                   \
    void initialize_table_##T(void)                                                                     \
    {                                                                                                   \
        vesk_table_register(&STATE, &(DEF), T##_handler, T##_cache_load, T##_cache_free);               \
    }                                                                                                   \
    void *T##_createEntry(netsnmp_container *, const oid *idx, size_t n)                                \
    {                                                                                                   \
        return vesk_table_create_row(&STATE, idx, n);                                                   \
    }                                                                                                   \
    void T##_removeEntry(netsnmp_container *container, void *row) { vesk_table_remove_row(container, row); } \
    void T##_freeEntry(void *row) { vesk_table_free_row(row); }                                         \
    void T##_freeEntry_cb(void *row, void *) { vesk_table_free_row(row); }

#endif
