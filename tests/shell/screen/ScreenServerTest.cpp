/*
 * Tests the local HTTP server that shows the screen in a browser, by writing raw requests to
 * sockets. The fixture starts one server per test with the browser turned off. Its helpers build
 * GETs with any Host and Origin and add the server's token, which the /api paths require. The
 * tests cover which requests get 403, control bytes in paths, the limit on a request head, the
 * room kept for event streams and the deadline for slow clients. The Host and Origin rules are
 * also checked directly on text.
 */
#include "shell/screen/ScreenServer.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/RunLoop.h"
#include "support/RawHttpClient.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace quillet::testing {
namespace {

// A screen server on a free port, spoken to over plain sockets: what a script or another
// page on the machine could send, without a browser.
class ScreenServerTest : public ::testing::Test {
protected:
    // The options arrive by value, so turning openBrowser off here changes only this copy and no
    // test opens a browser.
    void start(ScreenServer::Options options = {}) {
        options.openBrowser = false;
        server = std::make_unique<ScreenServer>(options);
        // ASSERT in a void helper returns only from the helper; the calling test goes on, so a
        // failed start shows up as later failures.
        ASSERT_TRUE(server->start());
    }

    // The Host value the server should accept: its own loopback address with the port it reports
    // after start.
    std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }

    // A GET of `target` with the given Host and, when not empty, Origin.
    std::string get(const std::string& target, const std::string& hostField,
                    const std::string& origin = "") const {
        // The headers end with an empty line, added when exchange is called below; Origin is left
        // out entirely when empty, not sent blank.
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + hostField + "\r\n";
        if (!origin.empty()) request += "Origin: " + origin + "\r\n";
        return exchange(server->port(), request + "\r\n");
    }

    // The token is appended as the only query parameter, so paths passed with it must carry no
    // query of their own.
    std::string tokenQuery() const { return "?token=" + server->token(); }

    PlatformEnvironment environment{TimeSource::System};
    std::unique_ptr<ScreenServer> server;
};

TEST_F(ScreenServerTest, RefusesAMissingOrWrongTokenAForeignHostOrOriginWith403) {
    start();
    std::string port = std::to_string(server->port());
    std::string token = server->token();
    // Flipping the first character between 'a' and 'b' always changes it, so the wrong token has
    // the right length and differs in one place only.
    std::string wrongToken = token;
    wrongToken[0] = wrongToken[0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* name;
        std::string target;
        std::string host;
        std::string origin;
        int status;
    };
    // The cases come in four groups: accepted requests, bad tokens, foreign Host values and
    // foreign Origin values. The page at / needs no token but still needs the server's own Host
    // and Origin. localhost counts as the own name. An https origin, another port, a missing port
    // or the opaque origin "null" is refused.
    const Case cases[] = {
        {"own host and token", "/api/config?token=" + token, "127.0.0.1:" + port, "", 200},
        {"localhost", "/api/config?token=" + token, "localhost:" + port, "", 200},
        {"own origin", "/api/config?token=" + token, "127.0.0.1:" + port,
         "http://127.0.0.1:" + port, 200},
        {"page without a token", "/", "127.0.0.1:" + port, "", 200},
        {"schema", "/api/schema?token=" + token, "127.0.0.1:" + port, "", 200},

        {"no token", "/api/config", "127.0.0.1:" + port, "", 403},
        {"empty token", "/api/config?token=", "127.0.0.1:" + port, "", 403},
        {"wrong token", "/api/config?token=" + wrongToken, "127.0.0.1:" + port, "", 403},
        {"token cut short", "/api/config?token=" + token.substr(1), "127.0.0.1:" + port, "", 403},
        {"token with more", "/api/config?token=" + token + "0", "127.0.0.1:" + port, "", 403},
        {"stream without a token", "/api/events", "127.0.0.1:" + port, "", 403},
        {"schema without a token", "/api/schema", "127.0.0.1:" + port, "", 403},
        {"screen with a wrong token", "/api/screen?token=" + wrongToken, "127.0.0.1:" + port, "",
         403},

        {"rebound name", "/api/config?token=" + token, "evil.example:" + port, "", 403},
        {"rebound name, page", "/", "evil.example:" + port, "", 403},
        {"other port", "/api/config?token=" + token, "127.0.0.1:1", "", 403},
        {"no port", "/api/config?token=" + token, "127.0.0.1", "", 403},
        {"empty host", "/api/config?token=" + token, "", "", 403},

        {"foreign origin", "/api/config?token=" + token, "127.0.0.1:" + port, "http://evil.example",
         403},
        {"own host over https", "/api/config?token=" + token, "127.0.0.1:" + port,
         "https://127.0.0.1:" + port, 403},
        {"origin on another port", "/api/config?token=" + token, "127.0.0.1:" + port,
         "http://127.0.0.1:1", 403},
        {"opaque origin", "/api/config?token=" + token, "127.0.0.1:" + port, "null", 403},
        {"foreign origin, page", "/", "127.0.0.1:" + port, "http://evil.example", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // statusOf reads the status code from the answer, and the trace names the case when it
        // differs.
        EXPECT_EQ(statusOf(get(c.target, c.host, c.origin)), c.status);
    }

    // An event without the token is refused before it reaches the app.
    std::string event = R"({"type":"tap","outlet":"showVIEW"})";
    // Content-Length is the exact body size, so the request is whole; the 403 comes from the
    // missing token, not from a cut-off body.
    std::string post = "POST /api/event HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                       "\r\nContent-Length: " + std::to_string(event.size()) + "\r\n\r\n" + event;
    EXPECT_EQ(statusOf(exchange(server->port(), post)), 403);
}

// A port another server holds is an answer the caller reports, not an exception.
TEST_F(ScreenServerTest, APortInUseIsAnsweredWithTheReason) {
    start();
    ScreenServer::Options options;
    // The port the first server is already listening on, so this second start has to fail.
    options.port = server->port();
    options.openBrowser = false;
    ScreenServer second(options);
    auto started = second.start();
    // start returns a value that tests false on failure and whose error() gives the reason,
    // including the system's own text.
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().localizedDescription(),
              "cannot listen on 127.0.0.1:" + std::to_string(options.port) +
                  ": Address already in use");
}

