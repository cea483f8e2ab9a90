/*
 * Runs an in-process Sandbox whose jovex service checks connect requests and whose ar service
 * checks install reports. It then reads back each service's records, the status codes and the
 * request log. Requests go through the blocking send helper, and each one appends one record, so
 * records().back() is the latest request's verdict. The device address, the app id and secret, and
 * a clock fixed at kNow are all configured into the Sandbox. The helpers sign requests with those
 * same values, so a case is refused only for the field it alters.
 */
#include "sandbox/Sandbox.h"

#include "platform/crypto/Digest.h"
#include "platform/device/DeviceFacts.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPSettings.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLError.h"
#include "sandbox/SandboxTestSupport.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

namespace quillet::testing {

using namespace sandbox;

namespace {

// The same app id and key are configured into the sandbox below, and signedVerifier hashes both,
// so a request signed here is accepted.
constexpr const char* kAppId = "6f1d2c3b-8a4e-4b7f-9c21-5e8d3a7b2f10";
constexpr const char* kSecretKey = "Qm8Gw3Vz8Co5Zs7Ip5Hy";

// The sandbox's clock; requests are stamped with it unless a case says otherwise.
constexpr WallTime kNow = wallTimeSince1970(1'700'000'000);

// A connect request's identity: the address forms and the time, and the verifier signing them.
struct Identity {
    // The defaults are the sandbox device's address twice over: as lower-case hex without colons,
    // and as the SHA-1 of its upper-case colon form, stamped with kNow's seconds.
    std::string macId = "001a2b3c4d5e";
    std::string sha1 = Digest::sha1Hex("00:1A:2B:3C:4D:5E");
    std::string timestamp = "1700000000";
};

// The verifier is the SHA-256 hex of "appId:macId:timestamp:secretKey". Changing any identity
// field without re-signing makes it stop matching.
std::string signedVerifier(const Identity& identity = {}) {
    return Digest::sha256Hex(std::string(kAppId) + ":" + identity.macId + ":" + identity.timestamp +
                             ":" + kSecretKey);
}

// The verifier is passed in separately from the identity, so a case can send a wrong verifier
// while every other field stays valid. The shared_udid is 40 'a' characters.
std::string connectQuery(const std::string& verifier, const std::string& library = "8.3.2",
                         const Identity& identity = {}) {
    return "mac_address=" + identity.macId + "&sha1_mac_address=" + identity.sha1 +
           "&shared_udid=" + std::string(40, 'a') +
           "&shared_udid_count=1&device_type=Linux&os_version=6.8.0&app_id=" + kAppId +
           "&app_version=1.0.0&library_version=" + library +
           "&country_code=GB&language_code=en&timestamp=" + identity.timestamp +
           "&verifier=" + verifier +
           "&display_multiplier=1.000000&plugin=native&sdk_type=connect&platform=iOS";
}

// A request of `identity`, correctly signed.
std::string signedQuery(const Identity& identity) {
    return connectQuery(signedVerifier(identity), "8.3.2", identity);
}

// Signs the default identity, which matches what connectQuery sends when given no identity.
std::string goodVerifier() {
    return signedVerifier();
}

class SandboxTest : public ::testing::Test {
protected:
    // Trusting the sandbox's certificate must happen before any request. The ASSERT ends the test
    // at once if the file cannot be added.
    void SetUp() override {
        ASSERT_TRUE(HTTPSettings::shared().addTrustedCertificateFile(box.certificatePath()));
    }

    // Declared before box, so the directory exists when box is built under it and is removed only
    // after box is destroyed.
    TempDirectory directory;
    // Root folder, host name, app id and secret pair, device address with a clock that always
    // answers kNow, a list of numbers, and empty settings.
    Sandbox box{{directory.path() + "/Sandbox",
                 {"connect.jovex.example"},
                 {{kAppId, kSecretKey}},
                 {DeviceFacts::parseMacAddress("00:1a:2b:3c:4d:5e"), [] { return kNow; }},
                 {{604318522, 1201, 77013, 5519, 90917}},
                 {}}};
    PlatformEnvironment environment{TimeSource::System};
};

TEST_F(SandboxTest, ConnectServiceChecksWhatARealServerWould) {
    struct Case {
        std::string target;
        int status;
        std::string problem;
    };
    // Each case breaks one thing: the signature, the library version format, a missing field, or
    // the path.
    const Case cases[] = {
        {"/connect?" + connectQuery(goodVerifier()), 200, ""},
        {"/connect?" + connectQuery(std::string(64, '0')), 400, "verifier does not match"},
        {"/connect?" + connectQuery(goodVerifier(), "9.0"), 400,
         "malformed library_version \"9.0\""},
        {"/connect?mac_address=001a2b3c4d5e", 400, "missing sha1_mac_address"},
        {"/elsewhere", 404, "unknown path /elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Answer answer = send(URLRequest(box.jovex().url(c.target)));
        EXPECT_EQ(answer.status, c.status);
        // Relies on each request adding exactly one record; the log line count below checks this.
        SandboxRecord record = box.jovex().records().back();
        if (c.problem.empty()) {
            EXPECT_TRUE(record.verified());
        } else {
            ASSERT_FALSE(record.verified());
            EXPECT_EQ(record.problems.front(), c.problem);
        }
    }
    std::string log = readTextFile(box.logPath());
    // One log line per request, so five lines for five cases.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::ssize(cases));
    EXPECT_NE(log.find("\"verified\":true"), std::string::npos);
    EXPECT_NE(log.find("\"problems\":[\"verifier does not match\"]"), std::string::npos);
}

// The service knows the address the device was given and the time: the address forms must be
// the device's, the digest taken of the upper-case text, and the timestamp recent. Every case
// is correctly signed, so only these checks can refuse it.
TEST_F(SandboxTest, ConnectServiceChecksTheDevicesAddressAndTheTime) {
    struct Case {
        const char* name;
        Identity identity;
        std::string problem; // empty: accepted
    };
    // With the clock at 1700000000, 1699999700 is 300 s early and accepted, while 1700000301 is
    // 301 s late and refused. The window includes exactly 5 minutes either side. The lower-case
    // digest fails because only the upper-case text is digested.
    const Case cases[] = {
        {"the device's forms", {}, ""},
        {"digest of the lower-case text",
         {.sha1 = Digest::sha1Hex("00:1a:2b:3c:4d:5e")},
         "sha1_mac_address is not the digest of the device's address"},
        {"digest of another address",
         {.sha1 = Digest::sha1Hex("00:1A:2B:3C:4D:5F")},
         "sha1_mac_address is not the digest of the device's address"},
        {"another device's address", {.macId = "001a2b3c4d5f"}, "mac_address is not the device's"},
        {"a timestamp of 1970", {.timestamp = "0"}, "timestamp 0 is more than 5 minutes off"},
        {"five minutes early", {.timestamp = "1699999700"}, ""},
        {"five minutes late", {.timestamp = "1700000300"}, ""},
        {"a second past five minutes late",
         {.timestamp = "1700000301"},
         "timestamp 1700000301 is more than 5 minutes off"},
        {"a second past five minutes early",
         {.timestamp = "1699999699"},
         "timestamp 1699999699 is more than 5 minutes off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // signedQuery re-signs with the case's identity, so the verifier always matches.
        Answer answer = send(URLRequest(box.jovex().url("/connect?" + signedQuery(c.identity))));
        SandboxRecord record = box.jovex().records().back();
        if (c.problem.empty()) {
            EXPECT_EQ(answer.status, 200);
            EXPECT_TRUE(record.verified()) << record.problems.front();
        } else {
            EXPECT_EQ(answer.status, 400);
            // Each refusal must carry exactly one problem, not just begin with it.
            EXPECT_EQ(record.problems, std::vector<std::string>{c.problem});
        }
    }
}

TEST_F(SandboxTest, AnswersAsConfigured) {
    struct Case {
        SandboxAnswer answer;
        int status;
        std::optional<std::int64_t> errorCode;
    };
    // Drop and TimeOut bring no HTTP status (0), only a URL error code.
    const Case cases[] = {
        {SandboxAnswer::Success, 200, std::nullopt},
        {SandboxAnswer::ServerError, 500, std::nullopt},
        {SandboxAnswer::Drop, 0, URLErrorNetworkConnectionLost},
        {SandboxAnswer::TimeOut, 0, URLErrorTimedOut},
    };
    for (const Case& c : cases) {
        // The answer mode stays set on the server, so each case sets its own before sending.
        box.jovex().setAnswer(c.answer);
        URLRequest request(box.jovex().url("/connect?" + connectQuery(goodVerifier())));
        // A short timeout keeps the TimeOut case to about half a second.
        request.setTimeoutInterval(std::chrono::milliseconds(500));
        Answer answer = send(request);
        EXPECT_EQ(answer.status, c.status);
        // Maps "no error" to nullopt so both sides compare as optional codes.
        EXPECT_EQ(answer.error ? std::optional(answer.error->code) : std::nullopt, c.errorCode);
    }
}

TEST_F(SandboxTest, InstallReportDigestsAreRecomputed) {
    std::string uuid(40, 'b');
    std::string secret = "431753983";
    // Digests in the install report are upper-case MD5 hex.
    auto upperMD5 = [](const std::string& text) {
        std::string digest = Digest::md5Hex(text);
        for (char& ch : digest)
            ch = static_cast<char>(std::toupper(ch));
        return digest;
    };
    std::string ark = upperMD5("00:1A:2B:3C:4D:5E");
    // k is the MD5 of uuid+secret, actionidk of uuid+"0"+secret for actionid 0, and ark of the
    // upper-case address.
    std::string good = "/i.php?open=" + std::string(40, 'c') + "&uuid=" + uuid +
                       "&odin=&v=2.0&appid=604318522&k=" + upperMD5(uuid + secret) +
                       "&actionid=0&actionidk=" + upperMD5(uuid + "0" + secret) + "&ark=" + ark;
    EXPECT_EQ(send(URLRequest(box.ar().url(good))).status, 200);
    EXPECT_TRUE(box.ar().records().back().verified());

    std::string wrongKey = good;
    // Overwrites the 32 hex characters after "&k=" with F's. actionidk and ark stay valid, so k is
    // the only problem.
    wrongKey.replace(wrongKey.find("&k=") + 3, 32, std::string(32, 'F'));
    EXPECT_EQ(send(URLRequest(box.ar().url(wrongKey))).status, 400);
    EXPECT_EQ(box.ar().records().back().problems, std::vector<std::string>{"k does not match"});
}

TEST(SandboxQuery, PairsAreDecodedInOrder) {
    // Decoding keeps pair order: %2F becomes "/", %3D becomes "=", an empty value stays "", and an
    // invalid escape such as %zz is left as written.
    auto pairs = parseQuery("b=%2F&a=x%3Dy&empty=&bad=%zz");
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                         {"b", "/"}, {"a", "x=y"}, {"empty", ""}, {"bad", "%zz"}}));
}

} // namespace
} // namespace quillet::testing
