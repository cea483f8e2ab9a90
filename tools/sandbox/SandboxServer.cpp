/*
 * Judges requests sent to local sandbox servers for two protocols. The handler turns each HTTP
 * request into a SandboxRecord holding the method, the path and the decoded parameters, runs the
 * protocol's check on it, and picks the response from the record's problems and the configured
 * answer mode. checkJovex and checkAR add problem strings and do not stop at the first one, so a
 * single request can collect several. A check that sets the record's answer (an unknown path)
 * leads to a 404 ahead of every other case. The mode and silence are read under the mutex once per
 * request, and the finished record is logged and then appended to the in-memory list under the
 * same mutex.
 */
#include "sandbox/SandboxServer.h"

#include "platform/crypto/Digest.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quillet::sandbox {

namespace {

// Gives the value of one hex digit in either case, or -1, so callers can test validity and take
// the value with the same call.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes a %XX escape only when both following characters are hex digits. Anything else,
// including a lone '%' or a '+', is copied unchanged: "%2F" becomes "/" and "%zz" stays "%zz".
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            // Skips the two digits just consumed; the loop's ++i then moves past them, three
            // characters in all.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Needs the exact length and one letter case: upper selects 'A'-'F', otherwise 'a'-'f'. A digest
// in the wrong case fails even when its value is right.
bool isHex(std::string_view text, std::size_t length, bool upper) {
    if (text.size() != length) return false;
    return std::all_of(text.begin(), text.end(), [upper](char c) {
        return (c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'));
    });
}

// Allows one leading minus but needs at least one digit after it, so "" and "-" fail. A dot or a
// plus is never accepted.
bool isDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks only the 8-4-4-4-12 shape: dashes at 8, 13, 18 and 23, and hex digits of either case
// everywhere else.
bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : hexDigit(text[i]) < 0) return false;
    }
    return true;
}

// Upper-cases ASCII letters only, so text can be compared with the upper-case hex the
// install-report protocol carries.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Checks the parameters `keys` are present, in this order (others may come between), each
// passing its test.
struct ParameterRule {
    const char* key;
    // Receives the decoded value; returning false reports it as malformed.
    std::function<bool(const std::string&)> valid;
};

// Finds each rule's key at its first occurrence and compares that position with the previous key
// that was found. A missing key is reported and skipped, so it neither breaks nor resets the
// chain. Example: parameters b,a,c against rules a,b,c give a at 1, then b at 0 (out of order),
// then c at 2, which is compared with b's 0 and passes.
void checkInOrder(SandboxRecord& record, const std::vector<ParameterRule>& rules) {
    std::size_t lastIndex = 0;
    bool first = true;
    for (const ParameterRule& rule : rules) {
        auto it = std::find_if(record.parameters.begin(), record.parameters.end(),
                               [&](const auto& p) { return p.first == rule.key; });
        if (it == record.parameters.end()) {
            record.problems.push_back(std::string("missing ") + rule.key);
            continue;
        }
        std::size_t index = static_cast<std::size_t>(it - record.parameters.begin());
        if (!first && index < lastIndex)
            record.problems.push_back(std::string(rule.key) + " out of order");
        first = false;
        lastIndex = index;
        // The value is tested even when its key was out of order, so one parameter can yield two
        // problems.
        if (!rule.valid(it->second))
            record.problems.push_back(std::string("malformed ") + rule.key + " \"" + it->second +
                                      "\"");
    }
}

// Validator factories: each returns a predicate that holds its length or expected text, for use in
// ParameterRule lists.
auto nonEmpty = [](const std::string& v) { return !v.empty(); };
auto lowerHex(std::size_t n) {
    return [n](const std::string& v) { return isHex(v, n, false); };
}
auto upperHex(std::size_t n) {
    return [n](const std::string& v) { return isHex(v, n, true); };
}
auto exactly(std::string expected) {
    return [expected](const std::string& v) { return v == expected; };
}

