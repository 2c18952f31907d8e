/*
 * Checks that an alert indication turns the values given to its setters into typed CMPI
 * properties, and that a later indication gets a higher id. The same object is then sent through
 * mp_event_gen with the journal variable unset, writable and impossible to open. A second case
 * builds the computer system path with the host name taken from the environment.
 */
#include "DataStore.h"
#include "OrvaAlertIndication.h"
#include "VRQUtil.h"

#include "vtest.h"

#include <gtest/gtest.h>

using namespace CmpiCpp;

namespace {

TEST(OrvaAlertIndication, SettersWriteTypedPropertiesAndIdsIncrease)
{
    vtest::TempDir d("alert");
    setenv("VRQ_LOGFILE", (d / "log.txt").c_str(), 1);
    Logger log("T");
    VRQ::OrvaAlertIndication a(log, "VRQ_TestIndication", "root/orvq", 5);
    VRQ::OrvaAlertIndication b(log, "VRQ_TestIndication", "root/orvq", 2);
    EXPECT_GT(b.getId(), a.getId());
    a.setDescription("d");
    a.setAlertingManagedElement("//h/root/orvq:X.Id=\"1\"");
    a.setAlertingElementFormat(2);
    a.setAlertType(5);
    a.setEventCategory(7);
    a.setProbableCause(12);
    a.setRecommendedActions("act");
    a.setHWSerialNumber("Corvel Controller:SN1");
    a.setNetworkIPAddress(CmpiContext()); // no entry: left out
    CmpiInstance i = a.getInstance();
    EXPECT_EQ(i.getClassName().str(), "VRQ_TestIndication");
    EXPECT_EQ(i.getPath().getNameSpace().str(), "root/orvq");
    // The severity was given to the constructor, not to a setter. Wrapping each expected value in
    // its CMPI type states the width as well as the number.
    EXPECT_EQ(i.getProperty("PerceivedSeverity"), CmpiData(CMPIUint16(5)));
    EXPECT_EQ(i.getProperty("AlertingElementFormat"), CmpiData(CMPIUint16(2)));
    EXPECT_EQ(i.getProperty("EventCategory"), CmpiData(CMPIUint32(7)));
    // The identifier is published as text, though getId returns a number.
    EXPECT_EQ(i.getProperty("IndicationIdentifier"), CmpiData(std::to_string(a.getId())));
    EXPECT_EQ(i.getProperty("HWSerialNumber"), CmpiData("Corvel Controller:SN1"));
    EXPECT_EQ(i.getProperty("RecommendedActions").getType(), CMPI_stringA);
    EXPECT_FALSE(i.hasProperty("NetworkIPAddress"));
    EXPECT_EQ(i.getProperty("IndicationTime").getType(), CMPI_dateTime);
    EXPECT_EQ(a.mp_event_gen(), 0); // no journal: nothing to do
    setenv("VRQ_EVENTJOURNAL", (d / "events.jsonl").c_str(), 1);
    EXPECT_EQ(a.mp_event_gen(), 0);
    std::string line = vtest::read_file(d / "events.jsonl");
    EXPECT_NE(line.find("\"class\":\"VRQ_TestIndication\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"id\":" + std::to_string(a.getId())), std::string::npos) << line;
    // The parent directory does not exist, so the journal cannot be opened. That is reported as
    // -1, unlike an unset variable, which counts as success.
    setenv("VRQ_EVENTJOURNAL", (d / "missing/dir/events.jsonl").c_str(), 1);
    EXPECT_EQ(a.mp_event_gen(), -1);
    unsetenv("VRQ_EVENTJOURNAL");
    unsetenv("VRQ_LOGFILE");
}

TEST(VRQUtil, ComputerSystemPathUsesTheHostName)
{
    setenv("VRQ_HOSTNAME", "cshost", 1);
    CmpiObjectPath p = VRQ::VRQUtil::getComputerSystemPath();
    // Cleared before the checks, which shows the path carries its own copy of the host name.
    unsetenv("VRQ_HOSTNAME");
    EXPECT_EQ(p.getClassName().str(), "VRQ_ComputerSystem");
    EXPECT_EQ(p.getNameSpace().str(), "root/orvq");
    EXPECT_EQ(p.getHost().str(), "cshost");
    EXPECT_EQ(p.getKey("CreationClassName"), CmpiData("VRQ_ComputerSystem"));
    EXPECT_EQ(p.getKey("Name"), CmpiData("cshost"));
}

} // namespace
