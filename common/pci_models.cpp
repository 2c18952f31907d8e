// The two built-in model tables: the maker's network adapters (keyed by their
// four PCI ids) and Fibre Channel host bus adapters (keyed by board id =
// subsystem id << 16 | subsystem vendor id).
#include "pci_vmw.h"

#include "vesk_util.h"

#include <cstring>

// Fills one row by position, so the arguments must keep the field order of nic_hw_db. The name has
// to be a string literal: sizeof then counts its characters plus the NUL, and taking one off gives
// the text length, 38 for "Orva Ethernet 1Gb 4-port BT419 Adapter". A pointer would give the size
// of the pointer instead.
#define NIC_ROW(ven, dev, sven, sdev, oem, sku, spare, rev, port, bus, name)                              \
    {ven, dev, sven, sdev, oem, sku, spare, rev, port, bus, (int32_t)(sizeof(name) - 1), name}

// One chip can appear in several rows, so vendor and device id alone do not name an adapter:
// 0x14E4/0x1657 occurs three times and only the subsystem ids tell the boards apart. No two rows
// share all four ids, so row order does not affect a lookup; a new row must keep that true,
// because a later duplicate would never be found.
const nic_hw_db nic_hw[] = {
    // Broadcom 1 Gb
    NIC_ROW(0x14E4, 0x1657, 0x1590, 0x0101, "Broadcom", "ORV-NA0101-01", "ORV-SP0101", "A", "RJ45", "PCIe 2.0 x4",
            "Orva Ethernet 1Gb 4-port BT419 Adapter"),
    NIC_ROW(0x14E4, 0x1657, 0x103C, 0x2101, "Broadcom", "ORV-NA2101-01", "ORV-SP2101", "A", "RJ45", "PCIe 2.0 x4",
            "Orva Ethernet 1Gb 4-port BT419i Adapter"),
    NIC_ROW(0x14E4, 0x1657, 0x103C, 0x2103, "Broadcom", "ORV-NA2103-01", "ORV-SP2103", "B", "RJ45", "PCIe 2.0 x4",
            "Orva Ethernet 1Gb 4-port BT419T Adapter"),
    NIC_ROW(0x14E4, 0x165F, 0x1590, 0x0102, "Broadcom", "ORV-NA0102-01", "ORV-SP0102", "A", "RJ45", "PCIe 2.0 x2",
            "Orva Ethernet 1Gb 2-port BT220 Adapter"),
    NIC_ROW(0x14E4, 0x165F, 0x103C, 0x2102, "Broadcom", "ORV-NA2102-01", "ORV-SP2102", "A", "RJ45", "PCIe 2.0 x2",
            "Orva Ethernet 1Gb 2-port BT220i Adapter"),
    // Broadcom 10/25 Gb
    NIC_ROW(0x14E4, 0x168E, 0x103C, 0x2111, "Broadcom", "ORV-NA2111-01", "ORV-SP2111", "A", "SFP+", "PCIe 2.0 x8",
            "Orva Ethernet 10Gb 2-port BX810 Adapter"),
    NIC_ROW(0x14E4, 0x16D7, 0x1590, 0x0111, "Broadcom", "ORV-NA0111-01", "ORV-SP0111", "A", "SFP28", "PCIe 3.0 x8",
            "Orva Ethernet 10/25Gb 2-port BX414 Adapter"),
    NIC_ROW(0x14E4, 0x16D7, 0x1590, 0x0112, "Broadcom", "ORV-NA0112-01", "ORV-SP0112", "A", "SFP28", "OCP 3.0 x8",
            "Orva Ethernet 10/25Gb 2-port BX414 OCP3 Adapter"),
    // Intel 1 Gb
    NIC_ROW(0x8086, 0x1521, 0x1590, 0x0121, "Intel", "ORV-NA0121-01", "ORV-SP0121", "A", "RJ45", "PCIe 2.1 x4",
            "Orva Ethernet 1Gb 4-port IN350 Adapter"),
    NIC_ROW(0x8086, 0x1521, 0x1590, 0x0122, "Intel", "ORV-NA0122-01", "ORV-SP0122", "A", "RJ45", "PCIe 2.1 x4",
            "Orva Ethernet 1Gb 2-port IN350 Adapter"),
    NIC_ROW(0x8086, 0x1521, 0x103C, 0x2121, "Intel", "ORV-NA2121-01", "ORV-SP2121", "A", "RJ45", "PCIe 2.1 x4",
            "Orva Ethernet 1Gb 4-port IN350T Adapter"),
    // Intel 10/25/100 Gb
    NIC_ROW(0x8086, 0x10FB, 0x103C, 0x2135, "Intel", "ORV-NA2135-01", "ORV-SP2135", "A", "SFP+", "PCIe 2.0 x8",
            "Orva Ethernet 10Gb 2-port IX599 Adapter"),
    NIC_ROW(0x8086, 0x1572, 0x1590, 0x0131, "Intel", "ORV-NA0131-01", "ORV-SP0131", "A", "SFP+", "PCIe 3.0 x8",
            "Orva Ethernet 10Gb 2-port IX710 Adapter"),
    NIC_ROW(0x8086, 0x1572, 0x103C, 0x2131, "Intel", "ORV-NA2131-01", "ORV-SP2131", "A", "SFP+", "PCIe 3.0 x8",
            "Orva Ethernet 10Gb 2-port IX710i Adapter"),
    NIC_ROW(0x8086, 0x1563, 0x1590, 0x0132, "Intel", "ORV-NA0132-01", "ORV-SP0132", "A", "RJ45", "PCIe 3.0 x4",
            "Orva Ethernet 10Gb 2-port IX550T Adapter"),
    NIC_ROW(0x8086, 0x37D2, 0x1590, 0x0133, "Intel", "ORV-NA0133-01", "ORV-SP0133", "A", "RJ45", "PCIe 3.0 x4",
            "Orva Ethernet 10Gb 2-port IX722T Adapter"),
    NIC_ROW(0x8086, 0x158B, 0x1590, 0x0134, "Intel", "ORV-NA0134-01", "ORV-SP0134", "A", "SFP28", "PCIe 3.0 x8",
            "Orva Ethernet 10/25Gb 2-port IX725 Adapter"),
    NIC_ROW(0x8086, 0x1592, 0x1590, 0x0135, "Intel", "ORV-NA0135-01", "ORV-SP0135", "A", "QSFP28", "PCIe 4.0 x16",
            "Orva Ethernet 100Gb 2-port IE810 Adapter"),
    // Mellanox
    NIC_ROW(0x15B3, 0x1007, 0x103C, 0x2142, "Mellanox", "ORV-NA2142-01", "ORV-SP2142", "A", "QSFP+", "PCIe 3.0 x8",
            "Orva InfiniBand FDR/Ethernet 40Gb 2-port MX3P Adapter"),
    NIC_ROW(0x15B3, 0x1015, 0x1590, 0x0141, "Mellanox", "ORV-NA0141-01", "ORV-SP0141", "A", "SFP28", "PCIe 3.0 x8",
            "Orva Ethernet 10/25Gb 2-port MX4L Adapter"),
    NIC_ROW(0x15B3, 0x1015, 0x103C, 0x2141, "Mellanox", "ORV-NA2141-01", "ORV-SP2141", "A", "SFP28", "PCIe 3.0 x8",
            "Orva Ethernet 10/25Gb 2-port MX4Li Adapter"),
    NIC_ROW(0x15B3, 0x1017, 0x1590, 0x0142, "Mellanox", "ORV-NA0142-01", "ORV-SP0142", "A", "QSFP28", "PCIe 3.0 x16",
            "Orva InfiniBand EDR/Ethernet 100Gb 2-port MX5 Adapter"),
    NIC_ROW(0x15B3, 0x101D, 0x1590, 0x0143, "Mellanox", "ORV-NA0143-01", "ORV-SP0143", "A", "QSFP56", "PCIe 4.0 x16",
            "Orva Ethernet 100Gb 2-port MX6D Adapter"),
    // QLogic and Emulex converged adapters
    NIC_ROW(0x1077, 0x8070, 0x1590, 0x0151, "QLogic", "ORV-NA0151-01", "ORV-SP0151", "A", "SFP28", "PCIe 3.0 x8",
            "Orva Ethernet 10/25Gb 2-port QL41 Adapter"),
    NIC_ROW(0x1077, 0x1656, 0x1590, 0x0152, "QLogic", "ORV-NA0152-01", "ORV-SP0152", "A", "QSFP28", "PCIe 3.0 x16",
            "Orva Ethernet 100Gb 1-port QL45 Adapter"),
    NIC_ROW(0x10DF, 0x0720, 0x103C, 0x2151, "Emulex", "ORV-NA2151-01", "ORV-SP2151", "A", "SFP+", "PCIe 3.0 x8",
            "Orva Converged Network 10Gb 2-port EC14 Adapter"),
};
// Computed from the array, so adding or removing a row needs no change here. It has to stay in
// this file, after the table, where the array's size is known.
const int nic_hw_count = (int)(sizeof nic_hw / sizeof nic_hw[0]);