// A request's time may differ from the service's by this much (clocks drift, requests wait).
constexpr Duration kTimestampTolerance = std::chrono::minutes(5);

// The address forms the client derives from the device's address: the twelve lower-case digits
// and the SHA-1 of the upper-case colon text (never of the lower-case one).
void checkDeviceAddress(const JovexDevice& device, SandboxRecord& record) {
    // A device without an address cannot match any address form, so the request gets a problem and
    // the comparisons are not made.
    if (!device.macAddress) {
        record.problems.push_back("the device has no hardware address");
        return;
    }
    const auto& b = *device.macAddress;
    // The buffers are 13 and 18 bytes: twelve and seventeen characters plus the terminator.
    char id[13], text[18];
    std::snprintf(id, sizeof id, "%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    // Each form is compared only when it is present; its absence is already reported by
    // checkInOrder.
    if (record.has("mac_address") && record.parameter("mac_address") != id)
        record.problems.push_back("mac_address is not the device's");
    if (record.has("sha1_mac_address") &&
        record.parameter("sha1_mac_address") != Digest::sha1Hex(text))
        record.problems.push_back("sha1_mac_address is not the digest of the device's address");
}

// Parses the seconds since 1970 with strtod and compares them with the device's clock, or with the
// system clock when the device has none. A difference of exactly five minutes still passes,
// because only a larger one is reported.
void checkTimestamp(const JovexDevice& device, SandboxRecord& record) {
    std::string timestamp = record.parameter("timestamp");
    if (!isDecimal(timestamp)) return; // reported as malformed, or missing
    WallTime now = device.now ? device.now() : WallTime(std::chrono::system_clock::now());
    WallTime sent = wallTimeSince1970(std::strtod(timestamp.c_str(), nullptr));
    if (std::chrono::abs(sent - now) > kTimestampTolerance)
        record.problems.push_back("timestamp " + timestamp + " is more than 5 minutes off");
}

// Checks run in this order: the path (an unknown path ends the check with only a 404 marker), the
// method, parameter order and formats, the address forms, the timestamp, the optional fields, and
// last the verifier, which needs a known app_id. Only /user_events must be a POST; the other paths
// must be GETs.
void checkJovex(const std::vector<JovexApplication>& applications, const JovexDevice& device,
                SandboxRecord& record) {
    static const std::vector<std::string> paths{"/connect", "/set_publisher_user_id",
                                                "/apps_installed", "/user_events"};
    if (std::find(paths.begin(), paths.end(), record.path) == paths.end()) {
        record.problems.push_back("unknown path " + record.path);
        // A non-empty answer makes handle send a 404 instead of a 400 listing the problems.
        record.answer = "404";
        return;
    }
    bool events = record.path == "/user_events";
    if (record.method != (events ? "POST" : "GET"))
        record.problems.push_back("method " + record.method + " on " + record.path);
    checkInOrder(record, {{"mac_address", lowerHex(12)},
                          {"sha1_mac_address", lowerHex(40)},
                          {"shared_udid", lowerHex(40)},
                          {"shared_udid_count", isDecimal},
                          {"device_type", nonEmpty},
                          {"os_version", nonEmpty},
                          {"app_id", isUUID},
                          {"app_version", nonEmpty},
                          {"library_version", exactly("8.3.2")},
                          {"country_code", nonEmpty},
                          {"language_code", nonEmpty},
                          {"timestamp", isDecimal},
                          {"verifier", lowerHex(64)},
                          {"display_multiplier",
                           [](const std::string& v) {
                               // Needs digits, a dot and exactly six digits after it. v.size() -
                               // dot == 7 counts the dot as well, so "2.000000" (8 - 1 = 7) passes
                               // and "2.0" fails.
                               auto dot = v.find('.');
                               return dot != std::string::npos && isDecimal(v.substr(0, dot)) &&
                                      v.size() - dot == 7 && isDecimal(v.substr(dot + 1));
                           }},
                          {"plugin", nonEmpty},
                          {"sdk_type", exactly("connect")},
                          {"platform", exactly("iOS")}});
    checkDeviceAddress(device, record);
    checkTimestamp(device, record);
    if (record.has("advertising_id") && !isUUID(record.parameter("advertising_id")))
        record.problems.push_back("malformed advertising_id");
    if (record.has("ad_tracking_enabled") && record.parameter("ad_tracking_enabled") != "true" &&
        record.parameter("ad_tracking_enabled") != "false")
        record.problems.push_back("malformed ad_tracking_enabled");
    // When carrier_name is sent, allows_voip must be exactly "yes" or "no". A missing allows_voip
    // reads as "" and fails too.
    if (record.has("carrier_name") && record.parameter("allows_voip") != "yes" &&
        record.parameter("allows_voip") != "no")
        record.problems.push_back("carrier_name without allows_voip yes or no");
    // parameter returns "" when the key is absent, so absence and an empty value are reported the
    // same way.
    if (record.path == "/set_publisher_user_id" && record.parameter("publisher_user_id").empty())
        record.problems.push_back("missing publisher_user_id");
    if (events && record.parameter("event_type_id") != "2")
        record.problems.push_back("event_type_id is not 2");

    std::string appId = record.parameter("app_id");
    auto application = std::find_if(applications.begin(), applications.end(),
                                    [&](const JovexApplication& a) { return a.appId == appId; });
    // An unknown app_id ends the check here, because there is no secret key to recompute the
    // verifier with.
    if (application == applications.end()) {
        record.problems.push_back("unknown app_id " + appId);
        return;
    }
    // The signed text depends on the path. GET paths sign app_id:mac_address:timestamp:key;
    // /user_events signs app_id:mac_address:key:2, where 2 is the event_type_id checked above. A
    // missing parameter enters as an empty string, so the digest then fails to match.
    std::string signedText =
        appId + ":" + record.parameter("mac_address") + ":" +
        (events ? application->secretKey + ":2"
                : record.parameter("timestamp") + ":" + application->secretKey);
    // Compared as text with Digest::sha256Hex's result; lowerHex(64) above already requires lower
    // case.
    if (record.parameter("verifier") != Digest::sha256Hex(signedText))
        record.problems.push_back("verifier does not match");
}

// Unlike checkJovex, this requires the whole key sequence exactly, on top of the per-key format
// rules. It then recomputes k, and in uuid mode also actionidk, from the application's derived
// secret.
void checkAR(const std::vector<ARApplication>& applications, SandboxRecord& record) {
    if (record.path != "/i.php") {
        record.problems.push_back("unknown path " + record.path);
        record.answer = "404";
        return;
    }
    if (record.method != "GET") record.problems.push_back("method " + record.method);
    bool uuidMode = record.has("uuid");
    // uuid and h are alternatives: having both or neither is one problem, and uuidMode then
    // follows uuid alone.
    if (uuidMode == record.has("h")) record.problems.push_back("needs exactly one of uuid and h");

    // The exact sequence of keys the report is made of.
    std::vector<std::string> expected{"open"};
    if (uuidMode) expected.push_back("uuid");
    if (record.has("uaid")) expected.push_back("uaid");
    for (const char* key : {"odin", "v", "appid", "k"})
        expected.push_back(key);
    if (!uuidMode) expected.push_back("h");
    expected.push_back("actionid");
    expected.push_back("actionidk");
    if (record.has("i2")) expected.push_back("i2");
    expected.push_back("ark");
    std::vector<std::string> keys;
    for (const auto& pair : record.parameters)
        keys.push_back(pair.first);
    // The whole vector is compared, so an extra, repeated or reordered key fails here even where
    // checkInOrder, which skips other keys, would pass.
    if (keys != expected) record.problems.push_back("parameters missing or out of order");

    // These rules add the format checks. odin may be empty, but its key must still be present.
    checkInOrder(record,
                 {{"open", lowerHex(40)},
                  {"odin", [](const std::string& v) { return v.empty() || isHex(v, 40, false); }},
                  {"v", exactly("2.0")},
                  {"appid", isDecimal},
                  {"k", upperHex(32)},
                  {"actionid", isDecimal},
                  {"actionidk", upperHex(32)},
                  {"ark", upperHex(32)}});
    if (uuidMode && record.parameter("uuid").empty()) record.problems.push_back("empty uuid");
    if (!uuidMode && !isHex(record.parameter("h"), 32, true))
        record.problems.push_back("malformed h");
    if (record.has("uaid") && !isUUID(record.parameter("uaid")))
        record.problems.push_back("malformed uaid");
    if (record.has("i2") && record.parameter("i2") != "0") record.problems.push_back("i2 is not 0");

    std::string appid = record.parameter("appid");
    // appid is matched against the decimal text of the store identifier, so "0123" does not find
    // identifier 123.
    auto application =
        std::find_if(applications.begin(), applications.end(), [&](const ARApplication& a) {
            return std::to_string(a.storeIdentifier) == appid;
        });
    if (application == applications.end()) {
        record.problems.push_back("unknown appid " + appid);
        return;
    }
    // The secret value: C × (A + B) + D in 32-bit arithmetic that wraps.
    std::uint32_t wrapped =
        static_cast<std::uint32_t>(application->c) * (static_cast<std::uint32_t>(application->a) +
                                                      static_cast<std::uint32_t>(application->b)) +
        static_cast<std::uint32_t>(application->d);
    // The wrapped result is read back as signed before it is formatted, so values above 2147483647
    // come out negative: a wrapped 4294967295 gives "-1".
    std::string secret = std::to_string(static_cast<std::int32_t>(wrapped));
    // k is the upper-case MD5 hex of the identifier followed directly by the secret, with no
    // separator between them.
    std::string identifier = uuidMode ? record.parameter("uuid") : record.parameter("h");
    if (record.parameter("k") != upper(Digest::md5Hex(identifier + secret)))
        record.problems.push_back("k does not match");
    // actionidk is recomputed only in uuid mode. In h mode it gets just the format check, and ark
    // must repeat h instead.
    if (uuidMode && record.parameter("actionidk") !=
                        upper(Digest::md5Hex(identifier + record.parameter("actionid") + secret)))
        record.problems.push_back("actionidk does not match");
    if (!uuidMode && record.parameter("ark") != record.parameter("h"))
        record.problems.push_back("ark differs from h");
}

} // namespace

