// SMBIOS reader over generated images: image and anchor handling, the table
// walk, the string and UUID rules and every record decoder.
#include "smbios_fixture.h"

#include <cstring>
#include <unistd.h>

using namespace smbiostest;

namespace {

// The leading newline lets tests put directives such as "anchor-offset 8" in front. The handle
// must stay the first 0x0100 in the text, because SystemInformationByLength finds that spot to
// insert a length.
const char *kSystem = R"(
structure 1 handle 0x0100
    manufacturer "Orva"
    productName  "Prelvo RS360 Gen5"
    version      "v1"
    serialNumber "5CZ2410R7K"
    uuid 30313233-3435-3637-3839-414243444546
    wakeupType 6
    skuNumber "SKU-5001-R"
    family "Prelvo"
end
)";

class SmbiosReader : public Reader {};

// ---- Image, anchor and lifecycle ---------------------------------------------

TEST_F(SmbiosReader, AnchorPlacement)
{
    // rc is the expected result of both the load and the request after it. The reader looks for
    // the anchor at offsets that are multiples of 4, so 0 and 8 are found while 2 and 7 are
    // missed. An image of 20 bytes is shorter than the 31-byte entry point.
    struct Case {
        const char *what;
        const char *prefix;
        int rc;
    } cases[] = {
        {"anchor at 0", "", 0},
        {"anchor on a 4-byte step", "anchor-offset 8\n", 0},
        {"anchor off the 4-byte steps", "anchor-offset 2\n", -1},
        {"anchor off the 4-byte steps", "anchor-offset 7\n", -1},
        {"entry point cut off", "image-size 20\n", -1},
        {"empty image", "image-size 0\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(std::string(c.prefix) + kSystem), c.rc);
        int n = -1;
        // The pointer starts non-null and n at -1, so a failed request must be seen to set null
        // and 0. That also makes the free below harmless in the failing cases.
        void *p = reinterpret_cast<void *>(1);
        EXPECT_EQ(getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM, &p, &n), c.rc);
        EXPECT_EQ(n, c.rc == 0 ? 1 : 0);
        EXPECT_EQ(p == nullptr, c.rc != 0);
        free(p);
    }
}

TEST_F(SmbiosReader, MissingDeviceFailsAndRequestsAnswerNothing)
{
    // A table still loaded would make SmBiosInit return success without opening the device, so it
    // is dropped before the file is removed.
    SmBiosDeinit();
    unlink(device_path().c_str());
    EXPECT_EQ(SmBiosInit(0), -1);
    // n starts at 5 so that the 0 expected below has to be written by the failing request.
    int n = 5;
    void *p = nullptr;
    EXPECT_EQ(getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM, &p, &n), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, nullptr);
    SmBiosDeinit(); // nothing to free
}

TEST_F(SmbiosReader, InitReadsOnceUntilDeinit)
{
    ASSERT_EQ(load(kSystem), 0);
    // The device now holds another manufacturer while the first image is still loaded. SmBiosInit
    // must return 0 and leave the loaded table alone; only a Deinit followed by an Init picks up
    // the new file.
    write_device("structure 1\n manufacturer \"Other\"\nend\n");
    EXPECT_EQ(SmBiosInit(0), 0);
    // at(0) throws when no record came back, so the test fails there instead of indexing past an
    // empty vector.
    EXPECT_EQ(str(records<SMBIOS_SYSTEM_INFORMATION>(1).at(0).manufacturer), "Orva");
    SmBiosDeinit();
    ASSERT_EQ(SmBiosInit(1), 0);
    EXPECT_EQ(str(records<SMBIOS_SYSTEM_INFORMATION>(1).at(0).manufacturer), "Other");
}

