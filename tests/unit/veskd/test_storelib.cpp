// The RAID management library binding against the stand-in library: loading,
// every command wrapper with the fields read from its reply, the stand-in's
// parameter checks, its journal and its reload of a changed fixture. Each case
// runs in a child with its own root (the library is loaded once per process).
#include "storelib_binding.h"
#include "storelib_root.h"
#include "vtest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

using json = nlohmann::json;
using storelib_test::kFixture;
using storelib_test::Root;

// Reads a fixed-width field: copies exactly len bytes, then cuts at the first NUL. A value that
// fills its field has no NUL, so find gives npos and the full width is kept, as with the four
// bytes of "GB32". Padding blanks are kept too, which is why the expected vendor is "ATA" followed
// by five blanks.
std::string text(const uint8_t *b, size_t at, size_t len)
{
    std::string s(reinterpret_cast<const char *>(b + at), len);
    return s.substr(0, s.find('\0'));
}

// The child gathers every reply into one JSON object and prints it; the parent parses that text,
// makes the assertions and then compares the journal with the calls made. The order of calls in
// the child is therefore part of the test.
TEST(Storelib, EveryWrapperAnswersFromTheFixture)
{
    Root r(STORELIB_SO);
    std::string out = r.run([] {
        SL_CTRL_LIST_T list;
        // The pattern shows that initStorLib really writes the list: the expected id of 0 would
        // also be found in a buffer that merely started zeroed.
        memset(&list, 0xee, sizeof list);
        json o;
        o["init"] = initStorLib(&list);
        o["count"] = list.count;
        o["id0"] = list.ctrlId[0];
        uint8_t ci[MR_CTRL_INFO_SIZE];
        o["ctrlinfo"] = GetCtrlInfoFunc(ci, 0);
        o["ci"] = {sl_get(ci, CI_SUB_VENDOR_ID, 2), sl_get(ci, CI_SUB_DEV_ID, 2), text(ci, CI_IMAGE0_VERSION, 32),
                   text(ci, CI_PRODUCT_NAME, 80), text(ci, CI_SERIAL_NO, 32), sl_get(ci, CI_PD_DISK_PRESENT, 2),
                   sl_get(ci, CI_ADAPTER_OPERATIONS, 4), text(ci, CI_PACKAGE_VERSION, 96)};
        uint8_t pl[MR_PD_LIST_VESKD_SIZE];
        o["pdlist"] = GetPDListFunc(pl, sizeof pl, 0);
        o["pl"] = json::array({sl_get(pl, PDL_COUNT, 4)});
        for (int i = 0; i < 2; i++) {
            // Entries lie back to back after the head, so entry 1 begins at MR_PD_LIST_HEAD +
            // MR_PD_ADDRESS_SIZE.
            const uint8_t *e = pl + MR_PD_LIST_HEAD + i * MR_PD_ADDRESS_SIZE;
            // Sixteen hex digits and the closing NUL.
            char sas[17];
            FormatSASAddr(sl_get(e, PDA_SAS_ADDR, 8), sas, sizeof sas);
            o["pl"].push_back({sl_get(e, PDA_DEVICE_ID, 2), sl_get(e, PDA_ENCL_DEVICE_ID, 2), sl_get(e, PDA_SLOT, 1),
                               sas});
        }
        uint8_t pi[MR_PD_INFO_SIZE];
        GetPDInfo(pi, 9, 0);
        o["pi"] = {text(pi, PI_VENDOR, 8), text(pi, PI_PRODUCT, 16), text(pi, PI_REVISION, 4),
                   text(pi, PI_SERIAL, 32), sl_get(pi, PI_INTERFACE, 2) >> 12, sl_get(pi, PI_RAW_SIZE, 8),
                   sl_get(pi, PI_MEDIA_TYPE, 1), sl_get(pi, PI_TEMPERATURE, 1), sl_get(pi, PI_BLOCK_SIZE, 2),
                   sl_get(pi, PI_PROPERTIES, 4)};
        // The buffer still holds drive 9's record at this point, so finding only zeros means the
        // failed call cleared it and left nothing of the previous drive.
        GetPDInfo(pi, 77, 0); // no such drive: the buffer stays zeroed
        o["pi77"] = std::all_of(pi, pi + sizeof pi, [](uint8_t b) { return b == 0; });
        // The controller comes first here and the drive second, the reverse of GetPDInfo. Drive 8
        // answers 1 and drive 9 answers 0.
        o["ld"] = {GetLDOfPD(0, 8), GetLDOfPD(0, 9)};
        uint8_t pci[MR_DRV_PCI_INFORMATION_SIZE];
        o["pci"] = {GetPCIInfo(pci, 0), sl_get(pci, PCI_BUS, 4), sl_get(pci, PCI_DEVICE, 1),
                    sl_get(pci, PCI_FUNCTION, 1)};
        uint8_t dv[MR_DRV_DRIVER_VERSION_SIZE];
        o["drv"] = {GetDriverVersion(dv, 0), text(dv, DV_DRIVER_NAME, 20), text(dv, DV_DRIVER_VERSION, 32)};
        uint8_t sc[MR_SAS_CONNECTORS_SIZE];
        GetSASConnectorFunc(sc, 0);
        o["sc"] = {sl_get(sc, SC_COUNT, 4), text(sc, SC_FIRST + SC_NAME, 16),
                   text(sc, SC_FIRST + MR_SAS_CONNECTOR_SIZE + SC_NAME, 16)};
        // The list is fetched in two steps: a call with room for the head alone learns the total
        // size, and a second call asks for that many bytes. The fixture's list takes 48, which
        // fits the 64 bytes of el; a larger fixture needs a larger buffer.
        uint8_t head[MR_ENCL_LIST_HEAD];
        GetEnclListExt(head, 0, sizeof head);
        o["el_head"] = {sl_get(head, EL_TOTAL_SIZE, 4), sl_get(head, EL_COUNT, 4)};
        uint8_t el[64] = {};
        GetEnclListExt(el, 0, (uint32_t)sl_get(head, EL_TOTAL_SIZE, 4));
        const uint8_t *e = el + MR_ENCL_LIST_HEAD;
        json slots = json::array();
        // Five ids are read for four slots because the array is indexed by the slot number itself,
        // starting at 0. Drives 8 and 9 sit in slots 1 and 3, so the ids are 65535, 8, 65535, 9,
        // 65535, with 65535 where there is no drive.
        for (int s = 0; s <= 4; s++)
            slots.push_back(sl_get(e, MR_ENCL_INFO_PDLIST + 2 * s, 2));
        o["el"] = {sl_get(e, EI_SIZE, 4), sl_get(e, EI_DEVICE_ID, 2), sl_get(e, EI_SLOT_COUNT, 2),
                   sl_get(e, EI_CONNECTOR, 1), sl_get(e, EI_PD_COUNT, 2), slots};
        deinitStoreLib();
        o["present"] = libMRPresent;
        printf("%s", o.dump().c_str());
    });
    json o = json::parse(out);
    EXPECT_EQ(o["init"], 0);
    EXPECT_EQ(o["count"], 1);
    EXPECT_EQ(o["id0"], 0);
    EXPECT_EQ(o["ctrlinfo"], 0);
    EXPECT_EQ(o["ci"], json({5520, 4353, "5.160.01-3415", "Vesk RAID 8i", "SKC1234567", 2, 1u << 21,
                             "51.16.0-4076"}));
    EXPECT_EQ(o["pdlist"], 0);
    EXPECT_EQ(o["pl"], json::parse(R"([2, [8, 252, 1, "5000c500a1b2c3d4"], [9, 252, 3, "0000000012345678"]])"));
    EXPECT_EQ(o["pi"], json({"ATA     ", "MZ7KM480        ", "GB32", "S2HSNX0H                        ", 3,
                             937703088, 1, 255, 512, 1u << 7}));
    EXPECT_EQ(o["pi77"], true);
    EXPECT_EQ(o["ld"], json({1, 0}));
    EXPECT_EQ(o["pci"], json({0, 59, 0, 0}));
    EXPECT_EQ(o["drv"], json({0, "lsi_mr3", "7.716.03.00"}));
    EXPECT_EQ(o["sc"], json({2, "C0", "C1"}));
    // One entry: 30 bytes of fields and 5 slot ids, 40 bytes; the list 48.
    EXPECT_EQ(o["el_head"], json({48, 1}));
    EXPECT_EQ(o["el"], json::parse("[40, 252, 4, 1, 2, [65535, 8, 65535, 9, 65535]]"));
    EXPECT_EQ(o["present"], 0);

    // Every command journalled, in order, with its status.
    std::vector<json> j = r.journal();
    // Thirteen entries: one each for initialise, controller info and drive list, two for drive
    // info, two for GetLDOfPD, one each for PCI, driver version and connectors, two for the
    // enclosure list and one for the closing command. The assertion stops the case before the loop
    // could index past a shorter journal.
    ASSERT_EQ(j.size(), 13u);
    const struct {
        int type, cmd, size;
        unsigned status;
    } want[] = {{0, 0, 260, 0},  {1, 0, 2384, 0}, {1, 4, 6152, 0}, {2, 0, 512, 0},   {2, 0, 512, SL_ERR_INVALID_DEVICE},
                {2, 16, 260, 0}, {2, 16, 260, 0}, {1, 11, 112, 0}, {1, 19, 112, 0},  {6, 3, 36, 0},
                {6, 3, 36, 0},   {6, 3, 36, 0},   {0, 9, 0, 0}};
    for (size_t i = 0; i < sizeof want / sizeof want[0]; i++) {
        EXPECT_EQ(j[i]["cmdType"], want[i].type) << i;
        EXPECT_EQ(j[i]["cmd"], want[i].cmd) << i;
        EXPECT_EQ(j[i]["dataSize"], want[i].size) << i;
        EXPECT_EQ(j[i]["status"], want[i].status) << i;
    }
    // The three pass-through commands share the same type, command and data size, so only the op
    // code and the transfer length tell them apart. Entries 10 and 11 are the two steps of the
    // enclosure list, 8 bytes for the head and then 48 for the whole.
    EXPECT_EQ(j[9]["opCode"], MR_DCMD_SAS_CONFIG_GET_CONNECTORS);
    EXPECT_EQ(j[10]["opCode"], MR_DCMD_ENCL_GET_LIST);
    EXPECT_EQ(j[10]["dataTransferLength"], 8);
    EXPECT_EQ(j[11]["dataTransferLength"], 48);
}

