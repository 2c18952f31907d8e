// A test provider for brokers that have no hypervisor class of their own:
// "VMware_HypervisorSoftwareIdentity" in "root/cimv2", served from the
// host's fixture <root>/sim/cim/VMware_HypervisorSoftwareIdentity.json (the
// file cimbroker answers the class from).
#include "CollectionProvider.h"
#include "ElementHandler.h"
#include "ProviderModuleMain.h"
#include "vesk_util.h"

#include <nlohmann/json.hpp>

using namespace CmpiCpp;
using json = nlohmann::json;

namespace VRQ {

namespace {

// A typed fixture value: string, datetime, uint16; other types are left out.
bool toData(const json &v, CmpiData &out)
{
    // A missing type reads as "" and ends in the false branch. On false, out keeps its earlier
    // value, so callers must test the result before using it.
    const std::string type = v.value("type", "");
    if (type == "string")
        out = CmpiData(v["value"].get<std::string>());
    else if (type == "datetime")
        out = CmpiData(CmpiDateTime::fromString(v["value"].get<std::string>()));
    else if (type == "uint16")
        out = CmpiData(v["value"].get<CMPIUint16>());
    else
        return false;
    return true;
}

// Serves one entry of the fixture array. The provider creates it only for entries that have both
// "keys" and "properties", which the two getters index without a check.
class HypervisorIdentity : public ElementHandler {
public:
    static const std::string _name;
    HypervisorIdentity(Logger &log, const std::string &nameSpace, const json &fixture)
        : ElementHandler(log, nameSpace, _name), _fixture(fixture)
    {
    }
    CmpiObjectPath getPath() override
    {
        CmpiObjectPath p = makePath();
        CmpiData d;
        // Keys of an unsupported type are left out of the path. Sharing d between rounds does no
        // harm, because it is added only after toData has just set it.
        for (auto &k : _fixture["keys"].items())
            if (toData(k.value(), d))
                p.addKey(k.key(), d);
        return p;
    }
    CmpiInstance getInstance() override
    {
        CmpiInstance inst = makeInstance();
        CmpiData d;
        for (auto &p : _fixture["properties"].items())
            if (toData(p.value(), d))
                inst.addProperty(p.key(), d);
        return inst;
    }

private:
    // A copy, because the parsed array is local to the provider's constructor and is gone by the
    // time requests arrive.
    json _fixture;
};
const std::string HypervisorIdentity::_name = "VMware_HypervisorSoftwareIdentity";

} // namespace

class HypervisorTestProvider : public CollectionProvider {
public:
    static const std::string providerName;
    static const std::string providerNameSpace;
    // Fills the collection once, at construction. An unreadable or malformed fixture is logged and
    // leaves it empty, while the provider itself still comes up.
    HypervisorTestProvider(const CmpiBroker &broker, Logger &log) : CollectionProvider(broker, log)
    {
        std::string text;
        std::string file = vesk_path("/sim/cim/VMware_HypervisorSoftwareIdentity.json");
        if (vesk_read_file(file.c_str(), &text, 1u << 20) != 0) {
            _log.error("no hypervisor fixture %s", file.c_str());
            return;
        }
        // With exceptions turned off, a syntax error yields a discarded value. That is not an
        // array, so the next test reports it along with valid JSON of another shape.
        json all = json::parse(text, nullptr, false);
        if (!all.is_array()) {
            _log.error("hypervisor fixture %s is not a JSON array", file.c_str());
            return;
        }
        // Entries of another class, or without keys or properties, are passed over without a log
        // line.
        for (const auto &i : all)
            if (i.is_object() && i.value("class", "") == HypervisorIdentity::_name && i.contains("keys") &&
                i.contains("properties"))
                _managedCollection.createInstance(new HypervisorIdentity(_log, providerNameSpace, i));
    }
};
const std::string HypervisorTestProvider::providerName = "VRQHypervisorTest";
const std::string HypervisorTestProvider::providerNameSpace = "root/cimv2";

} // namespace VRQ

// The name given here is used again, qualified with VRQ::, by the module macro below, so the two
// must change together.
VRQ_DECLARE_AUTOSTART(VRQ_AutoStartHypervisorTest, VRQ::HypervisorTestProvider, 0)
VRQ_PROVIDER_MODULE(VRQ::HypervisorTestProvider, VRQ::VRQ_AutoStartHypervisorTest, VRQHypervisorTest)