// A linear scan. A key sent without '=' still counts as present, with an empty value.
bool SandboxRecord::has(std::string_view key) const {
    return std::any_of(parameters.begin(), parameters.end(),
                       [key](const auto& p) { return p.first == key; });
}

// Returns the first match, so the checks never see later values of a duplicated key.
std::string SandboxRecord::parameter(std::string_view key) const {
    for (const auto& [k, v] : parameters)
        if (k == key) return v;
    return {};
}

// Splits on '&' only. Empty pieces, from "a=1&&b=2" or a trailing '&', are dropped. The value is
// everything after the first '=', so "a=b=c" gives key "a" and value "b=c".
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        std::string_view pair = query.substr(0, query.find('&'));
        // Removes the piece and its '&'. The min stops the last piece, which has no '&' after it,
        // from removing past the end.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            pairs.emplace_back(percentDecode(pair), "");
        else
            pairs.emplace_back(percentDecode(pair.substr(0, eq)),
                               percentDecode(pair.substr(eq + 1)));
    }
    return pairs;
}

std::unique_ptr<SandboxServer> SandboxServer::jovex(std::vector<JovexApplication> applications,
                                                    JovexDevice device,
                                                    const SelfSignedCertificate& certificate,
                                                    std::shared_ptr<RequestLog> log) {
    // The applications and the device are moved into the check's closure, so later changes made by
    // the caller do not reach the server.
    return std::make_unique<SandboxServer>(
        "jovex",
        [applications = std::move(applications), device = std::move(device)](
            SandboxRecord& record) { checkJovex(applications, device, record); },
        &certificate, std::move(log));
}

