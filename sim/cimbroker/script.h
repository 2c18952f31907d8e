// The command language of cimbroker (see README.md): one command per line.
#ifndef CIMBROKER_SCRIPT_H
#define CIMBROKER_SCRIPT_H

#include <istream>
#include <string>

#include "broker.h"

namespace cimbroker {

class Interpreter {
public:
    Interpreter(Broker &broker, Output &out, const std::string &defaultNamespace = "root/orvq")
        : _broker(broker), _out(out), _ns(defaultNamespace) {}

    // Runs one line. Returns false after a syntax or load error (the error
    // line has been written); CIM errors are reported and return true.
    bool runLine(const std::string &line, int lineNo);
    // Runs every line; stops at the first syntax or load error.
    bool runStream(std::istream &in);

    // Some command answered with a code other than CMPI_RC_OK.
    bool anyFailed() const { return _failed; }

private:
    void status(const std::string &op, const OpResult &r, size_t count);
    void items(const std::string &op, const OpResult &r);

    Broker &_broker;
    Output &_out;
    std::string _ns;
    bool _failed = false;
};

} // namespace cimbroker

#endif
