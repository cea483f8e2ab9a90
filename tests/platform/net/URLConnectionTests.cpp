/*
 * Exercises URLConnection end to end against local test servers: redirect chains, method rewriting
 * on redirect, delegate control over redirects, transport failures, a large streamed body,
 * cancellation, and connection lifetime and threading. Most tests compare the delegate's recorded
 * event strings with an expected list, so callback order and count are checked as well as content.
 * RoutedServer maps request paths to canned responses and fills in its own address, which lets a
 * route point at an absolute URL on the same server. The failure and cancel tables vary one
 * condition per row and check events, body bytes received and server request counts.
 */
#include "NetTestSupport.h"

#include "platform/net/HTTPRedirect.h"
#include "platform/net/URLError.h"

#include <map>
#include <openssl/evp.h>

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

// A server answering from a route table; "{server}" in a Location becomes the server's URL.
class RoutedServer {
public:
    // Each answer is a copy of the route's response, so the placeholder is replaced afresh for
    // every request and the table never changes. Only the first "{server}" in each header value is
    // replaced, and 8 is that placeholder's length. Unknown paths get a 404 text answer.
    explicit RoutedServer(std::map<std::string, HttpResponse> routes)
        : routes_(std::move(routes)), server_([this](const HttpRequest& request) {
              auto it = routes_.find(request.path());
              if (it == routes_.end()) return HttpResponse::text("no route", 404);
              HttpResponse response = it->second;
              for (auto& [name, value] : response.headers)
                  if (auto at = value.find("{server}"); at != std::string::npos)
                      value.replace(at, 8, server_.url(""));
              return response;
          }) {}

    TestHttpServer& server() { return server_; }
    std::string url(const std::string& path) const { return server_.url(path); }
    std::string prefix() const { return server_.url(""); }

private:
    // Declared before server_ so the table is built before the server whose handler reads it.
    std::map<std::string, HttpResponse> routes_;
    TestHttpServer server_;
};

class URLConnectionTest : public NetTest {};

// ---- Redirects ----

struct RedirectChainCase {
    const char* name;
    std::map<std::string, HttpResponse> routes;
    // Event strings the delegate must record, in order; each redirect hop shows as a willSend
    // naming the status that caused it.
    Events expected;
    std::string finalBody;
};

TEST_F(URLConnectionTest, RedirectChainsReportEveryHopInOrder) {
    // The second row covers an absolute path, a relative reference that resolves against /b to /c
    // with its query kept, an absolute URL on the same server through the placeholder, and a 308.
    // Redirect responses produce no response or data events; only the final answer does, even when
    // its status is 500 or a 3xx without Location.
    const RedirectChainCase cases[] = {
        {"no redirect",
         {{"/a", HttpResponse::text("done")}},
         {"willSend GET /a", "response 200", "data", "finish"},
         "done"},
        {"301, relative 302, absolute 307, 308",
         {{"/a", HttpResponse::redirect(301, "/b")},
          {"/b", HttpResponse::redirect(302, "c?x=1")},
          {"/c", HttpResponse::redirect(307, "{server}/d")},
          {"/d", HttpResponse::redirect(308, "/e")},
          {"/e", HttpResponse::text("done")}},
         {"willSend GET /a", "willSend GET /b after 301", "willSend GET /c?x=1 after 302",
          "willSend GET /d after 307", "willSend GET /e after 308", "response 200", "data",
          "finish"},
         "done"},
        {"redirect body is not the answer's body",
         {{"/a", HttpResponse::redirect(303, "/b")}, {"/b", HttpResponse::text("final")}},
         {"willSend GET /a", "willSend GET /b after 303", "response 200", "data", "finish"},
         "final"},
        {"an error status at the end is an answer, not a failure",
         {{"/a", HttpResponse::redirect(302, "/gone")}, {"/gone", HttpResponse::text("gone", 500)}},
         {"willSend GET /a", "willSend GET /gone after 302", "response 500", "data", "finish"},
         "gone"},
        {"3xx without Location is an answer",
         {{"/a", HttpResponse::text("pick one", 300)}},
         {"willSend GET /a", "response 300", "data", "finish"},
         "pick one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case, so request counts and routes do not carry over.
        RoutedServer server(c.routes);
        auto delegate = load(URLRequest(server.url("/a")), server.prefix());
        EXPECT_EQ(delegate->events, c.expected);
        EXPECT_EQ(delegate->bodyText(), c.finalBody);
    }
}

// Expected state of the request that follows a redirect with the given status from a JSON POST.
struct MethodCase {
    int status;
    std::string expectedMethod;
    std::string expectedBody;
    // Whether the follow-up request still carries a Content-Type header along with the body.
    bool keepsContentType;
};

TEST_F(URLConnectionTest, RedirectedPostBecomesGetExceptFor307And308) {
    const MethodCase cases[] = {
        {301, "GET", "", false},          {302, "GET", "", false},          {303, "GET", "", false},
        {307, "POST", "{\"a\":1}", true}, {308, "POST", "{\"a\":1}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        RoutedServer server({{"/post", HttpResponse::redirect(c.status, "/next")},
                             {"/next", HttpResponse::text("ok")}});
        URLRequest request(server.url("/post"));
        request.setHTTPMethod("POST");
        // Set in lower case yet read back below as Content-Type, so the check depends on header
        // names matching without regard to case.
        request.setValueForHTTPHeaderField("application/json", "content-type");
        request.setHTTPBody("{\"a\":1}");
        auto delegate = load(request, server.prefix());

        // Event 0 is the first willSend; event 1 is the redirect hop carrying the rewritten
        // method.
        EXPECT_EQ(delegate->events.at(1),
                  "willSend " + c.expectedMethod + " /next after " + std::to_string(c.status));
        auto requests = server.server().requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, "{\"a\":1}");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[1].method, c.expectedMethod);
        EXPECT_EQ(requests[1].body, c.expectedBody);
        // 307 and 308 keep the body and Content-Type; 301, 302 and 303 drop both as they switch to
        // GET.
        EXPECT_EQ(requests[1].header("Content-Type").empty(), !c.keepsContentType);
        EXPECT_EQ(delegate->bodyText(), "ok");
    }
}

