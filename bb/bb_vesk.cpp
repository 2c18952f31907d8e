/*
 * Sends typed records to the blackbox through two feeders, one for processor usage and one for all
 * other codes. A record passes from LogRecord to _LogRecord, which registers what is missing
 * through _BB_INIT, uploads the descriptors if they are due, packs data and texts into one blob,
 * sets the code on the feeder and logs. The class number, the two handles and the reset flag are
 * shared globals, with -1 meaning "not there yet". Dropping a handle to -1 is therefore how a
 * stale registration gets renewed: the next _BB_INIT registers it again. Nothing here locks these
 * globals.
 */
#include "bb_vesk.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bb_log.h"
#include "bb_records.h"
#include "vesk_globals.h"
#include "vesk_util.h"

// Handle stays -1 until _BB_INIT registers the feeder, and goes back to -1 when the handle is
// found invalid.
BBFEEDER s_MainFeeder = {0, BLACKBOX_MAX_BLOB_SIZE, 0, -1, -1};
// Size 8 is the sum of the two 4-byte fields in ProcessorUsageFields; a field added there changes
// this too.
BBFEEDER s_ProcessorUsageFeeder = {0x04000000, 8, 0, -1, -1};
// Allocated once and kept when handles are lost; BB_INIT_DEBUG_GLOBALS puts it back to -1.
int s_vesk_bb_class = -1;
// Becomes true only after a complete upload, so one that breaks off is started again from the
// first code by the next record.
bool s_DescriptorsUploaded = false;
// Two variables that differ only in case: this one asks for a new descriptor upload and is cleared
// when that succeeds. Kelm_reset below is set to 1 by BB_INIT_DEBUG_GLOBALS and does not affect
// the upload.
int Kelm_RESET = 0;
int Kelm_reset = 0;
bool bb_debug_log = false;

