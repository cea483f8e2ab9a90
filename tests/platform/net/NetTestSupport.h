#pragma once

#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPSettings.h"
#include "platform/net/URLCache.h"
#include "platform/net/URLConnection.h"
#include "support/TestHttpServer.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {

// Records the callbacks of a connection as text lines ("willSend GET /a", "willSend GET /b
// after 302", "response 200", "data", "finish", "fail -1001"); consecutive pieces of data make
// one "data" line. URLs are written without `prefix` (the server's "http://127.0.0.1:port").
class RecordingDelegate : public URLConnectionDelegate {
public:
    explicit RecordingDelegate(std::string prefix = {}) : prefix_(std::move(prefix)) {}

    std::vector<std::string> events;
    Bytes body;
    int dataCallbacks = 0;
    std::vector<URLRequest> requests;
    std::optional<URLResponse> response;
    std::optional<Error> error;
    bool ended = false;

    // Optional hooks, run after the callback is recorded.
    std::function<std::optional<URLRequest>(URLConnection&, const URLRequest&, const URLResponse*)>
        onWillSend;
    std::function<void(URLConnection&)> onResponse;
    std::function<void(URLConnection&)> onData;
    bool declineCaching = false;

    std::optional<URLRequest>
    connectionWillSendRequestRedirectResponse(URLConnection& connection, const URLRequest& request,
                                              const URLResponse* redirectResponse) override {
        std::string line = "willSend " + request.httpMethod() + " " + strip(request.url());
        if (redirectResponse) line += " after " + std::to_string(redirectResponse->statusCode());
        events.push_back(line);
        requests.push_back(request);
        if (onWillSend) return onWillSend(connection, request, redirectResponse);
        return request;
    }
    void connectionDidReceiveResponse(URLConnection& connection,
                                      const URLResponse& received) override {
        events.push_back("response " + std::to_string(received.statusCode()));
        response = received;
        body.clear();
        if (onResponse) onResponse(connection);
    }
    void connectionDidReceiveData(URLConnection& connection, const Bytes& data) override {
        if (events.empty() || events.back() != "data") events.push_back("data");
        ++dataCallbacks;
        body.insert(body.end(), data.begin(), data.end());
        if (onData) onData(connection);
    }
    void connectionDidFinishLoading(URLConnection&) override {
        events.push_back("finish");
        ended = true;
    }
    void connectionDidFailWithError(URLConnection&, const Error& failure) override {
        events.push_back("fail " + std::to_string(failure.code));
        error = failure;
        ended = true;
    }
    std::optional<CachedURLResponse>
    connectionWillCacheResponse(URLConnection&, const CachedURLResponse& cached) override {
        events.push_back("willCache");
        if (declineCaching) return std::nullopt;
        return cached;
    }

    std::string bodyText() const { return std::string(body.begin(), body.end()); }
    std::string strip(const std::string& url) const {
        return !prefix_.empty() && url.starts_with(prefix_) ? url.substr(prefix_.size()) : url;
    }

private:
    std::string prefix_;
};

// Pumps the main run loop until the connection's delegate has finished or failed.
inline bool runUntilEnded(const RecordingDelegate& delegate) {
    return RunLoop::main().waitFor([&] { return delegate.ended; }, std::chrono::seconds(30));
}

// Pumps the main run loop until `done`, for conditions that other threads change without
// posting anything (a test server's counters): RunLoop::waitFor only looks again when a task
// arrives, so this looks every few milliseconds.
inline bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 30) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!RunLoop::main().waitFor(done, std::chrono::milliseconds(5)))
        if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
}

// Starts `request` with a fresh recording delegate and runs it to its end.
inline std::shared_ptr<RecordingDelegate> load(const URLRequest& request, std::string prefix,
                                               std::shared_ptr<RecordingDelegate> delegate = {}) {
    if (!delegate) delegate = std::make_shared<RecordingDelegate>(std::move(prefix));
    URLConnection::connectionWithRequest(request, delegate);
    EXPECT_TRUE(runUntilEnded(*delegate)) << request.url();
    return delegate;
}

// Runs `work` on a background thread (blocking requests refuse the main thread) and waits.
template <typename Work> auto onBackgroundThread(Work work) {
    decltype(work()) result;
    std::thread thread([&] { result = work(); });
    thread.join();
    return result;
}

// Every net test runs on a fresh device: the main loop on the test thread (on the system's
// clock) and no cached answers, trusted certificates or host mappings.
class NetTest : public ::testing::Test {
protected:
    PlatformEnvironment environment{TimeSource::System};
};

} // namespace quillet::testing
