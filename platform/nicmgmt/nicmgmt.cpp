// NIC management library stand-in: answers the three commands from the NIC
// fixture. Every call reads the fixture afresh.
#include "nicmgmt.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "nic_fixture.h"

namespace {

void copy_text(char *dst, size_t cap, const std::string &src)
{
    // snprintf cuts the text to cap - 1 characters and terminates it, so a 64-byte list entry
    // keeps at most 63.
    snprintf(dst, cap, "%s", src.c_str());
}

// Checks a caller list (room for *NUM entries at BUF) against NEEDED and fills
// it. False, with *NUM set to the entries needed, when the room is short.
bool fill_list(size_t *num, NicMgmtName *buf, const std::vector<std::string> &needed)
{
    // An empty list passes even with a null buffer and room 0. Entries are written only when the
    // whole list fits.
    if (*num < needed.size() || (needed.size() > 0 && !buf)) {
        *num = needed.size();
        return false;
    }
    for (size_t i = 0; i < needed.size(); i++)
        copy_text(buf[i], sizeof buf[i], needed[i]);
    *num = needed.size();
    return true;
}

// Fields with no counterpart in the fixture, such as mtu and transceiver, are not written and keep
// what the caller put there.
int properties(const nicfix::Adapter &a, NicMgmtProperties *p)
{
    // The lists are checked (and sized) before anything else is written.
    bool room = true;
    // &= evaluates its right side even when room is already false, where && would stop. All three
    // numFilled values are therefore updated in one call, and the caller can size every buffer
    // before one retry.
    room &= fill_list(&p->supportedPortsInfo.numFilled, p->supportedPortsInfo.ports, a.ports);
    room &= fill_list(&p->advLinkModesInfo.numFilled, p->advLinkModesInfo.advModes, a.adv_modes);
    room &= fill_list(&p->wakeOnOptionsInfo.numFilled, p->wakeOnOptionsInfo.option, a.wake_on);
    if (!room)
        return NICMGMT_ERR_NO_ROOM;
    // Tested after the lists, so a caller with too little room gets NICMGMT_ERR_NO_ROOM first,
    // even when a failure is configured.
    if (int rc = a.error("properties"))
        return rc;
    copy_text(p->linkStatus, sizeof p->linkStatus, a.link);
    copy_text(p->duplexSetting, sizeof p->duplexSetting, a.duplex);
    copy_text(p->macAddress, sizeof p->macAddress, a.mac_text);
    copy_text(p->adminStatus, sizeof p->adminStatus, "Up");
    copy_text(p->pciAddress, sizeof p->pciAddress, a.bus);
    copy_text(p->description, sizeof p->description, a.description);
    // The 32-bit "unknown" pattern has to be mapped before widening, or it would read as a speed
    // of 4294967295. A speed of 10000 passes unchanged.
    p->linkSpeed = a.speed == 0xFFFFFFFFu ? -1 : (int64_t)a.speed;
    p->autoNegotiation = a.autoneg;
    p->linkDetected = a.link_up();
    return NICMGMT_OK;
}

uint64_t counter(const nicfix::Adapter &a, const char *name)
{
    // A counter the fixture does not list reads as 0 rather than failing the request.
    auto it = a.counters.find(name);
    return it == a.counters.end() ? 0 : it->second;
}

int stats(const nicfix::Adapter &a, NicMgmtStats *s)
{
    if (int rc = a.error("stats"))
        return rc;
// The argument serves as member name and, through #f, as lookup key: NIC_COUNTER(bytesRx) becomes
// s->bytesRx = counter(a, "bytesRx"). Renaming a member therefore changes the key expected in the
// fixture.
#define NIC_COUNTER(f) s->f = counter(a, #f)
    NIC_COUNTER(packetsRx); NIC_COUNTER(packetsTx); NIC_COUNTER(bytesRx); NIC_COUNTER(bytesTx);
    NIC_COUNTER(droppedRx); NIC_COUNTER(droppedTx); NIC_COUNTER(multicastPktsRx);
    NIC_COUNTER(broadcastPktsRx); NIC_COUNTER(multicastPktsTx); NIC_COUNTER(broadcastPktsTx);
    NIC_COUNTER(errorsRx); NIC_COUNTER(rxLengthErrors); NIC_COUNTER(rxOverErrors);
    NIC_COUNTER(rxCrcErrors); NIC_COUNTER(rxFrameErrors); NIC_COUNTER(rxFifoErrors);
    NIC_COUNTER(rxMissedErrors); NIC_COUNTER(errorsTx); NIC_COUNTER(txAbortedErrors);
    NIC_COUNTER(txCarrierErrors); NIC_COUNTER(txFifoErrors); NIC_COUNTER(txHeartbeatErrors);
    NIC_COUNTER(txWindowErrors);
#undef NIC_COUNTER
    return NICMGMT_OK;
}

int driver_info(const nicfix::Adapter &a, NicMgmtDriverInfo *d)
{
    if (int rc = a.error("driver-info"))
        return rc;
    copy_text(d->driverName, sizeof d->driverName, a.driver);
    copy_text(d->fwVersion, sizeof d->fwVersion, a.firmware);
    copy_text(d->version, sizeof d->version, a.version);
    copy_text(d->busInfo, sizeof d->busInfo, a.bus);
    return NICMGMT_OK;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int NicMgmtCall(NicMgmtCommandCode command, const char *vmnic,
                                                                  void *record)
{
    // Names of up to 31 characters pass. strnlen stops after 32 bytes, so a longer or unterminated
    // name is refused without reading on.
    if (!vmnic || !record || strnlen(vmnic, 32) == 32)
        return NICMGMT_ERR_INVALID;
    if (command != NICMGMT_GET_PROPERTIES && command != NICMGMT_GET_STATS && command != NICMGMT_GET_DRIVER_INFO)
        return NICMGMT_ERR_INVALID;
    nicfix::Adapter a;
    std::string err;
    // An unlisted adapter and an unreadable file give the same result code; only the second leaves
    // a message on stderr.
    if (!nicfix::load_adapter(nicfix::sim_root(), vmnic, &a, &err)) {
        if (!err.empty())
            fprintf(stderr, "nicmgmt: %s\n", err.c_str());
        return NICMGMT_ERR_NOT_FOUND;
    }
    switch (command) {
    case NICMGMT_GET_PROPERTIES:
        return properties(a, static_cast<NicMgmtProperties *>(record));
    case NICMGMT_GET_STATS:
        return stats(a, static_cast<NicMgmtStats *>(record));
    // The command check above leaves only NICMGMT_GET_DRIVER_INFO for this branch. A new command
    // needs both an entry there and its own case here.
    default:
        return driver_info(a, static_cast<NicMgmtDriverInfo *>(record));
    }
}
