/*
 * Turns constant table and scalar descriptors into net-snmp registrations and answers their
 * requests. Registration ties a container, a cache and a chain of handlers together; the cache
 * hook then runs a module's loader, which allocates rows and commits them to the container. On a
 * GET the library's container-table handler finds the row, and the column descriptor tells where
 * in it the value lies and how to encode it. The container is shared through the cache's magic
 * pointer, so that pointer must be set before the first load. Committed rows belong to the
 * container until they are removed or cleared.
 */
#include "mib_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vesk_util.h"

// Rounds up, so a scaled time of 200 ms gives 1 second, not 0, and 1500 ms gives 2.
int vesk_cache_timeout(int timeout)
{
    // Zero and negative values pass unscaled, which keeps -1 usable as the expire-at-once value of
    // vesk_table_cache_load.
    if (timeout <= 0)
        return timeout;
    int ms = vesk_scaled_timeout_ms((long long)timeout * 1000);
    return ms / 1000 + (ms % 1000 != 0);
}

// ---- Rows -----------------------------------------------------------------

void *vesk_row_alloc(size_t row_size, size_t capacity, const oid *idx, size_t n)
{
    // More values than the row's index array holds would overwrite the columns behind it.
    if (n > capacity)
        return nullptr;
    void *row = calloc(1, row_size);
    if (!row)
        return nullptr;
    // vesk_row_index: the header, then the index array.
    auto *hdr = static_cast<netsnmp_index *>(row);
    // Header, index array and columns share one block, so a single free releases the row. The
    // header's pointer leads into the same block: a row copied bytewise elsewhere would still
    // point at the old one.
    oid *arr = reinterpret_cast<oid *>(static_cast<char *>(row) + sizeof(netsnmp_index));
    for (size_t i = 0; i < n; i++)
        arr[i] = idx[i];
    hdr->len = n;
    hdr->oids = arr;
    return row;
}

void *vesk_row_find(netsnmp_container *container, const oid *idx, size_t n)
{
    if (!container)
        return nullptr;
    // A bare index header serves as the search key because rows begin with the same header. It
    // borrows the caller's array for the duration of the call only; the cast is there because the
    // library's field is not const.
    netsnmp_index key;
    key.len = n;
    key.oids = const_cast<oid *>(idx);
    return CONTAINER_FIND(container, &key);
}

// Takes ownership of the row: after -1 it has been freed, or was null, and the caller must not
// touch it again.
int vesk_row_commit(netsnmp_container *container, void *row)
{
    if (!row)
        return -1;
    if (!container) {
        free(row);
        return -1;
    }
    // A re-used row is already in the container. Inserting it again would fail as a duplicate, and
    // the failure path would free a row the container still points to.
    if (CONTAINER_FIND(container, row) == row)
        return 0;
    if (CONTAINER_INSERT(container, row) != 0) {
        free(row);
        return -1;
    }
    return 0;
}

void vesk_row_remove(netsnmp_container *container, void *row)
{
    if (!row)
        return;
    // Removal comes before the free because the container looks the row up by the index stored
    // inside it. With no container, the row is just freed.
    if (container)
        CONTAINER_REMOVE(container, row);
    free(row);
}

// The list is a snapshot of pointers, so a caller can remove rows while walking it without
// disturbing an iteration of the container. A pointer is good only until its row is freed.
std::vector<void *> vesk_row_list(netsnmp_container *container)
{
    std::vector<void *> out;
    if (!container)
        return out;
    CONTAINER_FOR_EACH(container, [](void *row, void *list) { static_cast<std::vector<void *> *>(list)->push_back(row); },
                       &out);
    return out;
}

void vesk_row_free(void *row)
{
    free(row);
}

void vesk_row_free_cb(void *row, void *)
{
    free(row);
}

void vesk_row_log_reuse(const char *token)
{
    DEBUGMSGTL((token, "Re-Use old entry\n"));
}

namespace {

// Copies at most MAX bytes of TEXT into BUF of CAP bytes, terminated when
// there is room; returns the length copied.
size_t copy_cut(char *buf, size_t cap, const char *text, size_t max)
{
    if (!buf || cap == 0)
        return 0;
    // A null text counts as empty. strnlen stops at max, so the source needs no terminator within
    // that length.
    size_t n = text ? strnlen(text, max) : 0;
    if (n)
        memcpy(buf, text, n);
    if (n < cap)
        buf[n] = '\0';
    return n;
}

} // namespace

