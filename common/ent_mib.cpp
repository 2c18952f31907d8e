/*
 * Keeps the record of the management processor's SNMP agent up to date by asking the processor for
 * its address and writing the text out. update_ent_mib_xml is meant to be called repeatedly and
 * does its work only once the shared time timeToUpdateKelmIP is reached. An IPv4 address is
 * preferred; the IPv6 one stands in while IPv4 is unset.
 */
#include "ent_mib.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kelm_chan.h"
#include "vesk_util.h"

time_t timeToUpdateKelmIP = 0;
const int updateTime = 1800;

const char *vesk_ent_mib_community(void)
{
    // Evaluated on the first call only, so a later change of the environment variable has no
    // effect.
    static const char *community = [] {
        const char *v = getenv("VESK_ENT_MIB_COMMUNITY");
        if (v && strlen(v) == 6) {
            bool ok = true;
            for (const char *p = v; *p; p++)
                ok = ok && islower((unsigned char)*p);
            if (ok)
                return v;
        }
        if (v)
            vesk_syslog("vesk: ignoring VESK_ENT_MIB_COMMUNITY: not six lower-case letters\n");
        return "tarmok";
    }();
    return community;
}

std::string vesk_ent_mib_record(const char *address)
{
    std::string r;
    r += "<vmw_ent_mib version=\"1.0\">\n";
    r += "<logical>\n";
    r += "<Descr>BMC SNMP Management Agent</Descr>\n";
    r += "<Type>1.3.6.1.2.1</Type>\n";
    r += std::string("<Community>") + vesk_ent_mib_community() + "</Community>\n";
    r += std::string("<TAddress>") + (address ? address : "") + "</TAddress>\n";
    r += "<TDomain>1.3.6.1.2.1.100.1.1</TDomain>\n";
    r += "<ContextEngineID>None</ContextEngineID>\n";
    r += "<ContextName>None</ContextName>\n";
    r += "</logical>\n";
    r += "</vmw_ent_mib>\n";
    return r;
}

int update_ent_mib_xml(void)
{
    time_t now = vesk_time(nullptr);
    if (now < timeToUpdateKelmIP)
        return 0;
    // Moved forward before the requests, so a failed attempt also waits the full 1800 seconds.
    timeToUpdateKelmIP = now + updateTime;

    char v6[KELM_IPV6_TEXT] = "";
    int v6_enabled = 0, v4_enabled = 0;
    int v6rc = get_Kelm_IPv6(v6, &v6_enabled, &v4_enabled);
    char v4[KELM_IPV4_TEXT] = "0.0.0.0";
    if (get_Kelm_IPv4(v4) != 0)
        return 1;
    const char *address = v4;
    // An all-zero IPv4 address means none is configured.
    if (strstr(v4, "0.0.0.0")) {
        if (v6rc != 0)
            return 0;
        address = v6;
    }
    std::string text = vesk_ent_mib_record(address);
    std::string path = vesk_path(ent_mib_file);
    if (vesk_write_file_atomic(path.c_str(), text.data(), text.size(), 0644) != 0) {
        vesk_syslog("Failed to create file %s\n", ent_mib_file);
        return 1;
    }
    return 0;
}