// As with NIC_ROW, the fields go by position and the api text must be a literal, because its
// length is taken with sizeof: "LPe1205A" gives 8.
#define FCA_ROW(board, api, model, name) {board, sizeof(api) - 1, api, model, name}

// The board id holds the subsystem id in its upper half: 0x1705103C is subsystem 0x1705 of vendor
// 0x103C. Each id occurs once. The wording of the last column matters beyond display, because
// getFcaHostCntlrModel decides from it whether a board is an FCoE adapter.
const FCA_HBA_LIST gFcaHbaList[] = {
    // Emulex
    FCA_ROW(0x1705103CULL, "LPe1205A", 21, "Orva StorFC 8Gb 2-port E8B Mezzanine HBA"),
    FCA_ROW(0x3282103CULL, "LPe12002", 22, "Orva StorFC 8Gb 2-port E8 HBA"),
    FCA_ROW(0x197E103CULL, "LPe16002B", 23, "Orva StorFC 16Gb 2-port E16 HBA"),
    FCA_ROW(0x8002103CULL, "LPe16000B", 24, "Orva StorFC 16Gb 1-port E16 HBA"),
    FCA_ROW(0x01611590ULL, "LPe32002-M2", 25, "Orva StorFC 32Gb 2-port E32 HBA"),
    FCA_ROW(0x01621590ULL, "LPe32000-M2", 26, "Orva StorFC 32Gb 1-port E32 HBA"),
    FCA_ROW(0x01631590ULL, "LPe35002-M2", 27, "Orva StorFC 32Gb 2-port E35 HBA"),
    FCA_ROW(0x01641590ULL, "LPe36002-M64", 28, "Orva StorFC 64Gb 2-port E36 HBA"),
    // QLogic
    FCA_ROW(0x3263103CULL, "QLE2562", 31, "Orva StorFC 8Gb 2-port Q8 HBA"),
    FCA_ROW(0x1939103CULL, "QLE2672", 32, "Orva StorFC 16Gb 2-port Q16 HBA"),
    FCA_ROW(0x01711590ULL, "QLE2692", 33, "Orva StorFC 16Gb 2-port Q26 HBA"),
    FCA_ROW(0x01721590ULL, "QLE2742", 34, "Orva StorFC 32Gb 2-port Q27 HBA"),
    FCA_ROW(0x01731590ULL, "QLE2772", 35, "Orva StorFC 32Gb 2-port Q277 HBA"),
    FCA_ROW(0x01741590ULL, "QLE2872", 36, "Orva StorFC 64Gb 2-port Q28 HBA"),
    // Converged (FCoE) adapters
    FCA_ROW(0x3348103CULL, "OCe14102-UM", 41, "Orva Converged Network 10Gb 2-port EC14 Adapter"),
    FCA_ROW(0x22FA103CULL, "QL45212", 42, "Orva FlexNet 20Gb 2-port FN-Q20 Adapter"),
    FCA_ROW(0x01811590ULL, "QL41262", 43, "Orva Converged Network 25Gb 2-port QC41 Adapter"),
};
const int gFcaHbaCount = (int)(sizeof gFcaHbaList / sizeof gFcaHbaList[0]);

