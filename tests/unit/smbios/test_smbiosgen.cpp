// The SMBIOS image generator: entry point, structure layout, description
// errors, the program, and the fixture host descriptions.
#include "smbios_fixture.h"

#include <cstring>

#include "fwtable.h"

using namespace smbiostest;

namespace {

// Turns short text descriptions into SMBIOS images and compares the result byte by byte with
// offsets worked out by hand. The tests take their image from a helper that reports the
// generator's error text, then walk it with a position that moves past each structure's formatted
// area and strings. Failing descriptions go straight to the generator so that the exact message
// can be checked. The last test runs the generator as a program and expects the same bytes as the
// library call.
std::vector<uint8_t> build(const std::string &desc)
{
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(vesk_smbiosgen::build_image(desc, &image, &error)) << error;
    return image;
}

// Reads a little-endian word. The shift binds tighter than the bitwise or, so no brackets are
// needed, and at() throws on an offset past the image instead of reading beyond it.
unsigned u16(const std::vector<uint8_t> &b, size_t off) { return b.at(off) | b.at(off + 1) << 8; }

// Adds modulo 256. A range that contains its own checksum byte must come to 0.
uint8_t sum(const std::vector<uint8_t> &b, size_t off, size_t n)
{
    uint8_t s = 0;
    for (size_t k = 0; k < n; k++)
        s = (uint8_t)(s + b.at(off + k));
    return s;
}

TEST(SmbiosGen, EntryPoint)
{
    auto img = build("version 3.2\nanchor-offset 8\ntable-address 0xE0000\n"
                     "structure 1\n manufacturer \"Orva\"\nend\n"
                     "structure 9\n slotDesignation \"PCI-E Slot 10\"\nend\n");
    ASSERT_GE(img.size(), 8u + 0x1F);
    for (size_t k = 0; k < 8; k++)
        EXPECT_EQ(img[k], 0);
    EXPECT_EQ(memcmp(&img[8], "_SM_", 4), 0);
    EXPECT_EQ(memcmp(&img[8 + 0x10], "_DMI_", 5), 0);
    EXPECT_EQ(img[8 + 5], 0x1F);
    EXPECT_EQ(img[8 + 6], 3);
    EXPECT_EQ(img[8 + 7], 2);
    // The revision byte holds the version as two decimal digits, one per nibble: 3.2 gives 0x32.
    EXPECT_EQ(img[8 + 0x1E], 0x32);
    // Two checksums overlap. The inner one covers the 0x0F bytes from _DMI_ to the end of the
    // entry point, the outer one all 0x1F bytes, inner part included.
    EXPECT_EQ(sum(img, 8, 0x1F), 0);
    EXPECT_EQ(sum(img, 8 + 0x10, 0x0F), 0);
    // Type 1 (0x1B + "Orva\0" + "\0"), type 9 (0x11 + 14 + 1), end marker (4 + 2).
    size_t t1 = 0x1B + 6, t9 = 0x11 + 15, t127 = 6;
    // The sizes are 33, 32 and 6, so the table is 71 bytes and the image 8 + 31 + 71 = 110.
    // Strings count towards the largest structure, and the end marker counts as the third
    // structure.
    EXPECT_EQ(u16(img, 8 + 0x16), t1 + t9 + t127);
    EXPECT_EQ(img.size(), 8 + 0x1F + t1 + t9 + t127);
    EXPECT_EQ(u16(img, 8 + 0x08), t1); // largest structure
    EXPECT_EQ(u16(img, 8 + 0x1C), 3u);
    EXPECT_EQ(u16(img, 8 + 0x18) | u16(img, 8 + 0x1A) << 16, 0xE0000u);
    // End of table.
    size_t end = img.size() - t127;
    EXPECT_EQ(img[end], 127);
    EXPECT_EQ(img[end + 1], 4);
    EXPECT_EQ(u16(img, end + 2), 0xFEFFu);
}

TEST(SmbiosGen, StructureLayout)
{
    auto img = build(R"(
end-marker no
structure 9 handle 0x0901 length 0x0E
    slotDesignation "Slot A"
    slotID 0x0102
    busNum 0x12          # cut by the length
    devFuncNum 3.1
    extra-string "spare"
end
structure 203
    devHandle 0x0901
    uefiPath ""
    Name @9
    uefiLoc "Loc"
end
structure 2 length 2
end
)");
    // Without an anchor-offset the entry point starts at 0, so the table follows at 0x1F.
    size_t p = 0x1F;
    EXPECT_EQ(img[p], 9);
    EXPECT_EQ(img[p + 1], 0x0E);
    EXPECT_EQ(u16(img, p + 2), 0x0901u);
    EXPECT_EQ(img[p + 4], 1);
    EXPECT_EQ(u16(img, p + 9), 0x0102u);
    // The two strings take 7 + 6 = 13 bytes with their NULs, and one more NUL closes the set. The
    // extra string has no field pointing at it, and the strings start at 0x0E because the given
    // length cut the formatted area there.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&img[p + 0x0E]), 13),
              std::string("Slot A\0spare\0", 13));
    EXPECT_EQ(img[p + 0x0E + 13], 0);
    p += 0x0E + 14;
    EXPECT_EQ(img[p], 203);
    EXPECT_EQ(u16(img, p + 2), 0x0902u); // one past the previous handle
    EXPECT_EQ(u16(img, p + 4), 0x0901u);
    EXPECT_EQ(img[p + 0x1C], 0); // "" is no string
    EXPECT_EQ(img[p + 0x1E], 9); // @9 as it stands
    // Neither the empty text nor @9 uses up a string number, so "Loc" is still string 1.
    EXPECT_EQ(img[p + 0x1F], 1);
    p += 0x22 + 5;
    EXPECT_EQ(img[p], 2);
    EXPECT_EQ(img[p + 1], 2);
    // A length below 4 changes only the length byte. The four header bytes are still written,
    // followed by the two NULs of an empty string set.
    EXPECT_EQ(img.size(), p + 4 + 2);
}