TEST_F(SmbiosReader, RequestsByType)
{
    ASSERT_EQ(load(std::string(kSystem) + R"(
structure 2 handle 0x0200
    text 4 "Board"
end
structure 9 handle 0x0901
    slotDesignation "PCI-E Slot 1"
    slotID 1
end
structure 9 handle 0x0902
    slotDesignation "PCI-E Slot 2"
    slotID 2
end
)"),
              0);
    // Unlisted types answer -1 even when present; so do listed types the table lacks.
    for (int type : {2, 127, 4, 0, 41, 195, 203, 240}) {
        // An unsupported type and an absent one cannot be told apart by the caller: both give -1,
        // a count of 0 and a null pointer.
        SCOPED_TRACE(type);
        int n = 7;
        void *p = nullptr;
        EXPECT_EQ(getSmbiosRecordsByType(type, &p, &n), -1);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(p, nullptr);
    }
    // Table order; the count is optional.
    auto slots = records<SMBIOS_SYSTEMSLOT>(9);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].header.wHandle, 0x0901);
    EXPECT_EQ(str(slots[1].slotDesignation), "PCI-E Slot 2");
    SMBIOS_SYSTEMSLOT *p = nullptr;
    // Without a count the caller has to know how many records there are; p[1] is valid because the
    // request above returned two.
    EXPECT_EQ(getSmbiosRecordsByType(9, &p, nullptr), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[1].slotID, 2);
    free(p);
    // The result pointer, unlike the count, is required. The cast gives the bare nullptr a pointer
    // type.
    EXPECT_EQ(getSmbiosRecordsByType(9, static_cast<void **>(nullptr), nullptr), -1);
}

// ---- Table walk ----------------------------------------------------------------

