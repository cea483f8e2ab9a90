#pragma once

#include "platform/foundation/Time.h"
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace quillet {

struct MailAttachment {
    Bytes data;
    std::string mimeType;
    std::string fileName;
};

// An e-mail as the composer builds it.
struct MailMessage {
    std::string from;
    std::vector<std::string> to;
    std::string subject;
    std::string body; // plain text, UTF-8
    std::vector<MailAttachment> attachments;

    // The message as RFC 5322 text: multipart/mixed with a quoted-printable text/plain UTF-8
    // part and one base64 part per attachment, CRLF line ends.
    std::string toRfc5322(WallTime date, const std::string& messageId) const;
};

} // namespace quillet