TEST_F(URLConnectionTest, DeclinedRedirectMakesTheRedirectTheAnswer) {
    RoutedServer server({{"/a", HttpResponse::text("moved", 302).header("Location", "/b")},
                         {"/b", HttpResponse::text("never")}});
    auto delegate = std::make_shared<RecordingDelegate>(server.prefix());
    // Returning nullopt for the redirect hop declines it; the first send, where redirect is null,
    // passes through unchanged.
    delegate->onWillSend = [](URLConnection&, const URLRequest& request,
                              const URLResponse* redirect) -> std::optional<URLRequest> {
        if (redirect) return std::nullopt;
        return request;
    };
    load(URLRequest(server.url("/a")), {}, delegate);
    // The declined hop still shows as a willSend event, then the 302 itself is delivered as the
    // answer with its own body, and /b is never requested.
    EXPECT_EQ(delegate->events, (Events{"willSend GET /a", "willSend GET /b after 302",
                                        "response 302", "data", "finish"}));
    EXPECT_EQ(delegate->bodyText(), "moved");
    EXPECT_EQ(server.server().requestCount(), 1u);
}

TEST_F(URLConnectionTest, RequestChangedByTheDelegateIsTheOneSent) {
    RoutedServer server({{"/a", HttpResponse::redirect(302, "/b")},
                         {"/b", HttpResponse::text("ok")},
                         {"/elsewhere", HttpResponse::text("elsewhere")}});
    auto delegate = std::make_shared<RecordingDelegate>(server.prefix());
    // On the redirect hop, replaces the proposed /b request with an unrelated one carrying an
    // extra header; the connection must send exactly that request.
    delegate->onWillSend = [&](URLConnection&, const URLRequest& request,
                               const URLResponse* redirect) -> std::optional<URLRequest> {
        if (!redirect) return request;
        URLRequest changed(server.url("/elsewhere"));
        changed.setValueForHTTPHeaderField("2", "X-Hop");
        return changed;
    };
    auto connection = URLConnection::connectionWithRequest(URLRequest(server.url("/a")), delegate);
    ASSERT_TRUE(runUntilEnded(*delegate));
    EXPECT_EQ(delegate->bodyText(), "elsewhere");
    EXPECT_EQ(server.server().requests().at(1).header("X-Hop"), "2");
    // currentRequest follows the delegate's substitute while originalRequest keeps the first URL.
    EXPECT_EQ(connection->currentRequest().url(), server.url("/elsewhere"));
    EXPECT_EQ(connection->originalRequest().url(), server.url("/a"));
}