// Each image has one type 9 before the fault and one after it; the walk must
// keep the first, drop what follows, and never read past the image.
TEST_F(SmbiosReader, WalkStopsAtBrokenStructures)
{
    // 19 bytes each: formatted area 0x11 and an empty string set.
    const std::string before = "structure 9 handle 0x0901\n slotID 1\nend\n";
    // The two slots differ in slotID, so the check after the walk can tell that the surviving
    // record is the one before the fault. A structure header takes 4 bytes, so formatted lengths 0
    // and 3 end the walk and 4 is the smallest accepted.
    const std::string after = "structure 9 handle 0x0902\n slotID 2\nend\n";
    // Offsets count from the start of the table, where the first slot fills bytes 0 to 18. With a
    // table length of 30 the second slot's formatted area would end at 19 + 17 = 36. With 25, even
    // a bare type 2 header ends at 23, and "abc" with two NULs needs 28. An image of 60 bytes
    // holds the 31-byte entry point and the first slot up to 50, but the second would end at 69.
    struct Case {
        const char *what;
        std::string desc;
        size_t slots;
    } cases[] = {
        {"formatted length 0", before + "structure 2 length 0\nend\n" + after, 1},
        {"formatted length 3", before + "structure 2 length 3\nend\n" + after, 1},
        {"formatted length 4 is whole", before + "structure 2 length 4\nend\n" + after, 2},
        {"formatted area past the table", before + "table-length 30\n" + after, 1},
        {"string set past the table",
         before + "structure 2\n extra-string \"abc\"\nend\ntable-length 25\n" + after, 1},
        {"image cut inside a structure", before + after + "image-size 60\n", 1},
        {"table length beyond the image", before + after + "table-length 0xFFFF\n", 2},
        {"no string-set terminator at the end",
         before + after + "structure 2\n extra-string \"abc\"\n no-terminator\nend\nend-marker no\n", 2},
        {"no string-set terminator in the last slot",
         before + "structure 9\n slotDesignation \"X\"\n no-terminator\nend\nend-marker no\n", 1},
        {"end-of-table structure does not stop the walk",
         before + "structure 127\nend\n" + after + "end-marker no\n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A broken structure does not fail the load: SmBiosInit returns 0 and the records before
        // the fault stay available.
        ASSERT_EQ(load(c.desc), 0);
        auto slots = records<SMBIOS_SYSTEMSLOT>(9);
        // The missing-terminator cases show that an unterminated structure is itself dropped: as a
        // trailing type 2 it costs no slot, while as the second slot it lowers the count to 1.
        ASSERT_EQ(slots.size(), c.slots);
        EXPECT_EQ(slots[0].slotID, 1);
    }
}

// A table that fills the whole 64 KiB read and whose last structure lacks its
// string-set terminator: the search for the closing NULs must end at the
// last byte read (ASan reports any read past the copy).
TEST_F(SmbiosReader, WalkNeverReadsPastTheImage)
{
    // 31-byte entry point + 15-byte type 9 (0x11 + 2) ...
    std::string filler(65536 - 0x1F - (0x11 + 2) - 4 - 1, 'A');
    // The sizes add up to the full read: 31 bytes of entry point, 19 for the slot, a 4-byte type 2
    // header, 65481 characters of filler and one NUL make 65536. The end marker is left out
    // because it would add bytes.
    std::string desc = "end-marker no\nstructure 9 handle 0x0901\n slotID 1\nend\n"
                       "structure 2\n extra-string \"" + filler + "\"\n no-terminator\nend\n";
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(vesk_smbiosgen::build_image(desc, &image, &error)) << error;
    // Guards the arithmetic above: with any other size the last structure would not end exactly at
    // the limit of the read.
    ASSERT_EQ(image.size(), 65536u);
    // The last byte is the string's own NUL; make it text too.
    image.back() = 'A';
    // The altered image is written directly, since load would build a new one from the description
    // and restore the final NUL. Deinit is therefore called by hand, so that SmBiosInit reads the
    // new file.
    SmBiosDeinit();
    ASSERT_TRUE(vesk_smbiosgen::write_image(image, device_path(), &error)) << error;
    ASSERT_EQ(SmBiosInit(1), 0);
    // The unterminated type 2 is dropped without failing the load, and the slot before it remains.
    EXPECT_EQ(records<SMBIOS_SYSTEMSLOT>(9).size(), 1u);
}

// ---- Strings ---------------------------------------------------------------------

TEST_F(SmbiosReader, StringNumbers)
{
    // A quoted value adds a string to the set and refers to it, while "@n" stores the number n
    // itself. Number 0 and numbers beyond the set both read as "Undefined".
    struct Case {
        const char *value;
        const char *expect;
    } cases[] = {
        {"\"Orva\"", "Orva"},
        {"@0", "Undefined"},
        {"@2", "Product"},  // the second string of the set
        {"@3", "Undefined"}, // past the two strings
        {"@255", "Undefined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::string desc = std::string("structure 1 length 8\n manufacturer ") + c.value +
                           "\n productName \"Product\"\nend\n";
        // For the "@" cases an extra string comes first, so the set is "First", "Product" and @2
        // must pick "Product". Length 8 ends the formatted area after the four string numbers at
        // 0x04 to 0x07.
        if (c.value[0] == '@')
            desc = std::string("structure 1 length 8\n extra-string \"First\"\n productName \"Product\"\n"
                               " manufacturer ") + c.value + "\nend\n";
        ASSERT_EQ(load(desc), 0);
        EXPECT_EQ(str(records<SMBIOS_SYSTEM_INFORMATION>(1).at(0).manufacturer), c.expect);
    }
    // A structure without strings.
    ASSERT_EQ(load("structure 1 length 8\n manufacturer @1\nend\n"), 0);
    EXPECT_EQ(str(records<SMBIOS_SYSTEM_INFORMATION>(1).at(0).manufacturer), "Undefined");
}

TEST_F(SmbiosReader, UnprintableBytesReplacedInPlace)
{
    // The doubled backslashes pass the \x escapes on to the description parser. Four bytes are
    // replaced, 0x7F, 0x80, 0xFF and 0x01, each by one dot, so the text keeps its length.
    ASSERT_EQ(load("structure 1 length 8\n manufacturer \"Or\\x7Fva\\x80\\xFF\\x01!\"\nend\n"), 0);
    // The second pass asks again without reloading, so text that has already been cleaned must
    // come out unchanged.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(str(records<SMBIOS_SYSTEM_INFORMATION>(1).at(0).manufacturer), "Or.va...!");
    }
}

TEST_F(SmbiosReader, TextsCutToFieldWidth)
{
    // 300 characters exceed both fields. The results still end in a NUL, which str relies on, so
    // the cuts at 31 and 63 leave room for it.
    std::string long_text(300, 'x');
    ASSERT_EQ(load("structure 195 handle 0xC300\n serverSystemIdStr \"" + long_text + "\"\nend\n"
                   "structure 1 length 8\n manufacturer \"" + long_text + "\"\nend\n"),
              0);
    EXPECT_EQ(str(records<ZTKSMBIOS_SERV_SYS_ID>(195).at(0).serverSystemIdStr), long_text.substr(0, 31));
    EXPECT_EQ(str(records<SMBIOS_SYSTEM_INFORMATION>(1).at(0).manufacturer), long_text.substr(0, 63));
}

// ---- Type 1 and the UUID ------------------------------------------------------------

TEST_F(SmbiosReader, SystemInformationByLength)
{
    const char *uuid = "30313233-3435-3637-3839-414243444546";
    // Fields appear in groups as the length grows. The four texts need 0x08, as the last string
    // number is at 0x07. The UUID takes 0x08 to 0x17, yet at length 0x18 it stays empty: it comes
    // only together with the wake-up type at 0x18, from length 0x19 on. SKU and family need 0x1B;
    // at 0x19 and 0x1A the SKU reads as "." and the family is empty.
    struct Case {
        int length;
        bool texts;
        const char *uuid;
        int wakeup;
        const char *sku;
        const char *family;
    } cases[] = {
        {0x1B, true, uuid, 6, "SKU-5001-R", "Prelvo"},
        {0x1A, true, uuid, 6, ".", ""},
        {0x19, true, uuid, 6, ".", ""},
        {0x18, true, "", 0, "", ""},
        {0x08, true, "", 0, "", ""},
        {0x07, false, "", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string desc = kSystem;
        // Inserts the length right after the handle, on the same line of the description: 0x1B
        // becomes "handle 0x0100 length 27".
        desc.replace(desc.find("0x0100"), 6, "0x0100 length " + std::to_string(c.length));
        ASSERT_EQ(load(desc), 0);
        auto sys = records<SMBIOS_SYSTEM_INFORMATION>(1);
        ASSERT_EQ(sys.size(), 1u);
        // The header is filled in at every length, even at 0x07 where all the texts are empty.
        EXPECT_EQ(sys[0].header.byLength, c.length);
        EXPECT_EQ(sys[0].header.wHandle, 0x0100);
        EXPECT_EQ(str(sys[0].manufacturer), c.texts ? "Orva" : "");
        EXPECT_EQ(str(sys[0].productName), c.texts ? "Prelvo RS360 Gen5" : "");
        EXPECT_EQ(str(sys[0].version), c.texts ? "v1" : "");
        EXPECT_EQ(str(sys[0].serialNumber), c.texts ? "5CZ2410R7K" : "");
        EXPECT_EQ(str(sys[0].systemUUID), c.uuid);
        EXPECT_EQ(sys[0].wakeupType, c.wakeup);
        EXPECT_EQ(str(sys[0].skuNumber), c.sku);
        EXPECT_EQ(str(sys[0].family), c.family);
    }
}

TEST_F(SmbiosReader, UuidByteOrder)
{
    // The swap affects only the first three fields; the last eight bytes keep their stored order
    // in every case. The decision rests on the third field as read little-endian: bytes 11 D0 read
    // as 0xd011 and cause a swap, while 0xd1d1 has all the bits of 0xd011 and of 0x11d0 as well
    // and does not.
    struct Case {
        const char *bytes; // the 16 bytes at 0x08
        const char *text;
    } cases[] = {
        // SMBIOS 2.6 order: first three fields little-endian.
        {"33 32 31 30 35 34 37 36 38 39 41 42 43 44 45 46", "30313233-3435-3637-3839-414243444546"},
        // Stored big-endian with version 0x11d0: swapped back.
        {"00 11 22 33 44 55 11 D0 88 99 AA BB CC DD EE FF", "00112233-4455-11d0-8899-aabbccddeeff"},
        // time_hi reads 0xd011 but also matches 0x11d0: not swapped.
        {"00 11 22 33 44 55 D1 D1 88 99 AA BB CC DD EE FF", "33221100-5544-d1d1-8899-aabbccddeeff"},
        // time_hi 0: not swapped.
        {"00 11 22 33 44 55 00 00 88 99 AA BB CC DD EE FF", "33221100-5544-0000-8899-aabbccddeeff"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // "bytes 8" puts raw bytes at offset 8 of the structure, so the test controls the stored
        // order instead of the builder's uuid field.
        ASSERT_EQ(load(std::string("structure 1\n bytes 8 ") + c.bytes + "\nend\n"), 0);
        EXPECT_EQ(str(records<SMBIOS_SYSTEM_INFORMATION>(1).at(0).systemUUID), c.text);
    }
}

// ---- Types 0, 9, 41, 195, 203, 240 --------------------------------------------------

TEST_F(SmbiosReader, BiosInformation)
{
    const char *base = R"(
structure 0 handle 0x0000 length LEN
    vendor "Orva"
    version "R58"
    address 0xF000
    releaseDate "03/15/2024"
    romSizeCode CODE
    characteristics 0x0807060504030201
    extCharacteristics1 0x83
    extCharacteristics2 0x0F
end
)";
    // The ROM size is (code + 1) * 64: 0x0F gives 16 * 64 = 1024 and 0x3F gives 64 * 64 = 4096.
    // Code 0xFF is the exception and gives 0, not 16384. The two extension bytes are taken only
    // from length 0x15 on.
    struct Case {
        const char *length;
        const char *code;
        int romSize;
        int ext1, ext2;
    } cases[] = {
        {"0x18", "0x0F", 1024, 0x83, 0x0F},
        {"0x18", "0xFF", 0, 0x83, 0x0F},
        {"0x18", "0x00", 64, 0x83, 0x0F},
        {"0x15", "0x3F", 4096, 0x83, 0x0F},
        {"0x14", "0x0F", 1024, 0, 0}, // both bytes present, but the length is not above 0x14
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.length) + " " + c.code);
        std::string desc = base;
        // find is case-sensitive, so LEN does not hit the word "length" and CODE does not hit
        // "romSizeCode".
        desc.replace(desc.find("LEN"), 3, c.length);
        desc.replace(desc.find("CODE"), 4, c.code);
        ASSERT_EQ(load(desc), 0);
        auto bios = records<SMBIOS_BIOS_INFORMATION>(0);
        ASSERT_EQ(bios.size(), 1u);
        EXPECT_EQ(str(bios[0].vendor), "Orva");
        EXPECT_EQ(str(bios[0].version), "R58");
        EXPECT_EQ(str(bios[0].releaseDate), "03/15/2024");
        EXPECT_EQ(bios[0].address, 0xF000u);
        EXPECT_EQ(bios[0].romSize, c.romSize);
        // The 64-bit value is stored little-endian and returned as bytes, so its lowest byte 0x01
        // lands in element 0 and 0x08 in element 7.
        for (int k = 0; k < 8; k++)
            EXPECT_EQ(bios[0].characteristics[k], k + 1);
        EXPECT_EQ(bios[0].extCharacteristics1, c.ext1);
        EXPECT_EQ(bios[0].extCharacteristics2, c.ext2);
    }
    // A short structure: fields past the formatted area stay 0 or empty.
    ASSERT_EQ(load("structure 0 length 0x09\n vendor \"Orva\"\n releaseDate \"01/01/2020\"\n"
                   " romSizeCode 0x0F\n characteristics 0xFFFFFFFFFFFFFFFF\nend\n"),
              0);
    // With length 9 the release date's string number at 0x08 is the last byte inside. The ROM size
    // code at 0x09 lies outside, so romSize is 0 and not the 64 that a code of 0 would give.
    auto bios = records<SMBIOS_BIOS_INFORMATION>(0).at(0);
    EXPECT_EQ(str(bios.vendor), "Orva");
    EXPECT_EQ(str(bios.releaseDate), "01/01/2020");
    EXPECT_EQ(bios.romSize, 0);
    EXPECT_EQ(bios.characteristics[0], 0);
}

