#include "MPMRA.h"

#include "vesk_util.h"


MPMRA::MPMRA(Logger &log) : _log(log) { _log.appendLogSource(":MPMRA"); }
MPMRA::~MPMRA() = default;

std::string MPMRA::hostNamePath() { return vesk_path("/sim/mp-hostname"); }

int MPMRA::setHostName(const std::string &hostName)
{
    if (hostName.empty() || hostName.size() > 255) {
        _log.error("host name of %zu bytes refused", hostName.size());
        return 1;
    }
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

MPMRA *mpMRAFactory(Logger &log) { return new MPMRA(log); }