size_t vesk_copy_column(char *buf, size_t cap, const char *text)
{
    // With cap 4, "abcdef" is stored as "abc" plus terminator and 3 is returned. For cap 0 the
    // subtraction wraps, but copy_cut returns before using the result.
    return copy_cut(buf, cap, text, cap - 1);
}

size_t vesk_copy_octets(char *buf, size_t cap, const char *text)
{
    // With cap 4, "abcdef" fills the buffer as "abcd" without terminator and 4 is returned, so
    // readers must go by the stored length.
    return copy_cut(buf, cap, text, cap);
}

// ---- Columns --------------------------------------------------------------

namespace {

const char *member(const void *row, size_t offset)
{
    return static_cast<const char *>(row) + offset;
}

// Limits the stored length to the member's capacity, so a larger value cannot make the answer read
// past the buffer. The unit is the caller's: bytes for octets, sub-identifiers for object_id.
size_t stored_length(const void *row, const vesk_column &c, size_t limit)
{
    size_t len;
    memcpy(&len, member(row, c.len_offset), sizeof len);
    return len < limit ? len : limit;
}

} // namespace

int vesk_column_answer(const vesk_column *columns, size_t count, const void *row, unsigned col,
                       netsnmp_variable_list *var)
{
    const vesk_column *c = nullptr;
    // The first descriptor with the number wins; the loop ends as soon as one is found.
    for (size_t i = 0; i < count && !c; i++)
        if (columns[i].number == col)
            c = &columns[i];
    if (!c)
        return SNMP_NOSUCHOBJECT;
    const char *m = member(row, c->offset);
    switch (c->kind) {
    case vesk_col_kind::integer:
    case vesk_col_kind::unsigned_int: {
        uint64_t v;
        // Signed members are read through the same unsigned variable: the bits of -1 survive the
        // copy, and the cast to a 64-bit long gives -1 again.
        memcpy(&v, m, sizeof v);
        snmp_set_var_typed_integer(var, c->type, (long)v);
        return SNMP_ERR_NOERROR;
    }
    case vesk_col_kind::fixed:
        snmp_set_var_typed_value(var, ASN_OCTET_STR, reinterpret_cast<const u_char *>(m), c->size);
        return SNMP_ERR_NOERROR;
    case vesk_col_kind::octets:
        snmp_set_var_typed_value(var, ASN_OCTET_STR, reinterpret_cast<const u_char *>(m),
                                 stored_length(row, *c, c->size));
        return SNMP_ERR_NOERROR;
    case vesk_col_kind::text:
        // Text that fills its buffer without a terminator is answered at the full buffer size.
        snmp_set_var_typed_value(var, ASN_OCTET_STR, reinterpret_cast<const u_char *>(m), strnlen(m, c->size));
        return SNMP_ERR_NOERROR;
    case vesk_col_kind::object_id:
        // The stored count is in sub-identifiers but the library wants bytes. With 8-byte oids in
        // a 16-element array, a count of 3 gives 24 bytes, and a count of 20 is cut to 16, giving
        // 128.
        snmp_set_var_typed_value(var, ASN_OBJECT_ID, reinterpret_cast<const u_char *>(m),
                                 stored_length(row, *c, c->size / sizeof(oid)) * sizeof(oid));
        return SNMP_ERR_NOERROR;
    case vesk_col_kind::ipaddress:
        snmp_set_var_typed_value(var, ASN_IPADDRESS, reinterpret_cast<const u_char *>(m), 4);
        return SNMP_ERR_NOERROR;
    case vesk_col_kind::computed:
        return c->hook ? c->hook(row, var) : SNMP_NOSUCHOBJECT;
    }
    return SNMP_NOSUCHOBJECT;
}

// ---- Tables ---------------------------------------------------------------