const char *kSlot = R"(
structure 9 handle 0x0901 length LEN
    slotDesignation "PCI-E Slot 1"
    slotType 0xB6
    dataBusWidth 0x0D
    currentUsage 4
    slotLength 4
    slotID 0x0101
    characteristics1 0x04
    characteristics2 0x03
    segmentGroupNum 0x0002
    busNum 0x12
    devFuncNum 3.1
end
)";

TEST_F(SmbiosReader, SystemSlotByLength)
{
    // A field is decoded only when it lies wholly inside the formatted area. characteristics2 at
    // 0x0C needs length 0x0D, so it is the one base field lost at 0x0C; the fields before it are
    // expected at every length. The segment takes 0x0D and 0x0E, so length 0x0E covers only half
    // of it.
    struct Case {
        int length;
        bool base;     // 0x05-0x0C
        bool location; // segment, bus, dev/fn
    } cases[] = {
        {0x11, true, true},
        {0x0E, true, false}, // segment would end inside the string set
        {0x0D, true, false},
        {0x0C, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string desc = kSlot;
        desc.replace(desc.find("LEN"), 3, std::to_string(c.length));
        ASSERT_EQ(load(desc), 0);
        auto s = records<SMBIOS_SYSTEMSLOT>(9).at(0);
        EXPECT_EQ(str(s.slotDesignation), "PCI-E Slot 1");
        EXPECT_EQ(s.slotType, 0xB6);
        EXPECT_EQ(s.dataBusWidth, 0x0D);
        EXPECT_EQ(s.currentUsage, 4);
        EXPECT_EQ(s.slotLength, 4);
        EXPECT_EQ(s.slotID, 0x0101);
        EXPECT_EQ(s.characteristics1, 0x04);
        EXPECT_EQ(s.characteristics2, c.base ? 0x03 : 0);
        EXPECT_EQ(s.segmentGroupNum, c.location ? 2 : 0);
        EXPECT_EQ(s.busNum, c.location ? 0x12 : 0);
        // Device 3, function 1 are packed into one byte as 3 * 8 + 1 = 25.
        EXPECT_EQ(s.devFuncNum, c.location ? (3 << 3 | 1) : 0);
    }
}

TEST_F(SmbiosReader, OnboardDeviceByLength)
{
    const char *base = R"(
structure 41 handle 0x2901 length LEN
    byReference "Embedded SATA Controller #1"
    byDeviceType 0x89
    byDevTypeInstance 1
    wSegment 0x0001
    byBusNumber 0x00
    devFunc 0x17.0
end
)";
    // The segment at 0x07 and 0x08 needs length 0x09, so 0x08 has only its first byte and yields
    // 0. The device and function byte at 0x0A needs length 0x0B.
    for (int length : {0x0B, 0x0A, 0x08}) {
        SCOPED_TRACE(length);
        std::string desc = base;
        desc.replace(desc.find("LEN"), 3, std::to_string(length));
        ASSERT_EQ(load(desc), 0);
        auto d = records<SMBIOS_ONBOARD_DEVICES_EX_INFORMATION>(41).at(0);
        EXPECT_EQ(str(d.byReference), "Embedded SATA Controller #1");
        EXPECT_EQ(d.byDeviceType, 0x09); // enabled bit dropped
        EXPECT_EQ(d.byDevTypeInstance, 1);
        EXPECT_EQ(d.wSegment, length >= 0x09 ? 1 : 0);
        EXPECT_EQ(d.byBusNumber, 0);
        EXPECT_EQ(d.byDeviceNumber, length >= 0x0B ? 0x17 : 0);
        EXPECT_EQ(d.byFunctionNumber, 0);
    }
    // The base description has bus 0 and function 0, which look the same as missing fields. This
    // one uses a non-zero bus and the largest device and function, 0x1F and 7, which pack to 0xFF.
    ASSERT_EQ(load("structure 41\n byBusNumber 0x5c\n devFunc 0x1F.7\nend\n"), 0);
    auto d = records<SMBIOS_ONBOARD_DEVICES_EX_INFORMATION>(41).at(0);
    EXPECT_EQ(d.byBusNumber, 0x5c);
    EXPECT_EQ(d.byDeviceNumber, 0x1F);
    EXPECT_EQ(d.byFunctionNumber, 7);
}

