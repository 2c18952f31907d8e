// The aggregate product of a partitioned system and the server product of
// each of its blades.
#include "BaseServerHandlers.h"

using namespace CmpiCpp;

namespace VRQ {

const std::string VRQ_AggregateProduct::_name = "VRQ_AggregateProduct";
const std::string VRQ_ServerProduct::_name = "VRQ_ServerProduct";

namespace {

// Getters of Vendor, Name, SKUNumber, IdentifyingNumber and Version.
template <class Record> struct ProductGetters {
    using Getter = MRAStatusEnum (Record::*)(std::string &) const;
    // All five share one pointer type, so the compiler can't tell them apart: an initialiser must
    // list them in exactly this order.
    Getter vendor, name, sku, identifying, version;
};

// Member pointers only, with no object bound: the record is supplied at each call, so one constant
// table serves every instance of the class.
const ProductGetters<ComputerSystemMRADataObject> systemProduct = {
    &ComputerSystemMRADataObject::getSystemManufacturer, &ComputerSystemMRADataObject::getSystemProductName,
    &ComputerSystemMRADataObject::getSystemSKUNumber, &ComputerSystemMRADataObject::getSystemSerialNumber,
    &ComputerSystemMRADataObject::getSystemHardwareVersion};
const ProductGetters<ComputerSystemChassisMRADataObject> bladeProduct = {
    &ComputerSystemChassisMRADataObject::getChassisManufacturer, &ComputerSystemChassisMRADataObject::getChassisVersion,
    &ComputerSystemChassisMRADataObject::getChassisSKUNumber,
    &ComputerSystemChassisMRADataObject::getChassisSerialNumber,
    &ComputerSystemChassisMRADataObject::getChassisVersion};

// The path arrives by value, is filled with keys and returned, so the caller's makePath() result
// can be passed directly. The SKU getter is not used here: SKUNumber is a plain property and not
// part of the product's identity.
template <class Record>
CmpiObjectPath productPath(CmpiObjectPath p, const Record &r, const ProductGetters<Record> &g)
{
    addKeyIfRead(p, "Vendor", r, g.vendor);
    addKeyIfRead(p, "Name", r, g.name);
    addKeyIfRead(p, "IdentifyingNumber", r, g.identifying);
    addKeyIfRead(p, "Version", r, g.version);
    return p;
}

// Uses the same record and getter table as productPath, so the key properties agree with the path
// the instance is made from.
template <class Record>
CmpiInstance productInstance(const CmpiObjectPath &path, const Record &r, const ProductGetters<Record> &g)
{
    CmpiInstance inst = makeCmpiInstance(handlerBroker(), path);
    addIfRead(inst, "Vendor", r, g.vendor);
    addIfRead(inst, "Name", r, g.name);
    addIfRead(inst, "SKUNumber", r, g.sku);
    addIfRead(inst, "IdentifyingNumber", r, g.identifying);
    addIfRead(inst, "Version", r, g.version);
    return inst;
}

} // namespace

CmpiObjectPath VRQ_AggregateProduct::getPath()
{
    return productPath(makePath(), _computerSystemMRADataObject, systemProduct);
}

CmpiInstance VRQ_AggregateProduct::getInstance()
{
    // The path is built first because makeCmpiInstance needs it, with its keys already in place.
    return productInstance(getPath(), _computerSystemMRADataObject, systemProduct);
}

CmpiObjectPath VRQ_ServerProduct::getPath()
{
    // Reads the chassis record, not the computer-system record, so each blade's product is
    // identified by its own chassis data.
    return productPath(makePath(), _computerSystemChassisMRADataObject, bladeProduct);
}

CmpiInstance VRQ_ServerProduct::getInstance()
{
    return productInstance(getPath(), _computerSystemChassisMRADataObject, bladeProduct);
}

} // namespace VRQ
