/*
 * Keeps the requests that wait for an answer, sends them again when their deadline passes, and
 * matches incoming responses to them by request id. AddEntry stores a private copy of the request;
 * a select-style loop then learns from GetFdSets and GetNextTimeout what to wait for, and calls
 * HandleEvents and DoRetries afterwards. A request with a callback is removed once its callback
 * has run, while one without stays after its response so that the caller can fetch it. A stack of
 * ids tells Done which request is being waited for.
 */
#include "msgqueue.h"

#include <cstring>

#include "snmperrs.h"
#include "uxsnmp.h"

// ---- CSNMPMessage -----------------------------------------------------------

static Address *clone_address(const Address &a)
{
    SnmpSyntax *c = a.clone();
    // The clone comes back as a general SnmpSyntax; if it is not an Address it is freed here and
    // the caller gets null, which ResendMessage checks for. Otherwise the caller owns the result.
    Address *addr = dynamic_cast<Address *>(c);
    if (!addr)
        delete c;
    return addr;
}

CSNMPMessage::CSNMPMessage(unsigned long id, Snmp *snmp, int socket, SnmpTarget &target, Pdu &pdu,
                           unsigned char *rawPdu, size_t rawPduLen, const Address &address,
                           snmp_callback callBack, void *callData)
    : m_uniqueId(id), m_snmp(snmp), m_socket(socket), m_target(target.clone()), m_pdu(pdu),
      m_rawPdu(new unsigned char[rawPduLen ? rawPduLen : 1]), m_rawPduLen(rawPduLen),
      m_address(clone_address(address)), m_callBack(callBack), m_callData(callData), m_reason(0),
      m_received(0)
{
    clear_error_status(&m_pdu);
    clear_error_index(&m_pdu);
    // The copy must carry the same id that the queue searches by, since HandleEvents pairs a
    // response with its request through this number.
    set_request_id(&m_pdu, id);
    if (rawPduLen)
        memcpy(m_rawPdu, rawPdu, rawPduLen);
    // Needs m_target, which the initialiser list has already cloned.
    SetSendTime();
}

CSNMPMessage::~CSNMPMessage()
{
    delete m_target;
    delete[] m_rawPdu;
    delete m_address;
}

void CSNMPMessage::SetSendTime()
{
    m_sendTime.refresh();
    // The stored time is the deadline, not the moment of sending. The target's timeout counts
    // units of 10 ms, so a timeout of 100 puts the deadline 1000 ms from now.
    m_sendTime += (long)(m_target->get_timeout() * 10);
}

void CSNMPMessage::SetPdu(int reason, const Pdu &pdu)
{
    // The response overwrites the request held here; a callback that runs afterwards is given the
    // response.
    m_pdu = pdu;
    m_reason = reason;
    m_received = 1;
}

void CSNMPMessage::GetPdu(int &reason, Pdu &pdu) const
{
    pdu = m_pdu;
    reason = m_reason;
}

int CSNMPMessage::ResendMessage()
{
    // A request that has its response but has not been collected is not sent again. Moving its
    // deadline forward keeps it from being picked again at once by DoRetries.
    if (m_received) {
        SetSendTime();
        return SNMP_CLASS_SUCCESS;
    }
    // With no retries left the callback learns of the timeout, and the returned status makes
    // DoRetries drop the entry, whether or not there was a callback.
    if (m_target->get_retry() <= 0) {
        Callback(SNMP_CLASS_TIMEOUT);
        return SNMP_CLASS_TIMEOUT;
    }
    // The retry is used up and the deadline moved before sending, so a failed send counts as an
    // attempt too.
    m_target->set_retry(m_target->get_retry() - 1);
    SetSendTime();
    if (!m_address || send_snmp_request(m_socket, m_rawPdu, m_rawPduLen, *m_address) != 0)
        return SNMP_CLASS_TL_FAILED;
    return SNMP_CLASS_SUCCESS;
}

int CSNMPMessage::Callback(int reason)
{
    if (!m_callBack)
        return 1;
    snmp_callback cb = m_callBack;
    // Cleared before the call so that the callback runs at most once, even if it leads back into
    // this message.
    m_callBack = nullptr;
    cb(reason, m_snmp, m_pdu, *m_target, m_callData);
    return 0;
}

// ---- queue ------------------------------------------------------------------

CSNMPMessageQueue::CSNMPMessageQueue()
    : m_head(nullptr, nullptr, nullptr), m_msgCount(0), m_idStack(new unsigned long[16]), m_stackTop(0),
      m_stackSize(16)
{
    // The bottom entry is 0, which Done reads as no particular request being waited for.
    m_idStack[m_stackTop++] = 0;
}

CSNMPMessageQueue::~CSNMPMessageQueue()
{
    m_head.Clear();
    delete[] m_idStack;
}

CSNMPMessage *CSNMPMessageQueue::AddEntry(unsigned long id, Snmp *snmp, int socket, SnmpTarget &target,
                                          Pdu &pdu, unsigned char *rawPdu, unsigned long rawPduLen,
                                          const Address &address, snmp_callback callBack, void *callData)
{
    CSNMPMessage *m =
        new CSNMPMessage(id, snmp, socket, target, pdu, rawPdu, rawPduLen, address, callBack, callData);
    m_head.AddFront(m);
    m_msgCount++;
    return m;
}

CSNMPMessage *CSNMPMessageQueue::GetEntry(unsigned long id) { return m_head.Find(id); }

