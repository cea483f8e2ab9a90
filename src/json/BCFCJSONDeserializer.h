#pragma once

#include "json/BCFCJSONScanner.h"

#include <memory>
#include <optional>

namespace quillet {

inline constexpr const char* kJSONDeserializerErrorDomain = "BCFCJSONDeserializerErrorDomain";

// Turns a JSON byte buffer (UTF-8, UTF-16 or UTF-32) into one Value. Failures answer none and
// fill the optional error. The scanner is made on first use and kept, with its settings, for
// every later call. One thread at a time.
class BCFCJSONDeserializer {
public:
    static BCFCJSONDeserializer deserializer() { return BCFCJSONDeserializer(); }

    // Any value; none both on failure and when the text yields no value (a misspelled
    // top-level literal, or null with no null object), which leaves the error untouched.
    std::optional<Value> deserializeError(std::shared_ptr<const Bytes> data, Error* error);
    // The text must be an object.
    std::optional<Dictionary> deserializeAsDictionaryError(std::shared_ptr<const Bytes> data,
                                                           Error* error);
    // The text must be an array.
    std::optional<Array> deserializeAsArrayError(std::shared_ptr<const Bytes> data, Error* error);

    BCFCJSONScanner& scanner();
    void setScanner(std::shared_ptr<BCFCJSONScanner> scanner) { scanner_ = std::move(scanner); }
    // These read and write the scanner's settings.
    const std::optional<Value>& nullObject() { return scanner().nullObject(); }
    void setNullObject(std::optional<Value> nullObject) {
        scanner().setNullObject(std::move(nullObject));
    }
    StringEncoding allowedEncoding() { return scanner().allowedEncoding(); }
    void setAllowedEncoding(StringEncoding encoding) { scanner().setAllowedEncoding(encoding); }
    unsigned options() { return scanner().options(); }
    void setOptions(unsigned options) { scanner().setOptions(options); }

private:
    // Hands `data` to the scanner, or fills the error for an absent or empty buffer.
    bool prepare(std::shared_ptr<const Bytes> data, Error* error);

    std::shared_ptr<BCFCJSONScanner> scanner_;
};

} // namespace quillet
