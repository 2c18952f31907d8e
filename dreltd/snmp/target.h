// Where and how a request or notification is sent.
#ifndef DRELTD_SNMP_TARGET_H
#define DRELTD_SNMP_TARGET_H

#include "address.h"
#include "octet.h"

// Describes a destination through an abstract interface and one community-based implementation.
// Sending code holds an SnmpTarget reference, checks valid() and then calls resolve_to_C to get
// everything it needs in one step, while clone lets a holder keep its own copy without knowing the
// concrete class. The process-wide defaults are copied into a target when it is built. The version
// values match the numbers carried in the version field of SNMP messages.
enum snmp_version { version1 = 0, version2c = 1 };

// The community used when a target is built without one.
const char *snmp_default_community();
void snmp_set_default_community(const char *community);

class SnmpTarget {
public:
    SnmpTarget();
    SnmpTarget(const SnmpTarget &) = default;
    SnmpTarget &operator=(const SnmpTarget &) = default;
    virtual ~SnmpTarget() {}
    virtual SnmpTarget *clone() const = 0;
    virtual int resolve_to_C(OctetStr &read_comm, OctetStr &write_comm, GenAddress &address,
                             unsigned long &t, int &r, snmp_version &v) = 0;
    virtual int get_address(GenAddress &address) const = 0;
    virtual int set_address(Address &address) = 0;
    virtual snmp_version get_version() = 0;

    int valid() const { return validity; }
    void set_retry(int r) { retries = r; }
    int get_retry() const { return retries; }
    void set_timeout(unsigned long t) { timeout = t; }
    unsigned long get_timeout() const { return timeout; }

    // Affects targets built afterwards; existing ones keep the value copied by their constructor.
    static void set_default_timeout(unsigned long t) { default_timeout = t; }
    static void set_default_retries(int r) { default_retries = r; }

protected:
    // Nonzero once CTarget holds a valid address; it starts at 0, so a target without an address
    // is refused by resolve_to_C.
    int validity;
    unsigned long timeout; // hundredths of a second
    int retries;
    static unsigned long default_timeout;
    static int default_retries;
};

class CTarget : public SnmpTarget {
public:
    CTarget();
    CTarget(const Address &address);
    CTarget(const Address &address, const char *read_community, const char *write_community);
    CTarget(const Address &address, const OctetStr &read_community, const OctetStr &write_community);
    CTarget(const CTarget &target);
    ~CTarget() override {}

    // The copy comes from new and belongs to the caller.
    SnmpTarget *clone() const override { return new CTarget(*this); }
    int resolve_to_C(OctetStr &read_comm, OctetStr &write_comm, GenAddress &address, unsigned long &t,
                     int &r, snmp_version &v) override;
    int get_address(GenAddress &address) const override;
    int set_address(Address &address) override;
    snmp_version get_version() override { return version; }
    void set_version(snmp_version v) { version = v; }

    CTarget &operator=(const CTarget &target);
    bool operator==(const CTarget &target) const;

    // The parameter hides the member of the same name, so this-> is needed to read the member;
    // without it the argument would be assigned to itself.
    void get_readcommunity(OctetStr &read_community) const { read_community = this->read_community; }
    char *get_readcommunity() { return read_community.get_printable(); }
    void get_writecommunity(OctetStr &write_community) const { write_community = this->write_community; }
    char *get_writecommunity() { return write_community.get_printable(); }
    void set_readcommunity(const char *c) { read_community = c; }
    void set_readcommunity(const OctetStr &c) { read_community = c; }
    void set_writecommunity(const char *c) { write_community = c; }
    void set_writecommunity(const OctetStr &c) { write_community = c; }

protected:
    OctetStr read_community;
    OctetStr write_community;
    GenAddress my_address;
    snmp_version version;
};

#endif
