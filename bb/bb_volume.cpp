// Volume records: the volume table and its information and usage records.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "bb_records.h"
#include "bb_vesk.h"
#include "vesk_util.h"

// Head of the doubly linked volume table, in listing order. The entries are owned here and
// released by bb_free_volume_table.
osvoltbl *pVolumes = nullptr;
// Number of volumes in the last listing read; the next pass compares it with a fresh count to
// decide whether to rebuild.
int volCount = 0;

namespace {

const uint64_t kMB = 1048576;

// LINE's characters from column FROM up to column TO (at most MAX), bounded
// by the line.
std::string column(const char *line, size_t from, size_t to, size_t max)
{
    size_t len = strlen(line);
    if (from >= len || to <= from)
        return "";
    // The end is clipped to the line: with 30 characters, FROM 20, TO 50 and MAX 64, the result is
    // the 10 characters from 20 on.
    size_t end = to < len ? to : len;
    size_t n = end - from;
    return std::string(line + from, n < max ? n : max);
}

void copy_text(char *dst, size_t size, const std::string &src)
{
    vesk_strlcpy(dst, src.c_str(), size);
}

void log_usage_record(uint8_t utilization, const std::string &identifier)
{
    // Zero-filled, and at most size - 1 bytes are copied below, so the identifier stays
    // NUL-terminated.
    BB_VESK_Volume_Utilization p = {};
    p.Utilization = utilization;
    memcpy(p.VolumeIdentifier, identifier.data(), std::min(identifier.size(), sizeof p.VolumeIdentifier - 1));
    LOG("BB_LOG_VOL_USAGE():  Log USAGE Record to HLX....\n");
    LogRecord(BB_CODE_VESK_VOLUME_USAGE, &p, sizeof p, nullptr);
}

} // namespace

// Finds where each column starts from the position of its word in the heading. A missing word
// gives 0, which makes column() return an empty text wherever that 0 is the end of a range.
bb_vol_columns bb_volume_columns(const char *heading)
{
    std::string h = heading;
    auto at = [&](const char *word) {
        size_t p = h.find(word);
        return p == std::string::npos ? (size_t)0 : p;
    };
    return {at("Volume"), at("UUID"), at("Mounted"), at("Size"), at("Free")};
}

void bb_parse_volume_line(const char *line, const bb_vol_columns &c, osvoltbl *e)
{
    std::string name = column(line, c.volume, c.uuid, 64);
    std::string ident = column(line, c.uuid, c.mounted, 64);
    std::string size = column(line, c.size, c.free, 128);
    unsigned long long value = strtoull(size.c_str(), nullptr, 10);
    // strtoull accepts a minus sign and wraps the result to a huge number, so a size with a '-' in
    // it counts as 0.
    if (size.find('-') != std::string::npos)
        value = 0;
    // Up to and including 1048576 the size stays in bytes; above that it is whole megabytes,
    // rounded down: 5000000 becomes 4 "MB".
    if (value <= kMB) {
        e->MaxCapacity = value;
        copy_text(e->CapacityUnit, sizeof e->CapacityUnit, "Bytes");
    } else {
        e->MaxCapacity = value / kMB;
        copy_text(e->CapacityUnit, sizeof e->CapacityUnit, "MB");
    }
    copy_text(e->VolumeName, sizeof e->VolumeName, trim(name));
    copy_text(e->VolumeIdentifier, sizeof e->VolumeIdentifier, trim(ident));
}

// Takes the usage from the fifth word and the identifier from the text after the last slash. A
// line "VMFS-6 1000 400 600 40% /vmfs/volumes/ds1" gives 40 and "ds1"; without a '%' in the fifth
// word the usage is 0, and without a slash the identifier is empty.
void bb_parse_df_line(const char *line, int *utilization, std::string *identifier)
{
    char w[6][1024] = {};
    sscanf(line, "%1023s %1023s %1023s %1023s %1023s %1023s", w[0], w[1], w[2], w[3], w[4], w[5]);
    *utilization = strchr(w[4], '%') ? atoi(w[4]) : 0;
    const char *slash = strrchr(line, '/');
    *identifier = slash ? trim(slash + 1) : "";
    if (identifier->size() > 63)
        identifier->resize(63);
}

