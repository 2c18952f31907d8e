// A controller data library over a fixture written by the test.
#ifndef CORVEL_TEST_FIXTURE_H
#define CORVEL_TEST_FIXTURE_H

#include "CorvelMRA.h"
#include "ElementHandler.h"
#include "../vrqcommon/env_guard.h"
#include "vtest.h"

#include <memory>
#include <nlohmann/json.hpp>

// Gives a test a controller library that reads its state from a JSON file in a temporary
// directory. The members depend on their order: dir comes first because the guards build their
// paths from it, and the log and library are made after the guards and destroyed before them.
// Calling one() writes a state, creates the library on the first call and returns its first
// controller, while write() alone changes the state under a library already in use.
struct CorvelLibrary {
    vtest::TempDir dir{"corvelmra"};
    EnvGuard fixture{"VRQ_CORVELFIXTURE", dir / "controllers.json"};
    EnvGuard journal{"VRQ_CORVELIDENTIFYJOURNAL", dir / "identify.jsonl"};
    EnvGuard logFile{"VRQ_LOGFILE", dir / "log.txt"};
    EnvGuard hostName{"VRQ_HOSTNAME", "hosta"};
    Logger log{"test"};
    std::unique_ptr<InternalCorvelControllerMRA> mra;

    // Writes DOC as the fixture (whole, through a rename).
    void write(const nlohmann::json &doc)
    {
        vtest::write_file(dir / "new.json", doc.dump());
        rename((dir / "new.json").c_str(), (dir / "controllers.json").c_str());
    }
    // Writes a fixture of one controller with DATA and the given lists.
    CorvelController *one(const nlohmann::json &data, const nlohmann::json &physicalDisks = nlohmann::json::array(),
                          const nlohmann::json &logicalDisks = nlohmann::json::array(),
                          const nlohmann::json &enclosures = nlohmann::json::array())
    {
        // The extra braces make "controllers" an array holding one object, and the pairs inside
        // become that object's fields.
        write({{"controllers",
                {{{"id", "c"},
                  {"data", data},
                  {"physicalDisks", physicalDisks},
                  {"logicalDisks", logicalDisks},
                  {"enclosures", enclosures}}}}});
        if (!mra)
            mra.reset(internalCorvelControllerMRAFactory(log));
        CorvelController *c = mra->getFirstData();
        if (c) {
            // The state just written is also stored as the last known one, so a later comparison
            // starts from it.
            c->setLastCVData(c->getCVData());
            c->setLastAllPhysicalDisks(c->getAllPhysicalDisks());
            c->setLastLogicalDisks(c->getAllLogicalDisks());
            c->setLastAllEnclosures(c->getAllEnclosures());
        }
        return c;
    }
    std::string logText() const { return vtest::read_file(dir / "log.txt"); }
};

// A handler end of a fixed path, for the association tests.
class End : public VRQ::ElementHandler {
public:
    inline static const std::string _name = "VRQT_End";
    End(Logger &log, const std::string &id) : ElementHandler(log, "root/orvq", _name), _id(id) {}
    CmpiCpp::CmpiObjectPath getPath() override
    {
        CmpiCpp::CmpiObjectPath p = makePath();
        p.addKey("Id", _id);
        return p;
    }
    CmpiCpp::CmpiInstance getInstance() override { return makeInstance(); }

private:
    std::string _id;
};

#endif
