/*
 * Checks HTTPRequestParser, which is fed request bytes piece by piece and reports Incomplete,
 * Complete or Refused, with an HTTP status and a reason when refused. A table of inputs is
 * replayed whole, in 7-byte pieces and byte by byte through feedInPieces. The outcome must not
 * depend on where the reads split the data. Further tests read back the parsed request and check
 * that feed stops at a request's end until take() is called. They also pin the head and body
 * limits at their exact edges.
 */
#include "platform/net/HTTPRequestParser.h"

#include <gtest/gtest.h>

namespace quillet::testing {
namespace {

using Status = HTTPRequestParser::Status;

// The first value caps the head at 1024 bytes and the second caps the body at 100, as the
// Content-Length 100 and 101 cases show.
constexpr HTTPRequestParser::Limits kLimits{1024, 100};

// The result of one feeding run: the final status, the refusal status (0 unless refused) and how
// many input bytes the parser accepted.
struct Outcome {
    Status status;
    int refusal = 0;
    std::size_t used = 0;
};

// Feeds `input` in pieces of `piece` bytes, as reads from a socket would bring it.
Outcome feedInPieces(HTTPRequestParser& parser, std::string_view input, std::size_t piece) {
    // Starts as Incomplete so the loop runs. The loop ends once the input is used up or the parser
    // leaves Incomplete. For a 30-byte input in pieces of 7, the chunks are 7, 7, 7, 7 and 2,
    // since substr clamps to what is left.
    Outcome outcome{Status::Incomplete};
    while (outcome.used < input.size() && parser.status() == Status::Incomplete) {
        std::string_view chunk = input.substr(outcome.used, piece);
        std::size_t used = parser.feed(chunk);
        outcome.used += used;
        // A short take means the parser stopped at the end of a request or at a refusal, so
        // feeding the rest would gain nothing.
        if (used < chunk.size()) break;
    }
    outcome.status = parser.status();
    outcome.refusal = parser.refusalStatus();
    return outcome;
}

// refusal stays 0 for inputs that are accepted or still incomplete.
struct Case {
    const char* name;
    std::string input;
    Status status;
    int refusal = 0;
};

TEST(HTTPRequestParser, AcceptsWellFormedRequestsAndRefusesTheRestWithTheRightStatus) {
    const std::string host = "Host: 127.0.0.1\r\n";
    // The first eight cases are accepted or wait for more bytes. The rest are refused: 413 for a
    // Content-Length beyond the body limit, even one too large for 64 bits; 431 for a head beyond
    // 1024 bytes, ended or not; and 400 otherwise. Repeated Content-Length values pass only when
    // they agree. Empty lines before a request count against the head limit, so 1025 of them bring
    // 431 rather than 400.
    const Case cases[] = {
        {"plain GET", "GET /a?b=c HTTP/1.1\r\n" + host + "\r\n", Status::Complete},
        {"HTTP/1.0 needs no Host", "GET / HTTP/1.0\r\n\r\n", Status::Complete},
        {"body by Content-Length", "POST /e HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello",
         Status::Complete},
        {"same length twice",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello",
         Status::Complete},
        {"same length listed twice",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 5, 5\r\n\r\nhello", Status::Complete},
        {"empty lines before the request", "\r\n\r\nGET / HTTP/1.1\r\n" + host + "\r\n",
         Status::Complete},
        {"head still coming", "GET / HTTP/1.1\r\n" + host, Status::Incomplete},
        {"body still coming", "POST / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhel",
         Status::Incomplete},

        {"letters as length", "POST / HTTP/1.1\r\n" + host + "Content-Length: abc\r\n\r\n",
         Status::Refused, 400},
        {"negative length", "POST / HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n",
         Status::Refused, 400},
        {"signed length", "POST / HTTP/1.1\r\n" + host + "Content-Length: +5\r\n\r\nhello",
         Status::Refused, 400},
        {"hex length", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0x5\r\n\r\n",
         Status::Refused, 400},
        {"length with trailing junk", "POST / HTTP/1.1\r\n" + host + "Content-Length: 5x\r\n\r\n",
         Status::Refused, 400},
        {"space inside the length", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1 2\r\n\r\n",
         Status::Refused, 400},
        {"empty length", "POST / HTTP/1.1\r\n" + host + "Content-Length:\r\n\r\n", Status::Refused,
         400},
        {"conflicting lengths",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         Status::Refused, 400},
        {"conflicting list", "POST / HTTP/1.1\r\n" + host + "Content-Length: 5, 6\r\n\r\n",
         Status::Refused, 400},
        // 2^64 + 5 would wrap round to 5 in 64-bit arithmetic.
        {"length past 64 bits",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 18446744073709551621\r\n\r\nhello",
         Status::Refused, 413},
        {"length over the limit", "POST / HTTP/1.1\r\n" + host + "Content-Length: 101\r\n\r\n",
         Status::Refused, 413},
        {"chunked body", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
         Status::Refused, 400},
        {"no Host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", Status::Refused, 400},
        {"two Hosts", "GET / HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", Status::Refused,
         400},
        {"unknown version", "GET / HTTP/2.0\r\n" + host + "\r\n", Status::Refused, 400},
        {"no version", "GET /\r\n" + host + "\r\n", Status::Refused, 400},
        {"space in the target", "GET /a b HTTP/1.1\r\n" + host + "\r\n", Status::Refused, 400},
        {"NUL in the target", std::string("GET /a\0b HTTP/1.1\r\n", 20) + host + "\r\n",
         Status::Refused, 400},
        {"control character in the target", "GET /a\x01 HTTP/1.1\r\n" + host + "\r\n",
         Status::Refused, 400},
        {"field without a colon", "GET / HTTP/1.1\r\n" + host + "Broken\r\n\r\n", Status::Refused,
         400},
        {"space before the colon", "GET / HTTP/1.1\r\n" + host + "X-A : 1\r\n\r\n", Status::Refused,
         400},
        {"folded field", "GET / HTTP/1.1\r\n" + host + "X-A: 1\r\n 2\r\n\r\n", Status::Refused,
         400},
        {"bare LF", "GET / HTTP/1.1\n" + host + "\r\n", Status::Refused, 400},
        {"bare CR", "GET / HTTP/1.1\r\nX-A: 1\r2\r\n" + host + "\r\n", Status::Refused, 400},
        {"control character in a value", "GET / HTTP/1.1\r\n" + host + "X-A: 1\x7f\r\n\r\n",
         Status::Refused, 400},
        {"head over the limit",
         "GET / HTTP/1.1\r\n" + host + "X-Pad: " + std::string(1024, 'a') + "\r\n\r\n",
         Status::Refused, 431},
        {"unended head over the limit", "GET / HTTP/1.1\r\nX-Pad: " + std::string(2000, 'a'),
         Status::Refused, 431},
        {"endless empty lines", std::string(1025, '\n'), Status::Refused, 431},
    };
    for (const Case& c : cases) {
        // Whole, in small pieces and byte by byte: where the reads split the input never
        // changes the outcome.
        for (std::size_t piece : {c.input.size(), std::size_t{7}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            // A fresh parser for each piece size, since a parser keeps its state and any refusal
            // from earlier feeds.
            HTTPRequestParser parser(kLimits);
            Outcome outcome = feedInPieces(parser, c.input, piece);
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.refusal, c.refusal);
            // A refusal reason is present exactly when the status is Refused.
            EXPECT_EQ(parser.refusalReason().empty(), c.status != Status::Refused);
            // Only accepted and incomplete inputs must be used up whole; a refusing parser may
            // stop before the end.
            if (c.status != Status::Refused) {
                EXPECT_EQ(outcome.used, c.input.size());
            }
        }
    }
}

TEST(HTTPRequestParser, KeepsTheRequestLineFieldsAndBodyAsSent) {
    HTTPRequestParser parser(kLimits);
    // Content-Type's value has spaces and a tab around it, which the parser must trim, while
    // X-Empty must keep its empty value.
    std::string input = "POST /api/event?token=T HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
                        "X-Empty:\r\nContent-Type:  text/plain \t\r\nContent-Length: 5\r\n\r\n"
                        "hello";
    EXPECT_EQ(parser.feed(input), input.size());
    ASSERT_EQ(parser.status(), Status::Complete);
    const HTTPServerRequest& request = parser.request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/event?token=T");
    EXPECT_EQ(request.minorVersion, 1);
    EXPECT_EQ(request.fields,
              (std::vector<std::pair<std::string, std::string>>{{"Host", "127.0.0.1:8080"},
                                                                {"X-Empty", ""},
                                                                {"Content-Type", "text/plain"},
                                                                {"Content-Length", "5"}}));
    // Lookup by name ignores case, and a missing field gives an empty string.
    EXPECT_EQ(request.field("content-type"), "text/plain");
    EXPECT_EQ(request.field("Missing"), "");
    EXPECT_EQ(request.body, "hello");
    // Holds for HTTP/1.1 with no Connection: close.
    EXPECT_TRUE(request.keepsAlive());
}

TEST(HTTPRequestParser, StopsAtTheEndOfARequestSoTheNextCanFollow) {
    HTTPRequestParser parser(kLimits);
    std::string first = "POST /one HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc";
    std::string second = "GET /two HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    std::string both = first + second;
    // With two requests in one buffer, feed accepts only the first request's bytes, so the caller
    // can offer the rest again later.
    EXPECT_EQ(parser.feed(both), first.size());
    EXPECT_EQ(parser.feed(std::string_view(both).substr(first.size())), 0u); // until taken
    // take() hands over the finished request and lets the parser accept the second request from
    // its first byte.
    HTTPServerRequest one = parser.take();
    EXPECT_EQ(one.target, "/one");
    EXPECT_EQ(one.body, "abc");

    EXPECT_EQ(parser.feed(second), second.size());
    ASSERT_EQ(parser.status(), Status::Complete);
    EXPECT_EQ(parser.request().target, "/two");
    // Connection: close turns keepsAlive off.
    EXPECT_FALSE(parser.request().keepsAlive());
}

// The head never ends: after its first 23 bytes, the megabyte of padding passes 1024. In all, feed
// accepts at most maxHead + 1 bytes before refusing with 431, and it accepts nothing once refused.
TEST(HTTPRequestParser, NeverKeepsMoreThanTheLimitOfAHugeHead) {
    HTTPRequestParser parser(kLimits);
    std::string megabyte(1 << 20, 'a');
    std::size_t used = parser.feed("GET / HTTP/1.1\r\nX-Pad: ");
    used += parser.feed(megabyte);
    EXPECT_EQ(parser.status(), Status::Refused);
    EXPECT_EQ(parser.refusalStatus(), 431);
    EXPECT_LE(used, kLimits.maxHead + 1);
    EXPECT_EQ(parser.feed(megabyte), 0u);
}

TEST(HTTPRequestParser, HeadAndBodyHaveTheirOwnLimits) {
    // A head of exactly the limit passes; one byte more is refused.
    std::string start = "GET / HTTP/1.1\r\nHost: h\r\nX-Pad: ";
    // start is 32 bytes (16 for the request line, 9 for Host, 7 for "X-Pad: "). The padding is
    // therefore 1024 - 32 - 4 = 988 bytes, and the closing CRLF CRLF brings the head to exactly
    // 1024.
    std::string exact = start + std::string(kLimits.maxHead - start.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), kLimits.maxHead);
    HTTPRequestParser fits(kLimits);
    fits.feed(exact);
    EXPECT_EQ(fits.status(), Status::Complete);
    HTTPRequestParser over(kLimits);
    // insert changes exact in place, adding one 'a' after start, so this head is 1025 bytes.
    over.feed(exact.insert(start.size(), "a"));
    EXPECT_EQ(over.refusalStatus(), 431);

    // A body of exactly the 100-byte limit is accepted whole.
    std::string body(100, 'b');
    HTTPRequestParser full(kLimits);
    full.feed("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\n" + body);
    EXPECT_EQ(full.status(), Status::Complete);
    EXPECT_EQ(full.request().body, body);
}

} // namespace
} // namespace quillet::testing