namespace {

const char *const kClassName = "VESK";

typedef BB_DESC_DATATYPE T;
typedef BB_DESC_DATAFMT F;
const T TXT = BB_DESC_DATATYPE_TEXT, NUM = BB_DESC_DATATYPE_NUMERIC, BITS = BB_DESC_DATATYPE_SIGNAL_BITS;
const F OTH = BB_DESC_DATAFMT_OTHER, B1 = BB_DESC_DATAFMT_BYTE, B2 = BB_DESC_DATAFMT_WORD,
        B4 = BB_DESC_DATAFMT_DWORD, B8 = BB_DESC_DATAFMT_QWORD;

// Rows in these tables follow the record's byte order: the numeric and bit fields of the binary
// part first, then the texts in the order in which the caller passes them. Field numbers come from
// the row position, so inserting a row renumbers those after it.
const BBFIELD OsInfoFields[] = {
    {NUM, B1, "Type"},          {NUM, B1, "Vendor"},       {NUM, B2, "Bits"},         {NUM, B2, "Major Version"},
    {NUM, B2, "Minor Version"}, {NUM, B2, "Build Number"}, {NUM, B2, "Patch Number"}, {NUM, B2, "Service Pack"},
    {TXT, OTH, "OS Name"},      {TXT, OTH, "OS Version"},
};
const BBFIELD DriverFields[] = {
    {BITS, B2, "Flags"},     {TXT, OTH, "Name"},      {TXT, OTH, "File"},
    {TXT, OTH, "Version"},   {TXT, OTH, "Timestamp"}, {TXT, OTH, "Vendor"},
};
const BBFIELD SoftwareFields[] = {
    {BITS, B2, "Flags"}, {TXT, OTH, "Vendor"}, {TXT, OTH, "Name"}, {TXT, OTH, "Version"}, {TXT, OTH, "Timestamp"},
};
const BBFIELD OsUpdateFields[] = {
    {BITS, B2, "Flags"}, {TXT, OTH, "Description"}, {TXT, OTH, "Identifier"}, {TXT, OTH, "Timestamp"},
};
const BBFIELD OsCrashFields[] = {
    {NUM, B8, "Bug Check Code"},    {NUM, B8, "Bug Check Data #1"}, {NUM, B8, "Bug Check Data #2"},
    {NUM, B8, "Bug Check Data #3"}, {NUM, B8, "Bug Check Data #4"}, {TXT, OTH, "Message"},
};
const BBFIELD OsEventFields[] = {
    {NUM, B1, "Severity"}, {NUM, B1, "Log Type"}, {NUM, B2, "Repeat Count"},
    {NUM, B4, "ID"},       {TXT, OTH, "Source"},  {TXT, OTH, "Message"},
};
const BBFIELD DeviceEventFields[] = {
    {NUM, B1, "Event Type"}, {TXT, OTH, "Location"}, {TXT, OTH, "ID"}, {TXT, OTH, "Name"},
};
const BBFIELD OsUsageFields[] = {
    {NUM, B4, "Cartel Count"},          {NUM, B4, "World Count"},           {NUM, B4, "CPU Load Avg (1 min)"},
    {NUM, B4, "CPU Load Avg (5 min)"}, {NUM, B4, "CPU Load Avg (15 min)"},
};
const BBFIELD MemoryUsageFields[] = {
    {NUM, B8, "Physical Memory MBytes Used"}, {NUM, B8, "Physical Memory MBytes Free"},
    {NUM, B8, "Kernel Memory MBytes Used"},   {NUM, B8, "NonKernel Memory MBytes Used"},
};
// The leading blank is wanted: UploadDescriptors puts "PCPU 0" straight in front, giving "PCPU 0
// USED %".
const BBFIELD ProcessorUsageFields[] = {
    {NUM, B4, " USED %"}, {NUM, B4, " UTIL %"},
};
const BBFIELD NicLinkFields[] = {
    {NUM, B4, "Interface"}, {BITS, B2, "Flags"},
};
const BBFIELD OSVolInfoFields[] = {
    {NUM, B2, "Index"},          {NUM, B8, "Maximum Capacity"}, {TXT, OTH, "Volume Identifier"},
    {TXT, OTH, "Volume Name"},   {TXT, OTH, "Capacity Unit"},
};
const BBFIELD OSVolUsageFields[] = {
    {NUM, B1, "Volume Utilization"}, {TXT, OTH, "Volume Identifier"},
};

// Fills two members, the pointer and the row count. It works on a real array only; a pointer would
// give a wrong count.
#define FIELDS(t) t, (int)(sizeof t / sizeof t[0])
#define CODE(e) e, #e
// Rows are found by position, code - 1, so they must stay in code order. Codes that are not
// uploaded keep a row with a null description to hold the place. The hex byte packs two values:
// 0x24 is severity 4 in the low half and data type 2 in the high half.
const BBCODE kCodes[BB_CODE_VESK_MAX] = {
    {CODE(BB_CODE_VESK_OS_BOOT), "OS Boot", 0x03, 0, nullptr, 0},
    {CODE(BB_CODE_VESK_OS_SHUTDOWN), "OS Shutdown", 0x03, 0, nullptr, 0},
    {CODE(BB_CODE_VESK_OS_INFORMATION), "OS Info", 0x05, 0, FIELDS(OsInfoFields)},
    {CODE(BB_CODE_VESK_HOST_NAME), nullptr, 0, 0, nullptr, 0},
    {CODE(BB_CODE_VESK_DRIVER), "Driver", 0x05, 0, FIELDS(DriverFields)},
    {CODE(BB_CODE_VESK_SERVICE), "Service", 0x05, 0, FIELDS(DriverFields)},
    {CODE(BB_CODE_VESK_SOFTWARE), "Software", 0x05, 0, FIELDS(SoftwareFields)},
    {CODE(BB_CODE_VESK_OS_CRASH), "OS Crash", 0x01, 0, FIELDS(OsCrashFields)},
    {CODE(BB_CODE_VESK_OS_EVENT), "OS Event", 0x01, 0, FIELDS(OsEventFields)},
    {CODE(BB_CODE_VESK_DEVICE_EVENT), "Device Event", 0x03, 0, FIELDS(DeviceEventFields)},
    {CODE(BB_CODE_VESK_OS_USAGE), "OS Usage", 0x24, 4, FIELDS(OsUsageFields)},
    {CODE(BB_CODE_VESK_MEMORY_USAGE), "Memory Usage", 0x24, 8, FIELDS(MemoryUsageFields)},
    {CODE(BB_CODE_VESK_PROCESSOR_USAGE), "Processor Usage", 0x24, 4, FIELDS(ProcessorUsageFields)},
    {CODE(BB_CODE_VESK_NIC_INFO), nullptr, 0, 0, nullptr, 0},
    {CODE(BB_CODE_VESK_NIC_LINK), "NIC Link", 0x02, 0, FIELDS(NicLinkFields)},
    {CODE(BB_CODE_VESK_DRIVER_CHANGE), "Driver Change", 0x05, 0, FIELDS(DriverFields)},
    {CODE(BB_CODE_VESK_SERVICE_CHANGE), nullptr, 0, 0, nullptr, 0},
    {CODE(BB_CODE_VESK_SOFTWARE_CHANGE), "Software Change", 0x05, 0, FIELDS(SoftwareFields)},
    {CODE(BB_CODE_VESK_OS_UPDATE), "OS Update", 0x05, 0, FIELDS(OsUpdateFields)},
    {CODE(BB_CODE_VESK_OS_UPDATE_CHANGE), "OS Update Change", 0x05, 0, FIELDS(OsUpdateFields)},
    {CODE(BB_CODE_VESK_OS_LOGICAL_DISK), "OS Logical Disk", 0x05, 0, FIELDS(OSVolInfoFields)},
    {CODE(BB_CODE_VESK_VOLUME_USAGE), "OS Logical Disk Usage", 0x04, 0, FIELDS(OSVolUsageFields)},
};
#undef FIELDS
#undef CODE

void set_description(BLACKBOX_DESCRIPTOR *d, const char *text)
{
    // Clearing first and copying one byte less than the size leaves a NUL at the end even when a
    // long text is cut. TEXT must not be null.
    memset(d->Description, 0, sizeof d->Description);
    strncpy(d->Description, text, sizeof d->Description - 1);
}

BBFEEDER &feeder_of(int code)
{
    // Returned by reference, so a caller that holds it across _BB_INIT sees the new handle without
    // asking again.
    return code == BB_CODE_VESK_PROCESSOR_USAGE ? s_ProcessorUsageFeeder : s_MainFeeder;
}

void forget_handles()
{
    // Nothing is unregistered here; the -1 values just make the next _BB_INIT register both
    // feeders.
    s_MainFeeder.Handle = -1;
    s_ProcessorUsageFeeder.Handle = -1;
}

// One DESCRIPTOR upload with the invalid-handle retry: after re-registering,
// the same descriptor goes out again with the class number now in force.
bool send_descriptor(BLACKBOX_DESCRIPTOR *d, int (*send)(int, unsigned, const void *), const char *what)
{
    BBFEEDER &f = feeder_of(d->Code);
    int rc = send(f.Handle, BB_DESCRIPTOR_SIZE, d);
    if (send == bb_descriptor_code)
        LOG("Main: %d   Processor %d\n", s_MainFeeder.Handle, s_ProcessorUsageFeeder.Handle);
    else
        LOG("Main Feeder: %d    Processor Feeder: %d\n", s_MainFeeder.Handle, s_ProcessorUsageFeeder.Handle);
    // Only the feeder in use is dropped, so a valid handle of the other one survives. There is one
    // retry; a second failure of any kind ends in the error branch below.
    if (rc == BB_RC_INVALID_HANDLE) {
        LOG("%s: Invalid handle; calling InitFeeders\n", what);
        f.Handle = -1;
        if (!_BB_INIT())
            return false;
        // D is the caller's descriptor, so the class set here also goes out with the later fields
        // that UploadFieldDescriptors sends from the same structure.
        d->Class = (uint8_t)s_vesk_bb_class;
        rc = send(f.Handle, BB_DESCRIPTOR_SIZE, d);
    }
    if (rc != 0) {
        LOG("%s: %s failed (%d)\n", what, send == bb_descriptor_code ? "bb_descriptor_code" : "bb_descriptor_field",
            rc);
        return false;
    }
    return true;
}

bool UploadDescriptors()
{
    LOG("UploadDescriptors()::Enter\n");
    for (int i = 0; i < bb_upload_count; i++) {
        // The entry is used without a null test, so bb_upload_order may hold only codes within the
        // table.
        const BBCODE &c = *bb_code_entry(bb_upload_order[i]);
        BLACKBOX_CODE_DESCRIPTOR d;
        // Zeroing also sets Field to 0, which is where UploadFieldDescriptors starts counting.
        memset(&d, 0, sizeof d);
        d.Flags.DescriptorRecord = 1;
        d.Flags.Scope = BB_DESC_SCOPE_CODE;
        d.Class = (uint8_t)s_vesk_bb_class;
        d.Code = (uint8_t)c.code;
        // For 0x24 the mask gives severity 4 and the shift gives data type 2.
        d.Severity = c.SeverityType & 0x0F;
        d.DataType = c.SeverityType >> 4;
        d.DataFormat = c.DataFormat;
        d.Visibility = BB_DESC_VISIBILITY_CUSTOMER;
        set_description(&d, c.Description);
        if (!UploadCodeDescriptor(&d)) {
            LOG("UploadDescriptors::UploadCodeDescriptor failed::%s\n", c.enumerator);
            return false;
        }
        // A retry inside the upload may have registered a new class: the
        // field descriptors carry the class now in force.
        d.Class = (uint8_t)s_vesk_bb_class;
        // Codes such as OS Boot have no fields and are complete with the code descriptor.
        if (c.nfields == 0)
            continue;
        bool ok;
        if (c.code == BB_CODE_VESK_PROCESSOR_USAGE) {
            // The rows point into text, so both arrays have to live until UploadFieldDescriptors
            // returns.
            BBFIELD rows[2];
            char text[2][64];
            for (int r = 0; r < 2; r++) {
                snprintf(text[r], sizeof text[r], "PCPU %d%s", 0, c.fields[r].Description);
                rows[r] = {c.fields[r].DataType, c.fields[r].DataFormat, text[r]};
            }
            d.Field = 0;
            ok = UploadFieldDescriptors(&d, rows, 2);
        } else {
            ok = UploadFieldDescriptors(&d, c.fields, c.nfields);
        }
        if (!ok) {
            LOG("UploadDescriptors::UploadFieldDescriptors failed::%s\n", c.enumerator);
            return false;
        }
    }
    // Reached only when every code went out. Clearing the reset flag here and not earlier keeps
    // the request alive after a failed upload.
    s_DescriptorsUploaded = true;
    if (Kelm_RESET) {
        LOG("KELM_RESET = FALSE\n");
        Kelm_RESET = 0;
    }
    LOG("UploadDescriptors()::Exit\n");
    return true;
}

// The blob: binary part, each text with its NUL, one more NUL. False when it
// would exceed the maximum.
bool build_blob(const void *data, int size, const char **strings, char *blob, int *len)
{
    // A record may consist of texts alone; then data can be null, and memcpy must not be given a
    // null pointer.
    if (size)
        memcpy(blob, data, (size_t)size);
    // With 2 binary bytes and the texts "ab" and "c", total goes 2, 5, 7; the closing NUL lands at
    // index 7 and the length is 8.
    int total = size;
    for (const char **s = strings; *s; s++) {
        int n = (int)strlen(*s);
        int next = total + n + 1;
        // The extra 1 reserves the closing NUL. This test is also what keeps blob[total] in range
        // after the loop, so the function needs at least one string, which _LogRecord checks
        // before calling.
        if (next + 1 > BLACKBOX_MAX_BLOB_SIZE) {
            LOG("LogRecord: Strings cause data to exceed BLACKBOX_MAX_BLOB_SIZE\n");
            return false;
        }
        memcpy(blob + total, *s, (size_t)n + 1);
        total = next;
    }
    blob[total] = 0;
    *len = total + 1;
    return true;
}

} // namespace

