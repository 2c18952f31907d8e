/*
 * Manages the value of a binding, which lives either on the heap or in storage inside the Vb
 * itself, and recycles the memory of bindings created with new. The setters replace the old value
 * and clear the exception status, so a binding owns one value or none. The typed getters hand out
 * a value only when it is present, valid and of a matching syntax, and otherwise return
 * SNMP_CLASS_INVALID. The exception status sits beside the value and takes precedence over it when
 * the syntax is asked for.
 */
#include "vb.h"
#include "recycle.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "integer.h"
#include "octet.h"
#include "snmperrs.h"

namespace {
void release_vb(void *p) { ::operator delete(p); }
// One cache per thread, so taking and putting blocks needs no lock. A block may be put back by a
// thread other than the one that took it, since it is plain memory from the global heap.
thread_local RecycleCache<release_vb> vb_cache;
} // namespace

void *Vb::operator new(size_t size)
{
    // Only blocks of exactly sizeof(Vb) are recycled. A derived class of another size goes to the
    // global heap, here and in operator delete, so a cached block always fits.
    void *p = size == sizeof(Vb) ? vb_cache.take() : nullptr;
    return p ? p : ::operator new(size);
}

void Vb::operator delete(void *p, size_t size)
{
    if (!p)
        return;
    if (size == sizeof(Vb))
        vb_cache.put(p);
    else
        ::operator delete(p);
}

Vb::Vb() : iv_vb_value(nullptr), exception_status(0) {}

Vb::Vb(const Oid &oid) : iv_vb_oid(oid), iv_vb_value(nullptr), exception_status(0) {}

// The value is cloned, never shared: the source may hold it in its own value_loc, and a copied
// pointer would then point into another object.
Vb::Vb(const Vb &vb)
    : iv_vb_oid(vb.iv_vb_oid), iv_vb_value(vb.iv_vb_value ? vb.iv_vb_value->clone() : nullptr),
      exception_status(vb.exception_status)
{
}

Vb::~Vb() { drop_value(); }

void Vb::drop_value()
{
    // A value inside value_loc was built by placement new, so only its destructor may run; delete
    // would free memory in the middle of the binding. A null value takes the other branch, where
    // delete does nothing.
    if (iv_vb_value == (SnmpSyntax *)value_loc)
        iv_vb_value->~SnmpSyntax();
    else
        delete iv_vb_value;
    iv_vb_value = nullptr;
}

Vb &Vb::operator=(const Vb &vb)
{
    // Without this test, self-assignment would destroy the value before cloning it.
    if (this == &vb)
        return *this;
    free_vb();
    iv_vb_oid = vb.iv_vb_oid;
    iv_vb_value = vb.iv_vb_value ? vb.iv_vb_value->clone() : nullptr;
    exception_status = vb.exception_status;
    return *this;
}

void Vb::free_vb()
{
    drop_value();
    exception_status = 0;
}

void Vb::set_value(int i) { set_value((long)i); }

void Vb::set_value(long i)
{
    free_vb();
    iv_vb_value = new SnmpInt32(i);
}

void Vb::set_value(unsigned long i)
{
    free_vb();
    iv_vb_value = new SnmpUInt32(i);
}

void Vb::set_value(const SnmpSyntax &val)
{
    // Cloned before the old value is dropped, because val may be the very value this binding
    // holds.
    SnmpSyntax *c = val.clone();
    free_vb();
    iv_vb_value = c;
}

void Vb::set_value(const char *text)
{
    free_vb();
    iv_vb_value = new OctetStr(text);
}

int Vb::get_value(int &i) const
{
    long l;
    if (get_value(l) != SNMP_CLASS_SUCCESS)
        return SNMP_CLASS_INVALID;
    i = (int)l;
    return SNMP_CLASS_SUCCESS;
}

