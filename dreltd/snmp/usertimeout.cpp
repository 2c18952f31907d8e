/*
 * Runs user callbacks at absolute due times. SNMPAddTimeOut turns an interval into a due time,
 * GetNextTimeout tells the event loop the earliest one, and HandleEvents or DoRetries then runs
 * the entries that have come due, earliest first, and removes them. A time-out therefore fires
 * once; to repeat, the callback adds a new one.
 */
#include "usertimeout.h"

void CUTEvent::Callback()
{
    if (m_callBack)
        m_callBack(m_callData, m_uniqueId);
}

CUTEventQueue::CUTEventQueue() : m_head(nullptr, nullptr, nullptr), m_msgCount(0), m_id(0) {}

CUTEventQueue::~CUTEventQueue() { m_head.Clear(); }

UtId CUTEventQueue::MakeId() { return NextUnusedId(*this, m_id); }

UtId CUTEventQueue::AddEntry(const msec &timeout, ut_callback fnc, const void *arg)
{
    UtId id = MakeId();
    m_head.AddFront(new CUTEvent(id, timeout, fnc, arg));
    m_msgCount++;
    return id;
}

CUTEvent *CUTEventQueue::GetEntry(UtId id) { return m_head.Find(id); }

void CUTEventQueue::DeleteEntry(UtId id)
{
    if (m_head.Remove(id))
        m_msgCount--;
}

CUTEvent *CUTEventQueue::GetNextTimeoutEntry()
{
    CUTEvent *best = nullptr;
    // The list is not kept in due-time order, so it is searched in full; on a tie the entry nearer
    // the head wins.
    for (CUTEventQueueElt *e = m_head.GetNext(); e; e = e->GetNext())
        if (!best || e->GetUTEvent()->GetTimeout() < best->GetTimeout())
            best = e->GetUTEvent();
    return best;
}

int CUTEventQueue::GetNextTimeout(msec &timeout)
{
    CUTEvent *u = GetNextTimeoutEntry();
    if (!u)
        return 1;
    timeout = u->GetTimeout();
    return 0;
}

int CUTEventQueue::HandleEvents(int, const fd_set &, const fd_set &, const fd_set &)
{
    msec now;
    return DoRetries(now);
}

int CUTEventQueue::DoRetries(const msec &now)
{
    for (;;) {
        CUTEvent *u = GetNextTimeoutEntry();
        if (!u || u->GetTimeout() > now)
            return 0;
        // The callback may remove its own time-out, which would leave u dangling, so the id is
        // saved first; DeleteEntry then finds nothing and the count stays right.
        UtId id = u->GetId();
        u->Callback();
        DeleteEntry(id);
    }
}

UtId SNMPAddTimeOut(unsigned long interval, ut_callback fnc, const void *data)
{
    msec due;
    due += (long)interval;
    return utEventList->AddEntry(due, fnc, data);
}

void SNMPRemoveTimeOut(UtId id) { utEventList->DeleteEntry(id); }
