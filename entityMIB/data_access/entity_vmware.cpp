/*
 * Fills two process-wide records for the entity tables: the physical entity from SMBIOS, and the
 * logical one, which describes the SNMP agent, from a collected listing. The init functions clear
 * the state and must run before the get functions. SMBIOS is read once at init and
 * get_entphysdata() formats the kept copies, while get_entlogdata() polls on a timer and waits for
 * a marker that the listing is complete. The listing is parsed as lines through one shared cursor,
 * so the order of the parsing steps matters.
 */
#include "entity_vmware.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "collector.h"
#include "data_file.h"
#include "vesk_util.h"

entmibphys_str entmibphys;
SMBIOS_SYSTEM_INFORMATION systemInfo;
SMBIOS_BIOS_INFORMATION biosInfo;
entmiblog_str entmiblog;
// timeToPoll is the earliest time of the next logical poll. prevTimeStamp is the modification time
// of snmp.xml when the settings were last read.
time_t timeToPoll;
time_t prevTimeStamp;

const oid mib2_oid[6] = {1, 3, 6, 1, 2, 1};
const oid udpInIpv4_oid[9] = {1, 3, 6, 1, 2, 1, 100, 1, 1};
const oid udpInIpv6_oid[9] = {1, 3, 6, 1, 2, 1, 100, 1, 2};

namespace {

const char *const entFile = VESK_ENT_FILE;
const char *const ENTdone = VESK_ENT_DONE;
const char snmp_xml[] = "/etc/vmware/snmp.xml";
struct stat vmwSnmpStat;

const char *text_of(const uint8_t *field)
{
    return reinterpret_cast<const char *>(field);
}

} // namespace

// ---- Physical --------------------------------------------------------------

void netsnmp_arch_entityPhysical_init(void)
{
    memset(&systemInfo, 0, sizeof systemInfo);
    memset(&biosInfo, 0, sizeof biosInfo);
    memset(&entmibphys, 0, sizeof entmibphys);
    SMBIOS_SYSTEM_INFORMATION *sys = nullptr;
    int n = 0;
    // Only the first record of each type is used. It is copied by value because the arrays belong
    // to this function and are freed below; free() accepts the pointers that stayed null. BIOS
    // data is looked up only once a system record was found, otherwise both structures stay zero.
    if (getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM, &sys, &n) == 0 && sys && n > 0) {
        systemInfo = sys[0];
        SMBIOS_BIOS_INFORMATION *bios = nullptr;
        int m = 0;
        if (getSmbiosRecordsByType(SMBIOS_TYPE_BIOS, &bios, &m) == 0 && bios && m > 0)
            biosInfo = bios[0];
        free(bios);
    } else {
        DEBUGMSGTL(("entityPhysical", "no SMBIOS system record\n"));
    }
    free(sys);
}

// Turns "mm/dd/yyyy" into the 8-byte DateAndTime: "03/15/2021" gives 7, 229, 3, 15 and four zeros
// for the time, as 2021 is 7 * 256 + 229. Returns 8 when converted and 0 otherwise. OUT must hold
// 8 bytes in both cases.
size_t entity_bios_date(const char *d, u_char *out)
{
    static const int digit_at[] = {0, 1, 3, 4, 6, 7, 8, 9};
    // An unknown date is the all-zero DateAndTime.
    memset(out, 0, 8);
    // The length is tested first so that the fixed positions read below exist. Characters after
    // the tenth are ignored.
    if (strlen(d) < 10 || d[2] != '/' || d[5] != '/')
        return 0;
    for (int i : digit_at)
        if (!isdigit((unsigned char)d[i]))
            return 0;
    int month = (d[0] - '0') * 10 + (d[1] - '0');
    int day = (d[3] - '0') * 10 + (d[4] - '0');
    int year = (d[6] - '0') * 1000 + (d[7] - '0') * 100 + (d[8] - '0') * 10 + (d[9] - '0');
    memset(out, 0, 8);
    out[0] = (u_char)(year >> 8);
    out[1] = (u_char)(year & 0xff);
    out[2] = (u_char)month;
    out[3] = (u_char)day;
    return 8;
}

