/*
 * Builds a list of firmware records and hands them out one at a time. getFirstData rebuilds the
 * list from the SMBIOS system ROM and the fixture's firmware lines, resets the position and ends
 * in getNextData, which copies out one record per call until it returns MRA_STATUS_NO_NEXT. The
 * two share _records and _next, so getNextData before getFirstData finds an empty list. A null
 * record fails before that state is touched.
 */
#include "SFWMRA.h"

#include "BaseServerFixture.h"
#include "smbios_vmw.h"

#include <cstdio>
#include <cstring>

namespace {

std::optional<std::string> present(const std::string &s)
{
    if (s.empty() || s == "-" || s == SMBIOS_UNDEFINED_STR)
        return std::nullopt;
    return s;
}

// "mm/dd/yyyy" as midnight UTC.
std::optional<time_t> smbiosDate(const std::string &text)
{
    int m = 0, d = 0, y = 0;
    char extra = 0;
    // The trailing %c catches extra text: "03/15/2021" converts three items and passes,
    // "03/15/2021x" converts four and is refused.
    if (sscanf(text.c_str(), "%2d/%2d/%4d%c", &m, &d, &y, &extra) != 3 || m < 1 || m > 12 || d < 1 || d > 31 ||
        y < 1970)
        return std::nullopt;
    struct tm tm {};
    // struct tm counts years from 1900 and months from 0, so 03/15/2021 becomes tm_year 121 and
    // tm_mon 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    return timegm(&tm);
}

bool systemRom(Logger &log, const BaseServerFixture &f, SFWMRADataObject &r)
{
    SMBIOS_BIOS_INFORMATION bios;
    if (!firstSmbiosRecord(log, SMBIOS_TYPE_BIOS, &bios, sizeof bios))
        return false;
    // strnlen stops at the array size, so a field that fills its array without a terminator is not
    // read past its end.
    std::string version(bios.version, strnlen(bios.version, sizeof bios.version));
    std::string date(bios.releaseDate, strnlen(bios.releaseDate, sizeof bios.releaseDate));
    r.caption = "System ROM";
    r.elementName = "System ROM";
    r.version = present(version);
    if (r.version)
        r.identityInfo = *r.version + (present(date) ? " " + date : "");
    r.releaseDate = smbiosDate(date);
    r.majorMinor = f.text("rom.majorMinor");
    if (std::optional<uint32_t> b = f.number("rom.boot", 255))
        r.bootIndicator = *b;
    r.active = true;
    return true;
}

} // namespace

SFWMRA::SFWMRA(Logger &log) : _log(log) { _log.appendLogSource(":SFWMRA"); }
SFWMRA::~SFWMRA() = default;

MRAStatusEnum SFWMRA::getFirstData(SFWMRADataObject *record)
{
    if (!record)
        return MRA_STATUS_FAILED;
    _records.clear();
    _next = 0;
    BaseServerFixture f(_log);
    SFWMRADataObject rom;
    if (systemRom(_log, f, rom))
        _records.push_back(rom);
    for (const std::string &line : f.all("firmware")) {
        std::vector<std::string> v;
        if (!BaseServerFixture::fields(line, 8, v)) {
            _log.error("%s: firmware: more than 8 fields: %s", BaseServerFixture::path().c_str(), line.c_str());
            // Drops just this line; the remaining firmware lines still load.
            continue;
        }
        SFWMRADataObject r;
        r.caption = present(v[0]);
        r.elementName = present(v[1]);
        r.version = present(v[2]);
        r.majorMinor = present(v[3]);
        r.identityInfo = present(v[4]);
        if (std::optional<uint32_t> t = present(v[5]) ? BaseServerFixture::parseNumber(v[5]) : std::nullopt)
            r.releaseDate = static_cast<time_t>(*t);
        if (std::optional<uint32_t> b = present(v[6]) ? BaseServerFixture::parseNumber(v[6], 255) : std::nullopt)
            r.bootIndicator = *b;
        // Text other than "1" or "true" stores false, while "-" or an empty field leaves active
        // unset.
        if (present(v[7]))
            r.active = v[7] == "1" || v[7] == "true";
        _records.push_back(r);
    }
    return getNextData(record);
}

MRAStatusEnum SFWMRA::getNextData(SFWMRADataObject *record)
{
    if (!record)
        return MRA_STATUS_FAILED;
    if (_next >= _records.size())
        return MRA_STATUS_NO_NEXT;
    *record = _records[_next++];
    return MRA_STATUS_SUCCESS;
}

SFWMRA *sfwMRAFactory(Logger &log)
{
    BaseServerFixture f(log);
    if (f.flag("fail.sfw").value_or(false))
        return nullptr;
    // No reference is kept here, so the caller has to delete the object.
    return new SFWMRA(log);
}
