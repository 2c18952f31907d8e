// The recorder's health-log messages: one operation per message, each
// building a zero-filled request with service 17 and returning the result of
// its exchange (0 success, a non-zero answer code, or -1 for an I/O failure
// or a reply too short for what the operation reads).
#ifndef BB_LOG_H
#define BB_LOG_H

#include "bb_vmware.h"

// Names are cut to 31 characters.
#define BB_NAME_LEN 32

int bb_class_allocate(const char *name);
int bb_register(const char *name, unsigned cls, unsigned flags, unsigned size, int *handle);
int bb_register_array(const char *name, unsigned cls, unsigned flags, unsigned size, unsigned count, int *handle);
int bb_unregister(int handle);
int bb_descriptor_code(int handle, unsigned size, const void *toc);
int bb_descriptor_field(int handle, unsigned size, const void *toc);
int bb_code_set(int handle, unsigned code);
int bb_log(int handle, const char *data, unsigned size);
int bb_log_array(int handle, const char *data, unsigned size);
// CONTROL queries; *STATUS is written only on success.
void bb_status(int handle, int *status);
int bb_supported(int *status);
int bb_disabled(int handle, int *status);

// Request builders: a zero-filled request with its header, type and subtype
// (BLACKBOX: the next sequence number; the payload to fill is returned).
BB_BLACKBOX_MESSAGE::Payload *bb_build_blackbox(bb_sorn_req *req, int subtype);
void bb_build_control(bb_sorn_req *req, unsigned sub_type, unsigned parameter);

#endif