TEST(SmbiosGen, ValueForms)
{
    auto img = build("end-marker no\nstructure 1\n uuid 00112233-4455-6677-8899-AABBCCDDEEFF\n"
                     " wakeupType 0xFF\nend\n"
                     "structure 41\n devFunc 31.7\n wSegment 0xBEEF\nend\n"
                     "structure 0\n characteristics 0x0102030405060708\nend\n"
                     "structure 130\n dword 4 0x11223344\n bytes 8 de ad\n text 10 \"x\"\nend\n");
    size_t p = 0x1F;
    // The first three groups of a uuid are stored little-endian, the last two in the order
    // written.
    const uint8_t uuid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(memcmp(&img[p + 8], uuid, 16), 0);
    EXPECT_EQ(img[p + 0x18], 0xFF);
    // A structure without strings still ends in two NULs, hence the + 2 at each step.
    p += 0x1B + 2;
    // Device and function share one byte, the device in the upper five bits: 31.7 gives 0xFF.
    EXPECT_EQ(img[p + 0x0A], 31 << 3 | 7);
    EXPECT_EQ(u16(img, p + 7), 0xBEEFu);
    p += 0x0B + 2;
    EXPECT_EQ(img[p + 0x0A], 0x08);
    EXPECT_EQ(img[p + 0x11], 0x01);
    p += 0x18 + 2;
    // The highest field is the one-byte string number at offset 10, so the length is 11.
    EXPECT_EQ(img[p + 1], 11); // other types: up to the highest field
    EXPECT_EQ(img[p + 4], 0x44);
    EXPECT_EQ(img[p + 7], 0x11);
    EXPECT_EQ(img[p + 8], 0xDE);
    EXPECT_EQ(img[p + 9], 0xAD);
    EXPECT_EQ(img[p + 10], 1);
}

