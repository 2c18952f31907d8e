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

class CEventListElt {
public:
    CEventListElt(CEvents *events, CEventListElt *next, CEventListElt *previous);
    ~CEventListElt();
    CEventListElt *GetNext() { return m_next; }
    CEvents *GetEvents() { return m_events; }

private:
    CEvents *m_events;
    CEventListElt *m_next;
    CEventListElt *m_previous;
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
