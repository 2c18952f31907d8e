#include "usertimeout.h"

void CUTEvent::Callback()
{
    if (m_callBack)
        m_callBack(m_callData, m_uniqueId);
}

CUTEventQueueElt::CUTEventQueueElt(CUTEvent *utevent, CUTEventQueueElt *next, CUTEventQueueElt *previous)
    : m_utevent(utevent), m_next(next), m_previous(previous)
{
    if (m_next)
        m_next->m_previous = this;
    if (m_previous)
        m_previous->m_next = this;
}

CUTEventQueueElt::~CUTEventQueueElt()
{
    if (m_previous)
        m_previous->m_next = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    delete m_utevent;
}

CUTEvent *CUTEventQueueElt::TestId(UtId id) { return (m_utevent && m_utevent->GetId() == id) ? m_utevent : nullptr; }

CUTEventQueue::CUTEventQueue() : m_head(nullptr, nullptr, nullptr), m_msgCount(0), m_id(0) {}

CUTEventQueue::~CUTEventQueue()
{
    while (m_head.GetNext())
        delete m_head.GetNext();
}

UtId CUTEventQueue::MakeId()
{
    UtId id = m_id + 1;
    while (id == 0 || GetEntry(id))
        id++;
    m_id = id;
    return id;
}

UtId CUTEventQueue::AddEntry(const msec &timeout, ut_callback fnc, const void *arg)
{
    UtId id = MakeId();
    new CUTEventQueueElt(new CUTEvent(id, timeout, fnc, arg), m_head.GetNext(), &m_head);
    m_msgCount++;
    return id;
}

CUTEvent *CUTEventQueue::GetEntry(UtId id)
{
    for (CUTEventQueueElt *e = m_head.GetNext(); e; e = e->GetNext())
        if (CUTEvent *u = e->TestId(id))
            return u;
    return nullptr;
}

void CUTEventQueue::DeleteEntry(UtId id)
{
    for (CUTEventQueueElt *e = m_head.GetNext(); e; e = e->GetNext())
        if (e->TestId(id)) {
            delete e;
            m_msgCount--;
            return;
        }
}

CUTEvent *CUTEventQueue::GetNextTimeoutEntry()
{
    CUTEvent *best = nullptr;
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
