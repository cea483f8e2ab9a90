/*
 * Parses HTTP/1.x requests incrementally, one at a time. feed sends bytes to feedHead until the
 * blank line that ends the head is found; parseHead then checks the request line, each field and
 * the body framing. After that, feed sends bytes to feedBody until Content-Length bytes are held.
 * Any failure goes through refuse, which sets a terminal status that only take or reset clear.
 */
#include "platform/net/HTTPRequestParser.h"

#include <algorithm>
#include <strings.h>

namespace quillet {

namespace {

// The CRLF ending the last field plus the empty line; its first occurrence marks the end of the
// head.
constexpr std::string_view kBlankLine = "\r\n\r\n";

// Case-insensitive equality; the size check comes first so that strncasecmp never reads past the
// shorter view.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The characters of a method or field name (RFC 9110 "tchar").
bool isTokenCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

bool isControl(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string_view trimWhitespace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The value of one Content-Length element: digits only; values past `limit` (or past 64 bits)
// read as limit + 1, so they never wrap round to something small.
bool parseLength(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Digits stop accumulating once value passes limit, so the final value is at most limit *
        // 10 + 9 before the clamp.
        if (value <= limit) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // With limit 1048576, "99999999999" reads as 1048577, which checkFraming then refuses with
    // 413.
    value = std::min(value, limit + 1);
    return true;
}

} // namespace

// Linear search in arrival order, so with duplicate names the first one wins.
std::string HTTPServerRequest::field(std::string_view name) const {
    for (const auto& [fieldName, value] : fields)
        if (sameName(fieldName, name)) return value;
    return {};
}

bool HTTPServerRequest::hasField(std::string_view name) const {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const auto& f) { return sameName(f.first, name); });
}

// The whole value must equal the token (ignoring case); a list such as "close, foo" matches
// neither case.
bool HTTPServerRequest::keepsAlive() const {
    std::string connection = field("Connection");
    // HTTP/1.0 closes unless the client asks for keep-alive; HTTP/1.1 stays open unless it says
    // close.
    if (minorVersion == 0) return sameName(connection, "keep-alive");
    return !sameName(connection, "close");
}

// Head bytes and, once the head completes, body bytes from the same call are consumed together.
// Bytes past the request are left for the caller to feed again after take.
std::size_t HTTPRequestParser::feed(std::string_view data) {
    if (status_ != Status::Incomplete) return 0;
    std::size_t used = headDone_ ? 0 : feedHead(data);
    if (headDone_ && status_ == Status::Incomplete) used += feedBody(data.substr(used));
    return used;
}

// Returns the bytes consumed, including skipped empty lines, and never more than reach the end of
// the head.
std::size_t HTTPRequestParser::feedHead(std::string_view data) {
    std::size_t used = 0;
    // Empty lines before a request line are skipped; they still count against the limit.
    while (head_.empty() && used < data.size() && (data[used] == '\r' || data[used] == '\n'))
        ++used;
    // skipped_ persists across calls, so a stream of CR/LF split over many feeds still reaches the
    // 431.
    skipped_ += used;
    data.remove_prefix(used);
    // The budget left for the head itself, e.g. maxHead 16384 with 4 skipped bytes leaves 16380.
    std::size_t limit = limits_.maxHead - std::min(skipped_, limits_.maxHead);
    if (skipped_ > limits_.maxHead) {
        refuse(431, "Request head too large.");
        return used;
    }
    if (data.empty()) return used;

    // Never more than one byte past the limit is kept, whatever arrives.
    std::size_t before = head_.size();
    // Appending at most limit + 1 - before bytes caps head_ at limit + 1, enough to prove the head
    // is too long.
    head_.append(data.substr(0, limit + 1 - before));
    // Rescanning the last three old bytes finds a "\r\n\r\n" split across two feeds, e.g. "\r\n\r"
    // then "\n".
    std::size_t from = scanned_ >= 3 ? scanned_ - 3 : 0;
    std::size_t end = head_.find(kBlankLine, from);
    if (end == std::string::npos) {
        scanned_ = head_.size();
        if (head_.size() > limit) refuse(431, "Request head too large.");
        // With no blank line yet, every appended byte counts as consumed.
        return used + (head_.size() - before);
    }
    // The head includes the blank line; with "GET / HTTP/1.1\r\n\r\n" it is 18 bytes.
    std::size_t headLength = end + kBlankLine.size();
    if (headLength > limit) {
        refuse(431, "Request head too large.");
        return used + (head_.size() - before);
    }
    // Drops any body bytes appended past the blank line; they are reported unused and feed passes
    // them to feedBody.
    head_.resize(headLength);
    headDone_ = true;
    parseHead();
    return used + (headLength - before);
}

// Takes only what is still missing of bodyLength_, so bytes of a following request stay
// unconsumed.
std::size_t HTTPRequestParser::feedBody(std::string_view data) {
    std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(data.size(), bodyLength_ - request_.body.size()));
    request_.body.append(data.substr(0, take));
    if (request_.body.size() == bodyLength_) status_ = Status::Complete;
    return take;
}