int vesk_table_register(vesk_table *t, const vesk_table_def *def, Netsnmp_Node_Handler *handler,
                        NetsnmpCacheLoad *load_hook, NetsnmpCacheFree *free_hook)
{
    t->def = def;
    const char *name = def->name;
    // The data-access variant takes container and cache from its source.
    const bool from_source = def->source_container != nullptr;
    // Declared together and null from the start: C++ does not let a goto jump past an initialised
    // declaration, and the code at fail tests these pointers to see what was built.
    netsnmp_handler_registration *reg = nullptr;
    netsnmp_table_registration_info *info = nullptr;
    netsnmp_container *container = nullptr;
    netsnmp_mib_handler *container_handler = nullptr;
    netsnmp_mib_handler *cache_handler = nullptr;
    netsnmp_cache *cache = nullptr;

    // 1. Registration.
    reg = netsnmp_create_handler_registration(name, handler, def->root, def->root_len,
                                              from_source ? HANDLER_CAN_RONLY | HANDLER_CAN_GETBULK
                                                          : HANDLER_CAN_RONLY);
    if (!reg) {
        snmp_log(LOG_ERR, "error creating handler registration for %s\n", name);
        return -1;
    }
    // 2. Container.
    container = from_source ? def->source_container()
                            : netsnmp_container_find((std::string(name) + ":table_container").c_str());
    if (!container) {
        snmp_log(LOG_ERR, "error creating container for %s\n", name);
        netsnmp_handler_registration_free(reg);
        return -1;
    }
    if (!from_source)
        container->container_name = strdup((std::string(name) + " container").c_str());
    // 3. Table information.
    info = SNMP_MALLOC_TYPEDEF(netsnmp_table_registration_info);
    if (!info) {
        snmp_log(LOG_ERR, "error allocating table registration for %s\n", name);
        goto fail;
    }
    // The 0 ends the variadic list of index types. The count has to equal the index count of the
    // rows, since requests are matched to rows by it.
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
        // A handler that could not be injected is not yet part of the registration, so freeing the
        // registration would not release it.
        netsnmp_handler_free(container_handler);
        container_handler = nullptr;
        goto fail;
    }
    // 5. Cache.
    if (from_source) {
        cache = def->source_cache ? def->source_cache() : nullptr;
    } else {
        cache = netsnmp_cache_create(vesk_cache_timeout(def->cache.timeout), load_hook, free_hook, def->root,
                                     def->root_len);
        if (cache) {
            // Flags and magic must be in place before the cache handler is made: a preload runs
            // there, and the load hook rejects a null magic.
            cache->flags = def->cache.flags;
            cache->magic = container;
        }
    }
    if (!cache) {
        snmp_log(LOG_ERR, "error creating cache for %s\n", name);
        goto fail;
    }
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
        // A failed registration has released the registration and its
        // handlers; none of them owns the cache, the table info or the container.
        reg = nullptr;
        goto fail;
    }
    t->container = container;
    t->cache = cache;
    t->registered = true;
    // Failure here is only logged: the table is already registered and stays in service, so the
    // function still returns 0.
    if (from_source && netsnmp_inject_handler(reg, netsnmp_get_bulk_to_next_handler()) != SNMPERR_SUCCESS)
        snmp_log(LOG_ERR, "error injecting bulk_to_next handler for %s\n", name);
    // 8. Direct first load, outside the cache.
    if (def->direct_load && def->load)
        def->load(container);
    return 0;

// The cache goes before the container its magic points to. A preload may already have filled the
// container, so its rows are cleared first; freeing the container alone would leave them
// allocated.
fail:
    // What belongs to a data source stays with it. The library frees a cache
    // only once it is out of its list of caches.
    if (cache && !from_source) {
        netsnmp_cache_remove(cache);
        netsnmp_cache_free(cache);
    }
    if (info)
        netsnmp_table_registration_info_free(info);
    if (container && !from_source) {
        CONTAINER_CLEAR(container, vesk_row_free_cb, nullptr);
        CONTAINER_FREE(container);
    }
    if (reg)
        netsnmp_handler_registration_free(reg);
    return -1;
}

