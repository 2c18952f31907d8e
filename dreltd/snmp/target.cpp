/*
 * Stores where a request goes and how it is retried: address, communities, time-out, retry count
 * and protocol version. The constructors that take an address delegate down to the default one,
 * which picks up the current defaults, and then override what they were given. Validity follows
 * the address alone, and resolve_to_C hands out the whole set only when it is nonzero.
 */
#include "target.h"

#include <string>

unsigned long SnmpTarget::default_timeout = 100;
int SnmpTarget::default_retries = 1;

static std::string &default_community()
{
    // Built on first use, so a target constructed by another file's static initialiser still finds
    // a community.
    static std::string community = "tarmok";
    return community;
}

// The pointer holds only until the next snmp_set_default_community, which may reallocate the
// string.
const char *snmp_default_community() { return default_community().c_str(); }

void snmp_set_default_community(const char *community)
{
    // Null becomes an empty community, as a std::string cannot be assigned from a null pointer.
    default_community() = community ? community : "";
}

SnmpTarget::SnmpTarget() : validity(0), timeout(default_timeout), retries(default_retries) {}

CTarget::CTarget()
    : SnmpTarget(), read_community(snmp_default_community()), write_community(snmp_default_community()),
      version(version1)
{
}

CTarget::CTarget(const Address &address) : CTarget()
{
    my_address = GenAddress(address);
    validity = my_address.valid();
}

CTarget::CTarget(const Address &address, const char *read, const char *write) : CTarget(address)
{
    read_community = read;
    write_community = write;
}

CTarget::CTarget(const Address &address, const OctetStr &read, const OctetStr &write) : CTarget(address)
{
    read_community = read;
    write_community = write;
}

CTarget::CTarget(const CTarget &t)
    : SnmpTarget(t), read_community(t.read_community), write_community(t.write_community),
      my_address(t.my_address), version(t.version)
{
}

CTarget &CTarget::operator=(const CTarget &t)
{
    if (this == &t)
        return *this;
    timeout = t.timeout;
    retries = t.retries;
    read_community = t.read_community;
    write_community = t.write_community;
    validity = t.validity;
    my_address = t.my_address;
    version = t.version;
    return *this;
}

bool CTarget::operator==(const CTarget &t) const
{
    return read_community == t.read_community && write_community == t.write_community &&
           my_address == t.my_address && timeout == t.timeout && retries == t.retries;
}

int CTarget::resolve_to_C(OctetStr &read_comm, OctetStr &write_comm, GenAddress &address, unsigned long &t,
                          int &r, snmp_version &v)
{
    // An invalid target leaves all six outputs untouched, so callers must test the result before
    // using them.
    if (!validity)
        return 0;
    read_comm = read_community;
    write_comm = write_community;
    address = my_address;
    t = timeout;
    r = retries;
    v = version;
    return 1;
}

int CTarget::get_address(GenAddress &address) const
{
    address = my_address;
    return 1;
}

int CTarget::set_address(Address &address)
{
    my_address = GenAddress(address);
    validity = my_address.valid();
    return validity;
}
