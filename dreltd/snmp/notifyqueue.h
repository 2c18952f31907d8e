// Sessions registered to receive notifications, and the one socket on which
// notifications arrive (open exactly while the queue is not empty).
#ifndef DRELTD_SNMP_NOTIFYQUEUE_H
#define DRELTD_SNMP_NOTIFYQUEUE_H

#include "address.h"
#include "collect.h"
#include "eventlist.h"
#include "oid.h"
#include "pdu.h"
#include "target.h"

class Snmp;

typedef SnmpCollection<Oid> OidCollection;
typedef SnmpCollection<CTarget> TargetCollection;
typedef SnmpCollection<GenAddress> AddressCollection;

// One session's registration: the session pointer and its filter lists. The lists are copied on
// construction, so the caller may change or destroy its own afterwards, while the session itself
// is only pointed to and must outlive the entry.
class CNotifyEvent {
public:
    CNotifyEvent(Snmp *snmp, const OidCollection &trapids, const TargetCollection &targets,
                 const AddressCollection &addresses);
    ~CNotifyEvent();
    // The lists are owned through raw pointers and freed in the destructor, so a copy would free
    // them twice.
    CNotifyEvent(const CNotifyEvent &) = delete;
    CNotifyEvent &operator=(const CNotifyEvent &) = delete;

    // The session pointer serves as the key by which the queue finds and removes entries.
    Snmp *GetId() { return m_snmp; }
    // Returns 1 to accept and 0 to reject. With a non-empty target list, a sender without a valid
    // address is rejected.
    int notify_filter(const Oid &trapid, const SnmpTarget &target) const;
    int Callback(SnmpTarget &target, Pdu &pdu, int status);

    const OidCollection &ids() const { return *notify_ids; }
    const TargetCollection &targets() const { return *notify_targets; }

private:
    Snmp *m_snmp;
    TargetCollection *notify_targets;
    OidCollection *notify_ids;
    AddressCollection *notify_addresses;
};

// List link for one registration; the queue's head element holds none.
class CNotifyEventQueueElt : public CListElt<CNotifyEventQueueElt, CNotifyEvent> {
public:
    CNotifyEventQueueElt(CNotifyEvent *notifyevent, CNotifyEventQueueElt *next, CNotifyEventQueueElt *previous)
        : CListElt(notifyevent, next, previous)
    {
    }
    CNotifyEvent *GetNotifyEvent() { return m_payload; }
    CNotifyEvent *TestId(Snmp *snmp) { return payload_with_id(snmp); }
};

class CNotifyEventQueue : public CEvents {
public:
    CNotifyEventQueue();
    ~CNotifyEventQueue() override;

    // Returns SNMP_CLASS_TL_FAILED if no socket could be created and SNMP_CLASS_TL_IN_USE if it
    // could not be bound.
    int AddEntry(Snmp *snmp, const OidCollection &trapids, const TargetCollection &targets,
                 const AddressCollection &addresses);
    CNotifyEvent *GetEntry(Snmp *snmp);
    void DeleteEntry(Snmp *snmp);
    // The descriptor, or -1 while no socket is open.
    int notify_fd() const { return m_notify_fd; }

    // The UDP port notifications are received on (162 unless set).
    static void set_listen_port(unsigned short port);
    static unsigned short get_listen_port();

    // Listening has no deadline; 1 means there is no timeout to report, as in CSNMPMessageQueue.
    int GetNextTimeout(msec &) override { return 1; }
    void GetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds) override;
    int GetCount() override { return m_msgCount; }
    int HandleEvents(int maxfds, const fd_set &readfds, const fd_set &writefds,
                     const fd_set &exceptfds) override;
    int DoRetries(const msec &) override { return 0; }
    // Listening never finishes by itself, so this source never reports completion.
    int Done() override { return 0; }

private:
    CNotifyEventQueueElt m_head;
    int m_msgCount;
    // Belongs to the queue, which closes it in DeleteEntry or in the destructor.
    int m_notify_fd;
};

#endif