int CSNMPMessageQueue::DeleteEntry(unsigned long id)
{
    if (!m_head.Remove(id))
        return SNMP_CLASS_INVALID_REQID;
    m_msgCount--;
    return SNMP_CLASS_SUCCESS;
}

void CSNMPMessageQueue::DeleteSocketEntry(int socket)
{
    CSNMPMessageQueueElt *e = m_head.GetNext();
    while (e) {
        // Fetched before the element is deleted, because e cannot be read after that.
        CSNMPMessageQueueElt *next = e->GetNext();
        CSNMPMessage *m = e->GetMessage();
        if (m && m->GetSocket() == socket) {
            m->Callback(SNMP_CLASS_SESSION_DESTROYED);
            delete e;
            m_msgCount--;
        }
        e = next;
    }
}

CSNMPMessage *CSNMPMessageQueue::GetNextTimeoutEntry()
{
    CSNMPMessage *best = nullptr;
    msec bestTime, t;
    for (CSNMPMessageQueueElt *e = m_head.GetNext(); e; e = e->GetNext()) {
        CSNMPMessage *m = e->GetMessage();
        m->GetSendTime(t);
        // The first message is taken whatever its time, as bestTime starts out as the current
        // time. On equal deadlines the one met first is kept.
        if (!best || t < bestTime) {
            best = m;
            bestTime = t;
        }
    }
    return best;
}

void CSNMPMessageQueue::PushId(unsigned long id)
{
    // Doubles a full array, so the first growth goes from 16 to 32 slots.
    if (m_stackTop == m_stackSize) {
        unsigned long *bigger = new unsigned long[m_stackSize * 2];
        memcpy(bigger, m_idStack, sizeof(unsigned long) * (size_t)m_stackSize);
        delete[] m_idStack;
        m_idStack = bigger;
        m_stackSize *= 2;
    }
    m_idStack[m_stackTop++] = id;
}

unsigned long CSNMPMessageQueue::PeekId() const { return m_stackTop ? m_idStack[m_stackTop - 1] : 0; }

unsigned long CSNMPMessageQueue::PopId()
{
    if (m_stackTop == 0)
        return 0;
    unsigned long id = m_idStack[--m_stackTop];
    m_idStack[m_stackTop] = 0;
    return id;
}

int CSNMPMessageQueue::GetNextTimeout(msec &timeout)
{
    CSNMPMessage *m = GetNextTimeoutEntry();
    // A result of 1 means that nothing is queued and timeout was left untouched.
    if (!m)
        return 1;
    m->GetSendTime(timeout);
    return 0;
}

void CSNMPMessageQueue::GetFdSets(int &maxfds, fd_set &readfds, fd_set &, fd_set &)
{
    for (CSNMPMessageQueueElt *e = m_head.GetNext(); e; e = e->GetNext()) {
        int fd = e->GetMessage()->GetSocket();
        // FD_SET on a descriptor outside this range would write beyond the set.
        if (fd < 0 || fd >= FD_SETSIZE)
            continue;
        FD_SET(fd, &readfds);
        // maxfds is one more than the highest descriptor, as select expects: descriptor 7 raises
        // it to 8. It is only ever raised, so several sources can share it.
        if (maxfds < fd + 1)
            maxfds = fd + 1;
    }
}

int CSNMPMessageQueue::HandleEvents(int maxfds, const fd_set &readfds, const fd_set &, const fd_set &)
{
    for (int fd = 0; fd < maxfds && fd < FD_SETSIZE; fd++) {
        if (!FD_ISSET(fd, &readfds))
            continue;
        // The set may hold descriptors of other event sources; reading from one of those would
        // take away their data.
        bool ours = false;
        for (CSNMPMessageQueueElt *e = m_head.GetNext(); e; e = e->GetNext())
            if (e->GetMessage()->GetSocket() == fd) {
                ours = true;
                break;
            }
        if (!ours)
            continue;
        Pdu pdu;
        // Starting from id 0 means a receive that fills in no id is ignored below.
        set_request_id(&pdu, 0);
        int status = receive_snmp_response(fd, pdu);
        unsigned long id = pdu.get_request_id();
        CSNMPMessage *m = id ? GetEntry(id) : nullptr;
        // A response whose request has already been dropped, for example after a timeout, finds no
        // entry and is discarded.
        if (!m)
            continue;
        m->SetPdu(status, pdu);
        // Without a callback the entry stays, marked as received, for Done and GetPdu to use.
        if (m->Callback(SNMP_CLASS_ASYNC_RESPONSE) == 0)
            DeleteEntry(id);
    }
    return SNMP_CLASS_SUCCESS;
}

int CSNMPMessageQueue::DoRetries(const msec &now)
{
    int status = SNMP_CLASS_SUCCESS;
    for (;;) {
        CSNMPMessage *m = GetNextTimeoutEntry();
        if (!m)
            return status;
        msec t;
        m->GetSendTime(t);
        // Entries come earliest deadline first, so the first one still in the future ends the
        // pass. A deadline equal to now counts as expired.
        if (t > now)
            return status;
        status = m->ResendMessage();
        if (status == SNMP_CLASS_TIMEOUT)
            DeleteEntry(m->GetId());
        else if (status != SNMP_CLASS_SUCCESS)
            return status;
    }
}

int CSNMPMessageQueue::Done()
{
    unsigned long id = PeekId();
    if (id == 0)
        return 0;
    CSNMPMessage *m = GetEntry(id);
    // An entry that is still queued is done when its response has arrived; one that is gone, as
    // after a timeout, counts as done so that the waiting caller does not wait for ever.
    if (m)
        return m->GetReceived();
    return 1;
}