// Each code listed needs a description in kCodes, because set_description copies it. The codes
// with a null one, 4, 14 and 17, are left out.
const int bb_upload_order[] = {1, 2, 3, 21, 5, 16, 6, 7, 18, 19, 20, 8, 9, 10, 11, 12, 22, 13, 15};
const int bb_upload_count = (int)(sizeof bb_upload_order / sizeof bb_upload_order[0]);

const BBCODE *bb_code_entry(int code)
{
    // Codes start at 1, so 0 and values above the maximum give null. A valid code can still return
    // a row whose Description is null.
    if (code < 1 || code > BB_CODE_VESK_MAX)
        return nullptr;
    return &kCodes[code - 1];
}

bool UploadCodeDescriptor(const BLACKBOX_CODE_DESCRIPTOR *desc)
{
    LOG("UploadCodeDescriptor: Code %d = \"%s\"\n", desc->Code, desc->Description);
    LOG("Code: %d\n", desc->Code);
    // Works on a copy: a class change made by the retry does not reach the caller, which is why
    // UploadDescriptors sets the class again afterwards.
    BLACKBOX_CODE_DESCRIPTOR d = *desc;
    if (!send_descriptor(&d, bb_descriptor_code, "UploadCodeDescriptor"))
        return false;
    LOG("UploadCodeDescriptor::Exit\n");
    return true;
}

