/*
 * Gives handlers their shared identity: class-tagged logging, a keyless base path and new
 * instances built on the handler's own path.
 */
#include "ElementHandler.h"

#include "VRQUtil.h"

using namespace CmpiCpp;

namespace VRQ {

CmpiBroker handlerBroker()
{
    return CmpiBroker(VRQUtil::getBroker());
}

HandlerCore::HandlerCore(Logger &log, const std::string &nameSpace, const std::string &className)
    : _nameSpace(nameSpace), _log(log), _className(className), _hostName(VRQUtil::getHostName())
{
    // Changes this handler's own logger member, so its lines carry the class name.
    _log.appendLogSource(":" + _className);
    _log.info("cxtor()");
}

HandlerCore::~HandlerCore()
{
    _log.info("dxtor()");
}

CmpiObjectPath HandlerCore::makePath() const
{
    CmpiObjectPath p = makeCmpiObjectPath(handlerBroker(), _nameSpace, _className);
    p.setHost(_hostName);
    return p;
}

void ElementHandler::manageDynamic(bool indicationsEnabled, const CmpiContext &)
{
    _log.info("manageDynamic()");
    if (indicationsEnabled)
        _log.info("indications enabled");
}

CmpiInstance ElementHandler::makeInstance()
{
    // getPath is virtual, so the instance gets the keys the concrete class adds.
    return makeCmpiInstance(handlerBroker(), getPath());
}

} // namespace VRQ
