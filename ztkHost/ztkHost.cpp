/*
 * Answers SNMP requests for a group of host scalars under 1.3.6.1.4.1.232.11 and starts up the
 * rest of the host module. init_ztkHost hands the variable table to the agent, which then calls
 * var_ztkHostOs for a request; that handler has header_generic match the name, switches on the
 * record's magic number and returns a pointer and a length. The pointers lead into two static
 * buffers shared by all answers, so a result lasts until the next call. The distribution texts
 * come from myDistro, which init_distro fills; init_ztkHost does not call it, so the caller has
 * to.
 */
#include "ztkHost.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cstring>
#include <unistd.h>

#include "header_generic.h"
#include "libztkhost/host_tables.h"
#include "mib_status.h"
#include "vesk_globals.h"

distro_id_t myDistro;

namespace {

const char *GenericData = "Generic Trap Data";
// Static because the agent reads the returned pointer after the handler has come back.
u_char answer[2560];
int64_t long_answer;

// Magic numbers that tie a table record to its case in var_ztkHostOs. They are independent of the
// object's place in the tree: OS_HOSTNAME is 16 but is registered at 2.2.12.
enum {
    HOST_MAJOR = 1, HOST_MINOR = 2, HOST_COND = 3,
    OS_DESCRIPTION = 5, OS_VERSION = 6, OS_LONGDISTRO = 7, OS_TYPE = 8, OS_BITS = 9,
    OS_ROLE = 10, OS_ROLE2 = 11, OS_HOSTNAME = 16, OS_SYSDESCR = 38,
    OS_4_2 = 17, OS_6_2 = 19, OS_7_1 = 20, AGENT_VERSION = 21, GENERIC_DATA = 22,
    MIB_STATUS = 25, MIB_HEALTH = 26, TRAP_FLAGS = 31,
};

const oid ztkHost_oid[] = {1, 3, 6, 1, 4, 1, 232, 11};

u_char *var_ztkHostOs(struct variable *vp, oid *name, size_t *length, int exact, size_t *var_len,
                      WriteMethod **write_method);

// Each record gives magic, type, access, handler, suffix length and suffix. The suffix is appended
// to ztkHost_oid and header_generic adds the instance 0, so OS_HOSTNAME is read as
// 1.3.6.1.4.1.232.11.2.2.12.0. Keep the records in ascending suffix order and the length equal to
// the number of suffix parts.
struct variable4 ztkHostOs_variables[] = {
    {HOST_MAJOR, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 2, {1, 1}},
    {HOST_MINOR, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 2, {1, 2}},
    {HOST_COND, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 2, {1, 3}},
    {OS_DESCRIPTION, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 1}},
    {OS_VERSION, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 2}},
    {OS_LONGDISTRO, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 3}},
    {OS_TYPE, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 4}},
    {OS_BITS, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 5}},
    {OS_ROLE, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 6}},
    {OS_ROLE2, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 7}},
    {OS_HOSTNAME, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 12}},
    {OS_SYSDESCR, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 2, 13}},
    {OS_4_2, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 4, 2}},
    {OS_6_2, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 6, 2}},
    {OS_7_1, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 7, 1}},
    {AGENT_VERSION, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 7, 3}},
    {GENERIC_DATA, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 8, 1}},
    {MIB_STATUS, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 10, 1}},
    {MIB_HEALTH, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 10, 7}},
    {TRAP_FLAGS, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, var_ztkHostOs, 3, {2, 11, 1}},
};
static_assert(sizeof ztkHostOs_variables / sizeof ztkHostOs_variables[0] == 20, "twenty records");

// Parks the value in long_answer so that its address outlives the call; the length is the size of
// that variable, not of the value.
u_char *integer_answer(long v, size_t *var_len)
{
    long_answer = v;
    *var_len = sizeof long_answer;
    return reinterpret_cast<u_char *>(&long_answer);
}

// Copies at most CAP characters, so a field filled to its end without a NUL is not read past. The
// result is cut to the 2560 bytes of the buffer and has no terminator; the length alone marks its
// end.
u_char *text_answer(const char *text, size_t cap, size_t *var_len)
{
    size_t n = strnlen(text, cap);
    if (n > sizeof answer)
        n = sizeof answer;
    memcpy(answer, text, n);
    *var_len = n;
    return answer;
}