TEST_F(ScreenServerTest, RefusesControlCharactersInPaths) {
    start();
    // Each path holds a percent-encoded control byte: NUL, LF, CR LF followed by header-like text,
    // DEL and 0x01.
    const char* paths[] = {"/app.js%00.html", "/app.js%0a", "/index.html%0d%0aX:%20y", "/app.js%7f",
                           "/app.js%01"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        std::string answer = get(path, host());
        EXPECT_EQ(statusOf(answer), 400);
        // text/html must appear nowhere in the answer, so no page was served for these paths.
        EXPECT_EQ(answer.find("text/html"), std::string::npos);
    }
    // A raw control character never makes a request at all.
    EXPECT_EQ(statusOf(get("/app.js\x01", host())), 400);
    // The same path without the byte is served, so the 400s come from the control bytes and not
    // from the file.
    EXPECT_EQ(statusOf(get("/app.js", host())), 200);
}

TEST_F(ScreenServerTest, RefusesAHeadOverSixteenKilobytesHoweverItArrives) {
    start();
    // 17 KiB of padding in one header puts the head past 16 KiB, which must be answered with 431
    // Request Header Fields Too Large.
    std::string pad(17 * 1024, 'a');
    std::string request = "GET /api/config" + tokenQuery() + " HTTP/1.1\r\nHost: " + host() +
                          "\r\nX-Pad: " + pad + "\r\n\r\n";
    EXPECT_EQ(statusOf(exchange(server->port(), request)), 431);
}

TEST_F(ScreenServerTest, SixtyFourIdleStreamsDoNotLockOutARequest) {
    start();
    std::vector<std::unique_ptr<RawConnection>> streams;
    // Each of the 64 streams is opened, answered with 200 and then left open and silent, before a
    // plain request is tried.
    for (int i = 0; i < 64; ++i) {
        streams.push_back(std::make_unique<RawConnection>(server->port()));
        streams.back()->send("GET /api/events" + tokenQuery() + " HTTP/1.1\r\nHost: " + host() +
                             "\r\n\r\n");
        // readHead returns once the answer's head has arrived, so the stream stays open for its
        // events.
        EXPECT_EQ(statusOf(streams.back()->readHead()), 200) << "stream " << i;
    }
    EXPECT_EQ(statusOf(get("/api/config" + tokenQuery(), host())), 200);
    // Streams have room of their own; when it is full the quietest (here: the oldest) goes.
    EXPECT_TRUE(streams.front()->closedByServer());
    EXPECT_FALSE(streams.back()->answeredWithin(0));
}