bool UploadFieldDescriptors(BLACKBOX_CODE_DESCRIPTOR *desc, const BBFIELD *fields, int count)
{
    LOG("UploadFieldDescriptors::Enter\n");
    // DESC is changed as it goes along. Numbering starts at the Field value passed in, so the
    // caller must have set it, and ends at that value plus COUNT.
    desc->Flags.Scope = BB_DESC_SCOPE_FIELD;
    for (int i = 0; i < count; i++) {
        desc->DataType = fields[i].DataType; // the code's severity stays
        desc->DataFormat = (uint8_t)fields[i].DataFormat;
        set_description(desc, fields[i].Description);
        LOG("UploadFieldDescriptor: Code %d, Field %d = \"%s\"\n", desc->Code, desc->Field, desc->Description);
        LOG("Code: %d\n", desc->Code);
        if (!send_descriptor(desc, bb_descriptor_field, "UploadFieldDescriptor"))
            return false;
        LOG("UploadFieldDescriptor::Exit \n");
        desc->Field++;
    }
    LOG("UploadFieldDescriptors::Exit\n");
    return true;
}

bool _BB_INIT(void)
{
    LOG("bb_vesk::BB_INIT::Enter%s\n", " ");
    // Each of the three steps is skipped when its value is already there, so calling this before
    // every record is cheap. After a failure the steps already done are kept, and the next call
    // resumes at the missing one. The class comes first because both registrations need it.
    if (s_vesk_bb_class == -1) {
        s_vesk_bb_class = bb_class_allocate(kClassName);
        if (s_vesk_bb_class == -1) {
            LOG("BB_INIT: Can't allocate VESK class\n");
            return false;
        }
    }
    if (s_MainFeeder.Handle == -1) {
        LOG("Register Main Feeder: %s\n", kClassName);
        int rc = bb_register(kClassName, (unsigned)s_vesk_bb_class, (unsigned)s_MainFeeder.Flags,
                             (unsigned)s_MainFeeder.Size, &s_MainFeeder.Handle);
        if (rc != 0) {
            LOG("BB_INIT:  RegisterBlackboxFeeder failed (%d)\n", rc);
            // The call was given the address of Handle, so -1 is restored in case a value was
            // stored before it failed.
            s_MainFeeder.Handle = -1;
            return false;
        }
        s_MainFeeder.LastCode = -1;
    }
    if (s_ProcessorUsageFeeder.Handle == -1) {
        // When the processor count is not known, the array is registered for 1024 elements.
        int count = totalCPUs > 0 ? totalCPUs : 1024;
        LOG("Register Processor Usage Array Feeder: count: %d\n", count);
        int rc = bb_register_array(kClassName, (unsigned)s_vesk_bb_class, (unsigned)s_ProcessorUsageFeeder.Flags,
                                   (unsigned)s_ProcessorUsageFeeder.Size, (unsigned)count,
                                   &s_ProcessorUsageFeeder.Handle);
        if (rc != 0) {
            LOG("BB_INIT: InitFeeders: RegisterBlackboxArrayFeeder failed (%d)\n", rc);
            s_ProcessorUsageFeeder.Handle = -1;
            return false;
        }
        s_ProcessorUsageFeeder.LastCode = -1;
    }
    LOG("bb_vesk::BB_INIT::Exit%s\n", " ");
    return true;
}

