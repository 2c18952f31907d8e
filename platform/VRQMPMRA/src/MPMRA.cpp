/*
 * Turns the fixture's "mp" lines into records and hands them out one by one. getFirstData parses
 * the lines into _records and rewinds _next; getNextData then copies from that snapshot, so a walk
 * has to begin with getFirstData, and two walks on one object would disturb each other. The
 * refresh calls bypass the snapshot: they parse the fixture again and copy one group of fields
 * into the caller's record, found by its index. setHostName stands apart and writes a file of its
 * own.
 */
#include "MPMRA.h"

#include "BaseServerFixture.h"
#include "vesk_util.h"

namespace {

const size_t kFields = 26;

std::optional<std::string> present(const std::string &s)
{
    if (s.empty() || s == "-")
        return std::nullopt;
    return s;
}

// A number no greater than MAX from a present field.
template <class T> std::optional<T> numberField(const std::string &s, uint32_t max)
{
    if (!present(s))
        return std::nullopt;
    // A number that is refused here comes back just like an absent field, so the caller sees no
    // difference between the two.
    std::optional<uint32_t> n = BaseServerFixture::parseNumber(s, max);
    if (!n)
        return std::nullopt;
    // The cast loses nothing as long as the caller's max fits T, as UINT16_MAX does for uint16_t.
    return static_cast<T>(*n);
}

// Keeps empty pieces: "a,,b" gives three, and an empty string gives one empty piece. At the last
// piece end is npos, and substr clips the oversized count to the end of the text.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

// "address/prefix/source/state;..." into the four managed-address lists.
bool managedAddresses(const std::string &text, MPMRADataObject &r)
{
    // The lists are built locally and assigned together at the end, so they stay parallel (entry i
    // of each describes the same address) and a refused text leaves r without any of them.
    std::vector<std::string> addrs;
    std::vector<uint16_t> prefixes, sources, states;
    for (const std::string &entry : split(text, ';')) {
        std::vector<std::string> f = split(entry, '/');
        std::optional<uint16_t> p, so, st;
        // The size test must come first, as it guards f[0] to f[3]. "A/64/2/1" passes with prefix
        // 64, source 2 and state 1; a trailing ';' yields an empty entry of one field and so
        // refuses the text.
        if (f.size() != 4 || f[0].empty() || !(p = numberField<uint16_t>(f[1], 128)) ||
            !(so = numberField<uint16_t>(f[2], 2)) || !(st = numberField<uint16_t>(f[3], 3)))
            return false;
        addrs.push_back(f[0]);
        prefixes.push_back(*p);
        sources.push_back(*so);
        states.push_back(*st);
    }
    r.managedAddresses = addrs;
    r.managedPrefixes = prefixes;
    r.managedSources = sources;
    r.managedStates = states;
    return true;
}

// Strict in some places and lenient in others: too many fields, a bad protocol or a bad managed
// address refuse the line, while an unusable number just leaves its field unset. On failure r may
// be partly filled, so callers pass a temporary. The index counts from 0, the log messages from 1.
bool parseRecord(Logger &log, const std::string &line, size_t index, MPMRADataObject &r)
{
    std::vector<std::string> v;
    // The fixed indexes up to v[25] below rely on this call delivering kFields entries.
    if (!BaseServerFixture::fields(line, kFields, v)) {
        log.error("%s: mp: more than %zu fields: %s", BaseServerFixture::path().c_str(), kFields, line.c_str());
        return false;
    }
    r = MPMRADataObject();
    r.index = index;
    r.productName = present(v[0]);
    r.firmwareFamily = present(v[1]);
    r.fwVersion = present(v[2]);
    r.fwDate = numberField<time_t>(v[3], UINT32_MAX);
    r.hwVersion = numberField<uint32_t>(v[4], UINT32_MAX);
    // The limit of 3 still lets 0 and 1 through, so the value is compared with the two
    // enumerators; anything else leaves enabled unset.
    if (std::optional<uint32_t> e = numberField<uint32_t>(v[5], 3))
        if (*e == Enabled || *e == Disabled)
            r.enabled = static_cast<mpEnabledEnum>(*e);
    r.hostName = present(v[6]);
    r.uid = present(v[7]);
    r.url = present(v[8]);
    r.type = numberField<uint16_t>(v[9], 11);
    r.ipv4 = present(v[10]);
    r.ipv4Mask = present(v[11]);
    r.ipv4Gateway = present(v[12]);
    r.ipv6 = present(v[13]);
    r.ipv6Prefix = numberField<uint16_t>(v[14], 128);
    r.ipv6Source = numberField<uint16_t>(v[15], 2);
    r.ipv6State = numberField<uint16_t>(v[16], 3);
    r.ipv6Gateway = present(v[17]);
    r.mac = present(v[18]);
    if (present(v[19])) {
        std::vector<mpProtoEnum> protocols;
        for (const std::string &p : split(v[19], ',')) {
            // WSMAN is the highest protocol number and serves as the limit. "0,1,4" gives HTTP,
            // SSH and WBEM.
            std::optional<uint32_t> n = BaseServerFixture::parseNumber(p, WSMAN);
            if (!n) {
                log.error("mp %zu: protocol %s refused", index + 1, p.c_str());
                return false;
            }
            protocols.push_back(static_cast<mpProtoEnum>(*n));
        }
        r.protocols = protocols;
    }
    // nicCondition is not optional: without a usable number it keeps its default, UnknownNICCond.
    if (std::optional<uint32_t> nic = numberField<uint32_t>(v[20], FailedNICCond))
        r.nicCondition = static_cast<mpNICCondEnum>(*nic);
    r.loginThreshold = numberField<uint16_t>(v[21], UINT16_MAX);
    // Present text other than "1" reads as false; an absent field stays unset, which the getter
    // can tell from false.
    if (present(v[22]))
        r.loginExceeded = v[22] == "1";
    r.selfTestError = numberField<uint32_t>(v[23], UINT32_MAX);
    if (present(v[24]))
        r.interfaceError = v[24] == "1";
    if (present(v[25]) && !managedAddresses(v[25], r)) {
        log.error("mp %zu: managed addresses %s refused", index + 1, v[25].c_str());
        return false;
    }
    return true;
}

} // namespace

