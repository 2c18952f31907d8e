// Drive pass-through: SCSI commands, and ATA commands wrapped in ATA
// PASS-THROUGH (16), sent with SG_IO on a drive's device node through the
// device seam (vesk_devio.h).
//
// A command succeeds when the ioctl succeeds and the drive reports GOOD status
// (a CHECK CONDITION whose sense key is NO SENSE or RECOVERED ERROR counts as
// GOOD); a reply is read only as far as the drive returned bytes.
//
// Pointer results are new malloc'ed buffers the caller frees; null on failure.
// Integer results: -1 when the command fails, other absent values as stated.
// Nothing here logs, except a refused device path.
#ifndef DRIVE_PASSTHRU_H
#define DRIVE_PASSTHRU_H

#include <cstddef>
#include <cstdint>

#define SATA_PAGE_SIZE 512

// ---- Device nodes ------------------------------------------------------------

// True when PATH names a node directly under /vmfs/devices/disks/: a non-empty
// name without '/' that is not "." or "..". Paths read from files or listings
// are checked with this before a node is opened.
bool disk_path_ok(const char *path);
// Opens the disk node PATH through the device seam once disk_path_ok holds
// (otherwise logs the refusal and fails with EACCES). Returns a descriptor for
// the other operations and vesk_dev_close, or -1.
int open_disk_node(const char *path, int flags);

// ---- ATA (SATA drives) ---------------------------------------------------------

// READ LOG EXT of the device statistics log (0x04), page PAGE: 512 bytes.
unsigned char *get_sata_log(int fd, int page);
unsigned char *get_sata_statlog(int fd); // page 1, general statistics
unsigned char *get_sata_temp(int fd);    // page 5, temperature statistics
unsigned char *get_sata_ssdlog(int fd);  // page 7, solid state device statistics
// IDENTIFY DEVICE words 23 to 26 (firmware revision), each word's bytes
// swapped: a new 9-byte text.
char *get_sata_DiskRev(int fd);
// SMART READ LOG of the SCT command/status log (0xE0): 512 bytes.
unsigned char *get_sata_sct_stat(int fd);
// General statistics byte 16, 32-bit little-endian power-on hours; -1 when the
// page cannot be read.
int get_sata_pwron(int fd);
// Solid state statistics byte 8, percentage used endurance indicator; 255
// when the page cannot be read.
int get_sata_ssd_wear(int fd);
// Wear status of a solid-state drive from its percentage of endurance used:
// 2 below 95, 4 from 95 to 97, 5 for 98 and 99, 6 from 100.
int drive_wear_status(long long percent_used);
// Not-available value of a drive's power-on hours, percentage used and
// remaining hours.
const uint64_t DRIVE_NOT_AVAILABLE = 4294967295u;
// Estimated remaining hours of a solid-state drive from its power-on hours
// *HOURS and percentage used *USED (either DRIVE_NOT_AVAILABLE when unknown):
// a percentage above 32767 or 65535 hours make all three not available (both
// inputs are set so); no estimate when either is 0 or not available; else
// P / (W / 100) - P in single precision, truncated, never below 0.
uint64_t ssd_remaining_hours(uint64_t *hours, uint64_t *used);
// Temperature statistics page: byte 8 (current) and byte 88 (specified
// maximum operating temperature); 0x80 (no value), a null page or another
// page give 0.
int sata_parse_current(const unsigned char *page);
int sata_parse_mcot(const unsigned char *page);
// SMART RETURN STATUS: 1 thresholds not exceeded, 0 exceeded, -1 failure.
int get_sata_health(int fd);
// SMART WRITE LOG of an SCT data-table request (read the temperature history
// table) to log 0xE0: 0 or -1.
int setup_sata_sct_data(int fd);
// SMART READ LOG of the SCT data-transfer log 0xE1: 512 bytes.
unsigned char *get_sata_sct_data(int fd);

// ---- SCSI (SAS drives; the serial number for both) -----------------------------

// Unit serial number (INQUIRY VPD page 0x80) of the node PATH, which is
// checked with disk_path_ok and opened read-write here. Leading blanks are
// skipped, trailing blanks stay. At most SIZE-1 bytes go into SERIAL, which is
// always terminated. Returns 0, or 1 on any failure (SERIAL then empty).
int get_unit_sn(const char *path, char *serial, size_t size);
// LOG SENSE page 0x2F (informational exceptions): the most recent temperature
// (byte 10) when the page is 0x2F, byte 6 is not 0xFF and the temperature is
// not 0xFF (no reading); else -1.
int get_unit_temp(int fd);
// LOG SENSE page 0x0D (temperature): a new copy of the page header and its
// parameters, (byte 3 + 4) bytes as far as the drive returned them; byte 3 of
// the copy is cut to the parameter bytes held.
unsigned char *get_sas_temp(int fd);
// LOG SENSE page 0x11 (solid state media): byte 11, percentage used endurance
// indicator, when the page is 0x11 with page length 8; 255 for an absent or
// other page; -1 when the ioctl fails.
int get_sas_ssd_wear(int fd);
// LOG SENSE page 0x15 (background scan results): bytes 8 to 11, big-endian
// accumulated power-on minutes, as whole hours; else -1.
int get_sas_pwron(int fd);
// Temperature page copy of get_sas_temp: byte 9 when the first parameter code
// (bytes 4, 5) is 0; byte 15 (reference temperature) when parameter code 1
// sits at bytes 10, 11. 0 otherwise, for 0xFF (no reading) and for bytes the
// copy does not hold.
int sas_parse_current(const unsigned char *page);
int sas_parse_mcot(const unsigned char *page);

#endif
