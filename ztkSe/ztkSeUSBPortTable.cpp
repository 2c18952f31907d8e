// The USB port table: one row for the dual-microSD boot device.
#include "ztkSe.h"

#include <cstring>

namespace {

using Row = ztkSeUSBPortTable_entry;
// Columns 13 to 16 and 22 are raw bytes, not text, so zero bytes in them are valid data and their
// length must come from the length field.
const vesk_column columns[] = {
    VESK_COL_INTEGER(1, Row, ztkSeUSBPortIndex),
    VESK_COL_INTEGER(2, Row, ztkSeUSBPortType),
    VESK_COL_OCTETS(3, Row, ztkSeUSBPortHwLocation, ztkSeUSBPortHwLocation_len),
    VESK_COL_INTEGER(4, Row, ztkSeUSBPortStatus),
    VESK_COL_OCTETS(5, Row, ztkSeUSBPortDeviceName, ztkSeUSBPortDeviceName_len),
    VESK_COL_INTEGER(6, Row, ztkSeUSBPortDeviceCapacity),
    VESK_COL_OCTETS(7, Row, ztkSeUSBPortDeviceManufacturer, ztkSeUSBPortDeviceManufacturer_len),
    VESK_COL_OCTETS(8, Row, ztkSeUSBPortDeviceModel, ztkSeUSBPortDeviceModel_len),
    VESK_COL_OCTETS(9, Row, ztkSeUSBPortDeviceFWVersion, ztkSeUSBPortDeviceFWVersion_len),
    VESK_COL_OCTETS(10, Row, ztkSeUSBPortDeviceSerialNumber, ztkSeUSBPortDeviceSerialNumber_len),
    VESK_COL_OCTETS(11, Row, ztkSeUSBPortDevicePartNumber, ztkSeUSBPortDevicePartNumber_len),
    VESK_COL_INTEGER(12, Row, ztkSeUSBPortDeviceCount),
    VESK_COL_OCTETS(13, Row, ztkSeUSBPortDeviceReadErrorCount, ztkSeUSBPortDeviceReadErrorCount_len),
    VESK_COL_OCTETS(14, Row, ztkSeUSBPortDeviceWriteErrorCount, ztkSeUSBPortDeviceWriteErrorCount_len),
    VESK_COL_OCTETS(15, Row, ztkSeUSBPortDeviceReadThreshold, ztkSeUSBPortDeviceReadThreshold_len),
    VESK_COL_OCTETS(16, Row, ztkSeUSBPortDeviceWriteThreshold, ztkSeUSBPortDeviceWriteThreshold_len),
    VESK_COL_INTEGER(17, Row, ztkSeUSBPortDeviceStatus),
    VESK_COL_INTEGER(18, Row, ztkSeUSBPortDeviceFeature),
    VESK_COL_INTEGER(19, Row, ztkSeUSBPortDeviceFailedSlot),
    VESK_COL_INTEGER(20, Row, ztkSeUSBPortDeviceLastSlotWithError),
    VESK_COL_INTEGER(21, Row, ztkSeUSBPortDeviceFaultTolerance),
    VESK_COL_OCTETS(22, Row, ztkSeUSBPortDevicePresent, ztkSeUSBPortDevicePresent_len),
};
const oid table_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 15, 1};
// The 22 equals the last column number above; the two have to change together.
const vesk_table_def table_def = vesk_table_of<Row>("ztkSeUSBPortTable", table_oid, 22, {60, VESK_CACHE_REBUILD_ON_USE},
                                                    netsnmp_arch_usbport_container_load, columns);

// Both buffers must have the same size N, or the call does not compile, so the copy cannot
// overrun. The length is taken as given and not measured, so it must already match the source
// text.
template <size_t N>
void copy_text(char (&dst)[N], size_t *dst_len, const char (&src)[N], size_t src_len)
{
    memcpy(dst, src, N);
    *dst_len = src_len;
}

} // namespace

VESK_TABLE(ztkSeUSBPortTable, ztkSeUSBPortTable_entry, table_def)

