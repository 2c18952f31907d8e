/* The table each header set's translation unit emits (layout.c). */
#ifndef CMPI_LAYOUT_H
#define CMPI_LAYOUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum cmpi_entry_kind {
  cmpi_size,          /* sizeof a structure or table */
  cmpi_offset,        /* offsetof one of its members */
  cmpi_number,        /* value of a numeric constant */
  cmpi_text,          /* a string constant */
  cmpi_type,          /* size and signedness of a type macro */
  cmpi_kind_differs,  /* the two sets define the name as different kinds */
  cmpi_only_ours,     /* defined by our set alone */
  cmpi_only_ref,      /* defined by the reference set alone */
  cmpi_macro          /* a function-like macro: value 1 when this set has it */
};

struct cmpi_entry {
  const char *type;   /* structure, or the constant's name */
  const char *member; /* "" unless an offset */
  enum cmpi_entry_kind kind;
  long long value;
  const char *text;
};

const struct cmpi_entry *cmpi_table_ours(size_t *count);
const struct cmpi_entry *cmpi_table_ref(size_t *count);

#ifdef __cplusplus
}
#endif

#endif
