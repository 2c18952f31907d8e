// The entity-MIB agent record /etc/config/ent_mib/vesk.xml that announces the
// management processor's SNMP agent to the hypervisor's SNMP service.
#ifndef VESK_ENT_MIB_H
#define VESK_ENT_MIB_H

#include <ctime>
#include <string>

#define ent_mib_file "/etc/config/ent_mib/vesk.xml"

extern time_t timeToUpdateKelmIP; // earliest time of the next rewrite (0 at start)
extern const int updateTime;      // 1800 seconds

// The community written into the record: $VESK_ENT_MIB_COMMUNITY when it is
// six lower-case letters, else "tarmok".
const char *vesk_ent_mib_community(void);
// The record's text for an address.
std::string vesk_ent_mib_record(const char *address);
// Rewrites the record when due: 0 written, not due or no address known; 1
// when the IPv4 request failed or the file could not be written.
int update_ent_mib_xml(void);

#endif