TEST_F(URLConnectionTest, RedirectLoopFailsAfterTheLimit) {
    RoutedServer server({{"/loop", HttpResponse::redirect(302, "/loop")}});
    auto delegate = load(URLRequest(server.url("/loop")), server.prefix());
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code, URLErrorHTTPTooManyRedirects);
    // The first request plus kMaximumRedirects followed hops makes kMaximumRedirects + 1 sends,
    // each seen by both the delegate and the server; the redirect after that fails.
    EXPECT_EQ(delegate->requests.size(), HTTPRedirect::kMaximumRedirects + 1u);
    EXPECT_EQ(server.server().requestCount(), HTTPRedirect::kMaximumRedirects + 1u);
}

TEST_F(URLConnectionTest, RedirectToAnotherSchemeIsRefused) {
    RoutedServer server({{"/a", HttpResponse::redirect(302, "file:///etc/passwd")}});
    auto delegate = load(URLRequest(server.url("/a")), server.prefix());
    // The redirect to another scheme is still offered to willSend, then the connection fails
    // instead of loading it, so no response or body arrives.
    EXPECT_EQ(
        delegate->events,
        (Events{"willSend GET /a", "willSend GET file:///etc/passwd after 302", "fail -1002"}));
    EXPECT_TRUE(delegate->body.empty());
}

// ---- Failures ----

struct FailureCase {
    const char* name;
    HttpResponse answer;
    // Sends the request to a closed local port instead of to the server.
    bool refused = false;
    // Sends the request to a host under the reserved .invalid domain, which does not resolve.
    bool unknownHost = false;
    Duration timeout = URLRequest::kDefaultTimeoutInterval;
    Events expected;
    // Body bytes the delegate must have received before the failure.
    std::size_t bodyBytes = 0;
};

// Builds a text answer of length bytes and lets the caller set its fault fields.
HttpResponse bodyOf(std::size_t length, std::function<void(HttpResponse&)> change) {
    HttpResponse response = HttpResponse::text(std::string(length, 'x'));
    change(response);
    return response;
}

TEST_F(URLConnectionTest, TransportFailuresEndWithOneFailure) {
    // The drop row cuts the connection after 4000 of 10,000 body bytes. The stalling row sends
    // 1000-byte pieces with a 60 s pause between them, so with a 500 ms timeout only the first
    // piece arrives before the failure.
    const FailureCase cases[] = {
        {"connection refused", {}, true, false, 60s, {"willSend GET /", "fail -1004"}},
        {"unknown host", {}, false, true, 60s, {"willSend GET /", "fail -1003"}},
        {"dropped without answer",
         bodyOf(0, [](HttpResponse& r) { r.dropWithoutAnswer = true; }),
         false,
         false,
         60s,
         {"willSend GET /", "fail -1005"}},
        {"dropped in the middle of the body",
         bodyOf(10000, [](HttpResponse& r) { r.dropAfterBodyBytes = 4000; }),
         false,
         false,
         60s,
         {"willSend GET /", "response 200", "data", "fail -1005"},
         4000},
        {"silent server times out",
         bodyOf(10, [](HttpResponse& r) { r.delayBeforeAnswer = 60s; }),
         false,
         false,
         500ms,
         {"willSend GET /", "fail -1001"}},
        {"server stalling in the body times out",
         bodyOf(2000,
                [](HttpResponse& r) {
                    r.pieceSize = 1000;
                    r.delayBetweenPieces = 60s;
                }),
         false,
         false,
         500ms,
         {"willSend GET /", "response 200", "data", "fail -1001"},
         1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts a server, even the refused and unknown-host rows, which never contact
        // it.
        TestHttpServer server([&](const HttpRequest&) { return c.answer; });
        std::string url = server.url("/");
        if (c.refused)
            url = "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/";
        if (c.unknownHost) url = "http://no-such-host.quillet.invalid/";
        // The URL minus its trailing slash, so event paths show as "/".
        std::string prefix = url.substr(0, url.size() - 1);

        auto delegate =
            load(URLRequest(url, URLRequestCachePolicy::UseProtocolCachePolicy, c.timeout), prefix);
        EXPECT_EQ(delegate->events, c.expected);
        EXPECT_EQ(delegate->body.size(), c.bodyBytes);
        ASSERT_TRUE(delegate->error);
        // Every failure must carry the URL error domain, a non-empty description and the exact
        // failing URL string in userInfo.
        EXPECT_EQ(delegate->error->domain, kURLErrorDomain);
        EXPECT_FALSE(delegate->error->localizedDescription().empty());
        const Value* failingURL = delegate->error->userInfo.find(kURLErrorFailingURLStringKey);
        ASSERT_NE(failingURL, nullptr);
        EXPECT_EQ(failingURL->asString(), url);
    }
}

// ---- Large bodies ----

std::uint8_t patternByte(std::uint64_t i) {
    // Gives each offset a byte derived from its position, so a dropped, repeated or reordered span
    // changes the digest.
    return static_cast<std::uint8_t>((i * 131) ^ (i >> 11));
}

// Wraps an OpenSSL EVP context set up for SHA-256; hex finalizes that context, so each object
// yields one digest.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
    }
    void update(const Bytes& data) { EVP_DigestUpdate(context_.get(), data.data(), data.size()); }
    std::string hex() {
        unsigned char out[32];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), out, &length);
        // Room for 64 hex digits plus the terminator snprintf writes after the last pair.
        char text[65];
        for (unsigned i = 0; i < length; ++i)
            snprintf(text + 2 * i, 3, "%02x", out[i]);
        return std::string(text, 2 * length);
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

