// Whether freed binding records are kept for reuse. Under AddressSanitizer
// they go back to the allocator, so that every use after free is reported.
#ifndef DRELTD_SNMP_RECYCLE_H
#define DRELTD_SNMP_RECYCLE_H

#if defined(__SANITIZE_ADDRESS__)
#define SNMP_RECYCLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SNMP_RECYCLE 0
#endif
#endif
#ifndef SNMP_RECYCLE
#define SNMP_RECYCLE 1
#endif

// Recycling switched off at run time (measurements compare both ways).
inline bool &snmp_recycle_on()
{
    static bool on = true;
    return on;
}

// Up to 64 freed blocks of one size kept for reuse (one cache per thread);
// RELEASE gives a block back to its allocator.
template <void (*Release)(void *)> struct RecycleCache {
    enum { MAX = 64 };
    void *slot[MAX];
    int count = 0;
    ~RecycleCache()
    {
        while (count)
            Release(slot[--count]);
    }
    // A kept block, or none.
    void *take() { return count ? slot[--count] : nullptr; }
    // Keeps P, or gives it back when recycling is off or the cache is full.
    void put(void *p)
    {
        if (SNMP_RECYCLE && snmp_recycle_on() && count < MAX)
            slot[count++] = p;
        else
            Release(p);
    }
};

#endif
