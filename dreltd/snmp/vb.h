// One variable binding: a name, an owned value and an exception status.
#ifndef DRELTD_SNMP_VB_H
#define DRELTD_SNMP_VB_H

#include <cstddef>
#include <new>

#include "oid.h"
#include "smival.h"

#define VB_INLINE_VALUE 240

class Vb {
public:
    Vb();
    Vb(const Oid &oid);
    Vb(const Vb &vb);
    ~Vb();
    Vb &operator=(const Vb &vb);

    void set_oid(const Oid &oid) { iv_vb_oid = oid; }
    void get_oid(Oid &oid) const { oid = iv_vb_oid; }
    const Oid &get_oid() const { return iv_vb_oid; }

    void set_value(int i);
    void set_value(long i);
    void set_value(unsigned long i);
    void set_value(const SnmpSyntax &val);
    void set_value(const char *text);
    void set_null() { free_vb(); }

    int get_value(int &i) const;
    int get_value(long &i) const;
    int get_value(unsigned long &i) const;
    int get_value(unsigned char *buf, unsigned long &len) const;
    int get_value(unsigned char *buf, unsigned long &len, unsigned long maxlen) const;
    int get_value(SnmpSyntax &val) const;
    int get_value(char *text) const;

    SmiUINT32 get_syntax() const;
    // The held value, or none for NULL.
    const SnmpSyntax *value() const { return iv_vb_value; }
    char *get_printable_value();
    char *get_printable_oid() { return iv_vb_oid.get_printable(); }
    int valid() const;

    friend class SnmpMessage;
    friend void set_exception_status(Vb *vb, SmiUINT32 status);

    // Bindings come and go with every message: freed ones are kept for reuse.
    static void *operator new(size_t size);
    static void operator delete(void *p, size_t size);

protected:
    void free_vb();
    // Drops the held value, wherever it lives.
    void drop_value();
    // A value of type T built from ARGS in the binding's own storage when it
    // fits, on the heap otherwise (the held value must be dropped first).
    template <class T, class... A> SnmpSyntax *emplace_value(A... args)
    {
        if (sizeof(T) <= sizeof value_loc && alignof(T) <= alignof(std::max_align_t))
            return new (value_loc) T(args...);
        return new T(args...);
    }
    Oid iv_vb_oid;
    SnmpSyntax *iv_vb_value;
    SmiUINT32 exception_status;
    // Room for a decoded value of the common types (saves one allocation).
    alignas(std::max_align_t) unsigned char value_loc[VB_INLINE_VALUE];
};

void set_exception_status(Vb *vb, SmiUINT32 status);

#endif