void get_entphysdata(void)
{
    entmibphys_str &p = entmibphys;
    // Fields not set below stay empty or zero, including the sub-identifiers of the vendor type,
    // of which only the length is set.
    memset(&p, 0, sizeof p);
    char text[512];
    snprintf(text, sizeof text, "%s %s", text_of(systemInfo.manufacturer), text_of(systemInfo.productName));
    vesk_strlcpy(p.entPhysicalDescr, text, sizeof p.entPhysicalDescr);
    p.entPhysicalVendorType_len = 2; // 0.0
    p.entPhysicalContainedIn = 0;
    p.entPhysicalClass = 4;
    p.entPhysicalParentRelPos = -1;
    vesk_strlcpy(p.entPhysicalName, "smbios", sizeof p.entPhysicalName);
    vesk_strlcpy(p.entPhysicalFWRev, biosInfo.version, sizeof p.entPhysicalFWRev);
    vesk_strlcpy(p.entPhysicalSerialNum, text_of(systemInfo.serialNumber), sizeof p.entPhysicalSerialNum);
    vesk_strlcpy(p.entPhysicalMfgName, text_of(systemInfo.manufacturer), sizeof p.entPhysicalMfgName);
    vesk_strlcpy(p.entPhysicalModelName, text_of(systemInfo.productName), sizeof p.entPhysicalModelName);
    p.entPhysicalIsFRU = 1;
    if (!entity_bios_date(biosInfo.releaseDate, p.entPhysicalMfgDate))
        DEBUGMSGTL(("entityPhysical", "BIOS date \"%s\" is not mm/dd/yyyy: answered as unknown\n",
                    biosInfo.releaseDate));
    // The length is 8 even for an unknown date, since entity_bios_date() has then filled the field
    // with zeros.
    p.entPhysicalMfgDate_len = 8;
    snprintf(text, sizeof text, "urn:uuid:%s", text_of(systemInfo.systemUUID));
    vesk_strlcpy(p.entPhysicalUris, text, sizeof p.entPhysicalUris);
}

// ---- Logical ---------------------------------------------------------------

namespace {

// The entity file as lines, with a read position.
struct Lines {
    std::vector<std::string> v;
    size_t pos = 0;
    // Hands out a copy and moves on. At the end it returns false and leaves *line as it was.
    bool next(std::string *line)
    {
        if (pos >= v.size())
            return false;
        *line = v[pos++];
        return true;
    }
};

bool has(const std::string &s, const char *word)
{
    return s.find(word) != std::string::npos;
}

// The text after the first '>' up to the next '<', at most 127 characters.
std::string element_text(const std::string &line)
{
    size_t gt = line.find('>');
    if (gt == std::string::npos)
        return "";
    size_t lt = line.find('<', gt + 1);
    std::string t = line.substr(gt + 1, lt == std::string::npos ? std::string::npos : lt - gt - 1);
    return t.substr(0, 127);
}

// The N-th blank-separated token of TEXT (from 1), "" when absent.
std::string token(const std::string &text, int n)
{
    size_t i = 0;
    std::string t;
    for (int k = 0; k < n; k++) {
        while (i < text.size() && isspace((unsigned char)text[i]))
            i++;
        size_t start = i;
        while (i < text.size() && !isspace((unsigned char)text[i]))
            i++;
        if (start == i)
            return "";
        t = text.substr(start, i - start);
    }
    return t;
}

// Reads the agent settings; false when the agent is disabled.
bool read_settings(Lines &in)
{
    // Scans for one key at a time, the value being on a line after the key. The cursor is rewound
    // between scans, so the first two keys may come in either order.
    std::string line, next;
    entmiblog.snmpEnabled = 0;
    while (in.next(&line)) {
        // The first line that mentions "enable" decides; later ones are not looked at.
        if (has(line, "enable")) {
            if (in.next(&next) && has(next, "true"))
                entmiblog.snmpEnabled = 1;
            break;
        }
    }
    if (!entmiblog.snmpEnabled)
        return false;
    in.pos = 0;
    while (in.next(&line)) {
        if (has(line, "communities")) {
            // The line right after the key is skipped; the string is expected on the one after it.
            in.next(&next);
            if (in.next(&next) && has(next, "<string>"))
                vesk_strlcpy(entmiblog.entLogicalCommunity, element_text(next).c_str(),
                             sizeof entmiblog.entLogicalCommunity);
            break;
        }
    }
    in.pos = 0;
    std::string engine;
    entmiblog.entLogicalContextEngineID[0] = '\0';
    while (in.next(&line)) {
        if (has(line, "engineid")) {
            // The engine id is only remembered here. It is stored once a "users" line is followed,
            // two lines on, by a string, so without such an entry the context engine id stays
            // empty.
            if (in.next(&next) && has(next, "<string>"))
                engine = element_text(next);
        } else if (has(line, "\"users\"")) {
            in.next(&next);
            if (in.next(&next) && has(next, "<string>"))
                vesk_strlcpy(entmiblog.entLogicalContextEngineID, engine.c_str(),
                             sizeof entmiblog.entLogicalContextEngineID);
            break;
        }
    }
    entmiblog.entLogicalContextName[0] = '\0';
    return true;
}

// The address token after "Address" in TEXT ("" when there is none).
std::string address_after(const std::string &text)
{
    size_t a = text.find("Address");
    // The text is cut at "Address", which makes that word token 1 and the address token 2.
    return a == std::string::npos ? "" : token(text.substr(a), 2);
}

void store_address(const std::string &addr)
{
    std::string clean;
    for (char c : addr)
        if (!strchr("u',]}", c))
            clean += c;
    vesk_strlcpy(entmiblog.entLogicalTAddress, clean.c_str(), sizeof entmiblog.entLogicalTAddress);
}

// Address, domain and description from the interface and version listings.
void read_address_and_version(Lines &in)
{
    std::string line, kind = "IPv4";
    // IPv4 is the default domain; it changes only together with an IPv6 address, so that the two
    // agree.
    memcpy(entmiblog.entLogicalTDomain, udpInIpv4_oid, sizeof udpInIpv4_oid);
    while (in.next(&line)) {
        // Continues from where the cursor stands, and the first line with "IPv4" settles the
        // address. If it carries no address, the next line is tried for IPv6.
        if (!has(line, "IPv4"))
            continue;
        if (has(line, "Address")) {
            store_address(address_after(line));
        } else if (in.next(&line) && has(line, "IPv6")) {
            // Each '{' opens one interface address. The search ends at the first usable one, or
            // when no "Address" follows the brace.
            for (size_t brace = line.find('{'); brace != std::string::npos; brace = line.find('{', brace + 1)) {
                if (line.find("Address", brace) == std::string::npos)
                    break;
                std::string addr = address_after(line.substr(brace));
                // The token begins with u', so the address starts at offset 2. The size test keeps
                // compare() from throwing on a shorter token.
                if (addr.size() >= 2 && addr.compare(2, 4, "fe80") == 0)
                    continue; // link-local
                store_address(addr);
                memcpy(entmiblog.entLogicalTDomain, udpInIpv6_oid, sizeof udpInIpv6_oid);
                kind = "IPv6";
                break;
            }
        }
        break;
    }
    std::string product, version, build, update;
    while (in.next(&line)) {
        if (has(line, "Product"))
            product = token(line, 3);
        // A "Version" line without a second word is passed over, so it cannot wipe a version found
        // earlier.
        if (has(line, "Version") && !token(line, 2).empty())
            version = token(line, 2);
        if (has(line, "Build"))
            build = token(line, 2);
        // The update line ends the search, so the other three values must come before it.
        if (has(line, "Update")) {
            update = token(line, 2);
            break;
        }
    }
    snprintf(entmiblog.entLogicalDescr, sizeof entmiblog.entLogicalDescr, "%s %s %s Update %s SNMP Agent over %s",
             product.c_str(), version.c_str(), build.c_str(), update.c_str(), kind.c_str());
}

} // namespace

