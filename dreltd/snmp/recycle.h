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

#endif
