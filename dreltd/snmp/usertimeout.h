// User time-outs: a due time and a callback.
#ifndef DRELTD_SNMP_USERTIMEOUT_H
#define DRELTD_SNMP_USERTIMEOUT_H

#include "eventlist.h"
#include "msec.h"

// Holds the records and the queue behind user time-outs. A CUTEvent pairs an absolute due time
// with a callback, CUTEventQueueElt links it into a list, and CUTEventQueue presents the list to
// the event loop as a CEvents. Descriptors play no part, so due times alone decide what runs.
typedef unsigned long UtId;
typedef void (*ut_callback)(void *data, UtId id);

class CUTEvent {
public:
    CUTEvent(UtId id, const msec &timeout, ut_callback fnc, const void *arg)
        : m_uniqueId(id), m_timeout(timeout), m_callBack(fnc), m_callData(const_cast<void *>(arg))
    {
    }
    UtId GetId() const { return m_uniqueId; }
    const msec &GetTimeout() const { return m_timeout; }
    // Does nothing when no callback was given; the entry still expires and is removed.
    void Callback();

private:
    UtId m_uniqueId;
    msec m_timeout;
    ut_callback m_callBack;
    void *m_callData;
};

class CUTEventQueueElt : public CListElt<CUTEventQueueElt, CUTEvent> {
public:
    CUTEventQueueElt(CUTEvent *utevent, CUTEventQueueElt *next, CUTEventQueueElt *previous)
        : CListElt(utevent, next, previous)
    {
    }
    CUTEvent *GetUTEvent() { return m_payload; }
    CUTEvent *TestId(UtId id) { return payload_with_id(id); }
};

class CUTEventQueue : public CEvents {
public:
    CUTEventQueue();
    ~CUTEventQueue() override;

    UtId AddEntry(const msec &timeout, ut_callback fnc, const void *arg);
    CUTEvent *GetEntry(UtId id);
    void DeleteEntry(UtId id);
    UtId MakeId();
    // Null when the queue is empty; otherwise the entry still belongs to the queue.
    CUTEvent *GetNextTimeoutEntry();

    // Returns 0 with the earliest due time, or 1 with timeout untouched when nothing is queued.
    int GetNextTimeout(msec &timeout) override;
    void GetFdSets(int &, fd_set &, fd_set &, fd_set &) override {}
    int GetCount() override { return m_msgCount; }
    int HandleEvents(int maxfds, const fd_set &readfds, const fd_set &writefds,
                     const fd_set &exceptfds) override;
    int DoRetries(const msec &now) override;
    int Done() override { return 0; }

private:
    CUTEventQueueElt m_head;
    int m_msgCount;
    UtId m_id;
};

UtId SNMPAddTimeOut(unsigned long interval, ut_callback fnc, const void *data);
void SNMPRemoveTimeOut(UtId id);

#endif
