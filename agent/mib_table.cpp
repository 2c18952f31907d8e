/*
 * Builds read-only SNMP tables and scalar groups on the net-snmp helpers and answers their GET
 * requests. Registration ties a row container to a cache, whose hooks fill the container through
 * the definition's loader and empty it again; the request handler then reads columns from the row
 * the container helper found. Rows are single heap blocks that begin with their index header, so
 * create, insert, remove and the cache hooks must agree on who frees them. The scalar functions
 * need no container and ask a getter for each value.
 */
#include "mib_table.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Index arrays are kept right after the header in every row record.
oid *row_index_array(void *row)
{
    return reinterpret_cast<oid *>(static_cast<char *>(row) + sizeof(vesk_row_header));
}

void free_row_cb(void *row, void *)
{
    free(row);
}

} // namespace

int vesk_table_register(vesk_table *t, const vesk_table_def *def, Netsnmp_Node_Handler *handler,
                        NetsnmpCacheLoad *load_hook, NetsnmpCacheFree *free_hook)
{
    // Stored before anything else because the cache hooks reach the loader through t->def, and a
    // preloading cache can call them before this function returns.
    t->def = def;
    t->registered = false;
    const char *name = def->name;
    // Declared up front because C++ does not let a goto jump over an initialised declaration, and
    // the cleanup at fail tests these pointers for null to see what was built.
    netsnmp_handler_registration *reg = nullptr;
    netsnmp_table_registration_info *info = nullptr;
    netsnmp_container *container = nullptr;
    netsnmp_mib_handler *container_handler = nullptr;
    netsnmp_mib_handler *cache_handler = nullptr;
    netsnmp_cache *cache = nullptr;
    // The library tries the colon-separated types from left to right, so a container type
    // registered under the table's own name wins and "table_container" is the fallback.
    std::string type_name = std::string(name) + ":table_container";

    // 1. Registration.
    reg = netsnmp_create_handler_registration(name, handler, def->root, def->root_len, HANDLER_CAN_RONLY);
    if (!reg) {
        snmp_log(LOG_ERR, "error creating handler registration for %s\n", name);
        return -1;
    }
    // 2. Container.
    container = netsnmp_container_find(type_name.c_str());
    if (!container) {
        snmp_log(LOG_ERR, "error creating container for %s\n", name);
        netsnmp_handler_registration_free(reg);
        return -1;
    }
    // The heap copy is needed because the concatenated string is destroyed at the end of this
    // statement.
    container->container_name = strdup((std::string(name) + " container").c_str());
    // 3. Table information.
    info = SNMP_MALLOC_TYPEDEF(netsnmp_table_registration_info);
    if (!info) {
        snmp_log(LOG_ERR, "error allocating table registration for %s\n", name);
        goto fail;
    }
    for (unsigned i = 0; i < def->num_indexes; i++)
        netsnmp_table_helper_add_indexes(info, ASN_INTEGER, 0);
    info->min_column = 1;
    info->max_column = def->max_column;
    // 4. Container-table handler.
    container_handler = netsnmp_container_table_handler_get(info, container, TABLE_CONTAINER_KEY_NETSNMP_INDEX);
    if (!container_handler) {
        snmp_log(LOG_ERR, "error allocating table registration for %s\n", name);
        goto fail;
    }
    if (netsnmp_inject_handler(reg, container_handler) != SNMPERR_SUCCESS) {
        snmp_log(LOG_ERR, "error injecting container_table handler for %s\n", name);
        // A handler that could not be injected is not part of reg's chain, so freeing reg would
        // not release it.
        netsnmp_handler_free(container_handler);
        container_handler = nullptr;
        goto fail;
    }
    // 5. Cache.
    cache = netsnmp_cache_create(def->cache_timeout, load_hook, free_hook, def->root, def->root_len);
    if (!cache) {
        snmp_log(LOG_ERR, "error creating cache for %s\n", name);
        goto fail;
    }
    cache->flags = def->cache_flags;
    // The hooks receive this pointer as their magic argument and cast it back to the container. It
    // must be set before the cache handler is made, since that step may already load rows.
    cache->magic = container;
    t->container = container;
    t->cache = cache;
    // 6. Cache handler (preloads when the flags ask for it).
    cache_handler = netsnmp_cache_handler_get(cache);
    if (!cache_handler) {
        snmp_log(LOG_ERR, "error creating cache handler for %s\n", name);
        goto fail;
    }
    if (netsnmp_inject_handler(reg, cache_handler) != SNMPERR_SUCCESS) {
        snmp_log(LOG_ERR, "error injecting cache handler for %s\n", name);
        netsnmp_handler_free(cache_handler);
        cache_handler = nullptr;
        goto fail;
    }
    // 7. Table registration.
    if (netsnmp_register_table(reg, info) != SNMPERR_SUCCESS) {
        snmp_log(LOG_ERR, "error registering table handler for %s\n", name);
        // A failed registration has released the registration and its handlers.
        reg = nullptr;
        cache = nullptr;
        goto fail;
    }
    // Set only once the library has accepted the table. The direct load that follows ignores the
    // loader's result, so an unavailable source still leaves the table registered and returns 0.
    t->registered = true;
    // 8. Direct first load, outside the cache.
    if (def->direct_load && def->load)
        def->load(container);
    return 0;

fail:
    if (cache)
        netsnmp_cache_free(cache);
    if (info)
        netsnmp_table_registration_info_free(info);
    // A preload may already have put rows in the container, and freeing the container does not
    // free its rows, so they are cleared first.
    if (container) {
        CONTAINER_CLEAR(container, free_row_cb, nullptr);
        CONTAINER_FREE(container);
    }
    if (reg)
        netsnmp_handler_registration_free(reg);
    t->container = nullptr;
    t->cache = nullptr;
    return -1;
}

