// Storage figures: two simulated SAS adapters with 64 drives each behind an
// expander, and two Fibre Channel vendor libraries with a dual-port adapter
// each. First the SAS topology refresh of all 128 drives in process
// (CreateSasLists once, then UpdateSasData), then veskhelper on the
// simulated server and snmpbulkwalks of ztkSasPhyDrvTable and of
// ztkFcaHostCntlrTable through snmpd.
// Arguments: [refreshes, default 20] [walks, default 10].
#include "sim_server.h"
#include "snmp_answers.h"

#include "saslist.h"
#include "sasioctl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using vesk_e2e::json;

namespace {

// Drives per adapter, and also the bay count its enclosure reports. Drive d sits on expander phy
// d, and the enclosure processor holds phy 67 of 68, so a count above 67 would put a drive on that
// phy.
const int kDrives = 64;

// An adapter with an expander of 68 phys: drives on phys 0-63, the
// enclosure processor on phy 67 with 64 bays.
std::string adapter(const char *board, int bus, int host)
{
    // The filled-in text comes to roughly 400 characters. snprintf would cut a longer one silently
    // and lose the last lines, so enlarge the buffer when adding to the header.
    char head[512];
    // The bus number goes into the serials and the SAS addresses, which keeps two adapters apart.
    // It has two hex digits there, so it must stay below 256: bus 11 gives expander address
    // 500605B100000BFF.
    snprintf(head, sizeof head,
             "board %s\nserial \"BENCH%d\"\nfirmware 1 0 0 0\nbios 1 0 0 0\npci %d 0 0\nstatus 1\nhost %d\n"
             "driver \"mpt2sas\" \"bench\" 1 0 0 0\nconnector 4 \"1I\"\nphy 4 500605B1000000%02X x1\n"
             "expander x1 500605B10000%02XFF vendor \"ORVA\" model \"EXP\" firmware \"1.0\" phys 68\n"
             "virtual-phy x1 67 e1\n"
             "enclosure e1 500605B10000%02XFE vendor \"ORVA\" model \"D6020\" firmware \"1.0\" serial \"BOX%d\" slots %d\n"
             "psu e1 1 1\nfan e1 1\ntemp e1 1\n",
             board, bus, bus, host, bus, bus, bus, bus, kDrives);
    std::string s = head;
    for (int d = 0; d < kDrives; d++) {
        char line[320];
        // Phys count from 0 but bays from 1. For bus 11, drive 10 gets address 5000C50B0000000A
        // and serial S0B0010, and is linked to phy 10 and placed in bay 11.
        snprintf(line, sizeof line,
                 "disk d%d 5000C5%02X000000%02X vendor \"ORVA\" model \"EG0600FBDSR\" firmware \"HPD1\" serial \"S%02X%04d\" "
                 "blocks 1172123568\nlink x1 %d d%d\nbay e1 %d d%d\n",
                 d, bus, d, bus, d, d, d, d + 1, d);
        s += line;
    }
    return s;
}

// Both parts of the benchmark call this, so the in-process refresh and the agent work on the same
// 128 drives.
void install(const std::string &root)
{
    vtest::mkdirs(root + "/proc/mpt/ioc0");
    vtest::mkdirs(root + "/sim/sas/mptctl_sas");
    vtest::mkdirs(root + "/sim/sas/mpt2ctl");
    vtest::write_file(root + "/dev/mptctl_sas", "");
    vtest::write_file(root + "/dev/mpt2ctl", "");
    vtest::write_file(root + "/sim/sas/mptctl_sas/ioc0.sas", adapter("0x3229103C", 5, 2));
    vtest::write_file(root + "/sim/sas/mpt2ctl/ioc0.sas", adapter("0x00441590", 11, 3));
}

// Takes a copy, so the caller's samples keep their order and ms[0] is still the first refresh. For
// an even count it returns the upper middle value: of 20 samples, the 11th smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv)
{
    int refreshes = argc > 1 ? atoi(argv[1]) : 20;
    int walks = argc > 2 ? atoi(argv[2]) : 10;

    // 1. The refresh in process.
    {
        vtest::TempDir dir("benchsas");
        // The root, the device library and the adapter files are all in place before
        // CreateSasLists runs.
        setenv("VESK_ROOT", dir.path().c_str(), 1);
        setenv("VESK_DEVSIM", DEVSIM_LIB, 1);
        install(dir.path());
        SAS_LL_HEAD head{};
        CreateSasLists(&head, 2);
        std::vector<double> ms;
        size_t drives = 0;
        for (int i = 0; i < refreshes; i++) {
            // Only UpdateSasData is timed; building the lists happens once, before the loop.
            auto t0 = std::chrono::steady_clock::now();
            UpdateSasData(&head);
            ms.push_back(ms_since(t0));
        }
        // Counted from the lists as the last refresh left them, so a drive that went missing shows
        // up in the printed total. This has to come before FreeSasList.
        for (SAS_LL_HBA *h = head.pHead; h; h = h->pNext)
            for (SAS_LL_PHYDRV *d = h->pPhyDrvHead; d; d = d->pNext)
                drives++;
        printf("SAS refresh: %zu drives on 2 adapters, median %.1f ms over %d refreshes (first %.1f ms)\n", drives,
               median(ms), refreshes, ms.empty() ? 0 : ms[0]);
        FreeSasList(&head);
        unsetenv("VESK_DEVSIM");
    }

    // 2. Walks of the drive table through snmpd.
    vesk_e2e::SimOptions o;
    o.host = "rack4";
    o.tag = "benchsas";
    o.prepare = [](const std::string &root) {
        std::string pci = root + "/sim/cmd/localcli/hardware_pci_list.out";
        std::string listing = vtest::read_file(pci);
        std::string all = vtest::read_file(vesk_e2e::SimServer::source_dir() + "/tests/fixtures/sas/pcilist.txt");
        // The fixture is used from this entry to its end. Bus 0b is 11, the PCI bus that install
        // gives the second adapter. Without the marker only a blank line is added and the run goes
        // on.
        size_t at = all.find("0000:0b:00.0\n");
        vtest::write_file(pci, listing + "\n" + (at == std::string::npos ? "" : all.substr(at)));
        install(root);
        vtest::mkdirs(root + "/opt/fcen64");
        vtest::mkdirs(root + "/sim/hba");
        for (const char *v : {"a", "b"}) {
            std::string n = std::string("fc") + v;
            vtest::write_file(root + "/sim/hba/hbavendor_" + v + ".hba",
                              "adapter " + n + "-0 handle 1 serial \"S" + n + "\" ports 2 node-wwn 5001438001234560\n"
                              "port " + n + "-0 0 wwn 5001438001234561 state 2\nport " + n + "-0 1 wwn 5001438001234562 state 2\n");
        }
        // One line per vendor library: a name, a tab and the library's path.
        vtest::write_file(root + "/opt/fcen64/hba.conf",
                          std::string("vendA\t") + HBAVENDOR_A + "\nvendB\t" + HBAVENDOR_B + "\n");
    };
    vesk_e2e::SimServer s(o);
    if (!s.start()) {
        fprintf(stderr, "bench_sas: %s\n", s.error().c_str());
        return 1;
    }
    s.start_product({VESKHELPER, "-f"}, {"VESK_UNAME_SYSNAME=VMkernel", "VESK_UNAME_RELEASE=6.7.0",
                                          std::string("VESK_DEVSIM=") + DEVSIM_LIB});
    // Waits for an incoming AgentX Register PDU (type 3), because the walks need the agent's
    // subtrees in snmpd. A negative result means none arrived within 30 seconds.
    if (s.wait_journal([](const json &j) { return j.value("dir", "") == "in" && j.value("pdu", 0) == 3; }, 30000) < 0) {
        fprintf(stderr, "bench_sas: the agent did not register\n");
        return 1;
    }
    std::vector<double> ms;
    size_t objects = 0;
    for (int i = 0; i < walks; i++) {
        auto t0 = std::chrono::steady_clock::now();
        vtest::SnmpAnswers a = vtest::snmp_query("snmpbulkwalk", s.snmpd().peer(), {"1.3.6.1.4.1.232.5.5.2.1"});
        ms.push_back(ms_since(t0));
        // Overwritten by each walk, so the report shows the last walk's count, not a sum.
        objects = a.size();
    }
    printf("ztkSasPhyDrvTable bulk walk: %zu objects, median %.1f ms over %d walks\n", objects, median(ms), walks);
    // The vector is reused; without this the drive table's times would be mixed into the second
    // median.
    ms.clear();
    for (int i = 0; i < walks; i++) {
        auto t0 = std::chrono::steady_clock::now();
        vtest::SnmpAnswers a = vtest::snmp_query("snmpbulkwalk", s.snmpd().peer(), {"1.3.6.1.4.1.232.16.2.7.1"});
        ms.push_back(ms_since(t0));
        objects = a.size();
    }
    printf("ztkFcaHostCntlrTable bulk walk: %zu objects, median %.1f ms over %d walks\n", objects, median(ms), walks);
    return 0;
}
