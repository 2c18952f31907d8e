// The dual-microSD USB boot device: detection from the storage device list
// and the USB device listing, and the monitor of the device's event log with
// its traps.
#include "ztkSe.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "collector.h"
#include "vesk_trap.h"
#include "vesk_util.h"

// The table's only row. It may be read as a device only while usb_dev_count is 1.
ztkSeUSBPortTable_entry usb_dev;
int usb_dev_count = 0;

namespace {

const char *const usbdevices = "/vmfs/devices/usbdevices";
// Joined with the bundle directory in netsnmp_arch_usb_init; the file keeps the stamp of the
// newest handled record across restarts.
const char *const lastTStampFile = "veskusb-tstamp.txt";
// The maker's dual-microSD device: its vendor word and its two models.
const char *const kVendor = "Orva";
// Matched as substrings, so further text around the model name does no harm.
const char *const kModels[] = {"Dual 8GB microSD", "Dual 32GB microSD"};

// EVENT_LEN includes the terminator: a record keeps at most 127 characters.
enum { LOG_SIZE = 65536, MAX_EVENTS = 512, EVENT_LEN = 128 };

// Set once detection succeeds; while it is 0, each log read tries the detection again.
int tembrel_found = 0;
int tembrel_log = 0;
// Device path of the log LUN, empty until one is found.
char tembrel_LogFileDev[256];
std::vector<unsigned char> log_buffer(LOG_SIZE);
// Newest record first: the log is read from its end, so walking it in time order means counting
// the index down.
char events[MAX_EVENTS][EVENT_LEN];
int eventcount = 0;
// 0 means that no records have been handled yet, which selects the startup path in
// get_latest_events.
int lastSession = 0;
// The first 20 characters of the newest handled record; comparisons use 19 of them.
char lastTimeStamp[21];
time_t trapRefreshUsb = 0;
std::string lastTStamp;

bool has(const std::string &line, const char *word) { return line.find(word) != std::string::npos; }

bool is_model(const std::string &model)
{
    for (const char *m : kModels)
        if (has(model, m))
            return true;
    return false;
}

// The word after LABEL where LINE contains it (WIDTH characters at most).
bool word_after(const std::string &line, const char *label, std::string *out, size_t width)
{
    size_t p = line.find(label);
    if (p == std::string::npos)
        return false;
    // Reading through a stream skips blanks after the label and ends the word at the next blank.
    // If no word follows, the result is false and OUT keeps its value.
    std::istringstream in(line.substr(p + strlen(label)));
    std::string w;
    if (!(in >> w))
        return false;
    *out = w.substr(0, width);
    return true;
}

void set_text(char *buf, size_t cap, size_t *len, const std::string &text)
{
    *len = vesk_copy_column(buf, cap, text.c_str());
}

// Whitespace-separated token N (1 for the first) of RECORD, cut to the
// widths records allow; "" when the record is shorter.
std::string token(const char *record, int n)
{
    std::istringstream in(record);
    std::string w;
    for (int i = 1; i <= n; i++)
        if (!(in >> w))
            return "";
    const size_t width = n >= 2 && n <= 4 ? 63 : n == 5 || n == 6 ? 31 : 127;
    return w.substr(0, width);
}

// The session is the seventh of the colon-separated numbers that open a record: "1:2:3:4:5:6:7:"
// gives 7. Text of another shape gives -1.
int session_of(const char *record)
{
    int v[7];
    return sscanf(record, "%d:%d:%d:%d:%d:%d:%d:", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) == 7 ? v[6] : -1;
}

// ---- Detection -------------------------------------------------------------

struct Lines {
    std::vector<std::string> v;
    // Position of the next line. It only moves forward, so the search for the log LUN resumes
    // where the search for the device stopped.
    size_t i = 0;
    // At the end the caller's string keeps the last line read, so callers must look at the result
    // before they trust the text.
    bool next(std::string *l)
    {
        if (i >= v.size())
            return false;
        *l = v[i++];
        return true;
    }
    // Stops at the end of the list, so a skip over a truncated block just makes the following
    // next() fail.
    void skip(size_t n) { i = i + n < v.size() ? i + n : v.size(); }
};

// Takes model and serial number from the first listing entry with the wanted vendor and product
// ids. It relies on the manufacturer, product and serial number lines following in that order.
void read_usb_listing()
{
    std::ifstream in(vesk_path(usbdevices));
    std::string l;
    while (std::getline(in, l)) {
        std::string vendor, prod;
        if (!word_after(l, "Vendor=", &vendor, 31) || !word_after(l, "ProdID=", &prod, 31))
            continue;
        if (!has(vendor, "03f0") || !has(prod, "0f51"))
            continue;
        std::string manufacturer, product, serial;
        // Each getline consumes a line whether or not its label matches, so a missing line shifts
        // the ones after it.
        if (std::getline(in, l) && has(l, "Manufacturer"))
            word_after(l, "Manufacturer=", &manufacturer, 127);
        if (std::getline(in, l) && has(l, "Product")) {
            // Skips the seven letters of the label and the character after it. The rest of the
            // line is taken whole, because product names contain blanks that word_after would cut
            // at.
            size_t p = l.find("Product") + 8;
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            product = p <= l.size() ? l.substr(p, 127) : "";
        }
        set_text(usb_dev.ztkSeUSBPortDeviceModel, sizeof usb_dev.ztkSeUSBPortDeviceModel,
                 &usb_dev.ztkSeUSBPortDeviceModel_len, manufacturer + " " + product);
        if (std::getline(in, l) && has(l, "SerialNumber")) {
            word_after(l, "SerialNumber=", &serial, 127);
            set_text(usb_dev.ztkSeUSBPortDeviceSerialNumber, sizeof usb_dev.ztkSeUSBPortDeviceSerialNumber,
                     &usb_dev.ztkSeUSBPortDeviceSerialNumber_len, serial);
        }
        return;
    }
}

} // namespace

