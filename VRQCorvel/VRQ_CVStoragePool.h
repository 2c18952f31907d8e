// The pools of a controller: CIM classes "VRQ_CVPrimordialPool" (the raw
// capacity of all its drives) and "VRQ_CVStoragePool" (the pool of one
// configured array, by array id). The two differ only in data: one class
// over two descriptors.
#ifndef VRQCORVEL_VRQ_CVSTORAGEPOOL_H
#define VRQCORVEL_VRQ_CVSTORAGEPOOL_H

#include "StorageModel.h"

namespace VRQ {

struct PoolDescriptor {
    const char *name;
    // Whether the array id follows in InstanceID, ElementName and PoolID
    // (else ElementName ends in ": Primordial Pool").
    bool ofArray;
};

class PoolElement : public ControllerElement {
public:
    std::string getArrayID() const { return _arrayID; }

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;

protected:
    PoolElement(Logger &log, const std::string &nameSpace, const std::string &className, int id,
                const std::string &arrayID, CorvelController *cv, const PoolDescriptor &descriptor)
        : ControllerElement(log, nameSpace, className, id, cv), _arrayID(arrayID), _descriptor(descriptor)
    {
    }

private:
    std::string instanceID() const;

    const std::string _arrayID;
    const PoolDescriptor &_descriptor;
};

template <const PoolDescriptor &D>
class DescribedPool : public PoolElement {
public:
    static const std::string _name;
    // The primordial pool of the controller.
    DescribedPool(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, CorvelController *cv)
        : PoolElement(log, nameSpace, _name, internalCVControllerNumber, "", cv, D)
    {
    }
    // The pool of ARRAY.
    DescribedPool(Logger &log, const std::string &nameSpace, int internalCVControllerNumber, CorvelQCUArray &array,
                  CorvelController *cv)
        : PoolElement(log, nameSpace, _name, internalCVControllerNumber, array.getArrayID(), cv, D)
    {
    }
};

template <const PoolDescriptor &D>
const std::string DescribedPool<D>::_name = D.name;

inline constexpr PoolDescriptor VRQ_CVPrimordialPoolDescriptor{"VRQ_CVPrimordialPool", false};
inline constexpr PoolDescriptor VRQ_CVStoragePoolDescriptor{"VRQ_CVStoragePool", true};
using VRQ_CVPrimordialPool = DescribedPool<VRQ_CVPrimordialPoolDescriptor>;
using VRQ_CVStoragePool = DescribedPool<VRQ_CVStoragePoolDescriptor>;

} // namespace VRQ

#endif
