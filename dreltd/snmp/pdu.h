// The content of one SNMP message: up to 25 bindings, error fields, request
// id, type and the notification fields.
#ifndef DRELTD_SNMP_PDU_H
#define DRELTD_SNMP_PDU_H

#include "oid.h"
#include "timetick.h"
#include "vb.h"

// Also sizes the record array used for encoding. A v2 trap spends two of these places on its
// uptime and trap identifier, leaving 23 for the PDU's own bindings.
#define PDU_MAX_VBS 25

// These codes are the BER tags of the PDU types, and SnmpMessage::load hands them to the encoder
// unchanged.
#define sNMP_PDU_GET 0xA0
#define sNMP_PDU_GETNEXT 0xA1
#define sNMP_PDU_RESPONSE 0xA2
#define sNMP_PDU_SET 0xA3
#define sNMP_PDU_V1TRAP 0xA4
#define sNMP_PDU_GETBULK 0xA5
#define sNMP_PDU_INFORM 0xA6
#define sNMP_PDU_TRAP 0xA7
// Asynchronous request types of the session.
#define sNMP_PDU_GET_ASYNC 21
#define sNMP_PDU_GETNEXT_ASYNC 22
#define sNMP_PDU_SET_ASYNC 23
#define sNMP_PDU_GETBULK_ASYNC 24

class Pdu {
public:
    Pdu();
    Pdu(Vb *pvbs, int pvb_count);
    Pdu(const Pdu &pdu);
    ~Pdu();
    Pdu &operator=(const Pdu &pdu);
    Pdu &operator+=(Vb &vb);

    int get_vblist(Vb *pvbs, int pvb_count) const;
    int set_vblist(Vb *pvbs, int pvb_count);
    int get_vb(Vb &vb, int index) const;
    int set_vb(Vb &vb, int index);
    int trim(int count = 1);
    int delete_vb(int index);

    int get_vb_count() const { return vb_count; }
    int get_error_status() const { return error_status; }
    int get_error_index() const { return error_index; }
    unsigned long get_request_id() const { return request_id; }
    unsigned short get_type() const { return pdu_type; }
    void set_type(unsigned short type) { pdu_type = type; }
    int valid() const { return validity; }

    void set_notify_timestamp(const TimeTicks &t) { notify_timestamp = t; }
    void get_notify_timestamp(TimeTicks &t) const { t = notify_timestamp; }
    void set_notify_id(const Oid &id) { notify_id = id; }
    void get_notify_id(Oid &id) const { id = notify_id; }
    void set_notify_enterprise(const Oid &e) { notify_enterprise = e; }
    void get_notify_enterprise(Oid &e) const { e = notify_enterprise; }

    // Encoding reads the binding array directly and decoding appends to it, so SnmpMessage must
    // keep the ownership rule of vbs as well.
    friend class SnmpMessage;
    friend void set_error_status(Pdu *pdu, int status);
    friend void set_error_index(Pdu *pdu, int index);
    friend void clear_error_status(Pdu *pdu);
    friend void clear_error_index(Pdu *pdu);
    friend void set_request_id(Pdu *pdu, unsigned long rid);

protected:
    void free_vbs();
    // Owned pointers, filled without gaps from slot 0; slots from vb_count on are null.
    Vb *vbs[PDU_MAX_VBS];
    int vb_count;
    int error_status;
    int error_index;
    // Cleared by the array constructor on bad arguments; assignment, append and an accepted
    // set_vblist set it to 1 again.
    int validity;
    unsigned long request_id;
    unsigned short pdu_type;
    // Kept apart from the bindings. On encoding, the timestamp and identifier become the first two
    // bindings of a v2 trap, or supply the header fields of a v1 trap; the enterprise is used just
    // for the generic v1 traps.
    TimeTicks notify_timestamp;
    Oid notify_id;
    Oid notify_enterprise;
};

void set_error_status(Pdu *pdu, int status);
void set_error_index(Pdu *pdu, int index);
void clear_error_status(Pdu *pdu);
void clear_error_index(Pdu *pdu);
void set_request_id(Pdu *pdu, unsigned long rid);

#endif