// Clears all state and then detects the device from the dumped storage device list. Besides the
// agent's start, read_Tembrel_error_log calls it as long as no device is known.
void netsnmp_arch_usb_init(void)
{
    lastTStamp = std::string(VESK_BUNDLE_DIR) + "/" + lastTStampFile;
    std::fill(log_buffer.begin(), log_buffer.end(), 0);
    memset(events, 0, sizeof events);
    memset(lastTimeStamp, 0, sizeof lastTimeStamp);
    memset(tembrel_LogFileDev, 0, sizeof tembrel_LogFileDev);
    // Texts and lengths that detection does not reach, such as a missing serial number, thus stay
    // empty.
    memset(&usb_dev, 0, sizeof usb_dev);
    // With lastSession at 0, the next log read is treated as a startup again.
    eventcount = lastSession = tembrel_found = tembrel_log = 0;
    usb_dev_count = 0; // the count tells whether the record holds a device
    trapRefreshUsb = 0; // the first event check runs at once

    Lines f;
    {
        std::ifstream in(vesk_path(VESK_USB1_FILE));
        if (!in) {
            DEBUGMSGTL(("usb_vmware", "no storage device list\n"));
            return;
        }
        std::string l;
        while (std::getline(in, l)) {
            // Line ends of the CR LF kind would otherwise leave a stray character at the end of
            // the model text.
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            f.v.push_back(l);
        }
    }
    long long size = 0;
    std::string path, vendor, model, boot;
    bool rejected = false, found = false;
    std::string l;
    while (!found && f.next(&l)) {
        // A line with "Display" opens a device block; the steps below count lines from there.
        if (!has(l, "Display"))
            continue;
        if (!has(l, "USB")) {
            // Steps over the remaining lines of a block that is not USB.
            f.skip(27);
            continue;
        }
        // The layout is positional: one line, then the size, two lines, then path, vendor and
        // model. Lines are consumed even when a label is missing, so the later positions hold.
        f.skip(1);
        if (f.next(&l) && has(l, "Size:"))
            sscanf(l.c_str() + l.find("Size:"), "Size: %lld", &size);
        f.skip(2);
        if (f.next(&l) && has(l, "Devfs"))
            word_after(l, "Devfs Path: ", &path, 255);
        if (f.next(&l) && has(l, "Vendor"))
            word_after(l, "Vendor: ", &vendor, 31);
        // Skips the label, its colon and one blank, seven characters in all, and keeps the blanks
        // inside the model name.
        if (f.next(&l) && has(l, "Model"))
            model = l.substr(l.find("Model") + 7).substr(0, 127);
        // The boot flag has no fixed distance from the model, so it is searched for. The loop may
        // also end with the list, hence the second test of the line below.
        while (f.next(&l) && !has(l, "Boot")) {
        }
        std::string flag;
        if (has(l, "Boot") && word_after(l, "Boot Device: ", &flag, 15))
            boot = flag;
        // Normally only the boot device qualifies. Once a boot device of another make has been
        // rejected, later USB blocks are examined whatever their flag says.
        if (!has(boot, "true") && !rejected)
            continue;
        if (has(vendor, kVendor) && is_model(model))
            found = true;
        else
            rejected = true;
    }
    // The record stays cleared and the count 0, and the next log read repeats the detection.
    if (!found) {
        DEBUGMSGTL(("usb_vmware", "no dual-microSD boot device\n"));
        return;
    }
    tembrel_found = 1;
    usb_dev_count = 1;
    usb_dev.ztkSeUSBPortIndex = 1;
    // Starting values that hold until the event log has been read: -1 stands for no failed slot
    // and no slot with an error. get_startup_info and process_events replace them.
    usb_dev.ztkSeUSBPortType = 2;
    usb_dev.ztkSeUSBPortStatus = 3;
    usb_dev.ztkSeUSBPortDeviceCapacity = size;
    usb_dev.ztkSeUSBPortDeviceFeature = 1;
    usb_dev.ztkSeUSBPortDeviceStatus = 2;
    usb_dev.ztkSeUSBPortDeviceCount = 2;
    usb_dev.ztkSeUSBPortDeviceFailedSlot = -1;
    usb_dev.ztkSeUSBPortDeviceLastSlotWithError = -1;
    usb_dev.ztkSeUSBPortDeviceFaultTolerance = 3;
    usb_dev.ztkSeUSBPortHwLocation_len = 0;
    set_text(usb_dev.ztkSeUSBPortDeviceName, sizeof usb_dev.ztkSeUSBPortDeviceName,
             &usb_dev.ztkSeUSBPortDeviceName_len, path);
    set_text(usb_dev.ztkSeUSBPortDeviceManufacturer, sizeof usb_dev.ztkSeUSBPortDeviceManufacturer,
             &usb_dev.ztkSeUSBPortDeviceManufacturer_len, vendor);

    // The log LUN: the next USB block of the device.
    while (f.next(&l)) {
        if (!has(l, "Display") || !has(l, "USB"))
            continue;
        // Four lines lie between the block's first line and its path: one skipped, the size and
        // two more, as in the first search.
        f.skip(4);
        std::string log_path, log_vendor;
        if (f.next(&l) && has(l, "Devfs"))
            word_after(l, "Devfs Path: ", &log_path, 255);
        if (f.next(&l) && has(l, "Vendor"))
            word_after(l, "Vendor: ", &log_vendor, 31);
        // Vendor, model and a non-empty path must all fit; otherwise the search goes on with the
        // next USB block.
        if (f.next(&l) && has(l, "Model") && is_model(l.substr(l.find("Model"))) && has(log_vendor, kVendor) &&
            !log_path.empty()) {
            tembrel_log = 1;
            vesk_strlcpy(tembrel_LogFileDev, log_path.c_str(), sizeof tembrel_LogFileDev);
            // Has to follow the copy above, since it writes out tembrel_LogFileDev.
            writeUsbDevName();
            break;
        }
    }
    // These columns hold one byte per card, SD0 first. Their length is fixed at 2, because a zero
    // byte is a valid count here and not the end of a text.
    const unsigned char zero[2] = {0, 0};
    memcpy(usb_dev.ztkSeUSBPortDeviceReadErrorCount, zero, 2);
    memcpy(usb_dev.ztkSeUSBPortDeviceWriteErrorCount, zero, 2);
    memcpy(usb_dev.ztkSeUSBPortDeviceReadThreshold, zero, 2);
    memcpy(usb_dev.ztkSeUSBPortDeviceWriteThreshold, zero, 2);
    memcpy(usb_dev.ztkSeUSBPortDevicePresent, zero, 2);
    usb_dev.ztkSeUSBPortDeviceReadErrorCount_len = usb_dev.ztkSeUSBPortDeviceWriteErrorCount_len = 2;
    usb_dev.ztkSeUSBPortDeviceReadThreshold_len = usb_dev.ztkSeUSBPortDeviceWriteThreshold_len = 2;
    usb_dev.ztkSeUSBPortDevicePresent_len = 2;
    read_usb_listing();
}

