#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

// One HTTP/1.x request as a server received it.
struct HTTPServerRequest {
    std::string method;
    std::string target;   // as sent: path and query
    int minorVersion = 1; // HTTP/1.<minorVersion>
    // Header fields in the order they came; names as spelt by the client.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;

    // The value of the first field `name` (any case), or "" when absent.
    std::string field(std::string_view name) const;
    bool hasField(std::string_view name) const;
    // Whether the client lets the connection serve another request after this one.
    bool keepsAlive() const;
};

// Reads HTTP/1.x requests from bytes as they arrive, one request at a time, for the local
// servers (the screen and the protocol sandboxes). Whatever the input, it keeps at most
// `maxHead` bytes of a head and `maxBody` bytes of a body, and either completes a request or
// refuses it with the status a server should answer:
//   400  a malformed request line or field, a bare CR or LF, a control character in the
//        target or a value, a Content-Length that is not a plain decimal number or that
//        disagrees with another one, Transfer-Encoding (bodies must come with a length), a
//        missing or repeated Host in HTTP/1.1
//   413  a Content-Length over `maxBody` (refused as soon as the head is read)
//   431  a head longer than `maxHead`, checked on every byte fed, ended or not
// Leading empty lines before a request are skipped, as HTTP asks of servers. Not thread-safe:
// one parser belongs to one connection.
class HTTPRequestParser {
public:
    struct Limits {
        std::size_t maxHead = 16 * 1024;
        std::uint64_t maxBody = 1024 * 1024;
    };
    enum class Status { Incomplete, Complete, Refused };

    explicit HTTPRequestParser(Limits limits) : limits_(limits) {}

    // Takes bytes from the front of `data` and answers how many it used: none past the end of
    // a request (those start the next one) and none once the request is complete or refused.
    std::size_t feed(std::string_view data);

    Status status() const { return status_; }
    // True once the head is read (the body may still be coming).
    bool headComplete() const { return headDone_; }
    // The request; its body is whole once the status is Complete.
    const HTTPServerRequest& request() const { return request_; }
    // The status to answer a refused request with (400, 413 or 431) and why, in a few words.
    int refusalStatus() const { return refusalStatus_; }
    const std::string& refusalReason() const { return refusalReason_; }

    // Takes the complete request and makes the parser ready for the next one.
    HTTPServerRequest take();
    void reset();

private:
    std::size_t feedHead(std::string_view data);
    std::size_t feedBody(std::string_view data);
    void parseHead();
    bool parseRequestLine(std::string_view line);
    bool parseField(std::string_view line);
    bool checkFraming();
    void refuse(int status, std::string reason);

    Limits limits_;
    Status status_ = Status::Incomplete;
    bool headDone_ = false;
    std::string head_;
    std::size_t scanned_ = 0; // head bytes already searched for the blank line
    std::size_t skipped_ = 0; // empty lines skipped before the request line
    std::uint64_t bodyLength_ = 0;
    HTTPServerRequest request_;
    int refusalStatus_ = 0;
    std::string refusalReason_;
};

// The reason phrase of an HTTP status code ("Not Found"); "Status" for codes it does not name.
const char* httpReasonPhrase(int status);

} // namespace quillet
