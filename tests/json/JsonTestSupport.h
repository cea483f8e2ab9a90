#pragma once

#include "json/BCFCJSONDeserializer.h"
#include "json/BCFCJSONSerializer.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::testing {

inline std::shared_ptr<const Bytes> bytesOf(std::string_view text) {
    return std::make_shared<const Bytes>(text.begin(), text.end());
}

inline std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The outcome of deserializing one text: a value, or an error (domain empty when none was set),
// and where the scanner stopped.
struct Parsed {
    std::optional<Value> value;
    Error error;
    std::size_t location = 0;
};

inline Parsed parse(BCFCJSONDeserializer& deserializer, std::string_view text) {
    Parsed parsed;
    parsed.value = deserializer.deserializeError(bytesOf(text), &parsed.error);
    parsed.location = deserializer.scanner().scanLocation();
    return parsed;
}

inline Parsed parse(std::string_view text) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    return parse(deserializer, text);
}

// Compact JSON text of a value, through the serializer.
inline std::string serialized(const Value& value, unsigned options = 0) {
    auto serializer = BCFCJSONSerializer::serializer();
    serializer.setOptions(options);
    std::optional<Bytes> text = serializer.serializeObjectError(value, nullptr);
    return text ? textOf(*text) : std::string("<unserializable>");
}

} // namespace quillet::testing