void bb_free_volume_table(void)
{
    LOG("bb_free_volume::start: pVolumes [%p]  volCount [%d]\n", (void *)pVolumes, volCount);
    while (pVolumes) {
        // The link is read before the entry that holds it is deleted.
        osvoltbl *next = pVolumes->next;
        delete pVolumes;
        pVolumes = next;
    }
    volCount = 0;
    LOG("bb_free_volume::end: pVolumes [%p]  volCount [%d]\n", (void *)pVolumes, volCount);
}

// Runs one pass: the table first, since the usage step looks its volumes up there. While volInit
// is set the table is rebuilt without a count check and all usages are logged; clearing it at the
// end makes later passes log only changes.
void bb_get_volumes(void)
{
    if (volInit)
        bb_free_volume_table();
    BB_GET_OS_VOLUME_DATA();
    BB_LOG_VOL_USAGE();
    volInit = 0;
}

void BB_GET_OS_VOLUME_DATA(void)
{
    LOG("BB_GET_OS_VOLUME_DATA()::Enter\n");
    LOG("BB_GET_OS_VOLUME_DATA: Initial volCount = [%d],  pVolumes [%p]\n", volCount, (void *)pVolumes);
    char line[1024];
    if (!volInit) {
        SystemCommand wc(std::string("localcli storage filesystem list | wc -l"));
        if (!wc.file()) {
            LOG("BB_GET_OS_VOLUME_DATA: system cmd failed\n");
            return;
        }
        if (bb_read_line(wc.file(), line, sizeof line)) {
            // Error text instead of a number ends the pass here, with the old table and count
            // kept.
            if (!isdigit((unsigned char)line[0])) {
                LOG("BB_GET_OS_VOLUME_DATA: unexpected value in cmd output. Cmd may have failed. Skip proc.\n");
                return;
            }
            // Two lines of the listing are not volumes, the heading and the line after it: 7 lines
            // mean 5 volumes.
            int count = atoi(line) - 2;
            LOG("BB_GET_OS_VOLUME_DATA: volnum = %d\n", count);
            if (count == volCount) {
                LOG("BB_GET_OS_VOLUME_DATA: No change in volume count. Nothing to log.  Return.\n");
                return;
            }
            LOG("BB_GET_OS_VOLUME_DATA: Volume count change detected. Re-logging volumes...\n");
            // Set for the rest of this pass, so that BB_LOG_VOL_USAGE also logs each usage again
            // after a change in the count.
            volInit = 1;
            if (pVolumes)
                LOG("BB_GET_OS_VOLUME_DATA: Global pVolumes not NULL.  Freeing and reallocating...\n");
            bb_free_volume_table();
        }
    }
    SystemCommand list(std::string("localcli storage filesystem list"));
    if (!list.file()) {
        LOG("BB_GET_OS_VOLUME_DATA: system cmd failed\n");
        return;
    }
    bb_vol_columns cols = {0, 0, 0, 0, 0};
    if (bb_read_line(list.file(), line, sizeof line))
        cols = bb_volume_columns(line);
    // Drops the second line of the listing, so the loop below starts at the first volume.
    bb_read_line(list.file(), line, sizeof line);
    // The table is built anew from the listing: a count check that gave no
    // number leaves the old entries, which would otherwise stay in front.
    bb_free_volume_table();
    // Needs no null test in the loop: the table was just emptied, so the first entry becomes the
    // head and sets this before anything is linked behind it.
    osvoltbl *last = nullptr;
    int n = 0;
    while (bb_read_line(list.file(), line, sizeof line)) {
        // Counted before the allocation, so Index remains the 1-based place in the listing even if
        // an earlier entry could not be allocated.
        n++;
        osvoltbl *e = new (std::nothrow) osvoltbl();
        if (!e)
            continue;
        if (!pVolumes) {
            LOG("BB_GET_OS_VOLUME_DATA: global volume tbl is NULL.  Assign new OSvolume entry allocated to Global "
                "HeadPtr.\n");
            pVolumes = e;
        } else {
            LOG("BB_GET_OS_VOLUME_DATA: next is NOT NULL\n");
            last->next = e;
            e->prev = last;
        }
        last = e;
        e->Index = (uint16_t)n;
        bb_parse_volume_line(line, cols, e);
    }
    // Counts listing lines rather than entries, which keeps it comparable with the line count of
    // the next pass.
    volCount = n;
    LOG("BB_GET_OS_VOLUME_DATA: Final volCount = %d\n", volCount);
    BB_LOG_VOL_INFORMATION();
    LOG("BB_GET_OS_VOLUME_DATA()::Exit\n");
}