MPMRA::MPMRA(Logger &log) : _log(log) { _log.appendLogSource(":MPMRA"); }
MPMRA::~MPMRA() = default;

std::string MPMRA::hostNamePath() { return vesk_path("/sim/mp-hostname"); }

int MPMRA::setHostName(const std::string &hostName)
{
    if (hostName.empty() || hostName.size() > 255) {
        _log.error("host name of %zu bytes refused", hostName.size());
        return 1;
    }
    // The range leaves out the space, control characters and bytes above ASCII. A newline inside
    // the name would break the one-line form of the file.
    for (unsigned char c : hostName)
        if (c < 0x21 || c > 0x7e) {
            _log.error("host name with a character 0x%02x refused", c);
            return 1;
        }
    std::string text = hostName + "\n";
    if (vesk_write_file_atomic(hostNamePath().c_str(), text.data(), text.size(), 0644) != 0) {
        _log.error("cannot write %s", hostNamePath().c_str());
        return 2;
    }
    return 0;
}

MRAStatusEnum MPMRA::getFirstData(MPMRADataObject *record)
{
    if (!record)
        return MRA_STATUS_FAILED;
    // The old snapshot goes before the fixture is read, so a repeated call starts over with
    // current data.
    _records.clear();
    _next = 0;
    BaseServerFixture f(_log);
    std::vector<std::string> lines = f.all("mp");
    for (size_t i = 0; i < lines.size(); i++) {
        MPMRADataObject r;
        // One malformed line fails the whole call, and *record is not touched.
        if (!parseRecord(_log, lines[i], i, r))
            return MRA_STATUS_FAILED;
        _records.push_back(r);
    }
    // With no "mp" lines this answers MRA_STATUS_NO_NEXT straight away.
    return getNextData(record);
}

