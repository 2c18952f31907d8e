// One encoded SNMP message and its conversion from and to a Pdu.
#ifndef DRELTD_SNMP_SNMPMSG_H
#define DRELTD_SNMP_SNMPMSG_H

#include "asn1.h"
#include "octet.h"
#include "pdu.h"
#include "target.h"

// The host's management IPv4 address as dotted text (empty when unknown):
// the agent address of encoded v1 traps. The daemon's trap code owns it; the
// library's definition is weak so that the daemon's one replaces it.
extern char host_ipaddr[32];

class SnmpMessage {
public:
    SnmpMessage() : bufflen(MAX_SNMP_PACKET), valid_flag(0) {}

    int load(const Pdu &pdu, const OctetStr &community, snmp_version version);
    int load(const unsigned char *data, unsigned long len);
    int unload(Pdu &pdu, OctetStr &community, snmp_version &version);

    int valid() const { return valid_flag; }
    unsigned char *data() { return databuff; }
    unsigned long len() const { return bufflen; }

private:
    // A value object for one decoded binding, built in VB's storage when it
    // fits; null for NULL or a missing value.
    static SnmpSyntax *decoded_value(const variable_list *v, Vb &vb);
    // Appends binding V to the Pdu at CONTEXT (up to PDU_MAX_VBS; the rest
    // are dropped).
    static bool unload_var(const variable_list *v, void *context);

    unsigned char databuff[MAX_SNMP_PACKET];
    unsigned long bufflen;
    int valid_flag;
};

int convertVbToSmival(const Vb &vb, SmiVALUE *smival);
void freeSmivalDescriptor(SmiVALUE *smival);

#endif