TEST_F(ScreenServerTest, SlowClientsAreCutAtTheRequestDeadline) {
    ScreenServer::Options options;
    // At 20 ms per byte a client sends about 300 / 20 = 15 bytes before the deadline, far short of
    // a request of over 200 bytes.
    options.requestDeadline = std::chrono::milliseconds(300);
    start(options);
    // More clients than requests may be open at once, each sending a byte of its request now
    // and then: every one of them is cut before its request is whole.
    std::string request = "GET /api/config" + tokenQuery() + " HTTP/1.1\r\nHost: " + host() +
                          "\r\nX-Pad: " + std::string(200, 'a') + "\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> clients;
    // 70 clients are opened before any byte is sent, so all of them are waiting at once.
    for (int i = 0; i < 70; ++i)
        clients.push_back(std::make_unique<RawConnection>(server->port()));
    std::vector<std::size_t> sent(clients.size(), 0);
    std::vector<std::string> answers(clients.size());
    std::size_t waiting = clients.size();
    // One round per byte: every client still waiting either has its answer read, once the server
    // has answered or closed, or sends its next byte.
    for (std::size_t byte = 0; byte < request.size() && waiting > 0; ++byte) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (!answers[i].empty()) continue;
            if (clients[i]->answeredWithin(0)) {
                answers[i] = clients[i]->readToEnd() + " "; // never empty once answered
                --waiting;
            } else if (clients[i]->send(request.substr(byte, 1))) {
                ++sent[i];
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the slow clients' pace
    }
    int timedOut = 0;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        // No client got its whole request out, and none of them was answered with 200.
        EXPECT_LT(sent[i], request.size());
        EXPECT_NE(statusOf(answers[i]), 200);
        // Counts the answers that carry 408 Request Timeout.
        timedOut += statusOf(answers[i]) == 408;
    }
    // The ones over the limit of requests were refused at once (503), the rest timed out.
    EXPECT_GE(timedOut, 1);
    // Once the slow clients are done, a normal request is still served.
    EXPECT_EQ(statusOf(get("/api/config" + tokenQuery(), host())), 200);
}

// isOwnHost and isOwnOrigin are static, so they are checked on text alone without a running
// server.
TEST(ScreenServerAddress, HostAndOriginWithAndWithoutTheDefaultPort) {
    struct Case {
        int port;
        const char* value;
        bool host;   // accepted as Host
        bool origin; // accepted as Origin with "http://" before it
    };
    const Case cases[] = {
        {8080, "127.0.0.1:8080", true, true},
        {8080, "localhost:8080", true, true},
        {8080, "127.0.0.1", false, false},
        {8080, "127.0.0.1:80", false, false},
        {8080, "127.0.0.1:808", false, false},
        {8080, "127.0.0.10:8080", false, false},
        {8080, "localhost.evil.example:8080", false, false},
        {80, "127.0.0.1", true, true},
        {80, "127.0.0.1:80", true, true},
        {80, "localhost", true, true},
        {80, "localhost:80", true, true},
        {80, "127.0.0.1:", false, false},
        {80, "127.0.0.1:443", false, false},
        {443, "127.0.0.1:443", true, true},
        {443, "localhost:443", true, true},
        // A page of the plain-HTTP server on 443 names the port in its origin; an origin
        // without it is port 80's.
        {443, "127.0.0.1", true, false},
        {443, "localhost", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " " + c.value);
        EXPECT_EQ(ScreenServer::isOwnHost(c.value, c.port), c.host);
        EXPECT_EQ(ScreenServer::isOwnOrigin(std::string("http://") + c.value, c.port), c.origin);
        // An https origin and an origin without a scheme are refused for every value and port in
        // the table.
        EXPECT_FALSE(ScreenServer::isOwnOrigin(std::string("https://") + c.value, c.port));
        EXPECT_FALSE(ScreenServer::isOwnOrigin(c.value, c.port));
    }
}

} // namespace
} // namespace quillet::testing
