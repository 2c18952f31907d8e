// libVRQSFWMRA: the system firmware images. The first record is the system
// ROM of the SMBIOS image (type 0: version, release date), with its boot
// indicator and major.minor text from the fixture keys "rom.boot" and
// "rom.majorMinor"; every fixture line
//   firmware = caption|element name|version|major.minor|identity|release (epoch seconds)|boot|active
// adds one more record ("-" or an empty field: not available).
#ifndef VRQ_SFWMRA_H
#define VRQ_SFWMRA_H

#include "Logger.h"
#include "MRAStatus.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

class SFWMRADataObject {
public:
    explicit SFWMRADataObject(Logger &) {}
    SFWMRADataObject() = default;

    MRAStatusEnum getSFWCaption(std::string &out) const { return mraGet(caption, out); }
    MRAStatusEnum getSFWElementName(std::string &out) const { return mraGet(elementName, out); }
    MRAStatusEnum getSFWVersion(std::string &out) const { return mraGet(version, out); }
    MRAStatusEnum getSFWMajorMinorVersion(std::string &out) const { return mraGet(majorMinor, out); }
    MRAStatusEnum getSFWIdentityInfo(std::string &out) const { return mraGet(identityInfo, out); }
    MRAStatusEnum getSFWReleaseDate(time_t &out) const { return mraGet(releaseDate, out); }
    // 1 legacy, 2 UEFI.
    MRAStatusEnum getSFWBootIndicator(unsigned &out) const { return mraGet(bootIndicator, out); }
    MRAStatusEnum getSFWActive(bool &out) const { return mraGet(active, out); }

    std::optional<std::string> caption, elementName, version, majorMinor, identityInfo;
    std::optional<time_t> releaseDate;
    std::optional<unsigned> bootIndicator;
    std::optional<bool> active;
};

class SFWMRA {
public:
    explicit SFWMRA(Logger &log);
    virtual ~SFWMRA();
    virtual MRAStatusEnum getFirstData(SFWMRADataObject *record);
    virtual MRAStatusEnum getNextData(SFWMRADataObject *record);

private:
    Logger _log;
    std::vector<SFWMRADataObject> _records;
    size_t _next = 0;
};

// Null when the fixture setting "fail.sfw" is on.
SFWMRA *sfwMRAFactory(Logger &log);

#endif
