#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillet {

// User-info key under which an error carries its human-readable message.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

// An expected failure, reported as a value: a domain, a signed code and user info.
struct Error {
    std::string domain;
    std::int64_t code = 0;
    Dictionary userInfo;

    static Error make(std::string domain, std::int64_t code, std::string message) {
        Error e{std::move(domain), code, {}};
        e.userInfo.set(kLocalizedDescriptionKey, Value(message));
        return e;
    }
    std::string localizedDescription() const {
        const Value* v = userInfo.find(kLocalizedDescriptionKey);
        return v ? std::string(v->asString()) : std::string();
    }
    // What the error says: its localized description, or for an error that carries none the
    // platform's generic text, "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string message() const {
        if (userInfo.contains(kLocalizedDescriptionKey)) return localizedDescription();
        return "The operation couldn’t be completed. (" + domain + " error " +
               std::to_string(code) + ".)";
    }
};

// Debug text of an error, as log lines show one:
// Error Domain=<domain> Code=<code> "<message>" UserInfo=<user info, when there is any>.
inline std::string describe(const Error& error) {
    std::string text = "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) +
                       " \"" + error.message() + "\"";
    if (!error.userInfo.empty()) text += " UserInfo=" + describe(Value(error.userInfo));
    return text;
}

// Fills an optional error out-parameter.
inline void setError(Error* out, Error e) {
    if (out) *out = std::move(e);
}

// A programming error (a broken internal consistency rule); tests catch it by type.
class InternalInconsistencyException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace quillet
