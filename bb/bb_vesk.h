// Record codes, descriptors and record logging of the health-log recorder:
// the class "VESK" with its two feeders, the catalogue of record codes with
// their code and field descriptors, the descriptor upload, LogRecord, the
// recorder's shared state with its reset handler, and the debug log.
#ifndef BB_VESK_H
#define BB_VESK_H

#include <cstdint>

#include "bb_vmware.h"

struct BBFEEDER {
    int Flags;
    int Size;
    int Count;
    int Handle;
    int LastCode;
};
extern BBFEEDER s_MainFeeder;
extern BBFEEDER s_ProcessorUsageFeeder;
extern int s_vesk_bb_class;
extern bool s_DescriptorsUploaded;
extern int Kelm_RESET; // upload every descriptor again before the next record
extern int Kelm_reset; // a reset was seen: the static records go out again
extern bool bb_debug_log;

enum BB_VESK_Codes {
    BB_CODE_VESK_OS_BOOT = 1,
    BB_CODE_VESK_OS_SHUTDOWN,
    BB_CODE_VESK_OS_INFORMATION,
    BB_CODE_VESK_HOST_NAME,
    BB_CODE_VESK_DRIVER,
    BB_CODE_VESK_SERVICE,
    BB_CODE_VESK_SOFTWARE,
    BB_CODE_VESK_OS_CRASH,
    BB_CODE_VESK_OS_EVENT,
    BB_CODE_VESK_DEVICE_EVENT,
    BB_CODE_VESK_OS_USAGE,
    BB_CODE_VESK_MEMORY_USAGE,
    BB_CODE_VESK_PROCESSOR_USAGE,
    BB_CODE_VESK_NIC_INFO,
    BB_CODE_VESK_NIC_LINK,
    BB_CODE_VESK_DRIVER_CHANGE,
    BB_CODE_VESK_SERVICE_CHANGE,
    BB_CODE_VESK_SOFTWARE_CHANGE,
    BB_CODE_VESK_OS_UPDATE,
    BB_CODE_VESK_OS_UPDATE_CHANGE,
    BB_CODE_VESK_OS_LOGICAL_DISK,
    BB_CODE_VESK_VOLUME_USAGE,
    BB_CODE_VESK_MAX = BB_CODE_VESK_VOLUME_USAGE
};

// The 96-byte descriptor record; the derived classes only name its two uses.
typedef BLACKBOX_DESCRIPTOR_RECORD BLACKBOX_DESCRIPTOR;
struct BLACKBOX_BASE_DESCRIPTOR : BLACKBOX_DESCRIPTOR {};
struct BLACKBOX_CODE_DESCRIPTOR : BLACKBOX_BASE_DESCRIPTOR {};
struct BLACKBOX_FIELD_DESCRIPTOR : BLACKBOX_BASE_DESCRIPTOR {};
static_assert(sizeof(BLACKBOX_CODE_DESCRIPTOR) == BB_DESCRIPTOR_SIZE &&
                  sizeof(BLACKBOX_FIELD_DESCRIPTOR) == BB_DESCRIPTOR_SIZE,
              "the named uses add nothing to the record");

struct BBFIELD {
    BB_DESC_DATATYPE DataType;
    BB_DESC_DATAFMT DataFormat;
    const char *Description;
};

// One record code of the catalogue; codes without a descriptor have none.
struct BBCODE {
    int code;
    const char *enumerator;  // "BB_CODE_VESK_OS_BOOT", ...
    const char *Description; // null: no descriptor
    uint8_t SeverityType;    // byte 4 of the code descriptor
    uint8_t DataFormat;
    const BBFIELD *fields;
    int nfields;
};
// The catalogue entry of CODE (1..22), null outside.
const BBCODE *bb_code_entry(int code);
// The record codes in the order of the descriptor upload, and their number.
extern const int bb_upload_order[];
extern const int bb_upload_count;

bool LogRecord(int code, const void *data, int size, const char **strings);
bool _LogRecord(int code, const void *data, int size, const char **strings);
bool _BB_INIT(void);
bool UploadCodeDescriptor(const BLACKBOX_CODE_DESCRIPTOR *desc);
bool UploadFieldDescriptors(BLACKBOX_CODE_DESCRIPTOR *desc, const BBFIELD *fields, int count);
void _BB_SHUTDOWN(void);
int BB_GET_HLX_STATUS(void);
int BB_GET_HLX_DISABLED(void);
void setKelmReset(int value);
void BB_INIT_DEBUG_GLOBALS(int reset);
void BB_INIT_DEBUG(void);
void LOG(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Sleeps SECONDS (scaled clock) in one-second steps; returns early, false,
// once the recorder is told to stop.
bool bb_sleep(unsigned seconds);

#endif