void HTTPRequestParser::parseHead() {
    std::string_view head(head_);
    // Dropping the final CRLF leaves each line ending in CRLF, so every find below succeeds.
    head.remove_suffix(2); // the head is its lines, each ended by CRLF
    bool first = true;
    while (!head.empty()) {
        std::size_t end = head.find("\r\n");
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 2);
        // A CR or LF left inside a line is not part of a CRLF pair.
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return refuse(400, "Bare CR or LF in the request head.");
        // The first line is the request line; every later one is a field. Each parser has already
        // called refuse on failure.
        if (first ? !parseRequestLine(line) : !parseField(line)) return;
        first = false;
    }
    if (!checkFraming()) return;
    head_.clear();
    head_.shrink_to_fit();
    // With no Content-Length, or a length of 0, the request is complete with the head.
    if (bodyLength_ == 0) status_ = Status::Complete;
}

bool HTTPRequestParser::parseRequestLine(std::string_view line) {
    // Splitting at the first and last space keeps spaces out of the method and version; a target
    // containing a space is refused below.
    std::size_t firstSpace = line.find(' ');
    std::size_t lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) {
        refuse(400, "Malformed request line.");
        return false;
    }
    std::string_view method = line.substr(0, firstSpace);
    std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    std::string_view version = line.substr(lastSpace + 1);
    if (!isToken(method) || target.empty() || target.find(' ') != std::string_view::npos) {
        refuse(400, "Malformed request line.");
        return false;
    }
    if (std::any_of(target.begin(), target.end(), isControl)) {
        refuse(400, "Control character in the request target.");
        return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(400, "Unsupported HTTP version.");
        return false;
    }
    request_.method = method;
    request_.target = target;
    // Only "HTTP/1.1" or "HTTP/1.0" reaches here, so the last character gives 1 or 0.
    request_.minorVersion = version.back() - '0';
    return true;
}

bool HTTPRequestParser::parseField(std::string_view line) {
    std::size_t colon = line.find(':');
    // No whitespace may come before the colon, nor start a line (the old line folding).
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
        refuse(400, "Malformed header field.");
        return false;
    }
    // The name is a token, so leading whitespace or whitespace before the colon fails above. Only
    // the value is trimmed of spaces and tabs.
    std::string_view value = trimWhitespace(line.substr(colon + 1));
    // Tab is allowed inside a value; any other C0 control or DEL is refused.
    if (std::any_of(value.begin(), value.end(), [](char c) { return c != '\t' && isControl(c); })) {
        refuse(400, "Control character in a header field.");
        return false;
    }
    request_.fields.emplace_back(line.substr(0, colon), value);
    return true;
}

bool HTTPRequestParser::checkFraming() {
    if (request_.hasField("Transfer-Encoding")) {
        refuse(400, "Request bodies must come with Content-Length.");
        return false;
    }
    std::size_t hosts = std::count_if(request_.fields.begin(), request_.fields.end(),
                                      [](const auto& f) { return sameName(f.first, "Host"); });
    // HTTP/1.0 may omit Host but may not repeat it.
    if (hosts > 1 || (hosts == 0 && request_.minorVersion == 1)) {
        refuse(400, "A request needs exactly one Host field.");
        return false;
    }
    // Every Content-Length field, and every element of a list in one, must give the same value.
    bool seen = false;
    for (const auto& [name, value] : request_.fields) {
        if (!sameName(name, "Content-Length")) continue;
        std::string_view list(value);
        // Each comma-separated element is checked: "5, 5" gives 5, "5, 6" or ",5" is refused.
        do {
            std::size_t comma = list.find(',');
            std::uint64_t length = 0;
            if (!parseLength(trimWhitespace(list.substr(0, comma)), limits_.maxBody, length) ||
                (seen && length != bodyLength_)) {
                refuse(400, "Bad Content-Length.");
                return false;
            }
            seen = true;
            bodyLength_ = length;
            // A trailing comma empties the list and ends the loop without a further element.
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        } while (!list.empty());
    }
    // An oversized length was clamped to maxBody + 1, so it lands here and never wraps to a small
    // value.
    if (bodyLength_ > limits_.maxBody) {
        refuse(413, "Request body over " + std::to_string(limits_.maxBody) + " bytes.");
        return false;
    }
    return true;
}

// Releasing head_ bounds the memory a refused connection keeps.
void HTTPRequestParser::refuse(int status, std::string reason) {
    status_ = Status::Refused;
    refusalStatus_ = status;
    refusalReason_ = std::move(reason);
    head_.clear();
    head_.shrink_to_fit();
}

// The request is moved out before reset, which clears the parser for the next request on the
// connection.
HTTPServerRequest HTTPRequestParser::take() {
    HTTPServerRequest request = std::move(request_);
    reset();
    return request;
}

void HTTPRequestParser::reset() {
    status_ = Status::Incomplete;
    headDone_ = false;
    head_.clear();
    scanned_ = 0;
    skipped_ = 0;
    bodyLength_ = 0;
    request_ = {};
    refusalStatus_ = 0;
    refusalReason_.clear();
}

// Unknown codes get the generic "Status" so that a status line always has a phrase.
const char* httpReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace quillet
