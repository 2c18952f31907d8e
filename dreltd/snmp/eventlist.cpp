/*
 * Runs the event loop over four queues held in one list. A round asks the queues for their
 * earliest deadline and their descriptors, sleeps in select, then lets them handle whatever is
 * ready and finally do their retries. The global queue pointers refer to the same objects the list
 * owns, so they are usable only while eventList exists. A blocking request drives the same rounds,
 * so the other queues are still served while it waits.
 */
#include "eventlist.h"

#include <cerrno>
#include <sys/select.h>

#include "msgqueue.h"
#include "notifyqueue.h"
#include "pdu.h"
#include "snmperrs.h"
#include "userdefined.h"
#include "usertimeout.h"

CSNMPMessageQueue *snmpEventList = nullptr;
CNotifyEventQueue *notifyEventList = nullptr;
CUDEventQueue *udEventList = nullptr;
CUTEventQueue *utEventList = nullptr;
CEventList eventList;

CEventList::CEventList() : m_head(nullptr, nullptr, nullptr), m_msgCount(0), m_done(0)
{
    // AddEntry inserts at the front, so the walks below visit the queues in reverse order of
    // creation, with snmpEventList last.
    snmpEventList = new CSNMPMessageQueue;
    AddEntry(snmpEventList);
    notifyEventList = new CNotifyEventQueue;
    AddEntry(notifyEventList);
    udEventList = new CUDEventQueue;
    AddEntry(udEventList);
    utEventList = new CUTEventQueue;
    AddEntry(utEventList);
}

CEventList::~CEventList()
{
    // Deleting the elements deletes the queues, so the global pointers are cleared afterwards to
    // leave none dangling.
    m_head.Clear();
    snmpEventList = nullptr;
    notifyEventList = nullptr;
    udEventList = nullptr;
    utEventList = nullptr;
}

CEvents *CEventList::AddEntry(CEvents *events)
{
    m_head.AddFront(events);
    m_msgCount++;
    return events;
}

int CEventList::GetNextTimeout(msec &timeout)
{
    // Stays infinite when no queue has a deadline. Empty queues are skipped, and a non-zero result
    // from a queue means it has none to offer.
    timeout.SetInfinite();
    msec t;
    for (CEventListElt *e = m_head.GetNext(); e; e = e->GetNext()) {
        CEvents *q = e->GetEvents();
        if (q->GetCount() && q->GetNextTimeout(t) == 0 && t < timeout)
            timeout = t;
    }
    return 0;
}

void CEventList::GetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds)
{
    maxfds = 0;
    FD_ZERO(&readfds);
    FD_ZERO(&writefds);
    FD_ZERO(&exceptfds);
    for (CEventListElt *e = m_head.GetNext(); e; e = e->GetNext()) {
        CEvents *q = e->GetEvents();
        if (q->GetCount())
            q->GetFdSets(maxfds, readfds, writefds, exceptfds);
    }
}

int CEventList::HandleEvents(int maxfds, const fd_set &readfds, const fd_set &writefds, const fd_set &exceptfds)
{
    int status = 0;
    for (CEventListElt *e = m_head.GetNext(); e; e = e->GetNext()) {
        CEvents *q = e->GetEvents();
        // Only the status of the last non-empty queue visited is returned; earlier ones are
        // overwritten.
        if (q->GetCount())
            status = q->HandleEvents(maxfds, readfds, writefds, exceptfds);
    }
    return status;
}

int CEventList::DoRetries(const msec &now)
{
    int status = 0;
    for (CEventListElt *e = m_head.GetNext(); e; e = e->GetNext()) {
        CEvents *q = e->GetEvents();
        if (q->GetCount())
            status = q->DoRetries(now);
    }
    return status;
}

int CEventList::Done()
{
    // Each exit request is used up by one positive answer, so with nested main loops one
    // SNMPExitMainLoop call ends one loop.
    if (m_done > 0) {
        m_done--;
        return 1;
    }
    for (CEventListElt *e = m_head.GetNext(); e; e = e->GetNext()) {
        CEvents *q = e->GetEvents();
        if (q->GetCount()) {
            int d = q->Done();
            if (d)
                return d;
        }
    }
    return 0;
}

void SNMPMainLoop()
{
    do {
        SNMPProcessEvents();
    } while (!eventList.Done());
}

void SNMPExitMainLoop() { eventList.SetDone(); }

int SNMPProcessEvents()
{
    msec now, due;
    eventList.GetNextTimeout(due);
    timeval wait;
    now.GetDelta(due, wait);
    int maxfds;
    fd_set readfds, writefds, exceptfds;
    eventList.GetFdSets(maxfds, readfds, writefds, exceptfds);
    // The result and the sets are not used: this call only sleeps, and SNMPProcessPendingEvents
    // polls again with fresh sets.
    select(maxfds, &readfds, &writefds, &exceptfds, &wait);
    return SNMPProcessPendingEvents();
}

int SNMPProcessPendingEvents()
{
    for (;;) {
        int maxfds;
        fd_set readfds, writefds, exceptfds;
        // Rebuilt on every pass, because select overwrites the sets and handling events can change
        // what the queues wait for.
        eventList.GetFdSets(maxfds, readfds, writefds, exceptfds);
        timeval zero = {0, 0};
        int n = select(maxfds, &readfds, &writefds, &exceptfds, &zero);
        msec now;
        if (n > 0) {
            eventList.HandleEvents(maxfds, readfds, writefds, exceptfds);
            continue;
        }
        // Reached once nothing is ready or select fails. Input already waiting is thus handled
        // before retries are considered.
        return eventList.DoRetries(now);
    }
}

void SNMPGetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds)
{
    eventList.GetFdSets(maxfds, readfds, writefds, exceptfds);
}

Uint32 SNMPGetNextTimeout()
{
    msec now, due;
    eventList.GetNextTimeout(due);
    // An infinite deadline gets a fixed huge value; otherwise the wait is in hundredths of a
    // second, so 1 s and 250000 us give 125.
    if (due.IsInfinite())
        return 0x7FFFFFFFFFFFFFFFUL;
    timeval d;
    now.GetDelta(due, d);
    return (Uint32)(d.tv_sec * 100 + d.tv_usec / 10000);
}

int yield_pump() { return 0; }

int SNMPBlockForResponse(unsigned long id, Pdu &pdu)
{
    snmpEventList->PushId(id);
    // Each pass sleeps in select until a descriptor is ready or the next
    // retry or time-out is due.
    while (!snmpEventList->Done()) {
        yield_pump();
        SNMPProcessEvents();
    }
    snmpEventList->PopId();
    // No entry left under this id is reported as a time-out. Otherwise the status and PDU are
    // fetched before DeleteEntry removes the message.
    CSNMPMessage *m = snmpEventList->GetEntry(id);
    if (!m)
        return SNMP_CLASS_TIMEOUT;
    int status;
    m->GetPdu(status, pdu);
    snmpEventList->DeleteEntry(id);
    return status;
}
