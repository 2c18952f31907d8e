// CmpiEnumeration: the values an upcall returned (instances or object
// paths), copied out of the broker's enumeration.
#ifndef CMPICPP_CMPIENUMERATION_H
#define CMPICPP_CMPIENUMERATION_H

#include <cstddef>
#include <vector>

#include "CmpiData.h"

namespace CmpiCpp {

class CmpiEnumeration {
public:
    CmpiEnumeration() = default;
    explicit CmpiEnumeration(std::vector<CmpiData> items) : _items(std::move(items)) {}

    bool hasNext() const { return _next < _items.size(); }
    // Throws CmpiStatus(CMPI_RC_ERR_NOT_FOUND) past the end.
    CmpiData getNext();
    size_t size() const { return _items.size(); }
    const std::vector<CmpiData> &items() const { return _items; }

private:
    std::vector<CmpiData> _items;
    size_t _next = 0;
};

} // namespace CmpiCpp

#endif
