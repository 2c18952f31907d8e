// The session: one UDP socket for requests, traps and informs.
#ifndef DRELTD_SNMP_UXSNMP_H
#define DRELTD_SNMP_UXSNMP_H

#include <cstddef>

#include "address.h"
#include "msgqueue.h"
#include "notifyqueue.h"
#include "pdu.h"
#include "snmperrs.h"
#include "target.h"

// Offers the SNMP operations as virtual methods on a Pdu and a target, the request kinds in two
// overloads: a plain one and one that takes a callback with its data pointer. The protected
// request() and snmp_engine() carry the callback and the two bulk counts, which default to zero in
// request() for operations that have none. Construction reports through an int reference, so
// callers test it before using the session. The notification filter, callback and listen addresses
// are state of the session beside its socket.
class Snmp {
public:
    typedef snmp_callback notify_callback;

    // STATUS is 0 when the socket was opened, a negative code otherwise.
    Snmp(int &status, unsigned short port = 0);
    virtual ~Snmp();
    // Copying is barred because the object holds a raw descriptor and raw pointers: a memberwise
    // copy would leave two sessions sharing the same socket and collections.
    Snmp(const Snmp &) = delete;
    Snmp &operator=(const Snmp &) = delete;

    virtual int cancel(unsigned long rid);
    virtual int get(Pdu &pdu, SnmpTarget &target);
    virtual int get(Pdu &pdu, SnmpTarget &target, snmp_callback callback, void *callback_data);
    virtual int get_next(Pdu &pdu, SnmpTarget &target);
    virtual int get_next(Pdu &pdu, SnmpTarget &target, snmp_callback callback, void *callback_data);
    virtual int set(Pdu &pdu, SnmpTarget &target);
    virtual int set(Pdu &pdu, SnmpTarget &target, snmp_callback callback, void *callback_data);
    virtual int get_bulk(Pdu &pdu, SnmpTarget &target, int non_repeaters, int max_reps);
    virtual int get_bulk(Pdu &pdu, SnmpTarget &target, int non_repeaters, int max_reps, snmp_callback callback,
                         void *callback_data);
    virtual int trap(Pdu &pdu, SnmpTarget &target);
    virtual int inform(Pdu &pdu, SnmpTarget &target);
    virtual int inform(Pdu &pdu, SnmpTarget &target, snmp_callback callback, void *callback_data);
    virtual int notify_register(const OidCollection &trapids, const TargetCollection &targets,
                                snmp_callback callback, void *callback_data);
    virtual int notify_register(const OidCollection &trapids, const TargetCollection &targets,
                                const AddressCollection &listen_addresses, snmp_callback callback,
                                void *callback_data);
    virtual int notify_unregister();
    virtual int get_notify_filter(OidCollection &trapids, TargetCollection &targets);

    // The callback and its data pointer belong together: whoever invokes the one must pass the
    // other, so read both from the same registration.
    snmp_callback get_notify_callback() const { return notifycallback; }
    void *get_notify_callback_data() const { return notifycallback_data; }
    int get_socket() const { return iv_snmp_session; }

    static const char *error_msg(int status);

protected:
    int snmp_engine(Pdu &pdu, long non_reps, long max_reps, SnmpTarget &target, snmp_callback cb, void *cbd);
    // PDU sent as TYPE: blocking without a callback, asynchronous with one.
    int request(Pdu &pdu, unsigned short type, SnmpTarget &target, snmp_callback cb = nullptr, void *cbd = nullptr,
                long non_reps = 0, long max_reps = 0);

    int iv_snmp_session;
    void *pdu_handler;
    int construct_status;
    TargetCollection *notify_targets;
    OidCollection *notify_ids;
    AddressCollection *listen_addresses;
    snmp_callback notifycallback;
    void *notifycallback_data;
};

// Number of live sessions.
int snmp_session_count();
// The next request id: 1000..32767, skipping ids still queued.
unsigned long MyMakeReqId();

// These take a bare descriptor rather than a session, so the caller must keep the socket open for
// the length of the call.
int send_snmp_request(int sock, const unsigned char *send_buf, size_t send_len, const Address &address);
int receive_snmp_response(int sock, Pdu &pdu);
int receive_snmp_notification(int sock, Pdu &pdu, CTarget &target);

#endif