int netsnmp_arch_usbport_container_load(netsnmp_container *container)
{
    // A missing device is not an error: the table simply stays without a row.
    if (usb_dev_count == 0)
        return 0;
    // The table has a single row, with index 1. If it is already in the container it is updated in
    // place; if not, it is created and committed further down.
    const oid idx[] = {1};
    Row *row = static_cast<Row *>(vesk_row_find(container, idx, 1));
    const bool fresh = row == nullptr;
    if (fresh) {
        row = ztkSeUSBPortTable_createEntry(container, 1);
        if (!row)
            return -1;
        row->ztkSeUSBPortIndex = 1;
    }
    // A reference, not a copy: once read_Tembrel_error_log has run, reads through d see whatever
    // it changed in usb_dev.
    const Row &d = usb_dev;
    // The copies from here to the part number are made on every load. The error counts,
    // thresholds, presence bytes, fault tolerance and firmware version are copied only when the
    // row is new.
    row->ztkSeUSBPortType = d.ztkSeUSBPortType;
    row->ztkSeUSBPortStatus = d.ztkSeUSBPortStatus;
    row->ztkSeUSBPortDeviceCapacity = d.ztkSeUSBPortDeviceCapacity;
    row->ztkSeUSBPortDeviceStatus = d.ztkSeUSBPortDeviceStatus;
    row->ztkSeUSBPortDeviceFeature = d.ztkSeUSBPortDeviceFeature;
    row->ztkSeUSBPortDeviceCount = d.ztkSeUSBPortDeviceCount;
    row->ztkSeUSBPortDeviceFailedSlot = d.ztkSeUSBPortDeviceFailedSlot;
    row->ztkSeUSBPortDeviceLastSlotWithError = d.ztkSeUSBPortDeviceLastSlotWithError;
    copy_text(row->ztkSeUSBPortHwLocation, &row->ztkSeUSBPortHwLocation_len, d.ztkSeUSBPortHwLocation,
              d.ztkSeUSBPortHwLocation_len);
    copy_text(row->ztkSeUSBPortDeviceName, &row->ztkSeUSBPortDeviceName_len, d.ztkSeUSBPortDeviceName,
              d.ztkSeUSBPortDeviceName_len);
    copy_text(row->ztkSeUSBPortDeviceManufacturer, &row->ztkSeUSBPortDeviceManufacturer_len,
              d.ztkSeUSBPortDeviceManufacturer, d.ztkSeUSBPortDeviceManufacturer_len);
    copy_text(row->ztkSeUSBPortDeviceModel, &row->ztkSeUSBPortDeviceModel_len, d.ztkSeUSBPortDeviceModel,
              d.ztkSeUSBPortDeviceModel_len);
    copy_text(row->ztkSeUSBPortDeviceSerialNumber, &row->ztkSeUSBPortDeviceSerialNumber_len,
              d.ztkSeUSBPortDeviceSerialNumber, d.ztkSeUSBPortDeviceSerialNumber_len);
    copy_text(row->ztkSeUSBPortDevicePartNumber, &row->ztkSeUSBPortDevicePartNumber_len,
              d.ztkSeUSBPortDevicePartNumber, d.ztkSeUSBPortDevicePartNumber_len);
    if (fresh) {
        // The row goes into the container before it is complete, and the lines below go on filling
        // it through the same pointer. That works only while the container holds this very row and
        // not a copy. If the commit fails, the load ends before the log is read.
        if (vesk_row_commit(container, row) != 0)
            return -1;
        // Read only for a new row, not on each update. It must come before the copies below, which
        // pick up its results from usb_dev.
        read_Tembrel_error_log();
        // Copies exactly two bytes, one per card. A string copy would not do, since a count can be
        // zero: the pair 0 and 7 would look like empty text, while here both bytes arrive with a
        // length of 2.
        const auto two = [](u_char *dst, size_t *len, const u_char *src) {
            memcpy(dst, src, 2);
            *len = 2;
        };
        two(row->ztkSeUSBPortDeviceReadErrorCount, &row->ztkSeUSBPortDeviceReadErrorCount_len,
            d.ztkSeUSBPortDeviceReadErrorCount);
        two(row->ztkSeUSBPortDeviceWriteErrorCount, &row->ztkSeUSBPortDeviceWriteErrorCount_len,
            d.ztkSeUSBPortDeviceWriteErrorCount);
        two(row->ztkSeUSBPortDeviceReadThreshold, &row->ztkSeUSBPortDeviceReadThreshold_len,
            d.ztkSeUSBPortDeviceReadThreshold);
        two(row->ztkSeUSBPortDeviceWriteThreshold, &row->ztkSeUSBPortDeviceWriteThreshold_len,
            d.ztkSeUSBPortDeviceWriteThreshold);
        two(row->ztkSeUSBPortDevicePresent, &row->ztkSeUSBPortDevicePresent_len, d.ztkSeUSBPortDevicePresent);
        // These fields were already copied above, but from the state before the log was read.
        // Copying them again puts the newer values into the row; without it a new row would show
        // the old ones until the next load.
        row->ztkSeUSBPortDeviceCount = d.ztkSeUSBPortDeviceCount;
        row->ztkSeUSBPortDeviceFailedSlot = d.ztkSeUSBPortDeviceFailedSlot;
        row->ztkSeUSBPortDeviceLastSlotWithError = d.ztkSeUSBPortDeviceLastSlotWithError;
        row->ztkSeUSBPortDeviceFaultTolerance = d.ztkSeUSBPortDeviceFaultTolerance;
        row->ztkSeUSBPortDeviceStatus = d.ztkSeUSBPortDeviceStatus;
        // The log gives the part number as well as the firmware version.
        copy_text(row->ztkSeUSBPortDeviceFWVersion, &row->ztkSeUSBPortDeviceFWVersion_len,
                  d.ztkSeUSBPortDeviceFWVersion, d.ztkSeUSBPortDeviceFWVersion_len);
        // Replaces the part number copied before the log was read.
        copy_text(row->ztkSeUSBPortDevicePartNumber, &row->ztkSeUSBPortDevicePartNumber_len,
                  d.ztkSeUSBPortDevicePartNumber, d.ztkSeUSBPortDevicePartNumber_len);
    }
    // Reached both for a new row and for an updated one; -1 is returned only when the row could
    // not be created or committed.
    return 0;
}