int vesk_table_handle(vesk_table *t, netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)
{
    // GETNEXT requests have become GETs by the time they arrive here, so other modes are passed
    // over without an answer.
    if (reqinfo->mode != MODE_GET)
        return SNMP_ERR_NOERROR;
    const vesk_table_def *def = t->def;
    const char *name = def ? def->name : "?";
    for (netsnmp_request_info *r = requests; r; r = r->next) {
        if (r->processed)
            continue;
        void *row = netsnmp_container_table_extract_context(r);
        netsnmp_table_request_info *ti = netsnmp_extract_table_info(r);
        if (!row || !ti) {
            snmp_log(LOG_ERR, "could not extract table entry or info for %s\n", name);
            // The request gets a null value and no error status, and the remaining requests of the
            // batch are still answered.
            snmp_set_var_typed_value(r->requestvb, ASN_NULL, nullptr, 0);
            continue;
        }
        unsigned col = ti->colnum;
        int rc = SNMP_NOSUCHOBJECT;
        if (def && col >= 1 && col <= def->max_column)
            rc = vesk_column_answer(def->columns, def->column_count, row, col, r->requestvb);
        if (rc == SNMP_ERR_NOERROR)
            continue;
        // For a table on a data source only the variable's type is changed; the library call in
        // the other branch also marks the request as processed.
        if (def && def->source_container)
            r->requestvb->type = SNMP_NOSUCHOBJECT;
        else
            netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHOBJECT);
    }
    return SNMP_ERR_NOERROR;
}

namespace {
// Carries the loader's signal to vesk_table_cache_load, since a loader receives nothing but the
// container. Being per thread, it does not mix loads on different threads.
thread_local bool load_incomplete = false;
}

void vesk_load_incomplete(void)
{
    load_incomplete = true;
}

int vesk_table_cache_load(const char *name, vesk_table_loader load, int timeout, netsnmp_cache *cache, void *magic)
{
    if (!cache || !magic) {
        snmp_log(LOG_ERR, "invalid cache for %s_cache_load\n", name);
        return -1;
    }
    // A loader can also run outside this function, at registration or from vesk_check_and_load,
    // and leave the flag set; clearing it first keeps that from affecting this load.
    load_incomplete = false;
    if (load)
        load(static_cast<netsnmp_container *>(magic));
    // A timeout of -1 expires the load at once: the next request loads again.
    if (load_incomplete) {
        DEBUGMSGTL(("vesk:cache", "%s: a source has not loaded yet\n", name));
        cache->timeout = -1;
    } else if (cache->timeout == -1) {
        // Undoes an earlier incomplete load. With 30 configured, such a load leaves -1 and the
        // next complete one puts back the scaled value of 30; any other timeout is left alone.
        cache->timeout = vesk_cache_timeout(timeout);
    }
    load_incomplete = false;
    return 0;
}

void vesk_table_cache_free(const char *name, netsnmp_cache *cache, void *magic)
{
    if (!cache || !magic) {
        snmp_log(LOG_ERR, "invalid cache in %s_cache_free\n", name);
        return;
    }
    // Frees the rows but keeps the container, which the cache and the table's handlers go on
    // using.
    CONTAINER_CLEAR(static_cast<netsnmp_container *>(magic), vesk_row_free_cb, nullptr);
}

netsnmp_container *vesk_data_source_container(const vesk_data_source *s, netsnmp_container **slot)
{
    // Created once and then shared by every caller with the same slot. A failed creation leaves
    // the slot null, so the next call tries again.
    if (!*slot) {
        *slot = netsnmp_container_find((std::string(s->name) + ":table_container").c_str());
        if (*slot)
            (*slot)->container_name = strdup((std::string(s->name) + " container").c_str());
    }
    return *slot;
}

netsnmp_cache *vesk_data_source_cache(const vesk_data_source *s, netsnmp_container *container,
                                      NetsnmpCacheLoad *load_hook, NetsnmpCacheFree *free_hook, netsnmp_cache **slot)
{
    // Without a container no cache is made, because its load hook would have nothing to fill. Once
    // the slot is set, the other arguments no longer matter.
    if (!*slot && container) {
        *slot = netsnmp_cache_create(vesk_cache_timeout(s->cache.timeout), load_hook, free_hook, s->root,
                                     s->root_len);
        if (*slot) {
            (*slot)->flags = s->cache.flags;
            (*slot)->magic = container;
        }
    }
    return *slot;
}

// ---- Scalar groups ---------------------------------------------------------

namespace {

netsnmp_handler_registration *scalar_registration(const vesk_scalar_def *def, Netsnmp_Node_Handler *handler,
                                                  const oid *name, size_t name_len)
{
    netsnmp_handler_registration *reg =
        netsnmp_create_handler_registration(def->name, handler, name, name_len, HANDLER_CAN_RONLY);
    if (!reg)
        snmp_log(LOG_ERR, "error creating handler registration for %s\n", def->name);
    return reg;
}

} // namespace

