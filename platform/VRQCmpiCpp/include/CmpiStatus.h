// CmpiStatus: the exception thrown toward the broker. It carries a CMPI
// return code and an optional message; the provider bases turn it into the
// CMPIStatus returned to the broker.
#ifndef CMPICPP_CMPISTATUS_H
#define CMPICPP_CMPISTATUS_H

#include <string>

#include "cmpidt.h"

namespace CmpiCpp {

class CmpiStatus {
public:
    CmpiStatus(CMPIrc rc) : _rc(rc) {}
    CmpiStatus(CMPIrc rc, const std::string &msg) : _rc(rc), _msg(msg), _hasMsg(true) {}
    CmpiStatus(CMPIrc rc, const char *msg) : _rc(rc), _msg(msg ? msg : ""), _hasMsg(msg != nullptr) {}
    // For codes held in plain integers.
    explicit CmpiStatus(int rc) : _rc(static_cast<CMPIrc>(rc)) {}
    CmpiStatus(int rc, const std::string &msg) : _rc(static_cast<CMPIrc>(rc)), _msg(msg), _hasMsg(true) {}

    CMPIrc getRC() const { return _rc; }
    const std::string &getMsg() const { return _msg; }
    bool hasMsg() const { return _hasMsg; }

    // Text for log lines: "CMPI_RC_ERR_NOT_FOUND (6)" or "... (6): message".
    std::string str() const;

    // Symbolic name of a CMPI return code ("CMPI_RC_OK", ...), or "CMPI_RC_<n>".
    static std::string rcName(CMPIrc rc);

private:
    CMPIrc _rc;
    std::string _msg;
    bool _hasMsg = false;
};

} // namespace CmpiCpp

#endif