void netsnmp_arch_entityLogical_init(void)
{
    memset(&entmiblog, 0, sizeof entmiblog);
    memset(&vmwSnmpStat, 0, sizeof vmwSnmpStat);
    // Zero lets the first call of get_entlogdata() poll at once, and any real modification time
    // counts as newer than prevTimeStamp.
    timeToPoll = 0;
    prevTimeStamp = 0;
}

void get_entlogdata(void)
{
    time_t now = vesk_time(nullptr);
    if (now < timeToPoll)
        return;
    if (!vesk_data_exists(ENTdone)) {
        // The listing is not complete yet, so it is tried again after 10 seconds instead of the
        // usual 120.
        timeToPoll = now + 10;
        return;
    }
    if (stat(vesk_path(snmp_xml).c_str(), &vmwSnmpStat) != 0)
        memset(&vmwSnmpStat, 0, sizeof vmwSnmpStat);
    // Set before the file is read, so a failed read also waits the full interval.
    timeToPoll = now + 120;
    std::string text;
    if (vesk_read_file(vesk_path(entFile).c_str(), &text, 1u << 20) != 0) {
        snmp_log(LOG_ERR, "netsnmp_arch_entityLogical_container_load(): Unable to open file %s\n", entFile);
        return;
    }
    Lines in;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            in.v.push_back(text.substr(start));
            break;
        }
        // Lines keep their newline, which the token and tag searches tolerate.
        in.v.push_back(text.substr(start, nl - start + 1));
        start = nl + 1;
    }
    std::string first;
    if (in.next(&first) && !has(first, "xml")) {
        snmp_log(LOG_ERR, "Unexpected contents in %s file.  get_entlogdata() Failed.\n", entFile);
        return;
    }
    // The settings are parsed again only when snmp.xml has changed. Otherwise the enabled flag,
    // community and engine id come from an earlier poll, and the address search starts right after
    // the first line.
    if (vmwSnmpStat.st_mtime > prevTimeStamp) {
        prevTimeStamp = vmwSnmpStat.st_mtime;
        if (!read_settings(in)) {
            DEBUGMSGTL(("entityLogical", "the host's SNMP agent is disabled\n"));
            // The listing is released here too, since it has been consumed although the agent is
            // disabled.
            vesk_data_release(entFile, ENTdone);
            return;
        }
    }
    // The flag may date from an earlier poll, so the address and version are still refreshed when
    // the settings were not read again.
    if (entmiblog.snmpEnabled)
        read_address_and_version(in);
    vesk_data_release(entFile, ENTdone);
}
