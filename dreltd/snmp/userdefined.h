// User-defined inputs: a descriptor, the conditions to wait for, a callback.
#ifndef DRELTD_SNMP_USERDEFINED_H
#define DRELTD_SNMP_USERDEFINED_H

#include "eventlist.h"

// Holds the records and the queue behind user-supplied descriptors. A CUDEvent ties a descriptor
// and a bit mask of conditions to a callback, a CUDEventQueueElt links it into a list, and
// CUDEventQueue gives the event loop the CEvents view of that list. The id returned on adding an
// input is the handle needed to remove it.
typedef unsigned long UdId;
typedef unsigned long UdInputMask;
// Bits that can be combined: a mask of 5 waits for reading and exceptions.
#define UdInputReadMask 1
#define UdInputWriteMask 2
#define UdInputExceptMask 4

typedef void (*ud_callback)(void *data, int source, UdId id);

class CUDEvent {
public:
    // arg loses its const to fit the callback's void * parameter; it stays the caller's and must
    // remain usable while the input is queued.
    CUDEvent(UdId id, int fd, UdInputMask mask, ud_callback fnc, const void *arg)
        : m_uniqueId(id), m_context(0), m_source(fd), m_condition(mask), m_callBack(fnc),
          m_callData(const_cast<void *>(arg))
    {
    }
    UdId GetId() const { return m_uniqueId; }
    int GetSource() const { return m_source; }
    UdInputMask GetCondition() const { return m_condition; }
    void Callback();

protected:
    UdId m_uniqueId;
    int m_context;
    int m_source;
    UdInputMask m_condition;
    ud_callback m_callBack;
    void *m_callData;
};

class CUDEventQueueElt : public CListElt<CUDEventQueueElt, CUDEvent> {
public:
    CUDEventQueueElt(CUDEvent *udevent, CUDEventQueueElt *next, CUDEventQueueElt *previous)
        : CListElt(udevent, next, previous)
    {
    }
    CUDEvent *GetUDEvent() { return m_payload; }
    CUDEvent *TestId(UdId id) { return payload_with_id(id); }
};

class CUDEventQueue : public CEvents {
public:
    CUDEventQueue();
    ~CUDEventQueue() override;

    UdId AddEntry(int fd, UdInputMask mask, ud_callback fnc, const void *arg);
    CUDEvent *GetEntry(UdId id);
    void DeleteEntry(UdId id);
    UdId MakeId();

    int GetNextTimeout(msec &) override { return -16; }
    // Adds to the sets without clearing them, so the caller prepares them.
    void GetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds) override;
    int GetCount() override { return m_msgCount; }
    int HandleEvents(int maxfds, const fd_set &readfds, const fd_set &writefds,
                     const fd_set &exceptfds) override;
    // Inputs have no due time, so there is nothing to retry.
    int DoRetries(const msec &) override { return 0; }
    int Done() override { return 0; }

private:
    CUDEventQueueElt m_head;
    int m_msgCount;
    UdId m_id;
};

UdId SNMPAddInput(int source, UdInputMask condition, ud_callback fnc, const void *data);
void SNMPRemoveInput(UdId id);

#endif
