// libVRQMPMRA, management-processor data: the host name that the management
// processor reports for its server. In this build it is kept in
// "<root>/sim/mp-hostname".
#ifndef VRQ_MPMRA_H
#define VRQ_MPMRA_H

#include "Logger.h"

#include <string>

class MPMRA {
public:
    explicit MPMRA(Logger &log);
    virtual ~MPMRA();
    // 0 when stored; 1 for a name that is empty, longer than 255 bytes or not
    // printable; 2 when it cannot be written.
    virtual int setHostName(const std::string &hostName);

    static std::string hostNamePath();

private:
    Logger _log;
};

MPMRA *mpMRAFactory(Logger &log);

#endif