int vesk_scalar_group_register(const vesk_scalar_def *def, Netsnmp_Node_Handler *handler)
{
    netsnmp_handler_registration *reg = scalar_registration(def, handler, def->root, def->root_len);
    if (!reg)
        return -1;
    // First and last bound the object numbers that the library steps through on GETNEXT.
    if (netsnmp_register_scalar_group(reg, def->first, def->last) != SNMPERR_SUCCESS) {
        snmp_log(LOG_ERR, "error registering scalar group %s\n", def->name);
        return -1;
    }
    return 0;
}

int vesk_scalar_register(const vesk_scalar_def *def, Netsnmp_Node_Handler *handler)
{
    oid name[MAX_OID_LEN];
    // The object number needs one more element behind the root: a root of MAX_OID_LEN - 1
    // sub-identifiers still fits, one of MAX_OID_LEN does not.
    if (def->first != def->last || def->root_len >= MAX_OID_LEN) {
        snmp_log(LOG_ERR, "error registering scalar %s\n", def->name);
        return -1;
    }
    std::copy(def->root, def->root + def->root_len, name);
    name[def->root_len] = def->first;
    netsnmp_handler_registration *reg = scalar_registration(def, handler, name, def->root_len + 1);
    if (!reg)
        return -1;
    if (netsnmp_register_scalar(reg) != SNMPERR_SUCCESS) {
        snmp_log(LOG_ERR, "error registering scalar %s\n", def->name);
        return -1;
    }
    return 0;
}

// Counts from the end of the name rather than from the registered OID, so it works both for a
// group registered at its root and for a single object registered at its own OID. A name ending in
// .5.0 gives 5; one too short gives 0.
unsigned long vesk_scalar_object(const netsnmp_handler_registration *, const netsnmp_request_info *request)
{
    const netsnmp_variable_list *vb = request->requestvb;
    // The request name is <group OID>.<object>.0.
    if (vb->name_length < 2)
        return 0;
    return (unsigned long)vb->name[vb->name_length - 2];
}

void vesk_scalar_answer(netsnmp_request_info *request, long value)
{
    int64_t v = value;
    snmp_set_var_typed_value(request->requestvb, ASN_INTEGER, reinterpret_cast<const u_char *>(&v), sizeof v);
}

int vesk_scalar_group_handle(const vesk_scalar_def *def, netsnmp_handler_registration *reginfo,
                             netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests)
{
    if (reqinfo->mode != MODE_GET) {
        snmp_log(LOG_ERR, "unknown mode (%d) in %s\n", reqinfo->mode, def->mode_name);
        return SNMP_ERR_GENERR;
    }
    for (netsnmp_request_info *r = requests; r; r = r->next) {
        unsigned long object = vesk_scalar_object(reginfo, r);
        long value = 0;
        // The range test precedes the narrowing cast: with a 32-bit unsigned, object 4294967297
        // would otherwise turn into 1 and be answered as that object.
        if (def->value && object <= ~0u && def->value((unsigned)object, &value)) {
            vesk_scalar_answer(r, value);
        } else {
            snmp_log(LOG_ERR, "unknown object (%lu) in %s\n", object, def->object_name);
            netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHOBJECT);
        }
    }
    return SNMP_ERR_NOERROR;
}

// With an interval of 60, a load at 1000 makes the next one due at 1060. A forced load at 1030
// restarts the period, moving it to 1090.
bool vesk_load_due(int *force, time_t *next, int interval)
{
    time_t now = vesk_time(nullptr);
    if (!*force && now < *next)
        return false;
    *force = 0;
    *next = now + interval;
    return true;
}

// Works with vesk_load_due: force must be the same variable the loader passes there, so that its
// gate opens even inside its own interval.
void vesk_check_and_load(time_t *check, int interval, int *force, const oid *root, size_t root_len,
                         vesk_table_loader load)
{
    time_t now = vesk_time(nullptr);
    if (now < *check)
        return;
    *check = now + interval;
    *force = 1;
    // Finds the cache by the OID it was created with, so root must be the table's or data source's
    // own root. If there is none, force stays set and the loader's next run is due at once.
    netsnmp_cache *cache = netsnmp_cache_find_by_oid(root, root_len);
    // Calls the loader directly rather than through the cache, so the cache's own expiry is
    // unchanged. Load must not be null here.
    if (cache && cache->magic)
        load(static_cast<netsnmp_container *>(cache->magic));
}
