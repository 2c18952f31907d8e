// The event list: owns the four event queues and drives them with select.
#ifndef DRELTD_SNMP_EVENTLIST_H
#define DRELTD_SNMP_EVENTLIST_H

#include <sys/select.h>

#include "msec.h"

class Pdu;
class CSNMPMessageQueue;
class CNotifyEventQueue;
class CUDEventQueue;
class CUTEventQueue;

typedef unsigned long Uint32;

// A queue of pending events.
class CEvents {
public:
    virtual ~CEvents() {}
    // 0 with the time at which the queue needs attention; non-zero for none.
    virtual int GetNextTimeout(msec &timeout) = 0;
    virtual void GetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds) = 0;
    virtual int GetCount() = 0;
    virtual int HandleEvents(int maxfds, const fd_set &readfds, const fd_set &writefds,
                             const fd_set &exceptfds) = 0;
    virtual int DoRetries(const msec &now) = 0;
    // Non-zero when a blocking wait may end.
    virtual int Done() = 0;
};

// The shape of the elements of the event list and of every event queue: an
// owned payload and the links of a doubly linked list whose head element
// carries none. The constructor links the element between PREVIOUS and NEXT;
// the destructor unlinks it and deletes its payload. Elt is the element
// class, which gives TestId(id) where the list is searched by id; the list
// operations are called on the head.
template <class Elt, class Payload> class CListElt {
public:
    CListElt(const CListElt &) = delete;
    CListElt &operator=(const CListElt &) = delete;
    Elt *GetNext() { return static_cast<Elt *>(m_next); }

    // A new element for PAYLOAD directly after the head.
    void AddFront(Payload *payload) { new Elt(payload, GetNext(), static_cast<Elt *>(this)); }
    // Deletes every element after the head.
    void Clear()
    {
        while (m_next)
            delete GetNext();
    }
    // The payload of the first element whose id is ID, or none.
    template <class Id> Payload *Find(const Id &id)
    {
        for (Elt *e = GetNext(); e; e = e->GetNext())
            if (Payload *p = e->TestId(id))
                return p;
        return nullptr;
    }
    // Deletes the first element whose id is ID; false when there is none.
    template <class Id> bool Remove(const Id &id)
    {
        for (Elt *e = GetNext(); e; e = e->GetNext())
            if (e->TestId(id)) {
                delete e;
                return true;
            }
        return false;
    }

protected:
    CListElt(Payload *payload, Elt *next, Elt *previous) : m_payload(payload), m_next(next), m_previous(previous)
    {
        if (m_next)
            m_next->m_previous = this;
        if (m_previous)
            m_previous->m_next = this;
    }
    ~CListElt()
    {
        if (m_previous)
            m_previous->m_next = m_next;
        if (m_next)
            m_next->m_previous = m_previous;
        delete m_payload;
    }
    // The payload when its id is ID, else none.
    template <class Id> Payload *payload_with_id(const Id &id)
    {
        return (m_payload && m_payload->GetId() == id) ? m_payload : nullptr;
    }

    Payload *m_payload;
    CListElt *m_next;
    CListElt *m_previous;
};

// The id after LAST that no entry of QUEUE has, 0 skipped; LAST becomes it.
template <class Queue> unsigned long NextUnusedId(Queue &queue, unsigned long &last)
{
    unsigned long id = last + 1;
    while (id == 0 || queue.GetEntry(id))
        id++;
    last = id;
    return id;
}

// An element of the event list: its payload is one queue.
class CEventListElt : public CListElt<CEventListElt, CEvents> {
public:
    CEventListElt(CEvents *events, CEventListElt *next, CEventListElt *previous) : CListElt(events, next, previous)
    {
    }
    CEvents *GetEvents() { return m_payload; }
};

class CEventList {
public:
    CEventList();
    ~CEventList();
    CEventList(const CEventList &) = delete;
    CEventList &operator=(const CEventList &) = delete;

    CEvents *AddEntry(CEvents *events);
    void SetDone() { m_done++; }
    int GetDone() const { return m_done; }
    int GetCount() const { return m_msgCount; }

    int GetNextTimeout(msec &timeout);
    void GetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds);
    int HandleEvents(int maxfds, const fd_set &readfds, const fd_set &writefds, const fd_set &exceptfds);
    int DoRetries(const msec &now);
    int Done();

private:
    CEventListElt m_head;
    int m_msgCount;
    int m_done;
};

extern CEventList eventList;
extern CSNMPMessageQueue *snmpEventList;
extern CNotifyEventQueue *notifyEventList;
extern CUDEventQueue *udEventList;
extern CUTEventQueue *utEventList;

void SNMPMainLoop();
void SNMPExitMainLoop();
int SNMPProcessEvents();
int SNMPProcessPendingEvents();
void SNMPGetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds);
Uint32 SNMPGetNextTimeout();
int SNMPBlockForResponse(unsigned long id, Pdu &pdu);
int yield_pump();

#endif