#undef NIC_ROW
#undef FCA_ROW

// Scans the table from the top and needs all four ids to agree; there is no fallback to vendor and
// device alone. For example 0x14E4, 0x16D7, 0x1590, 0x0112 gives the OCP 3.0 card, while a last id
// of 0x0111 gives the PCIe one. The result points into the constant table, so it stays valid for
// the whole run and must not be freed.
const nic_hw_db *get_nic_hw_info(uint16_t vendor, uint16_t device, uint16_t subVendor, uint16_t subDevice)
{
    for (int i = 0; i < nic_hw_count; i++) {
        const nic_hw_db &r = nic_hw[i];
        if (r.pci_ven == vendor && r.pci_dev == device && r.pci_sub_ven == subVendor && r.pci_sub_dev == subDevice)
            return &r;
    }
    // An adapter that is not listed is a normal outcome, so callers have to test for null before
    // reading the row.
    return nullptr;
}

// Linear search on the combined id, returning a pointer into the constant table or null. The
// caller must put the subsystem id in the upper half; with the halves swapped no row matches.
const FCA_HBA_LIST *get_fca_hba_row(uint32_t boardId)
{
    for (int i = 0; i < gFcaHbaCount; i++)
        if (gFcaHbaList[i].ulBoardId == boardId)
            return &gFcaHbaList[i];
    return nullptr;
}

// Turns a board id into a model number, a model name and an FCoE flag. Both output pointers may be
// null, and model must otherwise hold FCA_MODEL_NAME_LEN bytes. Board 0x8002103C arrives as
// -2147348420 and still finds its row, the 16Gb 1-port E16.
int getFcaHostCntlrModel(int boardId, char *model, int *fcoe)
{
    // Board ids of subsystem ids from 0x8000 up are negative as an int; they
    // are compared as the 32-bit value they carry, not sign-extended.
    const FCA_HBA_LIST *row = get_fca_hba_row((uint32_t)boardId);
    // An unknown board still gets a usable number and name, but *fcoe is not written, so a caller
    // that reads it must set it beforehand.
    if (!row) {
        if (model)
            vesk_strlcpy(model, FCA_GENERIC_MODEL_NAME, FCA_MODEL_NAME_LEN);
        return FCA_GENERIC_MODEL;
    }
    if (model)
        vesk_strlcpy(model, row->szHbaOrvaModel, FCA_MODEL_NAME_LEN);
    // The flag comes from the name, as the table has no column for it. "Converged" catches the
    // EC14 and QC41 boards and "Flex" the FlexNet FN-Q20; the StorFC names contain neither. The
    // match is case-sensitive, so a new FCoE row needs one of these words in its name.
    if (fcoe)
        *fcoe = (strstr(row->szHbaOrvaModel, "Converged") || strstr(row->szHbaOrvaModel, "Flex")) ? 1 : 0;
    return row->bRegModel;
}