TEST_F(SmbiosReader, ServerSystemIdOnlyAtLengthFive)
{
    // Unlike the other record types, this one needs the exact length: 6 and 0x10 also contain the
    // string number at 0x04, yet their text stays empty. The record itself is still returned.
    for (int length : {5, 4, 6, 0x10}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(load("structure 195 handle 0xC300 length " + std::to_string(length) +
                       "\n serverSystemIdStr \"$0B5C00A1\"\nend\n"),
                  0);
        auto id = records<ZTKSMBIOS_SERV_SYS_ID>(195);
        ASSERT_EQ(id.size(), 1u);
        EXPECT_EQ(str(id[0].serverSystemIdStr), length == 5 ? "$0B5C00A1" : "");
    }
}

// The raw string needs the delimiter D because uefiPath ends in a parenthesis followed by a quote,
// which would close a plain one.
const char *kCorrelation = R"D(
structure 203 handle 0xCB01 length LEN
    devHandle 0x0901
    smbusHandle 0xFFFE
    pciVendor 0x8086
    pciDevice 0x1593
    pciSubVen 0x1590
    pciSubDev 0x00DC
    pciClass 0x02
    pciSubClass 0x00
    parentHandle 0xFFFF
    flags 0x0003
    devType 0x0A
    devLoc 0x01
    devInst 0x02
    devSubInst 0x00
    bay 0x05
    enc 0x01
    uefiPath "PciRoot(0x1)/Pci(0x2,0x0)/Pci(0x0,0x0)"
    uefiName "NIC.Slot.1.1"
    Name "Network Adapter 4x25Gb"
    uefiLoc "PCI-E Slot 1"
    map2dev 0x1234