bool LogRecord(int code, const void *data, int size, const char **strings)
{
    LOG("LogRecord: code: %d\n", code);
    return _LogRecord(code, data, size, strings);
}

bool _LogRecord(int code, const void *data, int size, const char **strings)
{
    // Null data is accepted when size is 0, for records made of texts alone or of nothing but
    // their code.
    if (size < 0 || (size != 0 && !data)) {
        LOG("LogRecord: Invalid parameter\n");
        return false;
    }
    // Needed before build_blob, which copies SIZE bytes into a buffer of this maximum without a
    // test of its own.
    if (size > BLACKBOX_MAX_BLOB_SIZE) {
        LOG("LogRecord: DataSize exceeds BLACKBOX_MAX_BLOB_SIZE (%d > %d)\n", size, BLACKBOX_MAX_BLOB_SIZE);
        return false;
    }
    if (!_BB_INIT())
        return false;
    // Descriptors go before the first record and again after a reset request; if they cannot be
    // sent, the record is not logged either.
    if ((!s_DescriptorsUploaded || Kelm_RESET) && !UploadDescriptors())
        return false;

    char blob[BLACKBOX_MAX_BLOB_SIZE];
    int len = size;
    const char *out = static_cast<const char *>(data);
    // A record without texts is sent straight from the caller's data, with no closing NUL added.
    if (strings && strings[0]) {
        if (!build_blob(data, size, strings, blob, &len))
            return false;
        out = blob;
    }
    LOG("***** Processing Code: %d\n", code);
    LOG("Code: %d\n", code);
    BBFEEDER &f = feeder_of(code);
    // The log calls below take no code, so it has to be set on the feeder first.
    int rc = bb_code_set(f.Handle, (unsigned)code);
    if (rc == BB_RC_INVALID_HANDLE) {
        LOG("LogRecord: Invalid handle, code = %d; calling BB_INIT\n", code);
        // Unlike send_descriptor, this drops both handles, so both feeders are registered anew. f
        // refers to the global and picks up its new handle for the single retry.
        forget_handles();
        if (!_BB_INIT())
            return false;
        rc = bb_code_set(f.Handle, (unsigned)code);
    }
    if (rc != 0) {
        LOG("LogRecord: SetBlackboxFeederCode failed (%d)\n", rc);
        return false;
    }
    rc = code == BB_CODE_VESK_PROCESSOR_USAGE ? bb_log_array(f.Handle, out, (unsigned)len)
                                               : bb_log(f.Handle, out, (unsigned)len);
    // No retry at this stage: this record is lost, but dropping an invalid handle lets the next
    // call register again.
    if (rc != 0) {
        if (rc == BB_RC_INVALID_HANDLE)
            f.Handle = -1;
        LOG("LogRecord: LogBlackboxData failed (%d)\n", rc);
        return false;
    }
    LOG("LogRecord: Logged record for code %d\n", code);
    return true;
}

