/*
 * Serialises a MailMessage into an RFC 5322 message with a multipart/mixed MIME body. The headers
 * come first, then one quoted-printable text part for the body, then one base64 part per
 * attachment, all separated by a fixed boundary.
 */
#include "platform/mail/MailMessage.h"

#include "platform/foundation/Base64.h"
#include <cmath>
#include <ctime>

namespace quillet {

namespace {
constexpr const char* kBoundary = "quillet-boundary-7d3f9a21c4";

void appendQuotedPrintable(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t lineLength = 0;
    auto softBreak = [&](std::size_t needed) {
        // A soft break ("=" then CRLF) comes before anything that would push the line past 75
        // characters, so encoded lines stay within 76 characters including the trailing "=".
        if (lineLength + needed > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Input newlines become CRLF hard breaks and reset the count.
        if (c == '\n') {
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        bool lineEndFollows = i + 1 == text.size() || text[i + 1] == '\n';
        // Printable ASCII other than '=' is copied as is. A space is copied unless a line end
        // follows it, so trailing spaces are encoded as =20.
        bool plain = (c >= 33 && c <= 126 && c != '=') || (c == ' ' && !lineEndFollows);
        if (plain) {
            softBreak(1);
            out += static_cast<char>(c);
            lineLength += 1;
        } else if (c != '\r') {
            softBreak(3);
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
            lineLength += 3;
        }
    }
}

void appendBase64Lines(std::string& out, const Bytes& bytes) {
    appendBase64(out, {bytes.data(), bytes.size()}, 76);
}

// A header value with non-ASCII text is sent as an RFC 2047 encoded word.
std::string headerText(const std::string& text) {
    bool ascii = true;
    // Any byte outside 32 to 126, tabs included, forces the encoded form, while an empty text is
    // returned as is.
    for (unsigned char c : text)
        ascii &= c >= 32 && c < 127;
    if (ascii) return text;
    std::string out = "=?UTF-8?B?";
    Bytes bytes(text.begin(), text.end());
    std::string encoded;
    appendBase64Lines(encoded, bytes);
    // Line breaks from appendBase64Lines are removed so the encoded word stays on one header line.
    for (char c : encoded)
        if (c != '\r' && c != '\n') out += c;
    return out + "?=";
}

// A file name safe inside a quoted header parameter.
std::string quotedName(const std::string& name) {
    std::string out;
    // Example: a"b.pdf becomes ab.pdf.
    for (char c : name)
        if (c != '"' && c != '\\' && c != '\r' && c != '\n') out += c;
    return out;
}
} // namespace

std::string MailMessage::toRfc5322(WallTime date, const std::string& messageId) const {
    std::string out;
    // floor rounds fractional seconds down, also before 1970, so -0.5 s gives -1.
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970(date)));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    out += "Date: " + std::string(stamp) + "\r\n";
    out += "From: " + (from.empty() ? std::string("Quillet user <user@device.invalid>") : from) +
           "\r\n";
    // The To header is left out when there are no recipients; recipients and MIME types are
    // written without encoding.
    if (!to.empty()) {
        out += "To: ";
        for (std::size_t i = 0; i < to.size(); ++i)
            out += (i ? ", " : "") + to[i];
        out += "\r\n";
    }
    out += "Subject: " + headerText(subject) + "\r\n";
    out += "Message-ID: <" + messageId + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + std::string(kBoundary) + "\"\r\n\r\n";
    out += "--" + std::string(kBoundary) + "\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    appendQuotedPrintable(out, body);
    // Ends the body so the next boundary line starts on its own line.
    out += "\r\n";
    for (const auto& a : attachments) {
        std::string name = quotedName(a.fileName);
        out += "--" + std::string(kBoundary) + "\r\n";
        out += "Content-Type: " + a.mimeType + "; name=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        appendBase64Lines(out, a.data);
    }
    out += "--" + std::string(kBoundary) + "--\r\n";
    return out;
}

} // namespace quillet