u_char *var_ztkHostOs(struct variable *vp, oid *name, size_t *length, int exact, size_t *var_len,
                      WriteMethod **write_method)
{
    // Handles both GET and GETNEXT: on a match the library writes the full instance name back into
    // NAME. Null tells the agent that there is no value here.
    if (header_generic(vp, name, length, exact, var_len, write_method) == MATCH_FAILED)
        return nullptr;
    switch (vp->magic) {
    case HOST_MAJOR: return integer_answer(1, var_len);
    case HOST_MINOR: return integer_answer(35, var_len);
    case HOST_COND: return integer_answer(2, var_len);
    case OS_DESCRIPTION: return text_answer(myDistro.Description, sizeof myDistro.Description, var_len);
    case OS_VERSION: return text_answer(myDistro.VersionString, sizeof myDistro.VersionString, var_len);
    case OS_LONGDISTRO: return text_answer(myDistro.LongDistro, sizeof myDistro.LongDistro, var_len);
    case OS_TYPE: return integer_answer(isVMwareClassic ? 24 : 25, var_len);
    case OS_BITS: return integer_answer(3, var_len);
    case OS_ROLE:
    case OS_ROLE2: return text_answer(myDistro.Role, sizeof myDistro.Role, var_len);
    case OS_HOSTNAME:
        // The zeroed buffer and the size less one keep a final NUL even if the name is cut, which
        // strlen below depends on. A failed call gives an empty string of length 0.
        memset(answer, 0, sizeof answer);
        if (gethostname(reinterpret_cast<char *>(answer), sizeof answer - 1) != 0)
            answer[0] = '\0';
        *var_len = strlen(reinterpret_cast<char *>(answer));
        return answer;
    case OS_SYSDESCR: return text_answer(myDistro.SysDescr, sizeof myDistro.SysDescr, var_len);
    case OS_4_2: return integer_answer(2, var_len);
    // Reports the version up to its first dash, or whole without one: "1.2-3" would give "1.2"
    // with length 3.
    case AGENT_VERSION: {
        memset(answer, 0, sizeof answer);
        const char *dash = strchr(VESKVERSION, '-');
        size_t n = dash ? (size_t)(dash - VESKVERSION) : strlen(VESKVERSION);
        memcpy(answer, VESKVERSION, n);
        *var_len = n;
        return answer;
    }
    // Here the terminating NUL is part of the value: 17 characters give a length of 18, unlike
    // text_answer.
    case GENERIC_DATA:
        memcpy(answer, GenericData, strlen(GenericData) + 1);
        *var_len = strlen(GenericData) + 1;
        return answer;
    case MIB_STATUS:
        memcpy(answer, ztkHostMibStatusArray, sizeof ztkHostMibStatusArray);
        *var_len = sizeof ztkHostMibStatusArray;
        return answer;
    // The length is settled first because it also bounds the copy into the answer buffer.
    case MIB_HEALTH:
        *var_len = vesk_health_array_size() < sizeof answer ? vesk_health_array_size() : sizeof answer;
        memcpy(answer, vesk_health_array(), *var_len);
        return answer;
    default:
        return nullptr; // 2.6.2, 2.7.1 and the trap flags carry no value here
    }
}

} // namespace

void init_distro(void)
{
    getDistro(&myDistro);
}

void init_ztkHostTables(void)
{
    initialize_table_ztkHoSwVer();
    init_hrSWInstalledTable();
    initialize_table_ztkSwRunningTable();
    init_hrSWRunTable();
}

pthread_mutex_t ztkhostMutex;

void init_ztkHost(void)
{
    pthread_mutex_init(&ztkhostMutex, nullptr);
    // The same 1 and 35 are answered for HOST_MAJOR and HOST_MINOR, and the condition 2 set below
    // for HOST_COND; change them together.
    vesk_mib_set_revision(ZTK_MIB_HOST, 1, 35);
    init_ztkHoFileSysTable();
    init_ztkHostTables();
    init_ztkHostOsMem();
    // The records are the shorter struct variable4, so their true size is passed along with the
    // cast for the library to step through the table correctly.
    if (register_mib("ztkHostOs", reinterpret_cast<struct variable *>(ztkHostOs_variables), sizeof(struct variable4),
                     sizeof ztkHostOs_variables / sizeof ztkHostOs_variables[0], ztkHost_oid,
                     OID_LENGTH(ztkHost_oid)) != MIB_REGISTERED_OK)
        DEBUGMSGTL(("register_mib", "%s registration failed\n", "ztkHostOs"));
    vesk_mib_set_registered(ZTK_MIB_HOST);
    vesk_mib_set_condition(ZTK_MIB_HOST, -1, 2);
    vesk_host_module_started();
}

// No thread may hold the mutex or lock it afterwards, as destroying a mutex in use is undefined.
int deinit_ztkHost(void)
{
    pthread_mutex_destroy(&ztkhostMutex);
    return 0;
}