void _BB_SHUTDOWN(void)
{
    LOG("bb_vesk::BB_SHUTDOWN::Enter%s\n", " ");
    if (s_MainFeeder.Handle != -1) {
        int proc = s_ProcessorUsageFeeder.Handle;
        bb_unregister(s_MainFeeder.Handle);
        bb_unregister(proc);
    }
    LOG("bb_vesk::BB_SHUTDOWN::Exit%s\n", " ");
}

int BB_GET_HLX_STATUS(void)
{
    // Without a registered feeder there is nothing to ask, and the answer is "not cleared".
    if (s_MainFeeder.Handle == -1)
        return 0;
    int status = 0;
    bb_status(s_MainFeeder.Handle, &status);
    LOG("BB_GET_HLX_STATUS: Status = 0x%08x.\n", (unsigned)status);
    // Only this bit counts: 0x8001 returns 1, 0x4001 returns 0. The logging of the static records
    // is left to the caller.
    if (status & 0x8000) {
        LOG("BB_GET_HLX_STATUS: Detected HLX has been cleared.  Re-logging static records...\n");
        return 1;
    }
    return 0;
}

int BB_GET_HLX_DISABLED(void)
{
    LOG("ENTER::BB_GET_HLX_DISABLED\n");
    int status = 0;
    // The caller gets the result code of the call; the status value goes to the debug log only.
    int rc = bb_disabled(s_MainFeeder.Handle, &status);
    LOG("BB_GET_HLX_DISABLED: Status = 0x%08x.\n", (unsigned)status);
    LOG("BB_GET_HLX_DISABLED: RC = %d\n", rc);
    LOG("EXIT::BB_GET_HLX_DISABLED\n");
    return rc;
}