TEST(Storelib, MissingLibraryOrEntryPoint)
{
    // The casts give both elements one type, which the braced list needs for its element type to
    // be deduced.
    for (const char *library : {(const char *)nullptr, (const char *)STORELIB_NOENTRY_SO}) {
        Root r(library);
        std::string out = r.run([] {
            SL_CTRL_LIST_T list = {};
            unsigned rc = initStorLib(&list);
            // Printed before deinitStoreLib, so the values are what the failed initialise left
            // behind: error code, flag down and no library handle.
            printf("%u %d %d", rc, libMRPresent, dllInstanceMR != nullptr);
            deinitStoreLib();
        });
        EXPECT_EQ(out, "32770 0 0") << (library ? library : "no file"); // 0x8002
        EXPECT_FALSE(vtest::file_exists(r.dir.path() + "/sim/storelib.journal")) << "no command was sent";
    }
}

// Calls the library's entry point directly, because the wrappers fill in the parameters themselves
// and would not produce most of these requests.
TEST(Storelib, ParametersAreChecked)
{
    Root r(STORELIB_SO);
    std::string out = r.run([] {
        SL_CTRL_LIST_T list = {};
        ProcessLibCommandFunc call = nullptr;
        // Before the initialise command.
        uint8_t buf[MR_CTRL_INFO_SIZE] = {};
        {
            initStorLib(&list);
            call = pfnProcessLibCommandMR;
            UnInitializeLibrary();
        }
        auto cmd = [&](uint8_t type, uint8_t c, uint32_t ctrl, uint32_t size, void *data) {
            // Starting from zeros keeps the reserved fields clear, so a refusal comes from the one
            // argument a row gets wrong.
            SL_LIB_CMD_PARAM_T p = {};
            p.cmdType = type;
            p.cmd = c;
            p.ctrlId = ctrl;
            p.dataSize = size;
            p.pData = data;
            return p;
        };
        SL_LIB_CMD_PARAM_T p = cmd(1, 0, 0, MR_CTRL_INFO_SIZE, buf);
        printf("%x ", call(&p)); // not initialised
        // The initialise command itself must answer 0; from here on each refusal is due to the
        // parameters and not to the missing initialise.
        p = cmd(0, 0, 0, sizeof list, &list);
        printf("%x ", call(&p));
        const SL_LIB_CMD_PARAM_T bad[] = {
            cmd(1, 0, 0, MR_CTRL_INFO_SIZE - 1, buf),   // short buffer
            cmd(1, 0, 0, MR_CTRL_INFO_SIZE, nullptr),   // no buffer
            cmd(1, 0, 7, MR_CTRL_INFO_SIZE, buf),       // no such controller
            cmd(1, 42, 0, MR_CTRL_INFO_SIZE, buf),      // no such command
            cmd(3, 0, 0, 0, nullptr),                   // no such group
            cmd(1, 4, 0, 4, buf),                       // drive list shorter than its head
            cmd(6, 3, 0, 20, buf),                      // pass-through input of the wrong size
        };
        for (auto b : bad)
            printf("%x ", call(&b));
        p = cmd(1, 0, 0, MR_CTRL_INFO_SIZE, buf);
        // Everything else in this request is valid, so the 8004 comes from the reserved field
        // alone.
        p.reserved1 = 1;
        printf("%x ", call(&p));
        SL_DCMD_INPUT_T in = {};
        in.dataTransferLength = MR_SAS_CONNECTORS_SIZE;
        in.opCode = MR_DCMD_SAS_CONFIG_GET_CONNECTORS;
        in.flags = 1; // not a read
        in.pData = buf;
        p = cmd(6, 3, 0, sizeof in, &in);
        printf("%x ", call(&p));
        // p.pData points at in, so changing in is enough and p need not be rebuilt. With the
        // direction now right, the length is the only thing left to refuse.
        in.flags = SL_DIR_READ;
        in.dataTransferLength = 100; // not the connector record's size
        printf("%x", call(&p));
    });
    EXPECT_EQ(out, "8006 0 8004 8004 8005 8003 8003 8004 8004 8004 8004 8004");
}