// Digests the body instead of keeping it.
class DigestingDelegate : public RecordingDelegate {
public:
    using RecordingDelegate::RecordingDelegate;
    // Overrides the recording version, so no data event is logged and no body is kept; only the
    // digest and the byte count grow.
    void connectionDidReceiveData(URLConnection&, const Bytes& data) override {
        digest.update(data);
        received += data.size();
    }
    Sha256 digest;
    std::uint64_t received = 0;
};

TEST_F(URLConnectionTest, FiftyMegabyteBodyArrivesIntactAndInOrder) {
    // 50 MiB, generated by the server from offsets rather than stored.
    constexpr std::uint64_t kLength = 50ull * 1024 * 1024;
    TestHttpServer server([](const HttpRequest&) {
        HttpResponse response;
        response.generatedLength = kLength;
        response.generate = [](std::uint64_t offset, char* out, std::size_t length) {
            for (std::size_t i = 0; i < length; ++i)
                out[i] = static_cast<char>(patternByte(offset + i));
        };
        return response;
    });
    // The expected digest is built in 1 MiB blocks; 50 MiB is a whole number of them, so the last
    // block is never partial.
    Sha256 expected;
    Bytes block(1 << 20);
    for (std::uint64_t offset = 0; offset < kLength; offset += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = patternByte(offset + i);
        expected.update(block);
    }

    auto delegate = std::make_shared<DigestingDelegate>(server.url(""));
    URLConnection::connectionWithRequest(URLRequest(server.url("/big")), delegate);
    // Waits directly with its own 120 s limit because the body is large.
    ASSERT_TRUE(RunLoop::main().waitFor([&] { return delegate->ended; }, 120s));
    EXPECT_EQ(delegate->events, (Events{"willSend GET /big", "response 200", "finish"}));
    EXPECT_EQ(delegate->received, kLength);
    EXPECT_EQ(delegate->digest.hex(), expected.hex());
    EXPECT_EQ(URLCache::shared().currentMemoryUsage(), 0u) << "a 50 MB answer is not cached";
}

// ---- Cancel ----

HttpResponse slowLongBody() {
    // 8 MiB sent in 16 KiB pieces with 20 ms between them, about ten seconds in all, so the load
    // is still running when each cancel happens.
    HttpResponse response;
    response.generatedLength = 8 * 1024 * 1024;
    response.generate = [](std::uint64_t, char* out, std::size_t length) {
        std::fill(out, out + length, 'z');
    };
    response.pieceSize = 16 * 1024;
    response.delayBetweenPieces = 20ms;
    return response;
}

