// Result codes of the data-source libraries' getters and walks.
#ifndef VRQ_MRASTATUS_H
#define VRQ_MRASTATUS_H

#include <optional>

enum MRAStatusEnum {
    MRA_STATUS_SUCCESS = 0,
    MRA_STATUS_DATA_NOT_AVAILABLE = 1,
    MRA_STATUS_NO_NEXT = 2,
    MRA_STATUS_FAILED = 3,
    MRA_STATUS_FORCE_NOT_SUPPORTED = 4
};

// A getter over an optional field: the value and success when it is set,
// else "not available" with OUT untouched.
template <class T, class U>
inline MRAStatusEnum mraGet(const std::optional<T> &field, U &out)
{
    if (!field)
        return MRA_STATUS_DATA_NOT_AVAILABLE;
    out = static_cast<U>(*field);
    return MRA_STATUS_SUCCESS;
}

#endif
