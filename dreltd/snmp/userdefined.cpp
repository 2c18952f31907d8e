/*
 * Watches caller-supplied descriptors as part of the event loop. SNMPAddInput queues an entry,
 * GetFdSets adds its descriptor to the sets to wait on, and HandleEvents runs the callbacks of
 * entries whose descriptor came back ready. The entries hang off m_head, which carries no event
 * itself, so each walk starts at its successor.
 */
#include "userdefined.h"

void CUDEvent::Callback()
{
    if (m_callBack)
        m_callBack(m_callData, m_source, m_uniqueId);
}

CUDEventQueue::CUDEventQueue() : m_head(nullptr, nullptr, nullptr), m_msgCount(0), m_id(0) {}

CUDEventQueue::~CUDEventQueue() { m_head.Clear(); }

UdId CUDEventQueue::MakeId() { return NextUnusedId(*this, m_id); }

UdId CUDEventQueue::AddEntry(int fd, UdInputMask mask, ud_callback fnc, const void *arg)
{
    UdId id = MakeId();
    m_head.AddFront(new CUDEvent(id, fd, mask, fnc, arg));
    m_msgCount++;
    return id;
}

CUDEvent *CUDEventQueue::GetEntry(UdId id) { return m_head.Find(id); }

void CUDEventQueue::DeleteEntry(UdId id)
{
    // Counted down only when an entry was found, so an unknown or already removed id leaves the
    // count right.
    if (m_head.Remove(id))
        m_msgCount--;
}

void CUDEventQueue::GetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds)
{
    for (CUDEventQueueElt *e = m_head.GetNext(); e; e = e->GetNext()) {
        CUDEvent *u = e->GetUDEvent();
        int fd = u->GetSource();
        // FD_SET on a number outside 0 to FD_SETSIZE - 1 would write outside the set, so such an
        // entry is not waited on.
        if (fd < 0 || fd >= FD_SETSIZE)
            continue;
        if (u->GetCondition() & UdInputReadMask)
            FD_SET(fd, &readfds);
        if (u->GetCondition() & UdInputWriteMask)
            FD_SET(fd, &writefds);
        if (u->GetCondition() & UdInputExceptMask)
            FD_SET(fd, &exceptfds);
        // maxfds is one past the highest descriptor, as select expects: descriptor 7 raises it to
        // at least 8.
        if (maxfds < fd + 1)
            maxfds = fd + 1;
    }
}

int CUDEventQueue::HandleEvents(int maxfds, const fd_set &readfds, const fd_set &writefds,
                                const fd_set &exceptfds)
{
    for (int fd = 0; fd < maxfds && fd < FD_SETSIZE; fd++) {
        if (!FD_ISSET(fd, &readfds) && !FD_ISSET(fd, &writefds) && !FD_ISSET(fd, &exceptfds))
            continue;
        CUDEventQueueElt *e = m_head.GetNext();
        while (e) {
            // A callback may remove its own input.
            CUDEventQueueElt *next = e->GetNext();
            if (e->GetUDEvent()->GetSource() == fd)
                e->GetUDEvent()->Callback();
            e = next;
        }
    }
    return 0;
}

UdId SNMPAddInput(int source, UdInputMask condition, ud_callback fnc, const void *data)
{
    return udEventList->AddEntry(source, condition, fnc, data);
}

void SNMPRemoveInput(UdId id) { udEventList->DeleteEntry(id); }