TEST_F(URLConnectionTest, CancelStopsEveryFurtherCallback) {
    enum class At { WillSend, Response, FirstData };
    struct Case {
        const char* name;
        At at;
        Events expected;
        bool reachesServer;
    };
    // Cancelling in willSend happens before anything is sent, so the server sees no request; the
    // later cancels come after the server has begun answering.
    const Case cases[] = {
        {"in willSend", At::WillSend, {"willSend GET /slow"}, false},
        {"in didReceiveResponse", At::Response, {"willSend GET /slow", "response 200"}, true},
        {"in the first didReceiveData",
         At::FirstData,
         {"willSend GET /slow", "response 200", "data"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server([](const HttpRequest&) { return slowLongBody(); });
        auto delegate = std::make_shared<RecordingDelegate>(server.url(""));
        // Set only after cancel returns, so waiting for it proves the call finished inside the
        // callback.
        bool cancelled = false;
        auto cancel = [&](URLConnection& connection) {
            connection.cancel();
            cancelled = true;
        };
        delegate->onWillSend = [&](URLConnection& connection, const URLRequest& request,
                                   const URLResponse*) -> std::optional<URLRequest> {
            if (c.at == At::WillSend) cancel(connection);
            return request;
        };
        delegate->onResponse = [&](URLConnection& connection) {
            if (c.at == At::Response) cancel(connection);
        };
        delegate->onData = [&](URLConnection& connection) {
            if (c.at == At::FirstData) cancel(connection);
        };
        // Kept by the caller, as clients keep their connections in a field.
        auto connection =
            URLConnection::connectionWithRequest(URLRequest(server.url("/slow")), delegate);
        ASSERT_TRUE(RunLoop::main().waitFor([&] { return cancelled; }));
        if (c.reachesServer) {
            // Once the server sees the connection gone, everything the network thread had
            // posted is queued; delivering it must change nothing.
            ASSERT_TRUE(runUntil([&] { return server.abandonedAnswers() == 1; }));
        }
        // Delivers any callbacks still queued on the main loop; the expected lists prove none of
        // them reached the delegate after cancel.
        RunLoop::main().drainTasks();
        EXPECT_EQ(delegate->events, c.expected);
        // At most one data callback: the one that cancelled.
        EXPECT_LE(delegate->dataCallbacks, 1);
        EXPECT_EQ(server.requestCount(), c.reachesServer ? 1u : 0u);
    }
}

// ---- Lifetime and start ----

TEST_F(URLConnectionTest, RunningConnectionKeepsItselfAndItsDelegateUntilItEnds) {
    TestHttpServer server([](const HttpRequest&) { return HttpResponse::text("kept"); });
    bool finished = false;
    std::weak_ptr<RecordingDelegate> weakDelegate;
    std::weak_ptr<URLConnection> weakConnection;
    {
        // Made without a prefix and moved into the connection, so after this block only the
        // running connection holds the delegate and nothing outside holds the connection.
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->onResponse = [&](URLConnection&) { finished = true; };
        weakDelegate = delegate;
        weakConnection =
            URLConnection::connectionWithRequest(URLRequest(server.url("/")), std::move(delegate));
    }
    // Still alive with no outside reference, so the running connection keeps itself.
    ASSERT_FALSE(weakConnection.expired());
    // finished is set in the response callback; waiting until the delegate is also released shows
    // the connection lets go of it once the load ends, and by then the connection is gone too.
    ASSERT_TRUE(RunLoop::main().waitFor([&] { return finished && weakDelegate.expired(); }));
    EXPECT_TRUE(weakConnection.expired());
}

TEST_F(URLConnectionTest, DeferredConnectionStartsOnlyWhenAsked) {
    TestHttpServer server([](const HttpRequest&) { return HttpResponse::text("later"); });
    auto delegate = std::make_shared<RecordingDelegate>(server.url(""));
    auto connection = URLConnection::connectionWithRequest(URLRequest(server.url("/")), delegate,
                                                           StartImmediately::No);
    // Draining tasks before start shows that a deferred connection queues nothing by itself.
    RunLoop::main().drainTasks();
    EXPECT_TRUE(delegate->events.empty());
    connection->start();
    // The second start has no effect: the server sees one request and each event appears once.
    connection->start();
    ASSERT_TRUE(runUntilEnded(*delegate));
    EXPECT_EQ(delegate->events, (Events{"willSend GET /", "response 200", "data", "finish"}));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(URLConnectionTest, StartAndCancelBelongToTheMainThread) {
    // Port 1 and a null delegate do not matter, since the connection is never started on the main
    // thread; only the thread check is exercised.
    auto connection = URLConnection::connectionWithRequest(URLRequest("http://127.0.0.1:1/"),
                                                           nullptr, StartImmediately::No);
    // Runs the member function on a background thread and reports whether it threw
    // InternalInconsistencyException; returning normally counts as false.
    auto throwsOffMainThread = [&](void (URLConnection::*operation)()) {
        return onBackgroundThread([&] {
            try {
                ((*connection).*operation)();
            } catch (const InternalInconsistencyException&) {
                return true;
            }
            return false;
        });
    };
    EXPECT_TRUE(throwsOffMainThread(&URLConnection::start));
    EXPECT_TRUE(throwsOffMainThread(&URLConnection::cancel));
}

} // namespace
} // namespace quillet::testing