void setKelmReset(int value)
{
    LOG("setKelmReset %d\n", value);
    // Any nonzero value makes the next _LogRecord upload all descriptors before its record.
    Kelm_RESET = value;
}

void BB_INIT_DEBUG_GLOBALS(int reset)
{
    LOG("bb_vesk::BB_INIT_DEBUG_GLOBALS::Enter%s\n", "");
    bb_clear_usage_figures();
    // With class and handles forgotten, the next _BB_INIT allocates and registers everything from
    // the start, whatever RESET is.
    s_vesk_bb_class = -1;
    forget_handles();
    if (reset == 1) {
        Kelm_reset = 1;
        LOG("bb_vesk:: Haldor detected Kelm reset.\n");
        // Nothing is written to the mark; it is enough that the file exists. Without O_TRUNC,
        // content already there is kept.
        int fd = vesk_open_nofollow(vesk_path(BB_RESET_MARK).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            LOG("Failed to create file bb.\n");
        else
            close(fd);
        LOG("bb_vesk::BB_INIT_DEBUG_GLOBALS::Kelm Reset Detected%s\n", "");
    }
    LOG("bb_vesk::BB_INIT_DEBUG_GLOBALS::Exit%s\n", "");
}

void BB_INIT_DEBUG(void)
{
    LOG("bb_vesk::BB_INIT_DEBUG::Enter%s\n", "");
    // The old debug log is removed before the switch is read, so each start begins with a fresh
    // one.
    unlink(vesk_path(BB_DEBUG_FILE).c_str());
    // Set before the next call so that its lines already follow the new setting.
    bb_debug_log = vesk_root_owned_file(vesk_path(BB_DEBUG_SWITCH).c_str());
    BB_INIT_DEBUG_GLOBALS(0);
    LOG("bb_vesk::BB_INIT_DEBUG::Exit%s\n", "");
}

void LOG(const char *fmt, ...)
{
    // Arguments are evaluated by the caller even when logging is off, so they should have no side
    // effects.
    if (!bb_debug_log)
        return;
    char line[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    // vsnprintf returns the length it wanted, not what it stored: a text of 3000 characters
    // returns 3000, but 2047 are written. No line end is added; the format has to bring its own.
    size_t len = (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;
    // Opened and closed for each line, so no descriptor is held and a removed file is created
    // again. O_APPEND puts each write at the current end, even with several writers.
    int fd = vesk_open_nofollow(vesk_path(BB_DEBUG_FILE).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    ssize_t w = write(fd, line, len);
    (void)w;
    close(fd);
}

bool bb_sleep(unsigned seconds)
{
    // Waiting in single steps lets a stop be noticed between them rather than after the whole
    // time. With 0 there is no wait, and the result just tells whether the program is still to
    // run.
    for (unsigned i = 0; i < seconds; i++) {
        if (!vesk_running)
            return false;
        vesk_sleep(1);
    }
    return vesk_running != 0;
}