void netsnmp_arch_usb_deinit(void) {}

namespace {

// Writes TEXT, without a line end, to the file ABS (created or truncated);
// nothing when it cannot be opened.
void write_text_file(const char *abs, const char *text)
{
    int fd = vesk_open_nofollow(vesk_path(abs).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    ssize_t n = write(fd, text, strlen(text));
    (void)n;
    close(fd);
}

} // namespace

// Publishes the log LUN's path for use outside this file. Without a log LUN the file is left
// empty.
void writeUsbDevName(void)
{
    write_text_file(VESK_USBDEVNAME_FILE, tembrel_LogFileDev);
}

namespace {

// A count stored in one byte per card: kept unsigned, saturating at 255.
unsigned char count_byte(int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Builds the device's baseline from the records of the current session, on the first pass only. It
// walks from oldest to newest, so a later record of a kind replaces an earlier one.
void get_startup_info(int taken)
{
    bool part = false, fw = false, system = false, err_seen[2] = {false, false}, state_seen[2] = {false, false};
    int card_state[2] = {0, 0};
    for (int i = taken - 1; i >= 0; i--) {
        const char *r = events[i];
        if (strstr(r, "Tembrel part number")) {
            set_text(usb_dev.ztkSeUSBPortDevicePartNumber, sizeof usb_dev.ztkSeUSBPortDevicePartNumber,
                     &usb_dev.ztkSeUSBPortDevicePartNumber_len, token(r, 4));
            part = true;
        } else if (strstr(r, "Active Fw Version")) {
            set_text(usb_dev.ztkSeUSBPortDeviceFWVersion, sizeof usb_dev.ztkSeUSBPortDeviceFWVersion,
                     &usb_dev.ztkSeUSBPortDeviceFWVersion_len, token(r, 4));
            fw = true;
        } else if (strstr(r, "System State")) {
            // Words three and four of the record give redundancy and activity; each is reduced to
            // 2 or 3.
            usb_dev.ztkSeUSBPortDeviceFaultTolerance = has(token(r, 3), "Non-redundant") ? 2 : 3;
            usb_dev.ztkSeUSBPortDeviceStatus = has(token(r, 4), "Active") ? 2 : 3;
            system = true;
        } else if (strstr(r, "Error Status")) {
            int card = 0;
            if (const char *sd = strstr(r, "SD"))
                if (sscanf(sd, "SD%d ", &card) != 1)
                    card = 0;
            const char *eq = strchr(r, '=');
            int wl = 0, rl = 0, wc = 0, rc = 0;
            // The order in the record is write limit, read limit, write count, read count: "=
            // (100, 90, 3, 5" stores read count 5 and write count 3. A record with fewer numbers
            // or another card is ignored.
            if (!eq || sscanf(eq, "= (%d, %d, %d, %d", &wl, &rl, &wc, &rc) != 4 || card < 0 || card > 1)
                continue;
            usb_dev.ztkSeUSBPortDeviceReadErrorCount[card] = count_byte(rc);
            usb_dev.ztkSeUSBPortDeviceWriteErrorCount[card] = count_byte(wc);
            usb_dev.ztkSeUSBPortDeviceReadThreshold[card] = count_byte(rl);
            usb_dev.ztkSeUSBPortDeviceWriteThreshold[card] = count_byte(wl);
            err_seen[card] = true;
        } else if (strstr(r, "SD0 State") || strstr(r, "SD1 State")) {
            const int card = strstr(r, "SD0 State") ? 0 : 1;
            card_state[card] = has(token(r, 3), "Active") ? 2 : 3;
            state_seen[card] = true;
        }
        // Ends the walk once part number, firmware version and both cards' counts and states are
        // known. A system state record is not needed for that; without one the status is derived
        // below.
        if (i > 0 && part && fw && err_seen[0] && err_seen[1] && state_seen[0] && state_seen[1])
            break;
    }
    // Without a system state record, the device is good only if both cards were reported active.
    if (!system)
        usb_dev.ztkSeUSBPortDeviceStatus = card_state[0] == 2 && card_state[1] == 2 ? 2 : 3;
    // A card counts as present when it has an error status record, so the count is 0, 1 or 2.
    usb_dev.ztkSeUSBPortDeviceCount = (int)err_seen[0] + (int)err_seen[1];
    usb_dev.ztkSeUSBPortDevicePresent[0] = err_seen[0] ? 1 : 0;
    usb_dev.ztkSeUSBPortDevicePresent[1] = err_seen[1] ? 1 : 0;
    // Slots are numbered from 1, cards from 0. With both cards missing, slot 2 is what remains.
    if (!err_seen[0])
        usb_dev.ztkSeUSBPortDeviceFailedSlot = 1;
    if (!err_seen[1])
        usb_dev.ztkSeUSBPortDeviceFailedSlot = 2;
}

// Applies the records to usb_dev from oldest to newest and sends their traps. PREVIOUS is the
// stamp stored before a restart; null or empty reports every record.
void process_events(int taken, const char *previous)
{
    bool report = true, compare = previous && previous[0];
    for (int i = taken - 1; i >= 0; i--) {
        const char *r = events[i];
        if (compare) {
            // Records up to the stored stamp still update the state but send no trap. As the walk
            // follows time, the first newer record ends the comparison and everything after it is
            // reported.
            report = strncmp(r, previous, 19) > 0;
            if (report)
                compare = false;
        }
        if (strstr(r, "Card Sync Failed")) {
            if (report)
                SendUSBTrap(ZTK_TRAP_USB_SYNC_FAILED, 0);
        } else if (strstr(r, "Transfer Error")) {
            char t[5][128];
            int wc = 0, rc = 0;
            char t6[128];
            // All eight items are required. The write count follows the first equals sign and the
            // read count the second; the widths leave room for the terminator in the 128-byte
            // buffers.
            if (sscanf(r, "%127s %127s %127s %127s %127s = %d %127s = %d", t[0], t[1], t[2], t[3], t[4], &wc, t6, &rc) !=
                8)
                continue;
            // The card number is the second character of the fourth word; a shorter word yields -1
            // and drops the record.
            const int card = t[3][0] && t[3][1] ? t[3][1] - '0' : -1;
            if (card < 0 || card > 1)
                continue;
            usb_dev.ztkSeUSBPortDeviceLastSlotWithError = card + 1;
            // Compared as stored: a count above 255 rises no further once 255 is kept.
            if (count_byte(rc) > usb_dev.ztkSeUSBPortDeviceReadErrorCount[card]) {
                // Stored before the trap goes out, because SendUSBTrap takes its values from
                // usb_dev. One record can raise both the read and the write trap.
                usb_dev.ztkSeUSBPortDeviceReadErrorCount[card] = count_byte(rc);
                if (report)
                    SendUSBTrap(ZTK_TRAP_USB_READ_ERRORS, card);
            }
            if (count_byte(wc) > usb_dev.ztkSeUSBPortDeviceWriteErrorCount[card]) {
                usb_dev.ztkSeUSBPortDeviceWriteErrorCount[card] = count_byte(wc);
                if (report)
                    SendUSBTrap(ZTK_TRAP_USB_WRITE_ERRORS, card);
            }
        } else if (strstr(r, "Redundancy lost")) {
            // The third character of the fifth word is the card still active, as in "SD0". If that
            // is card 0, slot 2 has failed, otherwise slot 1.
            const std::string t5 = token(r, 5);
            const int active = t5.size() >= 3 ? t5[2] - '0' : -1;
            usb_dev.ztkSeUSBPortDeviceStatus = 3;
            usb_dev.ztkSeUSBPortDeviceFailedSlot = active == 0 ? 2 : 1;
            if (report)
                SendUSBTrap(ZTK_TRAP_USB_REDUNDANCY_LOST, active);
        } else if (strstr(r, "Redundancy regained")) {
            // Undoes what the loss of redundancy set, again before the trap reads the record.
            usb_dev.ztkSeUSBPortDeviceStatus = 2;
            usb_dev.ztkSeUSBPortDeviceFailedSlot = -1;
            usb_dev.ztkSeUSBPortDeviceCount = 2;
            if (report)
                SendUSBTrap(ZTK_TRAP_USB_REDUNDANCY_REGAINED, 0);
        }
    }
}

// Splits the dump into records from its end backwards, keeps those not handled yet and passes them
// on. LENGTH is the number of bytes read into log_buffer.
void get_latest_events(size_t length)
{
    memset(events, 0, sizeof events);
    const bool first = lastSession == 0;
    int taken = 0, read = 0, session = -1;
    size_t end = length;
    while (end > 0 && read < MAX_EVENTS) {
        // Runs of unprintable bytes, such as line ends and zero fill, separate the records.
        while (end > 0 && !isprint(log_buffer[end - 1]))
            end--;
        if (end == 0)
            break;
        size_t start = end;
        while (start > 0 && isprint(log_buffer[start - 1]))
            start--;
        // A long record loses its tail, never its start, where the stamp and session stand.
        const size_t n = end - start < EVENT_LEN - 1 ? end - start : EVENT_LEN - 1;
        memcpy(events[read], &log_buffer[start], n);
        events[read][n] = '\0';
        end = start;
        const int s = session_of(events[read]);
        read++;
        // On the first pass the newest record decides the session, and collecting stops at the
        // first record of another one. Later passes stop at a foreign session or at the last
        // handled stamp.
        if (first) {
            if (read == 1)
                session = s;
            if (s != session)
                break;
        } else if (s != lastSession || strncmp(events[read - 1], lastTimeStamp, 19) == 0) {
            break;
        }
        // Counts accepted records only; the one that ended the loop also sits in events, but lies
        // beyond this count.
        taken++;
    }
    if (first) {
        // Must precede process_events: it sets the error counts against which transfer errors are
        // judged to be a rise.
        get_startup_info(taken);
        std::string prev;
        // Without a stored stamp PREV stays empty, and all records of the session are reported.
        if (access(vesk_path(lastTStamp.c_str()).c_str(), F_OK) == 0) {
            std::ifstream in(vesk_path(lastTStamp.c_str()));
            in >> prev;
            prev = prev.substr(0, 20);
        }
        process_events(taken, prev.c_str());
        if (taken > 0)
            lastSession = session;
    } else if (taken > 0) {
        // No stamp is needed here, since collecting already stopped at the last handled record.
        process_events(taken, nullptr);
    }
    eventcount = taken;
    // The stored stamp moves only over handled records: a newest record of
    // another session is not handled yet and must stay newer than the stamp
    // for the pass after an agent restart.
    if (taken > 0) {
        // The newest record is at index 0, and the size of the target limits the copy to its first
        // 20 characters.
        vesk_strlcpy(lastTimeStamp, events[0], sizeof lastTimeStamp);
        write_text_file(lastTStamp.c_str(), lastTimeStamp);
    }
    DEBUGMSGTL(("usb_vmware", "%d new events, session %d\n", taken, lastSession));
}

} // namespace

void read_Tembrel_error_log(void)
{
    if (!tembrel_found)
        netsnmp_arch_usb_init();
    std::fill(log_buffer.begin(), log_buffer.end(), 0);
    // The dump is read only when this marker file exists; otherwise the pass ends and leaves
    // everything for a later one.
    if (access(vesk_path(VESK_USB_DONE).c_str(), F_OK) != 0)
        return;
    FILE *f = fopen(vesk_path(VESK_USB3_FILE).c_str(), "rb");
    if (!f) {
        DEBUGMSGTL(("usb_vmware", "no log dump\n"));
        return;
    }
    // At most 65536 bytes are taken; the count tells get_latest_events where to start.
    size_t n = fread(log_buffer.data(), 1, LOG_SIZE, f);
    fclose(f);
    get_latest_events(n);
    writeUsbDevName();
    // Both files are removed after the records are handled, so the same dump is not read twice and
    // the next pass waits for a new marker.
    unlink(vesk_path(VESK_USB3_FILE).c_str());
    unlink(vesk_path(VESK_USB_DONE).c_str());
}

int check_usb_device_events(void)
{
    time_t now = vesk_time(nullptr);
    // Once a device is known, the log is read at most every 60 seconds.
    if (now < trapRefreshUsb)
        return 0;
    trapRefreshUsb = now + 60;
    read_Tembrel_error_log();
    return 0;
}

// Reads everything from usb_dev, so callers update the record first. The second argument is not
// used.
void SendUSBTrap(int trap, int)
{
    static const oid entry[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 15, 1, 1};
    const ztkSeUSBPortTable_entry &d = usb_dev;
    netsnmp_variable_list *vars = vesk_trap_begin((int)d.ztkSeUSBPortDeviceStatus & 7);
    // The table has one row, whose index equals ztkSeUSBPortIndex.
    const oid index[] = {1};
    vesk_trap_row b(&vars, entry, OID_LENGTH(entry), index, 1);
    b.integer(1, (long)d.ztkSeUSBPortIndex);
    b.octets(5, d.ztkSeUSBPortDeviceName, d.ztkSeUSBPortDeviceName_len);
    b.octets(8, d.ztkSeUSBPortDeviceModel, d.ztkSeUSBPortDeviceModel_len);
    b.octets(9, d.ztkSeUSBPortDeviceFWVersion, d.ztkSeUSBPortDeviceFWVersion_len);
    b.octets(10, d.ztkSeUSBPortDeviceSerialNumber, d.ztkSeUSBPortDeviceSerialNumber_len);
    b.octets(11, d.ztkSeUSBPortDevicePartNumber, d.ztkSeUSBPortDevicePartNumber_len);
    if (trap == ZTK_TRAP_USB_READ_ERRORS) {
        // The length is given as 2 because the counts are bytes that may be zero, one for each
        // card.
        b.octets(13, d.ztkSeUSBPortDeviceReadErrorCount, 2);
        b.octets(15, d.ztkSeUSBPortDeviceReadThreshold, 2);
        b.integer(20, (long)d.ztkSeUSBPortDeviceLastSlotWithError);
    } else if (trap == ZTK_TRAP_USB_WRITE_ERRORS) {
        b.octets(14, d.ztkSeUSBPortDeviceWriteErrorCount, 2);
        b.octets(16, d.ztkSeUSBPortDeviceWriteThreshold, 2);
        b.integer(20, (long)d.ztkSeUSBPortDeviceLastSlotWithError);
    } else if (trap == ZTK_TRAP_USB_REDUNDANCY_LOST) {
        // The remaining traps, failed sync and regained redundancy, carry only the common columns
        // above.
        b.integer(19, (long)d.ztkSeUSBPortDeviceFailedSlot);
    }
    vesk_trap_send(trap, vars);
}