// Answers each request on its own: a missing row or unknown column affects that request only, and
// the function still returns SNMP_ERR_NOERROR. Requests already marked processed are left alone.
int vesk_table_handle(vesk_table *t, netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)
{
    if (reqinfo->mode != MODE_GET)
        return SNMP_ERR_NOERROR;
    const char *name = t->def ? t->def->name : "?";
    for (netsnmp_request_info *r = requests; r; r = r->next) {
        if (r->processed)
            continue;
        void *row = netsnmp_container_table_extract_context(r);
        netsnmp_table_request_info *ti = netsnmp_extract_table_info(r);
        if (!row || !ti) {
            snmp_log(LOG_ERR, "could not extract table entry or info for %s\n", name);
            snmp_set_var_typed_value(r->requestvb, ASN_NULL, nullptr, 0);
            continue;
        }
        unsigned col = ti->colnum;
        // Starts as a failure so that an out-of-range column or a missing callback needs no branch
        // of its own. With max_column 5, column 6 never reaches the callback. Whatever failure
        // code the callback returns, the request gets SNMP_NOSUCHOBJECT.
        int rc = SNMP_NOSUCHOBJECT;
        if (col >= 1 && t->def && col <= t->def->max_column && t->def->column)
            rc = t->def->column(row, col, r->requestvb);
        if (rc != SNMP_ERR_NOERROR)
            netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHOBJECT);
    }
    return SNMP_ERR_NOERROR;
}

int vesk_table_cache_load(vesk_table *t, netsnmp_cache *cache, void *magic)
{
    const char *name = t->def ? t->def->name : "?";
    if (!cache || !magic) {
        snmp_log(LOG_ERR, "invalid cache for %s_cache_load\n", name);
        return -1;
    }
    if (t->def && t->def->load)
        t->def->load(static_cast<netsnmp_container *>(magic));
    return 0;
}

void vesk_table_cache_free(vesk_table *t, netsnmp_cache *cache, void *magic)
{
    const char *name = t->def ? t->def->name : "?";
    if (!cache || !magic) {
        snmp_log(LOG_ERR, "invalid cache in %s_cache_free\n", name);
        return;
    }
    // Frees the rows but keeps the container, which the next load fills again.
    CONTAINER_CLEAR(static_cast<netsnmp_container *>(magic), free_row_cb, nullptr);
}

void *vesk_table_create_row(const vesk_table *t, const oid *idx, size_t n)
{
    // The index array must fit inside the row block behind the header. With two indexes and 8-byte
    // longs and pointers, that is 16 bytes of header plus 2 * 8, so row_size must be at least 32.
    if (!t->def || n > t->def->max_indexes ||
        t->def->row_size < sizeof(vesk_row_header) + t->def->max_indexes * sizeof(oid))
        return nullptr;
    void *row = calloc(1, t->def->row_size);
    if (!row)
        return nullptr;
    oid *arr = row_index_array(row);
    for (size_t i = 0; i < n; i++)
        arr[i] = idx[i];
    // The container orders and finds rows through this header, so it must be complete before the
    // row is inserted. It points into the same block, so a row must not be copied bytewise to
    // another address.
    auto *hdr = static_cast<vesk_row_header *>(row);
    hdr->oid_index.len = n;
    hdr->oid_index.oids = arr;
    return row;
}

