// Base of an element handler: one object per CIM instance of one class.
//
// A handler class derives from ElementHandler, declares its CIM class name as
// a static `_name` and passes it on; the base keeps the namespace and a copy
// of the provider's logger whose source ends in ":" and the class name, logs
// "cxtor()" and "dxtor()", and answers getClassName(). The class itself adds
// its keys to makePath() and its properties to makeInstance().
#ifndef VRQHANDLERS_ELEMENTHANDLER_H
#define VRQHANDLERS_ELEMENTHANDLER_H

#include "CmpiArrays.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"
#include "VRQCmpi.h"

#include <string>

namespace VRQ {

// The broker the framework keeps for the process, for the wrapper's makers.
CmpiCpp::CmpiBroker handlerBroker();

// Namespace, logger and class name of a handler (element or association).
class HandlerCore {
public:
    // CLASSNAME is the class's static name: it must outlive the handler.
    HandlerCore(Logger &log, const std::string &nameSpace, const std::string &className);
    ~HandlerCore();
    HandlerCore(const HandlerCore &) = delete;
    HandlerCore &operator=(const HandlerCore &) = delete;

    const std::string &className() const { return _className; }
    // A path in the namespace, of the class, with the local host name (read
    // once, when the handler is made) and no keys yet.
    CmpiCpp::CmpiObjectPath makePath() const;

protected:
    const std::string _nameSpace;
    Logger _log;

private:
    const std::string &_className;
    const std::string _hostName;
};

class ElementHandler : public CmpiManagedInstance, protected HandlerCore {
public:
    CmpiCpp::CmpiName getClassName() override { return className(); }

    // The periodic operation of the handler shape: logs "manageDynamic()"
    // and, when INDICATIONSENABLED, "indications enabled". A class with a
    // roll-up of its own declares its own manageDynamic.
    void manageDynamic(bool indicationsEnabled, const CmpiCpp::CmpiContext &context);

protected:
    ElementHandler(Logger &log, const std::string &nameSpace, const std::string &className)
        : HandlerCore(log, nameSpace, className)
    {
    }
    // A new instance on this handler's getPath().
    CmpiCpp::CmpiInstance makeInstance();
};

} // namespace VRQ

#endif
