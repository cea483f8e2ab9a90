/*
 * Tests how ARAPI reports an install or engagement to a tracking endpoint. The endpoint is a local
 * sandbox server, reached by mapping the report host to the sandbox port. The sandbox knows three
 * app records, so it can verify each report's signature. The tests initialize ARAPI with a store
 * id and four integers, wait on the main run loop for the records to arrive, and check parameters,
 * parameter order, the derived secret and the log lines. ARAPI state is shared across calls
 * through instanceARAPI(), so the fixture resets the identity mode on tear-down.
 */
#include "ar/ARAPI.h"

#include "identity/HardwareIdentifiers.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPSettings.h"
#include "sandbox/SandboxServer.h"
#include "support/DeviceFixture.h"

#include <memory>
#include <thread>

namespace quillet::testing {

using sandbox::SandboxAnswer;
using sandbox::SandboxRecord;
using sandbox::SandboxServer;

namespace {

// Each byte is cast to unsigned char before std::toupper, since passing a negative char value is
// undefined behaviour.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class ARAPITest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        // Each entry pairs a store id with the four integers given to initialize. The last one,
        // for store id 11, is the one whose secret wraps past the 32-bit range.
        server = SandboxServer::ar({{604318522, 1201, 77013, 5519, 90917},
                                    {604318524, 3307, 11821, 64029, 2741},
                                    {11, 2147483647, 1, 3, 5}},
                                   nullptr);
        HTTPSettings::shared().mapHost("install.ar.example", 80, "127.0.0.1", server->port());
        ARAPI::setReportURL("http://install.ar.example/i.php");
    }
    void TearDown() override {
        // The identity mode is set back to unique identifiers so a test that switched it off does
        // not carry into the next one. The server is destroyed before the device fixture tears
        // down.
        ARAPI::configureUDID(true);
        server.reset();
        DeviceFixture::TearDown();
    }

    bool waitForRecords(std::size_t count) {
        // Spins the main run loop until the server holds at least `count` records. The result is
        // asserted, so a report that never arrives fails the test instead of indexing past the
        // records.
        return RunLoop::main().waitFor([&] { return server->recordCount() >= count; });
    }

    std::unique_ptr<SandboxServer> server;
};

TEST_F(ARAPITest, EachInitializeQueuesOneReportInOrder) {
    ARAPI::initialize(604318522, 1201, 77013, 5519, 90917);
    // initialize resets the action id to 0 even after it was set to 3 between the two calls.
    ARAPI::instanceARAPI()->setActionId_(3);
    ARAPI::initialize(604318524, 3307, 11821, 64029, 2741);
    EXPECT_EQ(ARAPI::instanceARAPI()->actionId(), 0);
    ASSERT_TRUE(waitForRecords(2));
    auto records = server->records();
    EXPECT_EQ(records[1].parameter("appid"), "604318524");
    for (const SandboxRecord& record : records)
        EXPECT_TRUE(record.verified()) << record.problems.front();
    EXPECT_TRUE(RunLoop::main().waitFor(
        [&] { return logLinesContaining("Communication with AR Server - OK") == 2; }));
    // Each initialize logs the report URL with the query starting at "open=", so two
    // initializations give two such lines.
    EXPECT_EQ(logLinesContaining("ARInstallServerURL -->http://install.ar.example/i.php?open="), 2);
}

TEST_F(ARAPITest, IdentityModesNameTheDeviceDifferently) {
    struct Case {
        bool useUniqueIdentifier;
        std::vector<std::string> keys;
    };
    // The exact order of the query parameters differs by mode. With unique identifiers the report
    // carries "uuid" after "open" and no "h". Without them it drops "uuid" and adds "h" after "k".
    const Case cases[] = {
        {true, {"open", "uuid", "uaid", "odin", "v", "appid", "k", "actionid", "actionidk", "ark"}},
        {false, {"open", "uaid", "odin", "v", "appid", "k", "h", "actionid", "actionidk", "ark"}},
    };
    std::string mac = hashedMAC();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.useUniqueIdentifier);
        ARAPI::configureUDID(c.useUniqueIdentifier);
        std::size_t before = server->recordCount();
        ARAPI::initialize(604318522, 1201, 77013, 5519, 90917);
        ASSERT_TRUE(waitForRecords(before + 1));
        SandboxRecord record = server->records().back();
        std::vector<std::string> keys;
        for (const auto& [key, value] : record.parameters)
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_TRUE(record.verified()) << record.problems.front();
        EXPECT_EQ(record.parameter("ark"), mac);
        EXPECT_EQ(record.parameter("odin"), ARODIN1().value());
        std::string named = c.useUniqueIdentifier ? record.parameter("uuid") : mac;
        // "k" is the uppercase MD5 hex of the device identifier followed by the decimal secret.
        // For these four integers the secret is 431753983, as the table in the next test gives.
        // The identifier is the report's "uuid" in one mode and the hashed MAC in the other.
        EXPECT_EQ(record.parameter("k"), upper(Digest::md5Hex(named + "431753983")));
        if (!c.useUniqueIdentifier) {
            EXPECT_EQ(record.parameter("h"), mac);
        }
    }
}