TEST(SmbiosGen, DescriptionErrors)
{
    struct Case {
        const char *desc;
        const char *error;
    } cases[] = {
        {"structure 1\n colour \"red\"\nend\n", "line 2: unknown field colour for type 1"},
        {"structure 1\n manufacturer \"Orva\nend\n", "line 2: text without closing quote"},
        {"structure 1\n manufacturer Orva\nend\n", "line 2: a text field takes \"text\" or @N"},
        {"structure 9\n busNum 256\nend\n", "line 2: number 256 is too large"},
        {"structure 9\n busNum -1\nend\n", "line 2: expected a non-negative number, got -1"},
        {"structure 9\n devFuncNum 32.0\nend\n", "line 2: dev.fn must be D.F with D 0-31 and F 0-7, got 32.0"},
        {"structure 1\n uuid 0011\nend\n", "line 2: uuid must be xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"},
        {"structure 1\n byte 2 0\nend\n", "line 2: offsets 0-3 are the structure header"},
        {"structure 1\n qword 250 0\nend\n", "line 2: field runs past the 255-byte formatted area"},
        {"structure 1\n extra-string \"a\\x00b\"\nend\n", "line 2: a text cannot hold a NUL byte"},
        {"structure 1\nstructure 2\n", "line 2: structure inside a structure (missing end)"},
        {"\n\nstructure 1\n", "line 4: structure not closed with end"},
        {"end\n", "line 1: end without structure"},
        {"anchor-offset 0x10000\n", "line 1: number 0x10000 is too large"},
        {"verbose yes\n", "line 1: unknown statement verbose"},
        {"structure 1 handle\nend\n", "line 1: structure TYPE [handle H] [length L]"},
        {"structure 1 size 3\nend\n", "line 1: unknown structure option size"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desc);
        // Filled beforehand to show that a failed build leaves the caller's image at its old size.
        std::vector<uint8_t> image = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(vesk_smbiosgen::build_image(c.desc, &image, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(image.size(), 3u);
    }
    // Each structure carries 250 characters and two NULs, so 300 of them need at least 75600 bytes
    // of strings alone. The table length is a 16-bit field, and this error carries no line number.
    std::string big;
    for (int i = 0; i < 300; i++)
        big += "structure 2\n extra-string \"" + std::string(250, 'a') + "\"\nend\n";
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_FALSE(vesk_smbiosgen::build_image(big, &image, &error));
    EXPECT_EQ(error, "structure table exceeds 65535 bytes");
}

TEST(SmbiosGen, Program)
{
    vtest::TempDir dir("gen");
    vtest::write_file(dir / "ok.desc", "structure 1\n manufacturer \"Orva\"\nend\n");
    vtest::write_file(dir / "bad.desc", "structure 1\n manufacturer\nend\n");
    std::string out, err;
    // The directories a/b do not exist yet, so the program has to create them.
    EXPECT_EQ(vtest::run({SMBIOSGEN_PROGRAM, dir / "ok.desc", dir / "a/b/smbios"}, &out, &err), 0)
        << err;
    std::vector<uint8_t> expect = build("structure 1\n manufacturer \"Orva\"\nend\n");
    EXPECT_EQ(vtest::read_file(dir / "a/b/smbios"), std::string(expect.begin(), expect.end()));

    // Exit status 1 stands for a description that is wrong or cannot be read, 2 for missing
    // arguments. A failed run must not leave an output file behind.
    EXPECT_EQ(vtest::run({SMBIOSGEN_PROGRAM, dir / "bad.desc", dir / "bad.img"}, &out, &err), 1);
    EXPECT_NE(err.find("bad.desc: line 2: manufacturer takes one value"), std::string::npos) << err;
    EXPECT_FALSE(vtest::file_exists(dir / "bad.img"));
    EXPECT_EQ(vtest::run({SMBIOSGEN_PROGRAM, dir / "missing.desc", dir / "x.img"}, &out, &err), 1);
    EXPECT_EQ(vtest::run({SMBIOSGEN_PROGRAM, dir / "ok.desc"}, &out, &err), 2);
}

} // namespace