MRAStatusEnum MPMRA::getNextData(MPMRADataObject *record)
{
    if (!record)
        return MRA_STATUS_FAILED;
    // _next stays put once the end is reached, so further calls keep answering MRA_STATUS_NO_NEXT.
    if (_next >= _records.size())
        return MRA_STATUS_NO_NEXT;
    *record = _records[_next++];
    return MRA_STATUS_SUCCESS;
}

bool MPMRA::currentRecord(size_t index, MPMRADataObject &out)
{
    BaseServerFixture f(_log);
    std::vector<std::string> lines = f.all("mp");
    // The index is a position, not an identity: after lines are added or removed above it, it
    // refers to whichever line stands there now.
    if (index >= lines.size()) {
        _log.error("mp %zu: no longer in the fixture", index + 1);
        return false;
    }
    return parseRecord(_log, lines[index], index, out);
}

// Parses into a local first, which is what keeps the caller's record whole on failure. COPY is a
// plain function pointer, so the lambdas passed in cannot capture anything.
int MPMRA::refresh(MPMRADataObject &record, void (*copy)(const MPMRADataObject &now, MPMRADataObject &record))
{
    MPMRADataObject now;
    if (!currentRecord(record.index, now))
        return 1;
    copy(now, record);
    return 0;
}

int MPMRA::getUpdatedMPStatus(MPMRADataObject &record)
{
    return refresh(record, [](const MPMRADataObject &now, MPMRADataObject &r) {
        // The optionals are copied as they are, so a value that has gone from the fixture becomes
        // unset in the record too.
        r.enabled = now.enabled;
        r.loginThreshold = now.loginThreshold;
        r.loginExceeded = now.loginExceeded;
        r.selfTestError = now.selfTestError;
        r.interfaceError = now.interfaceError;
        r.nicCondition = now.nicCondition;
    });
}

int MPMRA::getUpdatedMPFW(MPMRADataObject &record)
{
    return refresh(record, [](const MPMRADataObject &now, MPMRADataObject &r) {
        r.fwVersion = now.fwVersion;
        r.fwDate = now.fwDate;
    });
}

int MPMRA::getUpdatedMPIPAddresses(MPMRADataObject &record)
{
    return refresh(record, [](const MPMRADataObject &now, MPMRADataObject &r) {
        r.ipv4 = now.ipv4;
        r.ipv4Mask = now.ipv4Mask;
        r.ipv4Gateway = now.ipv4Gateway;
        r.ipv6 = now.ipv6;
        r.ipv6Prefix = now.ipv6Prefix;
        r.ipv6Source = now.ipv6Source;
        r.ipv6State = now.ipv6State;
        r.ipv6Gateway = now.ipv6Gateway;
        // These four lists are parallel and have to be refreshed together.
        r.managedAddresses = now.managedAddresses;
        r.managedPrefixes = now.managedPrefixes;
        r.managedSources = now.managedSources;
        r.managedStates = now.managedStates;
    });
}

mpNICCondEnum MPMRA::getUpdatedNicStatus(MPMRADataObject &record)
{
    MPMRADataObject now;
    // Unlike the other refresh calls, a failed read overwrites the record's field, so an old
    // condition does not linger.
    record.nicCondition = currentRecord(record.index, now) ? now.nicCondition : UnknownNICCond;
    return record.nicCondition;
}

MPMRA *mpMRAFactory(Logger &log)
{
    BaseServerFixture f(log);
    // An absent setting counts as off. The object returned below comes from new and belongs to the
    // caller.
    if (f.flag("fail.mp").value_or(false))
        return nullptr;
    return new MPMRA(log);
}
