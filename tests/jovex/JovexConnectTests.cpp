/*
 * Drives JovexConnect against a local SandboxServer over HTTPS. The fixture creates a self-signed
 * certificate for connect.jovex.example, trusts it, maps that host's port 443 to the server's
 * local port, and points JovexConnect's base URLs at it. Each test starts a connect with a fixed
 * app id and secret key, then waits on the main run loop for server records or for the success and
 * failure notifications. It then checks paths, parameter order, verifiers and background-task
 * handling. The server is built with the device's MAC address and the run loop's clock, and
 * record.verified() is checked against them.
 */
#include "jovex/JovexConnect.h"

#include "platform/device/DeviceFacts.h"
#include "platform/device/TelephonyNetworkInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/lifecycle/BackgroundTasks.h"
#include "platform/net/HTTPSettings.h"
#include "platform/net/URLCache.h"
#include "platform/ui/Application.h"
#include "sandbox/SandboxServer.h"
#include "support/DeviceFixture.h"

#include <cstdlib>
#include <memory>
#include <optional>

namespace quillet::testing {

using sandbox::SandboxAnswer;
using sandbox::SandboxRecord;
using sandbox::SandboxServer;
using sandbox::SelfSignedCertificate;

namespace {

constexpr const char* kAppId = "6f1d2c3b-8a4e-4b7f-9c21-5e8d3a7b2f10";
constexpr const char* kSecretKey = "Qm8Gw3Vz8Co5Zs7Ip5Hy";

// The parameter names of a request, in the order they came.
std::vector<std::string> keysOf(const SandboxRecord& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.parameters)
        keys.push_back(key);
    return keys;
}

class JovexConnectTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        // The certificate is issued for connect.jovex.example, the same host mapped below.
        certificate = std::make_unique<SelfSignedCertificate>(
            home.path(), std::vector<std::string>{"connect.jovex.example"});
        server = makeServer();
        auto& settings = HTTPSettings::shared();
        // Trusting the certificate file before the first request lets the client accept the
        // sandbox's self-signed certificate.
        ASSERT_TRUE(settings.addTrustedCertificateFile(certificate->certificatePath()));
        settings.mapHost("connect.jovex.example", 443, "127.0.0.1", server->port());
        JovexConnect::setBaseURLs("https://connect.jovex.example/",
                                  "https://connect2.jovex.example/");
        // The observers count each posted outcome, and the tests wait on these counters.
        success = center().observe("JXC_Connect_Success", [this](auto&) { ++successes; });
        failure = center().observe("JXC_Connect_Failed", [this](auto&) { ++failures; });
    }

    void TearDown() override {
        // Returning to the foreground undoes any enterBackground a test left behind, so the shared
        // Application starts the next test in the foreground. The server is destroyed before the
        // device fixture is torn down.
        Application::shared().enterForeground();
        server.reset();
        DeviceFixture::TearDown();
    }

    static NotificationCenter& center() { return NotificationCenter::defaultCenter(); }

    // The connect service knows the device's address and shares its clock.
    std::unique_ptr<SandboxServer> makeServer() {
        return SandboxServer::jovex(
            {{kAppId, kSecretKey}},
            {DeviceFacts::parseMacAddress(macAddress), [] { return RunLoop::main().wallNow(); }},
            *certificate, nullptr);
    }

    // Every connect uses the same id and key the server was built with, so the verifiers can
    // match.
    void start() { JovexConnect::requestJovexConnectSecretKey(kAppId, kSecretKey); }

    // Runs the main run loop until the server holds at least count records, and returns whether
    // that happened.
    bool waitForRecords(std::size_t count) {
        return RunLoop::main().waitFor([&] { return server->recordCount() >= count; });
    }

    std::vector<std::string> paths() const {
        std::vector<std::string> result;
        for (const SandboxRecord& record : server->records())
            result.push_back(record.method + " " + record.path);
        return result;
    }

    std::unique_ptr<SelfSignedCertificate> certificate;
    std::unique_ptr<SandboxServer> server;
    int successes = 0;
    int failures = 0;
    ObserverToken success;
    ObserverToken failure;
};