TEST(Storelib, ChangedFixtureIsReadAgain)
{
    Root r(STORELIB_SO);
    std::string path = r.dir.path() + "/sim/storelib.json";
    std::string out = r.run([&] {
        initStorLib(nullptr);
        uint8_t pl[MR_PD_LIST_VESKD_SIZE];
        GetPDListFunc(pl, sizeof pl, 0);
        printf("%u ", (unsigned)sl_get(pl, PDL_COUNT, 4));
        json doc = json::parse(kFixture);
        // Removes drive 8, the first in the fixture, so the next list must count 1 and begin with
        // drive 9.
        doc["controllers"][0]["drives"].erase(0);
        vtest::write_file(path + ".new", doc.dump());
        // Renaming over the old file swaps the whole document in one step, so a read cannot meet a
        // half-written one.
        rename((path + ".new").c_str(), path.c_str());
        GetPDListFunc(pl, sizeof pl, 0);
        printf("%u %u", (unsigned)sl_get(pl, PDL_COUNT, 4), (unsigned)sl_get(pl, MR_PD_LIST_HEAD + PDA_DEVICE_ID, 2));
        vtest::write_file(path, "{ not json");
        GetPDListFunc(pl, sizeof pl, 0);
        // The status printed is that of the second call after the bad write, so 8005 is a lasting
        // answer and not just that of the call that met the change. It is the same code as for an
        // unknown controller in ParametersAreChecked.
        printf(" %x", GetPDListFunc(pl, sizeof pl, 0));
    });
    // A fixture that is not JSON leaves no controllers.
    EXPECT_EQ(out, "2 1 9 8005");
}

TEST(Storelib, SasAddressKeepsLeadingZeros)
{
    // The values cover a full-width address, one with only low digits, one with its single digit
    // just above the low 32 bits, and zero. The third would come out as all zeros if the address
    // were cut to 32 bits on the way.
    const struct {
        uint64_t addr;
        const char *text;
    } cases[] = {{0x5000c500a1b2c3d4ull, "5000c500a1b2c3d4"}, {0x12345678ull, "0000000012345678"},
                 {0x1ull << 32, "0000000100000000"}, {0, "0000000000000000"}};
    for (auto &c : cases) {
        char text[17];
        FormatSASAddr(c.addr, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
