/*
 * Keeps the bindings and header fields of one message. Bindings are copied on the way in and out,
 * so the caller's objects and the stored ones stay independent. The first vb_count slots own heap
 * objects and the rest are null; each method that adds or removes a binding restores this. Most
 * methods return 1 on success and 0 on refusal.
 */
#include "pdu.h"

Pdu::Pdu() : vb_count(0), error_status(0), error_index(0), validity(1), request_id(0), pdu_type(0)
{
    for (int i = 0; i < PDU_MAX_VBS; i++)
        vbs[i] = nullptr;
}

Pdu::Pdu(Vb *pvbs, int pvb_count) : Pdu()
{
    if (pvb_count == 0)
        return;
    // A bad count or a null array gives an empty PDU marked invalid, while a count of zero is
    // valid even with a null array.
    if (pvb_count < 0 || pvb_count > PDU_MAX_VBS || !pvbs) {
        validity = 0;
        return;
    }
    for (int i = 0; i < pvb_count; i++)
        vbs[i] = new Vb(pvbs[i]);
    vb_count = pvb_count;
}

Pdu::Pdu(const Pdu &pdu) : Pdu() { *this = pdu; }

Pdu::~Pdu() { free_vbs(); }

void Pdu::free_vbs()
{
    for (int i = 0; i < vb_count; i++) {
        delete vbs[i];
        vbs[i] = nullptr;
    }
    vb_count = 0;
}

Pdu &Pdu::operator=(const Pdu &pdu)
{
    if (this == &pdu)
        return *this;
    error_status = pdu.error_status;
    error_index = pdu.error_index;
    request_id = pdu.request_id;
    pdu_type = pdu.pdu_type;
    notify_timestamp = pdu.notify_timestamp;
    notify_id = pdu.notify_id;
    notify_enterprise = pdu.notify_enterprise;
    // Runs after the self-assignment test, since it would otherwise destroy the bindings about to
    // be copied.
    free_vbs();
    for (int i = 0; i < pdu.vb_count; i++)
        vbs[i] = new Vb(*pdu.vbs[i]);
    vb_count = pdu.vb_count;
    validity = 1;
    return *this;
}

// With 25 bindings already present the new one is dropped silently; get_vb_count shows whether it
// was taken.
Pdu &Pdu::operator+=(Vb &vb)
{
    if (vb_count < PDU_MAX_VBS) {
        vbs[vb_count++] = new Vb(vb);
        validity = 1;
    }
    return *this;
}

int Pdu::get_vblist(Vb *pvbs, int pvb_count) const
{
    if (!pvbs || pvb_count < 0 || pvb_count > vb_count)
        return 0;
    for (int i = 0; i < pvb_count; i++)
        pvbs[i] = *vbs[i];
    return 1;
}

int Pdu::set_vblist(Vb *pvbs, int pvb_count)
{
    if (!pvbs || pvb_count < 0 || pvb_count > PDU_MAX_VBS)
        return 0;
    free_vbs();
    error_status = 0;
    error_index = 0;
    validity = 1;
    // An empty list is applied, with the request id reset too, yet it returns 0 just as refused
    // arguments do. Refused arguments change nothing.
    if (pvb_count == 0) {
        request_id = 0;
        return 0;
    }
    for (int i = 0; i < pvb_count; i++)
        vbs[i] = new Vb(pvbs[i]);
    vb_count = pvb_count;
    return 1;
}

int Pdu::get_vb(Vb &vb, int index) const
{
    if (index < 0 || index >= vb_count)
        return 0;
    vb = *vbs[index];
    return 1;
}

int Pdu::set_vb(Vb &vb, int index)
{
    if (index < 0 || index >= vb_count)
        return 0;
    // Copied before the old binding is deleted, so VB may be that very object.
    Vb *fresh = new Vb(vb);
    delete vbs[index];
    vbs[index] = fresh;
    return 1;
}

int Pdu::trim(int count)
{
    if (count < 0 || count > vb_count)
        return 0;
    for (int i = 0; i < count; i++) {
        vb_count--;
        delete vbs[vb_count];
        vbs[vb_count] = nullptr;
    }
    return 1;
}

int Pdu::delete_vb(int index)
{
    if (index < 0 || index >= vb_count)
        return 0;
    delete vbs[index];
    for (int i = index; i < vb_count - 1; i++)
        vbs[i] = vbs[i + 1];
    vb_count--;
    // After the shift the last slot repeats its neighbour's pointer: deleting index 1 of 4 moves
    // slots 2 and 3 down, and slot 3 must be nulled to keep one owner.
    vbs[vb_count] = nullptr;
    return 1;
}

void set_error_status(Pdu *pdu, int status)
{
    if (pdu)
        pdu->error_status = status;
}

void set_error_index(Pdu *pdu, int index)
{
    if (pdu)
        pdu->error_index = index;
}

void clear_error_status(Pdu *pdu)
{
    if (pdu)
        pdu->error_status = 0;
}

void clear_error_index(Pdu *pdu)
{
    if (pdu)
        pdu->error_index = 0;
}

void set_request_id(Pdu *pdu, unsigned long rid)
{
    if (pdu)
        pdu->request_id = rid;
}
