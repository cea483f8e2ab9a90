/*
 * Tests the blocking calls URLConnection::sendSynchronousRequest and dataWithContentsOfURL against
 * a local server that routes by path. Each call runs on a background thread through
 * onBackgroundThread, and its result is compared with a table of cases. On the main thread, both
 * calls must throw before any request is sent.
 */
#include "NetTestSupport.h"

#include "platform/net/URLError.h"

namespace quillet::testing {
namespace {

class SynchronousRequestTest : public NetTest {};

// /loop redirects to itself, so following it ends in URLErrorHTTPTooManyRedirects. /echo answers
// with the method and body it got, and unknown paths answer 404 "missing".
HttpResponse route(const HttpRequest& request) {
    if (request.path() == "/start") return HttpResponse::redirect(302, "/final");
    if (request.path() == "/final") return HttpResponse::text("final body");
    if (request.path() == "/loop") return HttpResponse::redirect(307, "/loop");
    if (request.path() == "/echo") return HttpResponse::text(request.method + " " + request.body);
    return HttpResponse::text("missing", 404);
}

// Fields a call does not fill keep these defaults: no body, status 0, empty URLs and error code 0.
struct Outcome {
    std::optional<std::string> body;
    int status = 0;
    std::string responseURL;
    std::int64_t errorCode = 0;
    std::string failingURL;
};

// The response and error are read whatever the call returned; on failure, the cases expect status
// 0 and an empty response URL.
Outcome send(const URLRequest& request) {
    return onBackgroundThread([&] {
        URLResponse response;
        Error error;
        std::optional<Bytes> data =
            URLConnection::sendSynchronousRequest(request, &response, &error);
        Outcome outcome;
        if (data) outcome.body = std::string(data->begin(), data->end());
        outcome.status = response.statusCode();
        outcome.responseURL = response.url();
        outcome.errorCode = error.code;
        // The failing URL is kept only when the error carries one.
        if (const Value* url = error.userInfo.find(kURLErrorFailingURLStringKey))
            outcome.failingURL = url->asString();
        return outcome;
    });
}

TEST_F(SynchronousRequestTest, BlocksOnABackgroundThreadUntilTheAnswerIsKnown) {
    TestHttpServer server(route);
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/";
    URLRequest post(server.url("/echo"));
    post.setHTTPMethod("POST");
    post.setHTTPBody("a=1");
    struct Case {
        const char* name;
        URLRequest request;
        std::optional<std::string> body;
        int status;
        std::string responseURL;
        std::int64_t errorCode;
    };
    // After a redirect the response URL is the final one, and a 404 still returns its body with no
    // error code.
    const Case cases[] = {
        {"redirect followed", URLRequest(server.url("/start")), "final body", 200,
         server.url("/final"), 0},
        {"POST with body", post, "POST a=1", 200, server.url("/echo"), 0},
        {"error status still has its body", URLRequest(server.url("/nothing")), "missing", 404,
         server.url("/nothing"), 0},
        {"redirect loop", URLRequest(server.url("/loop")), std::nullopt, 0, "",
         URLErrorHTTPTooManyRedirects},
        {"connection refused", URLRequest(refused), std::nullopt, 0, "",
         URLErrorCannotConnectToHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = send(c.request);
        EXPECT_EQ(outcome.body, c.body);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.responseURL, c.responseURL);
        EXPECT_EQ(outcome.errorCode, c.errorCode);
        if (c.errorCode) {
            EXPECT_FALSE(outcome.failingURL.empty());
        }
    }
}

// Both out-pointers may be null, and the body is still returned.
TEST_F(SynchronousRequestTest, ErrorAndResponseMayBeLeftOut) {
    TestHttpServer server(route);
    auto data = onBackgroundThread([&] {
        return URLConnection::sendSynchronousRequest(URLRequest(server.url("/final")), nullptr,
                                                     nullptr);
    });
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "final body");
}

// Unlike sendSynchronousRequest, an error status gives nullopt here rather than the body, as do a
// refused connection and text that is not a URL.
TEST_F(SynchronousRequestTest, WholeContentReadAnswersBytesOrNothing) {
    TestHttpServer server(route);
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"plain answer", server.url("/final"), "final body"},
        {"through a redirect", server.url("/start"), "final body"},
        {"error status", server.url("/nothing"), std::nullopt},
        {"refused", "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/",
         std::nullopt},
        {"not an address", "not a url", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = onBackgroundThread([&] { return dataWithContentsOfURL(c.url); });
        std::optional<std::string> text;
        if (data) text = std::string(data->begin(), data->end());
        EXPECT_EQ(text, c.expected);
    }
}

// The test thread runs the main loop, so both calls throw, and the server's zero count shows that
// no request went out.
TEST_F(SynchronousRequestTest, BlockingRequestsAreRefusedOnTheMainThread) {
    TestHttpServer server(route);
    EXPECT_THROW(
        URLConnection::sendSynchronousRequest(URLRequest(server.url("/final")), nullptr, nullptr),
        InternalInconsistencyException);
    EXPECT_THROW(dataWithContentsOfURL(server.url("/final")), InternalInconsistencyException);
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace
} // namespace quillet::testing