// Logs one record per table entry. Returns 1 if at least one was logged or the table is empty, and
// 0 only if LogRecord failed for all entries.
int BB_LOG_VOL_INFORMATION(void)
{
    LOG("BB_LOG_VOL_INFO()::Enter\n");
    if (!pVolumes) {
        LOG("BB_LOG_VOL_INFO():: OS Volume Table is NULL.  Nothing to log.\n");
        return 1;
    }
    bool logged = false;
    for (osvoltbl *e = pVolumes; e; e = e->next) {
        BB_VESK_OSVolume p;
        p.Index = e->Index;
        p.MaxCapacity = e->MaxCapacity;
        const char *texts[] = {e->VolumeIdentifier, e->VolumeName, e->CapacityUnit, nullptr};
        if (LogRecord(BB_CODE_VESK_OS_LOGICAL_DISK, &p, sizeof p, texts))
            logged = true;
    }
    LOG("LogRecord for Volume Info::%s", logged ? "true" : "false");
    LOG("BB_LOG_VOL_INFO()::Exit\n");
    return logged ? 1 : 0;
}

// Compares each df line with the table and logs the usages that changed, or all of them while
// volInit is set.
void BB_LOG_VOL_USAGE(void)
{
    LOG("BB_LOG_VOL_USAGE()::Enter\n");
    if (volCount == 0) {
        LOG("BB_LOG_VOL_USAGE():  No volumes detected. Nothing to log. Returning...\n");
        return;
    }
    SystemCommand df(std::string("df -u"));
    if (!df.file()) {
        LOG("BB_LOG_VOL_USAGE: system cmd failed\n");
        return;
    }
    char line[1024];
    // Drops the heading line of df.
    bb_read_line(df.file(), line, sizeof line);
    while (bb_read_line(df.file(), line, sizeof line)) {
        int util = 0;
        std::string ident;
        bb_parse_df_line(line, &util, &ident);
        LOG(" -- Utilization:       %d percent\n", util);
        LOG(" -- mountName:  [%s] \n", ident.c_str());
        LOG(" -- VolumeIdentifier:  [%s] \n", ident.c_str());
        osvoltbl *e = pVolumes;
        while (e && ident != e->VolumeIdentifier)
            e = e->next;
        if (e) {
            LOG(" FOUND matching VolumeID in global OSVolume Table! [%s]\n", ident.c_str());
            LOG(" OSVolume Tbl Entry Usage [%d]  :  Current Usage  [%d]\n", e->Utilization, util);
            // With 40 stored, a new reading of 40 is skipped and 41 is stored and logged; while
            // volInit is set, 40 is logged too.
            if (!volInit && util == e->Utilization)
                continue;
            LOG(" UPDATING Usage in global table for VolumeName [%s]...\n", e->VolumeName);
            e->Utilization = (uint8_t)util;
            LOG(" -- VolumeName:  [%s] \n", e->VolumeName);
            LOG(" -- VolumeIndex: [%d] \n", e->Index);
            log_usage_record((uint8_t)util, ident);
        } else if (volInit) {
            log_usage_record((uint8_t)util, ident);
        }
    }
    LOG("BB_LOG_VOL_USAGE()::Exit\n");
}
