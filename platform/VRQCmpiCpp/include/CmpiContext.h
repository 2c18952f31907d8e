// CmpiContext: the broker's invocation context.
//
// Wrapping a broker context (as the provider bases do for each call) only
// borrows it: the broker releases it when the call returns. Every copy
// therefore owns a copy of the broker's context: a clone made through the
// context's function table or, where the broker does not clone contexts,
// one made by the broker's prepareAttachThread (released by detachThread).
// A copy that a provider keeps thus stays valid after the call. Copies of a
// copy share it; the last one releases it.
#ifndef CMPICPP_CMPICONTEXT_H
#define CMPICPP_CMPICONTEXT_H

#include <memory>
#include <string>

#include "CmpiData.h"
#include "CmpiName.h"
#include "cmpift.h"

namespace CmpiCpp {

class CmpiContext {
public:
    // No broker context (upcalls then pass NULL).
    CmpiContext() = default;
    // Borrows CTX for the duration of a broker call; copies are made through
    // BROKER when CTX cannot be cloned.
    CmpiContext(const CMPIBroker *broker, const CMPIContext *ctx);
    explicit CmpiContext(const CMPIContext *ctx);
    CmpiContext(const CmpiContext &other);
    CmpiContext &operator=(const CmpiContext &other);
    ~CmpiContext() = default;

    const CMPIContext *toCMPI() const;
    bool valid() const { return toCMPI() != nullptr; }

    // A context entry (for example CMPIInitNameSpace or CMPIPrincipal);
    // throws CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY) when absent.
    CmpiData getEntry(const CmpiName &name) const;
    // The entry as text, or "" when absent or not a text.
    std::string getEntryString(const CmpiName &name) const;

private:
    struct Holder;
    std::shared_ptr<Holder> _holder;
};

} // namespace CmpiCpp

#endif
