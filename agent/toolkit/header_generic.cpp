/*
 * Matches a request name against the single instance of a scalar variable and, on success,
 * rewrites the name to that instance.
 */
#include "header_generic.h"

#include <cstring>

int header_generic(struct variable *vp, oid *name, size_t *length, int exact, size_t *var_len,
                   WriteMethod **write_method)
{
    oid newname[MAX_OID_LEN];
    if (vp->namelen + 1 > MAX_OID_LEN)
        return MATCH_FAILED;
    memcpy(newname, vp->name, vp->namelen * sizeof(oid));
    newname[vp->namelen] = 0;
    // For a next request on the object itself, object < object.0 matches; asking from object.0
    // compares equal and fails.
    int result = snmp_oid_compare(name, *length, newname, vp->namelen + 1);
    if ((exact && result != 0) || (!exact && result >= 0))
        return MATCH_FAILED;
    memcpy(name, newname, (vp->namelen + 1) * sizeof(oid));
    *length = vp->namelen + 1;
    if (write_method)
        *write_method = nullptr;
    if (var_len)
        *var_len = sizeof(long);
    return MATCH_SUCCEEDED;
}
