// An ordered collection of owned copies, 25 to a block.
#ifndef DRELTD_SNMP_COLLECT_H
#define DRELTD_SNMP_COLLECT_H

#define MAXT 25

template <class T> class SnmpCollection {
    struct cBlock {
        T *item[MAXT];
        cBlock *next;
        cBlock *prev;
    };

public:
    SnmpCollection() : count(0) { init(data); }
    SnmpCollection(const T &t) : SnmpCollection() { *this += t; }
    SnmpCollection(const SnmpCollection &c) : SnmpCollection() { *this = c; }
    ~SnmpCollection() { clear(); }

    SnmpCollection &operator=(const SnmpCollection &c)
    {
        // Without this test, clear() would delete the very elements that are about to be copied.
        if (this == &c)
            return *this;
        clear();
        for (int i = 0; i < c.count; i++)
            *this += *c.at(i);
        return *this;
    }

    int size() const { return count; }

    // Appends a heap copy of T, walking from the embedded first block and adding a block where the
    // chain ends. With count at 25 the loop steps once, creates the second block and stores the
    // copy in its slot 0.
    SnmpCollection &operator+=(const T &t)
    {
        cBlock *b = &data;
        int idx = count;
        while (idx >= MAXT) {
            if (!b->next) {
                b->next = new cBlock;
                init(*b->next);
                b->next->prev = b;
            }
            b = b->next;
            idx -= MAXT;
        }
        b->item[idx] = new T(t);
        count++;
        return *this;
    }

    // A copy of element I; a default T outside 0..size()-1.
    T operator[](int i) const
    {
        const T *p = at(i);
        return p ? *p : T();
    }

    void clear()
    {
        // Elements are deleted before the blocks, because at() reaches them through the chain.
        for (int i = 0; i < count; i++)
            delete at(i);
        cBlock *b = data.next;
        while (b) {
            cBlock *next = b->next;
            delete b;
            b = next;
        }
        // The first block is a member, so it is reset rather than deleted, which leaves the
        // collection ready for reuse.
        init(data);
        count = 0;
    }

private:
    static void init(cBlock &b)
    {
        for (int i = 0; i < MAXT; i++)
            b.item[i] = nullptr;
        b.next = nullptr;
        b.prev = nullptr;
    }

    const T *at(int i) const
    {
        // The range test also keeps the walk below inside the chain: index 30 steps once and reads
        // slot 5.
        if (i < 0 || i >= count)
            return nullptr;
        const cBlock *b = &data;
        while (i >= MAXT) {
            b = b->next;
            i -= MAXT;
        }
        return b->item[i];
    }

    int count;
    cBlock data;
};

#endif
