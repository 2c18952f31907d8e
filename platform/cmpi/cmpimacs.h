/* CMPI convenience macros over the function tables. */
#ifndef CMPIMACS_H
#define CMPIMACS_H

#include "cmpift.h"

#define CMReturn(rc_) \
  do { \
    CMPIStatus stat_ = {(rc_), NULL}; \
    return stat_; \
  } while (0)

#define CMReturnWithString(rc_, str_) \
  do { \
    CMPIStatus stat_ = {(rc_), (str_)}; \
    return stat_; \
  } while (0)

#define CMReturnWithChars(mb_, rc_, chars_) \
  do { \
    CMPIStatus stat_ = {(rc_), NULL}; \
    stat_.msg = (mb_)->eft->newString((mb_), (chars_), NULL); \
    return stat_; \
  } while (0)

#define CMSetStatus(st_, rcp_) \
  do { \
    if (st_) { \
      (st_)->rc = (rcp_); \
      (st_)->msg = NULL; \
    } \
  } while (0)

#define CMSetStatusWithChars(mb_, st_, rcp_, chars_) \
  do { \
    if (st_) { \
      (st_)->rc = (rcp_); \
      (st_)->msg = (mb_)->eft->newString((mb_), (chars_), NULL); \
    } \
  } while (0)

#define CMIsNullObject(o_) ((o_) == NULL || *((void **)(o_)) == NULL)
#define CMIsNullValue(v_) ((v_).state & CMPI_nullValue)
#define CMIsKeyValue(v_) ((v_).state & CMPI_keyValue)
#define CMIsArray(v_) ((v_).type & CMPI_ARRAY)

#define CMReturnData(r_, v_, t_) ((r_)->ft->returnData((r_), (v_), (t_)))
#define CMReturnInstance(r_, i_) ((r_)->ft->returnInstance((r_), (i_)))
#define CMReturnObjectPath(r_, o_) ((r_)->ft->returnObjectPath((r_), (o_)))
#define CMReturnDone(r_) ((r_)->ft->returnDone((r_)))

#define CMNewInstance(b_, c_, rc_) ((b_)->eft->newInstance((b_), (c_), (rc_)))
#define CMNewObjectPath(b_, n_, c_, rc_) ((b_)->eft->newObjectPath((b_), (n_), (c_), (rc_)))
#define CMNewString(b_, s_, rc_) ((b_)->eft->newString((b_), (s_), (rc_)))
#define CMNewArgs(b_, rc_) ((b_)->eft->newArgs((b_), (rc_)))
#define CMNewArray(b_, c_, t_, rc_) ((b_)->eft->newArray((b_), (c_), (t_), (rc_)))
#define CMNewDateTimeFromBinary(b_, d_, i_, rc_) \
  ((b_)->eft->newDateTimeFromBinary((b_), (d_), (i_), (rc_)))
#define CMGetCharPtr(s_) ((s_)->ft->getCharPtr((s_), NULL))
#define CMGetCharsPtr(s_, rc_) ((s_)->ft->getCharPtr((s_), (rc_)))

#define CMRelease(o_) ((o_)->ft->release((o_)))

#endif /* CMPIMACS_H */