TEST_F(ARAPITest, SecretValueWrapsAt32Bits) {
    struct Case {
        std::int32_t a, b, c, d;
        std::int32_t secret;
    };
    const Case cases[] = {
        {1201, 77013, 5519, 90917, 431753983},
        {2147483647, 1, 3, 5, -2147483643},
        {-10, 3, 2, 1, -13},
        {65536, 0, 65536, 7, 7},
    };
    // appSecret is computed in 32-bit signed arithmetic, so a result can wrap to a negative value,
    // as the second case shows.
    for (const Case& c : cases) {
        ARAPI::initialize(11, c.a, c.b, c.c, c.d);
        EXPECT_EQ(ARAPI::appSecret(), c.secret);
    }
    // Last, a report with the overflowing key the sandbox knows for store id 11.
    ARAPI::initialize(11, 2147483647, 1, 3, 5);
    // Each initialize in the loop also sent a report, so the final one makes the record count the
    // case count plus one.
    ASSERT_TRUE(waitForRecords(std::size(cases) + 1));
    SandboxRecord record = server->records().back();
    // The negative secret enters the digest with its minus sign.
    EXPECT_EQ(record.parameter("k"),
              upper(Digest::md5Hex(record.parameter("uuid") + "-2147483643")));
    EXPECT_TRUE(record.verified()) << record.problems.front();
}

TEST_F(ARAPITest, OnlyASuccessfulAnswerWithABodyIsLoggedAsOk) {
    server->setAnswer(SandboxAnswer::ServerError);
    ARAPI::initialize(604318522, 1201, 77013, 5519, 90917);
    ASSERT_TRUE(waitForRecords(1));
    // The first report gets a server error and the second a success.
    server->setAnswer(SandboxAnswer::Success);
    ARAPI::initialize(604318522, 1201, 77013, 5519, 90917);
    // The queue is serial: once the second report is logged, the first has ended.
    ASSERT_TRUE(RunLoop::main().waitFor(
        [&] { return logLinesContaining("Communication with AR Server - OK") >= 1; }));
    // Exactly one OK line proves the server-error answer was not logged as OK, and both reports
    // still reached the server.
    EXPECT_EQ(logLinesContaining("Communication with AR Server - OK"), 1);
    EXPECT_EQ(server->recordCount(), 2u);
}

TEST_F(ARAPITest, EngagementReportCarriesTheActionAndI2) {
    ARAPI::initialize(604318522, 1201, 77013, 5519, 90917);
    ASSERT_TRUE(waitForRecords(1));
    // An engagement report with action 2 is a separate record carrying "actionid" 2 and "i2" 0.
    ARAPI::registerEngagement(2);
    ASSERT_TRUE(waitForRecords(2));
    SandboxRecord record = server->records().back();
    EXPECT_EQ(record.parameter("actionid"), "2");
    EXPECT_EQ(record.parameter("i2"), "0");
    EXPECT_TRUE(record.verified()) << record.problems.front();
}

// An engagement report goes out only for action identifiers from 1 up. The report is run on a
// thread of the test's and joined, so a report that went out has reached the server by then.
TEST_F(ARAPITest, EngagementReportsOnlyActionsFromOne) {
    ARAPI::initialize(604318522, 1201, 77013, 5519, 90917);
    ASSERT_TRUE(waitForRecords(1));
    struct Case {
        std::int32_t actionId;
        std::size_t reports;
    };
    const Case cases[] = {{0, 0}, {-1, 0}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actionId);
        std::size_t before = server->recordCount();
        ARAPI::instanceARAPI()->setActionId_(c.actionId);
        // The report is sent on a separate thread that is joined, so by the next line any report
        // it sent has already been recorded.
        std::thread([] { ARAPI::instanceARAPI()->reportAppEngagedToTracker(); }).join();
        EXPECT_EQ(server->recordCount() - before, c.reports);
        if (c.reports) {
            EXPECT_EQ(server->records().back().parameter("i2"), "0");
        }
    }
}

} // namespace
} // namespace quillet::testing
