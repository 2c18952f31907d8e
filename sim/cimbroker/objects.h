// The broker's encapsulated CMPI objects. Each is a small C-ABI shell (hdl,
// ft) around a wrapper value. Objects made while a provider call runs belong
// to that call's arena and are freed when the call returns, as a real broker
// does; clones belong to whoever asked for them and live until released.
#ifndef CIMBROKER_OBJECTS_H
#define CIMBROKER_OBJECTS_H

#include <mutex>
#include <string>
#include <vector>

#include "CmpiCpp.h"
#include "cmpift.h"

namespace cimbroker {

struct Object;

// The objects of one provider call.
class Arena {
public:
    // Becomes the current arena of this thread until destroyed.
    Arena();
    ~Arena();
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    void add(Object *o);
    void remove(Object *o);

    // Objects made outside any call (a provider using a kept context on a
    // thread of its own) are freed when the process ends.
    static Arena &orphans();

private:
    struct Detached {};
    explicit Arena(Detached);
    std::mutex _mutex;
    Object *_first = nullptr; // the objects, a list linked through them
    Arena *_outer;
    bool _current;
};

struct Object {
    virtual ~Object() = default;
    Arena *arena = nullptr;
    Object *prev = nullptr, *next = nullptr; // in the arena's list
};

// Registers O with the current arena (no arena: the caller owns it).
void adopt(Object *o);
// Frees O (the release function of every type).
void releaseObject(Object *o);

CMPIString *newString(const std::string &s);
CMPIArray *newArray(const CmpiCpp::CmpiArray &a);
CMPIDateTime *newDateTime(const CmpiCpp::CmpiDateTime &dt);
CMPIObjectPath *newObjectPath(const CmpiCpp::CmpiObjectPath &p);
CMPIInstance *newInstance(const CmpiCpp::CmpiInstance &i);
CMPIArgs *newArgs(const CmpiCpp::CmpiArgs &a);
CMPIEnumeration *newEnumeration(const std::vector<CmpiCpp::CmpiData> &items);
CMPIContext *newContext(const std::string &nameSpace);
// A copy of broker context CTX that belongs to the caller (NULL for a
// foreign context); released through its release function.
CMPIContext *copyContext(const CMPIContext *ctx);
CMPISelectExp *newSelectExp(const std::string &query);

// What a provider returned through one result.
struct ResultSink {
    std::vector<CmpiCpp::CmpiData> items;
    bool done = false;
};
CMPIResult *newResult(ResultSink *sink);

// The wrapper values behind broker objects (NULL for foreign objects).
CmpiCpp::CmpiInstance *instanceValue(const CMPIInstance *i);
CmpiCpp::CmpiObjectPath *pathValue(const CMPIObjectPath *p);
CmpiCpp::CmpiArgs *argsValue(const CMPIArgs *a);

// Copies of the values behind broker objects: taken directly from objects
// of this broker, read through the function tables of foreign ones (reading
// makes broker objects in the current arena: a result of many instances
// would fill it).
CmpiCpp::CmpiObjectPath copyValue(const CMPIObjectPath *p);
CmpiCpp::CmpiInstance copyValue(const CMPIInstance *i);
CmpiCpp::CmpiArgs copyValue(const CMPIArgs *a);
// The wrapper value of D, the same way.
CmpiCpp::CmpiData readData(const CMPIData &d);

// A CMPI value of TYPE as a wrapper value, read as brokers read the values
// handed to them: a CMPI_chars VALUE is the text; NULL VALUE gives a null.
CmpiCpp::CmpiData dataFromValue(const CMPIValue *value, CMPIType type);
// A wrapper value as CMPIData, with broker objects in the current arena.
CMPIData dataToCMPI(const CmpiCpp::CmpiData &d);

CMPIStatus okStatus();
CMPIStatus errorStatus(CMPIrc rc, const std::string &msg);

} // namespace cimbroker

#endif
