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
};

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
