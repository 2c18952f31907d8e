// The NIC MIB module: initialiser, de-initialiser and the top-level scalar group.
#include "ztkNic.h"

#include "libztkhost/host_tables.h"
#include "mib_status.h"
#include "mib_table.h"

namespace {

// Brings the NIC module up and down, serves its version and health scalars, and supplies the
// locked model reader and speed conversions the table files share. init_ztkNic starts the NIC
// library before registering the tables and scalars that read its model. Each reader holds the
// model's mutex for its lifetime.
enum { NIC_MIB_MAJOR = 1, NIC_MIB_MINOR = 45 };

bool ztkNic_value(unsigned object, long *value)
{
    switch (object) {
    case 1: *value = NIC_MIB_MAJOR; return true;
    case 2: *value = NIC_MIB_MINOR; return true;
    // Looked up on each request, unlike the two constants above.
    case 3: *value = vesk_health_array()[ZTK_HEALTH_NIC]; return true;
    default: return false;
    }
}

const oid ztkNic_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 1};
const vesk_scalar_def ztkNic_def = {"ztkNic", ztkNic_oid, OID_LENGTH(ztkNic_oid), 1, 3, ztkNic_value,
                                    "ztkNic_handlery", "ztkNic_handler"};

// The network drivers of the software-version table: each physical adapter's
// driver, in model order, described by the adapter's name. Until the model's
// first pass has read the adapter list there are none yet.
int nic_swver_drivers(std::vector<swver_driver> *out)
{
    NicModelReader m;
    // The null test ends the loop at once; the return value below reports separately whether the
    // model is loaded.
    for (int i = 0; m->pIfPhys && i < m->NumPhysNics; i++) {
        const ztkNicIfPhysical_t &p = m->pIfPhys[i];
        out->push_back({swver_field(p.pchDriverName), swver_field(p.pchDriverVersion), swver_field(p.pchDriverDate),
                        swver_field(p.AdapterName)});
    }
    return nicMibVarsInitialized ? 0 : SWVER_SOURCE_NOT_LOADED;
}

} // namespace

VESK_SCALAR_GROUP(ztkNic, ztkNic_def)

NicModelReader::NicModelReader()
{
    // Lock first: the pointer must be fetched and used only while the mutex is held.
    lock_mibvar_mutex();
    model_ = pstrGetNicMibVariables();
}

NicModelReader::~NicModelReader()
{
    unlock_mibvar_mutex();
}

uint64_t nic_speed_bps(unsigned mbps)
{
    // Widened before multiplying, or 10000 Mbps would wrap in 32 bits. 4294 gives 4294000000; 4295
    // gives 0.
    uint64_t bps = (uint64_t)mbps * 1000000u;
    return bps > 4294967295u ? 0 : bps;
}

uint64_t nic_if_speed(unsigned mbps)
{
    uint64_t bps = (uint64_t)mbps * 1000000u;
    return bps > 4294967295u ? 4294967295u : bps;
}

void init_ztkNic(void)
{
    vesk_mib_set_revision(ZTK_MIB_NIC, NIC_MIB_MAJOR, NIC_MIB_MINOR);
    vesk_mib_set_condition(ZTK_MIB_NIC, ZTK_HEALTH_NIC, 2);
    InitLibZtkNic();
    DEBUGMSGTL(("ztkNic", "registering the NIC tables\n"));
    init_ztkNicIfPhysAdapterTable();
    init_ztkNicIfLogMapTable();
    initialize_ztkNicIfLogMapOverallCondition();
    init_interfaceTable();
    initialize_interfaceIfNumber();
    init_ipAddressTable();
    init_ipRouteTable();
    initialize_ztkNic();
    swver_set_driver_source(SWVER_NIC_DRIVERS, nic_swver_drivers);
    vesk_mib_set_registered(ZTK_MIB_NIC);
}

int deinit_ztkNic(void)
{
    // The callback reads the model, so it is withdrawn before the library is shut down.
    swver_set_driver_source(SWVER_NIC_DRIVERS, nullptr);
    return deInitLibZtkNic();
}