std::unique_ptr<SandboxServer> SandboxServer::ar(std::vector<ARApplication> applications,
                                                 std::shared_ptr<RequestLog> log) {
    // Passes no certificate, so this server speaks plain HTTP.
    return std::make_unique<SandboxServer>(
        "ar",
        [applications = std::move(applications)](SandboxRecord& record) {
            checkAR(applications, record);
        },
        nullptr, std::move(log));
}

// server_ is initialized last, in both the list and the declaration order, so every member its
// handler reaches through this already exists when connections can start.
SandboxServer::SandboxServer(std::string name, Check check,
                             const SelfSignedCertificate* certificate,
                             std::shared_ptr<RequestLog> log)
    : name_(std::move(name)), check_(std::move(check)), log_(std::move(log)),
      server_(std::make_unique<LocalHttpServer>(
          [this](const HttpRequest& request) { return handle(request); }, certificate)) {}

void SandboxServer::setAnswer(SandboxAnswer answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

void SandboxServer::setSilence(Duration silence) {
    std::lock_guard lock(mutex_);
    silence_ = silence;
}

// Returns a copy taken under the lock, so the caller can read it while handlers keep appending.
std::vector<SandboxRecord> SandboxServer::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::size_t SandboxServer::recordCount() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

// Runs on a connection thread. Parsing and check_ work on a local record without the lock, which
// is taken only to read the mode and to append the record.
HttpResponse SandboxServer::handle(const HttpRequest& request) {
    SandboxRecord record;
    record.server = name_;
    record.method = request.method;
    record.path = request.path();
    auto mark = request.target.find('?');
    // A POST takes its parameters from the body only, even when the target also has a query. Other
    // methods use the text after the first '?', and have no parameters without one.
    if (request.method == "POST")
        record.parameters = parseQuery(request.body);
    else if (mark != std::string::npos)
        record.parameters = parseQuery(std::string_view(request.target).substr(mark + 1));
    check_(record);

    // The mode and the silence are copied in one locked step, so a concurrent setter cannot pair
    // an old mode with a new silence.
    SandboxAnswer answer;
    Duration silence;
    {
        std::lock_guard lock(mutex_);
        answer = answer_;
        silence = silence_;
    }
    HttpResponse response;
    // Precedence: the check's 404 marker first, then any problem (a 400 listing each problem on
    // its own line), and only then the configured mode. A failing request is therefore never
    // answered 500, time-out or drop.
    if (!record.answer.empty()) {
        response = HttpResponse::text("not found\n", 404);
    } else if (!record.verified()) {
        record.answer = "400";
        std::string body;
        for (const std::string& problem : record.problems)
            body += problem + "\n";
        response = HttpResponse::text(body, 400);
    } else if (answer == SandboxAnswer::ServerError) {
        record.answer = "500";
        response = HttpResponse::text("server error\n", 500);
    } else if (answer == SandboxAnswer::TimeOut) {
        record.answer = "time-out";
        response = HttpResponse::text("too late\n");
        // The body is ready but held back for the silence, which by default outlasts the clients'
        // wait.
        response.delayBeforeAnswer = silence;
    } else if (answer == SandboxAnswer::Drop) {
        record.answer = "drop";
        response.dropWithoutAnswer = true;
    } else {
        record.answer = "200";
        // The install-report server answers a plain "OK"; the connect server answers a JSON
        // success object.
        response = name_ == "ar" ? HttpResponse::text("OK")
                                 : HttpResponse::text("{\"success\":true}")
                                       .header("Content-Type", "application/json");
    }
    // The log receives the record before it is moved into records_, and the log call is made
    // outside the mutex.
    if (log_) log_->record(record, std::chrono::system_clock::now());
    {
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(record));
    }
    return response;
}

} // namespace quillet::sandbox
