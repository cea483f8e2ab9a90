/*
 * Exercises LocalHttpServer over raw sockets. Each test starts a server with the hello handler and
 * talks to server.port() through the support client. Malformed or oversized requests must get a
 * specific status while the server keeps serving, and requestCount() counts only requests that
 * reached the handler. Resource checks compare thread counts and memory against baselines taken
 * after the server is up. Limits such as maxConnections and idleTimeout are set through
 * LocalHttpServerLimits before construction.
 */
#include "sandbox/LocalHttpServer.h"

#include "support/RawHttpClient.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace quillet::testing {
namespace {

using sandbox::HttpRequest;
using sandbox::HttpResponse;
using sandbox::LocalHttpServer;
using sandbox::LocalHttpServerLimits;

HttpResponse hello(const HttpRequest&) {
    return HttpResponse::text("hello");
}

// Connection: close ends each good exchange after one answer, so no good request holds a
// connection open.
constexpr const char* kGood = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

TEST(LocalHttpServer, RefusesMalformedRequestsWithTheScreenServersStatusesAndStaysUp) {
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const std::string post = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A length past 64 bits is refused as too large (413) rather than as malformed, unlike letters
    // or a sign (400). The 17 KB padded head gets 431.
    const Case cases[] = {
        {"letters as length", post + "Content-Length: abc\r\n\r\n", 400},
        {"negative length", post + "Content-Length: -5\r\n\r\n", 400},
        {"length past 64 bits", post + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        {"conflicting lengths", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"chunked body", post + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"body over the limit", post + "Content-Length: 9000000\r\n\r\n", 413},
        {"17 KB head",
         "GET / HTTP/1.1\r\nHost: h\r\nX-Pad: " + std::string(17 * 1024, 'a') + "\r\n\r\n", 431},
        {"no request line", "\r\n\r\nHost: 127.0.0.1\r\n\r\n", 400},
    };
    LocalHttpServer server(hello);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusOf(exchange(server.port(), c.request)), c.status);
        // The connection thread survived: the server still answers.
        EXPECT_EQ(statusOf(exchange(server.port(), kGood)), 200);
    }
    // Each loop pass adds exactly one good request, so the count equals the number of cases.
    EXPECT_EQ(server.requestCount(), std::size(cases)); // only the good ones reached the handler
}

TEST(LocalHttpServer, AFiftyMegabyteHeadIsRefusedWithoutBeingKept) {
    LocalHttpServer server(hello);
    std::string pad(50 * 1024 * 1024, 'a'); // allocated and touched before the baseline
    std::size_t before = residentMemory();

    RawConnection connection(server.port());
    // The head is sent from a second thread so that this thread can read the server's reply while
    // sending is still in progress.
    std::thread sender([&] {
        connection.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ");
        connection.send(pad);
        connection.send("\r\n\r\n");
    });
    std::string head = connection.readHead();
    std::size_t after = residentMemory();
    sender.join();

    EXPECT_EQ(statusOf(head), 431);
    // after - min(after, before) is zero when memory shrank, which keeps the unsigned subtraction
    // from wrapping. Growth must stay under 16 MB, well below the 50 MB head.
    EXPECT_LT(after - std::min(after, before), 16u * 1024 * 1024);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(LocalHttpServer, FourThousandConnectionsLeaveNoThreadsOrStacksBehind) {
    LocalHttpServer server(hello);
    // The first exchange happens before the baselines, so the server's initial workers already
    // exist when threadsBefore is counted.
    ASSERT_EQ(statusOf(exchange(server.port(), kGood)), 200);
    std::size_t threadsBefore = threadCount();
    std::size_t memoryBefore = virtualMemory();

    int answered = 0;
    for (int i = 0; i < 4000; ++i)
        answered += statusOf(exchange(server.port(), kGood)) == 200;
    EXPECT_EQ(answered, 4000);
    // Finished connections give their thread back: a handful of workers serve them all, and no
    // stack of a finished thread stays mapped (each would be 8 MB of address space).
    EXPECT_LE(threadCount(), threadsBefore + 4);
    // Staying under 256 MB of growth allows at most 31 leftover 8 MB stacks, far fewer than the
    // 4000 connections made.
    EXPECT_LT(virtualMemory(), memoryBefore + 256u * 1024 * 1024);
}

TEST(LocalHttpServer, ConnectionsOverTheLimitAreRefusedAndUseNoThread) {
    LocalHttpServerLimits limits;
    limits.maxConnections = 8;
    LocalHttpServer server(hello, nullptr, limits);
    std::size_t threadsBefore = threadCount();

    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 8; ++i)
        idle.push_back(std::make_unique<RawConnection>(server.port()));
    // The server has taken all eight (one request each) before the ninth comes.
    for (auto& connection : idle)
        connection->send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"), connection->readHead();
    // With all eight slots held open, the ninth connection gets 503. A thread count of at most
    // eight above the baseline shows the refused connection got no thread.
    EXPECT_EQ(statusOf(exchange(server.port(), kGood)), 503);
    EXPECT_LE(threadCount(), threadsBefore + 8);

    idle.clear();
    bool answered = false;
    // Once the held connections are gone the server takes new ones again; the closes reach it
    // asynchronously, so try until one is served.
    for (int attempt = 0; attempt < 1000 && !answered; ++attempt)
        answered = statusOf(exchange(server.port(), kGood)) == 200;
    EXPECT_TRUE(answered);
}

TEST(LocalHttpServer, IdleConnectionsAreClosedAfterTheTimeOut) {
    TempDirectory directory;
    sandbox::SelfSignedCertificate certificate(directory.path());
    LocalHttpServerLimits limits;
    limits.idleTimeout = std::chrono::milliseconds(200);
    LocalHttpServer plain(hello, nullptr, limits);
    LocalHttpServer tls(hello, &certificate, limits);

    struct Case {
        const char* name;
        LocalHttpServer& server;
        std::string sent;
    };
    // The cases leave a connection idle at each stage: before any byte, mid-head, mid-body, after
    // a full answer with the connection kept open, and before a TLS handshake.
    const Case cases[] = {
        {"nothing sent", plain, ""},
        {"half a head", plain, "GET / HTTP/1.1\r\nHost: 1"},
        {"half a body", plain, "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nabc"},
        {"quiet after an answer", plain, "GET / HTTP/1.1\r\nHost: h\r\n\r\n"},
        {"no TLS handshake", tls, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(c.server.port());
        ASSERT_TRUE(connection.send(c.sent));
        EXPECT_TRUE(connection.closedByServer());
    }
}

} // namespace
} // namespace quillet::testing