TEST_F(JovexConnectTest, ConnectOutcomeFollowsTheServersAnswer) {
    // Drop is expected to give two requests and one failure, since the first dropped request is
    // retried. A server error fails after a single request.
    struct Case {
        SandboxAnswer answer;
        int successes;
        int failures;
        std::size_t requests; // a dropped connection is retried once
    };
    const Case cases[] = {
        {SandboxAnswer::Success, 1, 0, 1},
        {SandboxAnswer::Drop, 0, 1, 2},
        {SandboxAnswer::ServerError, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A new server per case starts with no records. The host mapping must follow it to its new
        // port.
        server = makeServer();
        HTTPSettings::shared().mapHost("connect.jovex.example", 443, "127.0.0.1", server->port());
        server->setAnswer(c.answer);
        successes = failures = 0;
        start();
        ASSERT_TRUE(RunLoop::main().waitFor([&] { return successes + failures > 0; }));
        // Draining after the first outcome lets any further notification arrive, so an extra
        // success or failure would show up in the counts.
        RunLoop::main().drainTasks();
        EXPECT_EQ(successes, c.successes);
        EXPECT_EQ(failures, c.failures);
        ASSERT_EQ(server->recordCount(), c.requests);
        for (const SandboxRecord& record : server->records()) {
            EXPECT_TRUE(record.verified()) << record.problems.front();
            EXPECT_EQ(record.path, "/connect");
        }
        // connectAttempts counts every request the client sent, including the retry.
        EXPECT_EQ(JovexConnect::sharedJovexConnect().connectAttempts(),
                  static_cast<int>(c.requests));
    }
}

TEST_F(JovexConnectTest, ConnectCarriesTheSignedGenericParametersInTheirOrder) {
    start();
    ASSERT_TRUE(RunLoop::main().waitFor([&] { return successes == 1; }));
    SandboxRecord record = server->records().at(0);
    std::vector<std::string> keys = keysOf(record);
    // The first 17 keys form the fixed list, ending at platform, and the last two are the optional
    // entries. The next test shows the fixed list stopping at its first absent value.
    std::vector<std::string> expected{
        "mac_address",   "sha1_mac_address", "shared_udid",    "shared_udid_count",  "device_type",
        "os_version",    "app_id",           "app_version",    "library_version",    "country_code",
        "language_code", "timestamp",        "verifier",       "display_multiplier", "plugin",
        "sdk_type",      "platform",         "advertising_id", "ad_tracking_enabled"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(record.parameter("mac_address"), "001a2b3c4d5e");
    EXPECT_EQ(record.parameter("timestamp"), "1700000000");
    EXPECT_EQ(record.parameter("display_multiplier"), "1.000000");
    EXPECT_EQ(record.parameter("plugin"), "native");
    // The verifier is the SHA-256 helper applied to the app id, MAC id, timestamp and secret key,
    // joined by colons in that order.
    EXPECT_EQ(record.parameter("verifier"),
              JovexConnect::JXCSHA256WithString(std::string(kAppId) +
                                                ":001a2b3c4d5e:1700000000:" + kSecretKey));
    EXPECT_TRUE(record.verified());
}

// A locale without a region has no country code: the fixed list ends before "country_code",
// and only the optional entries follow. The request still goes out.
TEST_F(JovexConnectTest, FixedListEndsAtItsFirstAbsentValue) {
    // The locale is read from the environment; it is set back once the request has ended.
    struct Locale {
        std::optional<std::string> saved;
        // The previous LC_ALL is saved so the destructor can restore it, or unset it when there
        // was none.
        explicit Locale(const char* identifier) {
            if (const char* value = std::getenv("LC_ALL")) saved = value;
            setenv("LC_ALL", identifier, 1);
        }
        ~Locale() { saved ? setenv("LC_ALL", saved->c_str(), 1) : unsetenv("LC_ALL"); }
    } locale("de");
    start();
    // Waiting for the outcome means the request has ended before the locale is restored at the end
    // of the scope.
    ASSERT_TRUE(RunLoop::main().waitFor([&] { return failures == 1; }));
    SandboxRecord record = server->records().at(0);
    std::vector<std::string> keys = keysOf(record);
    std::vector<std::string> expected{"mac_address", "sha1_mac_address", "shared_udid",
                                      "shared_udid_count", "device_type", "os_version", "app_id",
                                      "app_version", "library_version",
                                      // the optional entries
                                      "advertising_id", "ad_tracking_enabled"};
    EXPECT_EQ(keys, expected);
}

TEST_F(JovexConnectTest, CarrierEntriesComeOnlyWithAProvider) {
    // Without a provider, no carrier entries are sent. With one, five entries follow
    // ad_tracking_enabled in the listed order, and a false VoIP flag is sent as "no".
    struct Case {
        std::optional<Carrier> provider;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {Carrier{"Vela Mobile", "gb", "234", "15", false},
         {{"carrier_name", "Vela Mobile"},
          {"allows_voip", "no"},
          {"carrier_country_code", "gb"},
          {"mobile_country_code", "234"},
          {"mobile_network_code", "15"}}},
    };
    for (const Case& c : cases) {
        TelephonyNetworkInfo::setSubscriberCellularProvider(c.provider);
        // Records pile up across cases, so the new request is the one past the count taken before
        // starting.
        std::size_t before = server->recordCount();
        start();
        ASSERT_TRUE(waitForRecords(before + 1));
        SandboxRecord record = server->records().back();
        EXPECT_TRUE(record.verified());
        std::vector<std::pair<std::string, std::string>> carrierEntries;
        bool afterTracking = false;
        // Every pair after ad_tracking_enabled is collected; these are the carrier entries when a
        // provider is set.
        for (const auto& pair : record.parameters) {
            if (afterTracking) carrierEntries.push_back(pair);
            if (pair.first == "ad_tracking_enabled") afterTracking = true;
        }
        EXPECT_EQ(carrierEntries, c.entries);
        RunLoop::main().waitFor([&] { return successes + failures > 0; });
    }
    // Clearing the provider keeps it from reaching later tests.
    TelephonyNetworkInfo::setSubscriberCellularProvider(std::nullopt);
}

TEST_F(JovexConnectTest, BackgroundSendsUserEventsAndOnlyTheSecondReturnReconnects) {
    start();
    ASSERT_TRUE(waitForRecords(1));
    auto& application = Application::shared();
    auto& client = JovexConnect::sharedJovexConnect();

    // Entering the background sends a user event while holding a background task. Once the answer
    // arrives, the task ID becomes invalid and the task count drops to zero.
    application.enterBackground();
    ASSERT_TRUE(waitForRecords(2));
    ASSERT_TRUE(RunLoop::main().waitFor(
        [&] { return client.backgroundTaskID() == BackgroundTasks::kBackgroundTaskInvalid; }));
    EXPECT_EQ(BackgroundTasks::shared().backgroundTaskCount(), 0u);
    // The first return to the foreground sends nothing. The second background sends another event,
    // and only the second return sends a new connect, making four records.
    application.enterForeground();
    application.enterBackground();
    ASSERT_TRUE(waitForRecords(3));
    application.enterForeground();
    ASSERT_TRUE(waitForRecords(4));

    EXPECT_EQ(paths(), (std::vector<std::string>{"GET /connect", "POST /user_events",
                                                 "POST /user_events", "GET /connect"}));
    for (const SandboxRecord& record : server->records())
        EXPECT_TRUE(record.verified()) << record.path << ": " << record.problems.front();
    SandboxRecord events = server->records()[1];
    // The events verifier joins the app id, MAC id, secret key and event type in that order.
    // Unlike the connect verifier, it has no timestamp.
    EXPECT_EQ(events.parameter("event_type_id"), "2");
    EXPECT_EQ(events.parameter("verifier"),
              JovexConnect::JXCSHA256WithString(std::string(kAppId) +
                                                ":001a2b3c4d5e:" + kSecretKey + ":2"));
    // The reconnect's success posts a second success notification.
    EXPECT_TRUE(RunLoop::main().waitFor([&] { return successes == 2; }));
}

TEST_F(JovexConnectTest, UserEventsThatOutliveTheBackgroundTimeAreCancelled) {
    start();
    ASSERT_TRUE(RunLoop::main().waitFor([&] { return successes == 1; }));
    // TimeOut leaves the user-event request unanswered, so the background task stays open.
    server->setAnswer(SandboxAnswer::TimeOut);
    auto& application = Application::shared();
    auto& client = JovexConnect::sharedJovexConnect();

    application.enterBackground();
    ASSERT_TRUE(waitForRecords(2));
    EXPECT_NE(client.backgroundTaskID(), BackgroundTasks::kBackgroundTaskInvalid);
    EXPECT_EQ(BackgroundTasks::shared().backgroundTaskCount(), 1u);

    // One second before the allowance the task is still held. Once the allowance is reached it is
    // ended, and the count drops to zero.
    RunLoop::main().advance(BackgroundTasks::kBackgroundTimeAllowance - std::chrono::seconds(1));
    EXPECT_NE(client.backgroundTaskID(), BackgroundTasks::kBackgroundTaskInvalid);
    RunLoop::main().advance(std::chrono::seconds(1));
    EXPECT_EQ(client.backgroundTaskID(), BackgroundTasks::kBackgroundTaskInvalid);
    EXPECT_EQ(BackgroundTasks::shared().backgroundTaskCount(), 0u);
    // No log line with this text is written for the cancelled request.
    EXPECT_EQ(logLinesContaining("eponse code"), 0);
}

TEST_F(JovexConnectTest, PublisherUserIdIsEscapedAndSentToItsPath) {
    start();
    ASSERT_TRUE(waitForRecords(1));
    // The id holds characters that need escaping in a query, and the server is expected to decode
    // them back to the same text.
    JovexConnect::setUserID("a&b=c/d é");
    ASSERT_TRUE(waitForRecords(2));
    SandboxRecord record = server->records()[1];
    EXPECT_EQ(record.path, "/set_publisher_user_id");
    EXPECT_EQ(record.parameter("publisher_user_id"), "a&b=c/d é");
    // publisher_user_id comes last among that request's parameters.
    EXPECT_EQ(record.parameters.back().first, "publisher_user_id");
    EXPECT_TRUE(record.verified());
    EXPECT_EQ(JovexConnect::getUserID(), "a&b=c/d é");
}

TEST(JovexQueryText, ValuesAreEscapedAndKeysAreNot) {
    // Only letters, digits, hyphen, period, underscore and tilde stay unchanged. Every other
    // character, including space and each UTF-8 byte of non-ASCII text, becomes %XX with uppercase
    // hex.
    const std::pair<std::string, std::string> cases[] = {
        {"a&b", "a%26b"},
        {"k=v", "k%3Dv"},
        {"a/b", "a%2Fb"},
        {"!*'();:@+$,?%#[]|", "%21%2A%27%28%29%3B%3A%40%2B%24%2C%3F%25%23%5B%5D%7C"},
        {"safe-._~AZaz09", "safe-._~AZaz09"},
        {"two words", "two%20words"},
        {"é", "%C3%A9"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(JovexConnect::createQueryStringFromString(text), escaped) << text;

    // Keys are not escaped: x&y stays as it is while its value 1=2 becomes 1%3D2. Entries appear
    // in the order given, and the number 42 prints as digits.
    Dictionary params{{"x&y", Value("1=2")}, {"n", Value(42)}, {"path", Value("/a/b")}};
    EXPECT_EQ(JovexConnect::createQueryStringFromDict(&params), "x&y=1%3D2&n=42&path=%2Fa%2Fb");
}

TEST(JovexCache, ClearCacheEmptiesTheSharedCacheAndLeavesItWithoutRoom) {
    URLRequest request("http://127.0.0.1:9/kept");
    HTTPHeaderFields headers;
    headers.set("Cache-Control", "max-age=600");
    URLCache& cache = URLCache::shared();
    // The capacity is saved so it can be restored afterwards, because clearCache leaves the shared
    // cache with zero memory capacity.
    std::size_t capacity = cache.memoryCapacity();
    // max-age=600 makes the response cacheable, so the ASSERT below confirms it was stored before
    // clearCache runs.
    cache.storeCachedResponse({URLResponse(request.url(), 200, headers), Bytes{1, 2, 3}}, request);
    ASSERT_TRUE(cache.cachedResponseForRequest(request));
    JovexConnect::clearCache();
    EXPECT_FALSE(cache.cachedResponseForRequest(request));
    EXPECT_EQ(cache.memoryCapacity(), 0u);
    cache.setMemoryCapacity(capacity);
}

} // namespace
} // namespace quillet::testing
