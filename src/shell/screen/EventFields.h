#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>

namespace quillet {

// A field of an input event that is missing or holds the wrong kind of value; the message
// names the field ("\"source\" must be a string.").
class EventFieldError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Checked reads of an input event's fields. The forms without a fallback need the field; the
// others answer the fallback when it is absent. A field present with the wrong type (null
// included) throws EventFieldError naming it, so no JSON type error escapes an event handler.
class EventFields {
public:
    // `event` must be a JSON object and outlive this reader.
    explicit EventFields(const nlohmann::json& event) : event_(event) {}

    bool has(const char* key) const;
    std::string string(const char* key) const;
    std::string string(const char* key, const std::string& fallback) const;
    // A finite number.
    double number(const char* key) const;
    double number(const char* key, double fallback) const;
    bool boolean(const char* key) const;
    bool boolean(const char* key, bool fallback) const;
    // A whole number (3 and 3.0 alike) from `minimum` to `maximum`.
    std::int64_t integer(const char* key, std::int64_t minimum, std::int64_t maximum) const;

private:
    const nlohmann::json* find(const char* key) const;
    const nlohmann::json& require(const char* key, const char* kind) const;

    const nlohmann::json& event_;
};

} // namespace quillet
