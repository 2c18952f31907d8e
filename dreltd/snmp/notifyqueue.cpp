/*
 * Receives notifications on one shared UDP socket and hands each to the registered sessions whose
 * filters accept it. The first AddEntry opens and binds the socket, and DeleteEntry closes it when
 * the last session leaves. In between, GetFdSets offers the descriptor to a select-style loop and
 * HandleEvents reads one notification per call, passing it to every entry, where CNotifyEvent
 * decides whether to run the session's callback.
 */
#include "notifyqueue.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "snmperrs.h"
#include "uxsnmp.h"

// Shared by all queues and read when a socket is bound, so a change does not affect a socket that
// is already open.
static unsigned short listen_port = 162;

void CNotifyEventQueue::set_listen_port(unsigned short port) { listen_port = port; }
unsigned short CNotifyEventQueue::get_listen_port() { return listen_port; }

// ---- CNotifyEvent -----------------------------------------------------------

CNotifyEvent::CNotifyEvent(Snmp *snmp, const OidCollection &trapids, const TargetCollection &targets,
                           const AddressCollection &addresses)
    : m_snmp(snmp), notify_targets(new TargetCollection(targets)), notify_ids(new OidCollection(trapids)),
      notify_addresses(new AddressCollection(addresses))
{
}

CNotifyEvent::~CNotifyEvent()
{
    delete notify_targets;
    delete notify_ids;
    delete notify_addresses;
}

int CNotifyEvent::notify_filter(const Oid &trapid, const SnmpTarget &target) const
{
    // An empty list places no restriction. When both the id list and the target list have members,
    // the notification must match one member of each.
    if (notify_ids && notify_ids->size() > 0) {
        bool found = false;
        for (int i = 0; i < notify_ids->size() && !found; i++)
            found = (*notify_ids)[i] == trapid;
        if (!found)
            return 0;
    }
    if (notify_targets && notify_targets->size() > 0) {
        GenAddress from;
        target.get_address(from);
        if (!from.valid())
            return 0;
        // Only a CTarget has a read community to compare; for other senders the community stays
        // empty.
        const CTarget *sender = dynamic_cast<const CTarget *>(&target);
        OctetStr sender_comm;
        if (sender)
            sender->get_readcommunity(sender_comm);
        bool found = false;
        for (int i = 0; i < notify_targets->size() && !found; i++) {
            CTarget t = (*notify_targets)[i];
            GenAddress a;
            t.get_address(a);
            OctetStr comm;
            t.get_readcommunity(comm);
            // Address and community must both agree with the same listed target; a match on one
            // target's address and another's community does not count.
            found = a.valid() && a == from && strcmp(comm.get_printable(), sender_comm.get_printable()) == 0;
        }
        if (!found)
            return 0;
    }
    return 1;
}

int CNotifyEvent::Callback(SnmpTarget &target, Pdu &pdu, int status)
{
    Oid id;
    pdu.get_notify_id(id);
    // The filter also applies when the status is a transport failure, so a session is told of it
    // only if the id and sender pass.
    if (!m_snmp || !notify_filter(id, target))
        return 0;
    Snmp::notify_callback cb = m_snmp->get_notify_callback();
    // Every status other than SNMP_CLASS_TL_FAILED reaches the session as SNMP_CLASS_NOTIFICATION.
    if (cb)
        cb(status == SNMP_CLASS_TL_FAILED ? SNMP_CLASS_TL_FAILED : SNMP_CLASS_NOTIFICATION, m_snmp, pdu, target,
           m_snmp->get_notify_callback_data());
    return 0;
}

// ---- queue ------------------------------------------------------------------

CNotifyEventQueue::CNotifyEventQueue() : m_head(nullptr, nullptr, nullptr), m_msgCount(0), m_notify_fd(-1) {}

CNotifyEventQueue::~CNotifyEventQueue()
{
    m_head.Clear();
    if (m_notify_fd >= 0)
        close(m_notify_fd);
}

int CNotifyEventQueue::AddEntry(Snmp *snmp, const OidCollection &trapids, const TargetCollection &targets,
                                const AddressCollection &addresses)
{
    // Later sessions reuse the open socket. On failure nothing is registered.
    if (m_msgCount == 0 && m_notify_fd < 0) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return SNMP_CLASS_TL_FAILED;
        struct sockaddr_in sa;
        memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        sa.sin_port = htons(listen_port);
        if (bind(fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
            perror("bind");
            // The descriptor is closed and m_notify_fd stays -1, so a later AddEntry can try
            // again.
            close(fd);
            return SNMP_CLASS_TL_IN_USE;
        }
        m_notify_fd = fd;
    }
    // There is no check for an existing entry: a session added twice has two entries and can be
    // called twice for one notification.
    m_head.AddFront(new CNotifyEvent(snmp, trapids, targets, addresses));
    m_msgCount++;
    return SNMP_CLASS_SUCCESS;
}

CNotifyEvent *CNotifyEventQueue::GetEntry(Snmp *snmp) { return m_head.Find(snmp); }

void CNotifyEventQueue::DeleteEntry(Snmp *snmp)
{
    if (m_head.Remove(snmp))
        m_msgCount--;
    // Releases the port once nobody listens; the -1 makes the next AddEntry open a new socket.
    if (m_msgCount == 0 && m_notify_fd >= 0) {
        close(m_notify_fd);
        m_notify_fd = -1;
    }
}

void CNotifyEventQueue::GetFdSets(int &maxfds, fd_set &readfds, fd_set &, fd_set &)
{
    if (m_notify_fd < 0 || m_notify_fd >= FD_SETSIZE)
        return;
    FD_SET(m_notify_fd, &readfds);
    if (maxfds < m_notify_fd + 1)
        maxfds = m_notify_fd + 1;
}

int CNotifyEventQueue::HandleEvents(int maxfds, const fd_set &readfds, const fd_set &, const fd_set &)
{
    // maxfds is an exclusive bound, so a descriptor equal to it was not part of the wait.
    if (m_notify_fd < 0 || m_notify_fd >= maxfds || m_notify_fd >= FD_SETSIZE || !FD_ISSET(m_notify_fd, &readfds))
        return 0;
    Pdu pdu;
    CTarget target;
    int status = receive_snmp_notification(m_notify_fd, pdu, target);
    // Any other status is returned without telling the sessions.
    if (status == SNMP_CLASS_SUCCESS || status == SNMP_CLASS_TL_FAILED) {
        CNotifyEventQueueElt *e = m_head.GetNext();
        while (e) {
            // Read ahead of the callback, which may remove its own session and with it this
            // element.
            CNotifyEventQueueElt *next = e->GetNext();
            // All sessions get the same pdu and target objects, so a change made by one callback
            // is seen by the next.
            e->GetNotifyEvent()->Callback(target, pdu, status);
            e = next;
        }
    }
    return status;
}