// Takes the row out before freeing it, so the container never holds a dangling pointer. A null
// container just frees the row; a null row does nothing.
void vesk_table_remove_row(netsnmp_container *container, void *row)
{
    if (!row)
        return;
    if (container)
        CONTAINER_REMOVE(container, row);
    free(row);
}

void vesk_table_free_row(void *row)
{
    free(row);
}

void *vesk_table_find_row(netsnmp_container *container, const oid *idx, size_t n)
{
    if (!container)
        return nullptr;
    // The key lives on the stack and borrows idx for the lookup only; the cast is needed because
    // netsnmp_index has a non-const pointer.
    netsnmp_index key;
    key.len = n;
    key.oids = const_cast<oid *>(idx);
    return CONTAINER_FIND(container, &key);
}

int vesk_table_insert_row(netsnmp_container *container, void *row)
{
    if (!container || !row)
        return -1;
    // On success the container holds the row. When the insert is refused the row is already freed,
    // so the caller must not touch it after -1.
    if (CONTAINER_INSERT(container, row) != 0) {
        free(row);
        return -1;
    }
    return 0;
}

void vesk_set_integer(netsnmp_variable_list *var, u_char type, uint64_t value)
{
    snmp_set_var_typed_integer(var, type, (long)value);
}

void vesk_set_string(netsnmp_variable_list *var, const char *buf, size_t len)
{
    snmp_set_var_typed_value(var, ASN_OCTET_STR, reinterpret_cast<const u_char *>(buf), len);
}

void vesk_set_ipaddress(netsnmp_variable_list *var, uint32_t addr_network_order)
{
    snmp_set_var_typed_value(var, ASN_IPADDRESS, reinterpret_cast<const u_char *>(&addr_network_order), 4);
}

// Truncates to cap - 1 bytes and always terminates a usable buffer: "abcdef" with cap 4 stores
// "abc" and returns 3. Null text stores an empty string.
size_t vesk_copy_column(char *buf, size_t cap, const char *text)
{
    if (!buf || cap == 0)
        return 0;
    size_t n = text ? strnlen(text, cap - 1) : 0;
    if (n)
        memcpy(buf, text, n);
    buf[n] = '\0';
    return n;
}

// ---- Scalar groups ---------------------------------------------------------

int vesk_scalar_group_register(const vesk_scalar_def *def)
{
    netsnmp_handler_registration *reg =
        netsnmp_create_handler_registration(def->name, def->handler, def->root, def->root_len, HANDLER_CAN_RONLY);
    if (!reg) {
        snmp_log(LOG_ERR, "error creating handler registration for %s\n", def->name);
        return -1;
    }
    if (netsnmp_register_scalar_group(reg, def->first, def->last) != SNMPERR_SUCCESS) {
        snmp_log(LOG_ERR, "error registering scalar group %s\n", def->name);
        return -1;
    }
    return 0;
}

// Takes the second-last sub-identifier, so a name ending in .3.0 gives 3. A name too short to have
// one gives 0.
unsigned vesk_scalar_object(netsnmp_handler_registration *reginfo, netsnmp_request_info *request)
{
    (void)reginfo;
    const netsnmp_variable_list *vb = request->requestvb;
    // The request name is <group OID>.<object>.0.
    if (vb->name_length < 2)
        return 0;
    return (unsigned)vb->name[vb->name_length - 2];
}

void vesk_scalar_answer(netsnmp_request_info *request, long value)
{
    // Widened so that the pointer and the length of 8 agree even where long has 4 bytes.
    int64_t v = value;
    snmp_set_var_typed_value(request->requestvb, ASN_INTEGER, reinterpret_cast<const u_char *>(&v), sizeof v);
}

// Rejects a non-GET call as a whole, but treats the objects of a GET separately, so an unknown one
// does not stop the rest. Each format string must take exactly one number.
int vesk_scalar_group_handle(netsnmp_handler_registration *reginfo, netsnmp_agent_request_info *reqinfo,
                             netsnmp_request_info *requests, bool (*getter)(unsigned object, long *value),
                             const char *mode_fmt, const char *object_fmt)
{
    if (reqinfo->mode != MODE_GET) {
        snmp_log(LOG_ERR, mode_fmt, reqinfo->mode);
        return SNMP_ERR_GENERR;
    }
    for (netsnmp_request_info *r = requests; r; r = r->next) {
        unsigned object = vesk_scalar_object(reginfo, r);
        long value = 0;
        if (getter && getter(object, &value)) {
            vesk_scalar_answer(r, value);
        } else {
            snmp_log(LOG_ERR, object_fmt, object);
            netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHOBJECT);
        }
    }
    return SNMP_ERR_NOERROR;
}
