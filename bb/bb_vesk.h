// Record codes, descriptors and record logging of the health-log recorder:
// the class "VESK" with its two feeders, the catalogue of record codes with
// their code and field descriptors, the descriptor upload, LogRecord, the
// recorder's shared state with its reset handler, and the debug log.
#ifndef BB_VESK_H
#define BB_VESK_H

#include <cstdint>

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

enum BB_DESC_SCOPE { BB_DESC_SCOPE_CODE = 1, BB_DESC_SCOPE_CLASS = 2, BB_DESC_SCOPE_FIELD = 3 };
enum BB_DESC_SEVERITY {
    BB_DESC_SEVERITY_CRITICAL = 1,
    BB_DESC_SEVERITY_NON_CRITICAL = 2,
    BB_DESC_SEVERITY_INFORMATIONAL = 3,
    BB_DESC_SEVERITY_STATE_CHANGE = 3,
    BB_DESC_SEVERITY_PERIODIC = 4,
    BB_DESC_SEVERITY_CONFIGURATION = 5
};
enum BB_DESC_DATATYPE {
    BB_DESC_DATATYPE_BINARY = 0,
    BB_DESC_DATATYPE_TEXT = 1,
    BB_DESC_DATATYPE_UNSIGNED_LSB = 2,
    BB_DESC_DATATYPE_NUMERIC = 2,
    BB_DESC_DATATYPE_SIGNED_LSB = 3,
    BB_DESC_DATATYPE_UNSIGNED_MSB = 4,
    BB_DESC_DATATYPE_SIGNED_MSB = 5,
    BB_DESC_DATATYPE_SIGNAL_BITS = 6
};
enum BB_DESC_DATAFMT {
    BB_DESC_DATAFMT_OTHER = 0,
    BB_DESC_DATAFMT_BYTE = 1,
    BB_DESC_DATAFMT_WORD = 2,
    BB_DESC_DATAFMT_DWORD = 4,
    BB_DESC_DATAFMT_QWORD = 8
};
enum BB_DESC_VISIBILITY {
    BB_DESC_VISIBILITY_RESERVED = 0,
    BB_DESC_VISIBILITY_CUSTOMER = 1,
    BB_DESC_VISIBILITY_SERVICE = 2,
    BB_DESC_VISIBILITY_ENGENEERING = 3
};

// The 96-byte descriptor record (bytes only, so no byte order applies).
struct BLACKBOX_DESCRIPTOR {
    uint8_t Flags;        // bit 7 descriptor record, bits 3..2 scope
    uint8_t Class;
    uint8_t Code;
    uint8_t Field;
    uint8_t SeverityType; // severity bits 3..0, data type bits 7..4
    uint8_t DataFormat;
    uint8_t Visibility;
    uint8_t Reserved;
    char Description[88];
};
static_assert(sizeof(BLACKBOX_DESCRIPTOR) == 96, "descriptor record is 96 bytes");
struct BLACKBOX_BASE_DESCRIPTOR : BLACKBOX_DESCRIPTOR {};
struct BLACKBOX_CODE_DESCRIPTOR : BLACKBOX_BASE_DESCRIPTOR {};
struct BLACKBOX_FIELD_DESCRIPTOR : BLACKBOX_BASE_DESCRIPTOR {};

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
