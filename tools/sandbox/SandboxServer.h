#pragma once

#include "platform/foundation/Value.h"
#include "sandbox/LocalHttpServer.h"
#include "sandbox/RequestLog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::sandbox {

// How a sandbox server answers a request it accepted: with the protocol's success (200), with
// a server error (500), by keeping silent until the client gives up, or by closing the
// connection without an answer. A request that fails the checks is answered 400 in every mode.
enum class SandboxAnswer { Success, ServerError, TimeOut, Drop };

// One request as a sandbox server received and judged it.
struct SandboxRecord {
    std::string server; // "jovex", "ar", "pavo", "pavo-web" or "store"
    std::string method;
    std::string path;
    // Decoded query (or form body) pairs, in the order they came.
    std::vector<std::pair<std::string, std::string>> parameters;
    // A JSON body as it was read (the ad server's requests carry one).
    std::optional<Value> body;
    // Whether the body is a device profile, for requests that must carry one.
    std::optional<bool> profileMatches;
    // What a real server would reject; empty when the request was verified.
    std::vector<std::string> problems;
    // "200", "400", "404", "500", "time-out" or "drop"; the ad server names its special
    // answers as its modes do ("picture", "slow", "not-json", ...).
    std::string answer;

    bool verified() const { return problems.empty(); }
    bool has(std::string_view key) const;
    // The first value of `key`; "" when absent.
    std::string parameter(std::string_view key) const;
};

// Splits "a=1&b=%2F" into decoded pairs; '+' stays '+'. Malformed escapes stay as they are.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);

// The key a sandbox knows an install-tracking application by: its store identifier and the
// four values its secret is derived from.
struct ARApplication {
    std::int32_t storeIdentifier;
    std::int32_t a, b, c, d;
};
// A connect-service application: its identifier and secret key.
struct JovexApplication {
    std::string appId;
    std::string secretKey;
};
// What the connect service knows of the device it serves: the hardware address the device was
// given (none: no address is the device's) and the wall clock that request timestamps must lie
// within five minutes of (the system clock when empty).
struct JovexDevice {
    std::optional<std::array<std::uint8_t, 6>> macAddress;
    std::function<WallTime()> now;
};

// An HTTP(S) server on 127.0.0.1 that checks each request of one protocol as the real service
// would, answers as configured, records every request in memory and in the request log.
// Handlers run on the server's connection threads; every member is safe from any thread.
class SandboxServer {
public:
    // Adds to the record's problems what the service would reject.
    using Check = std::function<void(SandboxRecord&)>;

    // The connect service (TLS): paths "connect", "set_publisher_user_id", "apps_installed"
    // and "user_events"; the verifier is recomputed from the application's secret key, the
    // address forms from the device's address, and the timestamp is held against the clock.
    static std::unique_ptr<SandboxServer> jovex(std::vector<JovexApplication> applications,
                                                JovexDevice device,
                                                const SelfSignedCertificate& certificate,
                                                std::shared_ptr<RequestLog> log);
    // The install-report service (plain HTTP): "/i.php"; the digests are recomputed from the
    // application's four key values.
    static std::unique_ptr<SandboxServer> ar(std::vector<ARApplication> applications,
                                             std::shared_ptr<RequestLog> log);

    SandboxServer(std::string name, Check check, const SelfSignedCertificate* certificate,
                  std::shared_ptr<RequestLog> log);

    void setAnswer(SandboxAnswer answer);
    // How long a TimeOut answer keeps silent (default 120 seconds, longer than the clients wait).
    void setSilence(Duration silence);

    int port() const { return server_->port(); }
    std::string url(std::string_view path = "/") const { return server_->url(path); }
    std::vector<SandboxRecord> records() const;
    std::size_t recordCount() const;

private:
    HttpResponse handle(const HttpRequest& request);

    std::string name_;
    Check check_;
    std::shared_ptr<RequestLog> log_;
    mutable std::mutex mutex_;
    SandboxAnswer answer_ = SandboxAnswer::Success;
    Duration silence_ = std::chrono::seconds(120);
    std::vector<SandboxRecord> records_;
    std::unique_ptr<LocalHttpServer> server_; // last: stops before the rest goes
};

} // namespace quillet::sandbox
