// Requests sent by a session and awaiting their response.
#ifndef DRELTD_SNMP_MSGQUEUE_H
#define DRELTD_SNMP_MSGQUEUE_H

#include <cstddef>

#include "address.h"
#include "eventlist.h"
#include "msec.h"
#include "pdu.h"
#include "target.h"

class Snmp;
// Receives SNMP_CLASS_ASYNC_RESPONSE, SNMP_CLASS_TIMEOUT or SNMP_CLASS_SESSION_DESTROYED as its
// reason. The pdu and target belong to the queued message, which may be deleted soon after the
// callback returns, so anything needed later must be copied.
typedef void (*snmp_callback)(int reason, Snmp *session, Pdu &pdu, SnmpTarget &target, void *data);

// One outstanding request.
class CSNMPMessage {
public:
    CSNMPMessage(unsigned long id, Snmp *snmp, int socket, SnmpTarget &target, Pdu &pdu, unsigned char *rawPdu,
                 size_t rawPduLen, const Address &address, snmp_callback callBack, void *callData);
    ~CSNMPMessage();
    // The message frees its target, address and raw bytes itself, so a member-by-member copy would
    // free them twice.
    CSNMPMessage(const CSNMPMessage &) = delete;
    CSNMPMessage &operator=(const CSNMPMessage &) = delete;

    unsigned long GetId() const { return m_uniqueId; }
    // Changes only the id the queue searches by; the request id inside m_pdu and the raw bytes
    // stay as they were.
    void ResetId(unsigned long id) { m_uniqueId = id; }
    int GetSocket() const { return m_socket; }
    void SetSendTime();
    // Gives the deadline computed by SetSendTime, not the time the request went out.
    void GetSendTime(msec &sendTime) const { sendTime = m_sendTime; }
    void SetPdu(int reason, const Pdu &pdu);
    void GetPdu(int &reason, Pdu &pdu) const;
    int GetReceived() const { return m_received; }
    int ResendMessage();
    // Returns 0 when a callback was run and 1 when there was none left to run.
    int Callback(int reason);

private:
    unsigned long m_uniqueId;
    msec m_sendTime;
    Snmp *m_snmp;
    int m_socket;
    SnmpTarget *m_target;
    // The request until SetPdu stores the response over it, so a timeout callback sees the
    // original request.
    Pdu m_pdu;
    // The encoded request, kept so that a retry sends exactly the same bytes.
    unsigned char *m_rawPdu;
    size_t m_rawPduLen;
    Address *m_address;
    snmp_callback m_callBack;
    void *m_callData;
    int m_reason;
    int m_received;
};

// List link carrying one message; the head element of the queue carries none.
class CSNMPMessageQueueElt : public CListElt<CSNMPMessageQueueElt, CSNMPMessage> {
public:
    CSNMPMessageQueueElt(CSNMPMessage *message, CSNMPMessageQueueElt *next, CSNMPMessageQueueElt *previous)
        : CListElt(message, next, previous)
    {
    }
    CSNMPMessage *GetMessage() { return m_payload; }
    CSNMPMessage *TestId(unsigned long id) { return payload_with_id(id); }
};

class CSNMPMessageQueue : public CEvents {
public:
    CSNMPMessageQueue();
    ~CSNMPMessageQueue() override;

    CSNMPMessage *AddEntry(unsigned long id, Snmp *snmp, int socket, SnmpTarget &target, Pdu &pdu,
                           unsigned char *rawPdu, unsigned long rawPduLen, const Address &address,
                           snmp_callback callBack, void *callData);
    CSNMPMessage *GetEntry(unsigned long id);
    int DeleteEntry(unsigned long id);
    void DeleteSocketEntry(int socket);
    CSNMPMessage *GetNextTimeoutEntry();

    void PushId(unsigned long id);
    unsigned long PeekId() const;
    // Returns 0 on an empty stack, the same value as the bottom entry.
    unsigned long PopId();

    int GetNextTimeout(msec &timeout) override;
    void GetFdSets(int &maxfds, fd_set &readfds, fd_set &writefds, fd_set &exceptfds) override;
    int GetCount() override { return m_msgCount; }
    int HandleEvents(int maxfds, const fd_set &readfds, const fd_set &writefds,
                     const fd_set &exceptfds) override;
    int DoRetries(const msec &now) override;
    int Done() override;

private:
    // Sentinel without a message. Walks start at its GetNext(), which lets them use GetMessage()
    // without testing for the head.
    CSNMPMessageQueueElt m_head;
    // Must change together with the list: AddEntry raises it, DeleteEntry and DeleteSocketEntry
    // lower it.
    int m_msgCount;
    unsigned long *m_idStack;
    int m_stackTop;
    int m_stackSize;
};

#endif