int Vb::get_value(long &i) const
{
    if (iv_vb_value && iv_vb_value->valid() && iv_vb_value->get_syntax() == sNMP_SYNTAX_INT) {
        i = iv_vb_value->smival.value.sNumber;
        return SNMP_CLASS_SUCCESS;
    }
    return SNMP_CLASS_INVALID;
}

int Vb::get_value(unsigned long &i) const
{
    // Four unsigned 32-bit syntaxes are accepted alike; a signed integer is refused, and i is then
    // left untouched.
    if (iv_vb_value && iv_vb_value->valid()) {
        switch (iv_vb_value->get_syntax()) {
        case sNMP_SYNTAX_UINT32:
        case sNMP_SYNTAX_CNTR32:
        case sNMP_SYNTAX_GAUGE32:
        case sNMP_SYNTAX_TIMETICKS:
            i = iv_vb_value->smival.value.uNumber;
            return SNMP_CLASS_SUCCESS;
        default:
            break;
        }
    }
    return SNMP_CLASS_INVALID;
}

int Vb::get_value(unsigned char *buf, unsigned long &len) const
{
    if (iv_vb_value && iv_vb_value->valid() && iv_vb_value->get_syntax() == sNMP_SYNTAX_OCTETS) {
        // The whole string is copied with no bound, so buf must have room for it; the overload
        // with maxlen is for fixed buffers.
        len = iv_vb_value->smival.value.string.len;
        if (len)
            memcpy(buf, iv_vb_value->smival.value.string.ptr, len);
        return SNMP_CLASS_SUCCESS;
    }
    buf[0] = '0';
    len = 0;
    return SNMP_CLASS_INVALID;
}

int Vb::get_value(unsigned char *buf, unsigned long &len, unsigned long maxlen) const
{
    if (iv_vb_value && iv_vb_value->valid() && iv_vb_value->get_syntax() == sNMP_SYNTAX_OCTETS) {
        len = iv_vb_value->smival.value.string.len;
        // A longer string is cut and still counts as success: 10 bytes with a maxlen of 4 give len
        // 4.
        if (len > maxlen)
            len = maxlen;
        if (len)
            memcpy(buf, iv_vb_value->smival.value.string.ptr, len);
        return SNMP_CLASS_SUCCESS;
    }
    if (maxlen)
        buf[0] = '0';
    len = 0;
    return SNMP_CLASS_INVALID;
}

int Vb::get_value(SnmpSyntax &val) const
{
    if (!iv_vb_value)
        return SNMP_CLASS_INVALID;
    val = *iv_vb_value;
    // Success is judged on val after the assignment, not on the held value.
    return val.valid() ? SNMP_CLASS_SUCCESS : SNMP_CLASS_INVALID;
}

int Vb::get_value(char *text) const
{
    if (iv_vb_value && iv_vb_value->valid() && iv_vb_value->get_syntax() == sNMP_SYNTAX_OCTETS) {
        unsigned long len = iv_vb_value->smival.value.string.len;
        if (len)
            memcpy(text, iv_vb_value->smival.value.string.ptr, len);
        // The terminator needs one byte beyond the string: "abc" writes four bytes to text.
        text[len] = 0;
        return SNMP_CLASS_SUCCESS;
    }
    return SNMP_CLASS_INVALID;
}

SmiUINT32 Vb::get_syntax() const
{
    // An exception hides the syntax of any value still held; set_exception_status() does not drop
    // that value.
    if (exception_status)
        return exception_status;
    return iv_vb_value ? iv_vb_value->get_syntax() : sNMP_SYNTAX_NULL;
}

char *Vb::get_printable_value()
{
    static char empty[1];
    // The buffer is shared and handed out as writable, so it is made empty again on each call.
    empty[0] = 0;
    return iv_vb_value ? iv_vb_value->get_printable() : empty;
}

int Vb::valid() const { return iv_vb_oid.valid() && (!iv_vb_value || iv_vb_value->valid()); }

void set_exception_status(Vb *vb, SmiUINT32 status)
{
    if (vb)
        vb->exception_status = status;
}
