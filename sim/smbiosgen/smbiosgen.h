// SMBIOS image generator: builds, from a readable text description, the bytes
// the hypervisor's SMBIOS device (/vmfs/devices/char/mem/smbios) yields: an
// SMBIOS 2.x entry point followed directly by the structure table. It can also
// build the malformed images a reader must survive.
//
// ---- Description format ----------------------------------------------------
//
// One statement per line. Blank lines and '#' comments (to the end of the
// line, outside quotes) are ignored. Names are case-insensitive.
// Numbers: decimal or 0x hex. Texts: "..." with the escapes \" \\ \t \n \xHH.
//
// Entry point and image (optional, anywhere outside a structure):
//   version M.N          SMBIOS version (default 2.8; also the BCD revision)
//   anchor-offset N      image offset of the "_SM_" anchor (default 0; zero
//                        bytes before it). Not a multiple of 4: unaligned.
//   eps-length N         entry point length byte (default 0x1F). The table is
//                        written this many bytes after the anchor (the
//                        31-byte entry point is cut or zero-padded to it).
//   table-length N       wSTLength (default: the table's real length)
//   table-address N      dwSTAddr (default 0x000F0000)
//   end-marker yes|no    append an end-of-table structure (type 127) when the
//                        last structure is not one (default yes)
//   image-size N         cut (or zero-pad) the finished image to N bytes
//
// Structures, in table order:
//   structure TYPE [handle H] [length L]
//       FIELD VALUE
//       ...
//   end
// handle: default 0x0000 for the first structure, then one more than the
// previous structure's handle. length: the formatted length byte; default the
// type's full length (below), for other types the end of the highest field
// written (at least 4). A shorter length cuts the formatted area: fields at
// or past it are not written (their strings stay in the string set). A length
// below 4 is written as given after the 4-byte header.
//
// FIELD VALUE forms:
//   text field     "text" appends the text to the string set and writes its
//                  number; "" writes 0 (no string); @N writes the number N
//                  as it stands (no string added: @0, or past the set).
//   number field   a number that fits the field (byte, word, dword, qword).
//   dev.fn field   a number, or D.F (device D << 3 | function F).
//   uuid field     xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, stored the SMBIOS
//                  2.6 way (the first three fields little-endian).
// In every structure, also:
//   byte OFF V | word OFF V | dword OFF V | qword OFF V   raw little-endian value
//   bytes OFF HH HH ...                                   raw bytes (hex)
//   text OFF "text"|@N                                    a text field at OFF
//   extra-string "text"        appends a string no field refers to
//   no-terminator              leaves out the NUL that ends the string set
//
// Named fields (offset, kind; default length):
//   type 0 (0x18): vendor 0x04 text, version 0x05 text, address 0x06 word,
//     releaseDate 0x08 text, romSizeCode 0x09 byte (64 KiB * (code + 1)),
//     characteristics 0x0A qword, extCharacteristics1 0x12 byte,
//     extCharacteristics2 0x13 byte, biosMajor 0x14, biosMinor 0x15,
//     ecMajor 0x16, ecMinor 0x17 (bytes)
//   type 1 (0x1B): manufacturer 0x04 text, productName 0x05 text,
//     version 0x06 text, serialNumber 0x07 text, uuid 0x08 uuid,
//     wakeupType 0x18 byte, skuNumber 0x19 text, family 0x1A text
//   type 9 (0x11): slotDesignation 0x04 text, slotType 0x05, dataBusWidth
//     0x06, currentUsage 0x07, slotLength 0x08 (bytes), slotID 0x09 word,
//     characteristics1 0x0B, characteristics2 0x0C (bytes),
//     segmentGroupNum 0x0D word, busNum 0x0F byte, devFuncNum 0x10 dev.fn
//   type 41 (0x0B): byReference 0x04 text, byDeviceType 0x05 byte (bit 7 is
//     the enabled bit), byDevTypeInstance 0x06 byte, wSegment 0x07 word,
//     byBusNumber 0x09 byte, devFunc 0x0A dev.fn
//   type 195 (0x05): serverSystemIdStr 0x04 text
//   type 203 (0x22): devHandle 0x04, smbusHandle 0x06, pciVendor 0x08,
//     pciDevice 0x0A, pciSubVen 0x0C, pciSubDev 0x0E (words), pciClass 0x10,
//     pciSubClass 0x11 (bytes), parentHandle 0x12, flags 0x14 (words),
//     devType 0x16, devLoc 0x17, devInst 0x18, devSubInst 0x19, bay 0x1A,
//     enc 0x1B (bytes), uefiPath 0x1C, uefiName 0x1D, Name 0x1E,
//     uefiLoc 0x1F (texts), map2dev 0x20 word
//   type 240 (0x0B): devHandle 0x04 word, fwPackageVer 0x06 dword,
//     fwPackageVerStr 0x0A text
//   type 127 (0x04): no fields
//
// Example:
//   structure 1 handle 0x0100
//       manufacturer "Orva"
//       productName  "Prelvo RS360 Gen5"
//       uuid 30313233-3435-3637-3839-414243444546
//   end
//
// ---- Interface ---------------------------------------------------------------
#ifndef VESK_SMBIOSGEN_H
#define VESK_SMBIOSGEN_H

#include <cstdint>
#include <string>
#include <vector>

namespace vesk_smbiosgen {

// Builds the image that DESC (the text of a description) describes. On
// failure returns false with "line N: reason" in *ERROR and *IMAGE untouched.
bool build_image(const std::string &desc, std::vector<uint8_t> *image, std::string *error);

// Writes IMAGE to PATH completely (a temporary file beside it, renamed),
// creating missing parent directories.
bool write_image(const std::vector<uint8_t> &image, const std::string &path, std::string *error);

// Reads the description file DESC_PATH, builds the image and writes it to
// OUT_PATH. Nothing is written when the description has an error.
bool build_image_file(const std::string &desc_path, const std::string &out_path,
                      std::string *error);

} // namespace vesk_smbiosgen

#endif
