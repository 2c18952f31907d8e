/* One header set's layout and constants as a table: compiled once against
 * our CMPI headers and once against the reference set, LAYOUT_SET naming
 * the table function of each (cmpi_table_ours, cmpi_table_ref). */
#include <stddef.h>

#include "cmpimacs.h"
#include "cmpios.h"
#include "cmpipl.h"
#include "layout.h"

#define CMPI_TYPE_SIZE(T) {#T, "", cmpi_size, (long long)sizeof(T), NULL},
#define CMPI_MEMBER(T, M) {#T, #M, cmpi_offset, (long long)offsetof(T, M), NULL},
#define CMPI_NUM(N) {#N, "", cmpi_number, (long long)(N), NULL},
#define CMPI_STR(N) {#N, "", cmpi_text, 0, N},
/* An arithmetic type: its size, and 1 when it is signed. */
#define CMPI_TYPE(N) {#N, "", cmpi_type, (long long)(sizeof(N) * 2 + ((N)~(N)0 > (N)0 ? 0 : 1)), NULL},
#define CMPI_PTRTYPE(N) {#N, "", cmpi_type, (long long)(sizeof(N) * 2), NULL},
#define CMPI_KIND_DIFFERS(N) {#N, "", cmpi_kind_differs, 0, NULL},
#define CMPI_ONLY_OURS(N) {#N, "", cmpi_only_ours, 0, NULL},
#define CMPI_ONLY_REF(N) {#N, "", cmpi_only_ref, 0, NULL},
#define CMPI_MACRO_DEFINED(N) {#N, "", cmpi_macro, 1, NULL},
#define CMPI_MACRO_ABSENT(N) {#N, "", cmpi_macro, 0, NULL},

static const struct cmpi_entry entries[] = {
#include "layout.def"
#include "constants.def"
};

#define CMPI_TABLE_FN(set) CMPI_TABLE_FN_(set)
#define CMPI_TABLE_FN_(set) cmpi_table_##set

const struct cmpi_entry *CMPI_TABLE_FN(LAYOUT_SET)(size_t *count)
{
  *count = sizeof entries / sizeof entries[0];
  return entries;
}
