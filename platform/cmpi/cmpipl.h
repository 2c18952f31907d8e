/* CMPI platform selection. These headers serve Linux builds with GCC or a
 * compiler compatible with it; CMPI_PLATFORM_LINUX_GENERIC_GNU names that
 * platform for code that tests it. */
#ifndef CMPIPL_H
#define CMPIPL_H

#if defined(__linux__) && defined(__GNUC__) && !defined(CMPI_PLATFORM_LINUX_GENERIC_GNU)
#define CMPI_PLATFORM_LINUX_GENERIC_GNU
#endif

#endif /* CMPIPL_H */