end
)D";

TEST_F(SmbiosReader, DeviceCorrelationByLength)
{
    // The four texts have their string numbers at 0x1C (uefiPath), 0x1D (uefiName), 0x1E (Name)
    // and 0x1F (uefiLoc). Each appears once the length exceeds its offset, so length 0x1F gives
    // all but uefiLoc. map2dev takes 0x20 and 0x21; at length 0x21 only half of it is inside and
    // it reads 0.
    struct Case {
        int length;
        int lastText; // highest text field offset present, 0 for none
        bool map2dev;
    } cases[] = {
        {0x22, 0x1F, true},
        {0x21, 0x1F, false},
        {0x1F, 0x1E, false},
        {0x1C, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string desc = kCorrelation;
        desc.replace(desc.find("LEN"), 3, std::to_string(c.length));
        ASSERT_EQ(load(desc), 0);
        auto r = records<ZTKSMBIOS_DEVICE_COR>(203).at(0);
        EXPECT_EQ(r.header.wHandle, 0xCB01);
        EXPECT_EQ(r.devHandle, 0x0901);
        EXPECT_EQ(r.smbusHandle, 0xFFFE);
        EXPECT_EQ(r.pciVendor, 0x8086);
        EXPECT_EQ(r.pciDevice, 0x1593);
        EXPECT_EQ(r.pciSubVen, 0x1590);
        EXPECT_EQ(r.pciSubDev, 0x00DC);
        EXPECT_EQ(r.pciClass, 2);
        EXPECT_EQ(r.pciSubClass, 0);
        EXPECT_EQ(r.parentHandle, 0xFFFF);
        EXPECT_EQ(r.flags, 3);
        EXPECT_EQ(r.devType, 0x0A);
        EXPECT_EQ(r.devLoc, 1);
        EXPECT_EQ(r.devInst, 2);
        EXPECT_EQ(r.devSubInst, 0);
        EXPECT_EQ(r.bay, 5);
        EXPECT_EQ(r.enc, 1);
        EXPECT_EQ(str(r.uefiPath), c.lastText >= 0x1C ? "PciRoot(0x1)/Pci(0x2,0x0)/Pci(0x0,0x0)" : "");
        EXPECT_EQ(str(r.uefiName), c.lastText >= 0x1D ? "NIC.Slot.1.1" : "");
        EXPECT_EQ(str(r.Name), c.lastText >= 0x1E ? "Network Adapter 4x25Gb" : "");
        EXPECT_EQ(str(r.uefiLoc), c.lastText >= 0x1F ? "PCI-E Slot 1" : "");
        EXPECT_EQ(r.map2dev, c.map2dev ? 0x1234 : 0);
    }
    // Cut before the PCI ids: those stay 0.
    std::string desc = kCorrelation;
    // Length 0x0A ends right after pciVendor at 0x08 and 0x09, so the vendor is still read and
    // pciDevice is the first field left at 0.
    desc.replace(desc.find("LEN"), 3, "0x0A");
    ASSERT_EQ(load(desc), 0);
    auto r = records<ZTKSMBIOS_DEVICE_COR>(203).at(0);
    EXPECT_EQ(r.pciVendor, 0x8086);
    EXPECT_EQ(r.pciDevice, 0);
    EXPECT_EQ(r.bay, 0);
}

TEST_F(SmbiosReader, FirmwareInventoryByLength)
{
    // The handle takes 0x04 and 0x05, the numeric version 0x06 to 0x09 and the string number 0x0A.
    // Length 0x05 cuts the handle in half and 0x09 leaves three of the version's four bytes; a
    // field cut this way reads 0, not a partial value.
    struct Case {
        int length;
        uint32_t ver;
        const char *text;
    } cases[] = {
        {0x0B, 0x01020304, "14.32.1010"},
        {0x0A, 0x01020304, ""},
        {0x09, 0, ""},
        {0x05, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_EQ(load("structure 240 handle 0xF001 length " + std::to_string(c.length) +
                       "\n devHandle 0xCB01\n fwPackageVer 0x01020304\n fwPackageVerStr \"14.32.1010\"\nend\n"),
                  0);
        auto r = records<ZTKSMBIOS_FW_INV>(240).at(0);
        EXPECT_EQ(r.devHandle, c.length >= 6 ? 0xCB01 : 0);
        uint32_t ver = r.fwPackageVer; // packed: no reference to the field
        EXPECT_EQ(ver, c.ver);
        EXPECT_EQ(str(r.fwPackageVerStr), c.text);
    }
}

// ---- Copies -------------------------------------------------------------------------------

TEST_F(SmbiosReader, EveryRequestIsANewCopy)
{
    ASSERT_EQ(load(std::string(kSystem) + "structure 9\n slotDesignation \"PCI-E Slot 1\"\nend\n"), 0);
    // Two requests of one type give separate allocations, both owned by the caller and released
    // with free.
    SMBIOS_SYSTEM_INFORMATION *a = nullptr, *b = nullptr;
    ASSERT_EQ(getSmbiosRecordsByType(1, &a, nullptr), 0);
    ASSERT_EQ(getSmbiosRecordsByType(1, &b, nullptr), 0);
    ASSERT_NE(a, b);
    // Overwriting and freeing the first copy must affect neither the second copy nor what later
    // requests return, so the whole record is filled.
    memset(a, 'Z', sizeof *a);
    free(a);
    EXPECT_EQ(str(b->manufacturer), "Orva");
    free(b);
    auto again = records<SMBIOS_SYSTEM_INFORMATION>(1).at(0);
    EXPECT_EQ(str(again.family), "Prelvo");
    // Records hold the decoded size, zero-filled past each text.
    SMBIOS_SYSTEMSLOT *s = nullptr;
    ASSERT_EQ(getSmbiosRecordsByType(9, &s, nullptr), 0);
    // Starts at the text's closing NUL and runs to the end of the field, so leftover heap bytes
    // behind the text would be noticed.
    for (size_t k = strlen(s->slotDesignation); k < sizeof s->slotDesignation; k++)
        ASSERT_EQ(s->slotDesignation[k], 0);
    free(s);
}

} // namespace
