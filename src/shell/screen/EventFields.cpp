/*
 * Reads typed fields from a JSON event object and turns each missing or mistyped field into an
 * EventFieldError whose message names the field and the kind it must be. Every getter goes through
 * find, which looks the key up in the borrowed object. require adds the rule that the field must
 * be present, and the typed getters then check the JSON type before converting. The fallback
 * overloads call has first and only then the strict form, so a field that is present with the
 * wrong type still throws instead of giving the fallback.
 */
#include "shell/screen/EventFields.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace quillet {

namespace {
[[noreturn]] void refuse(const char* key, const std::string& what) {
    throw EventFieldError(std::string("\"") + key + "\" must be " + what + ".");
}
} // namespace

const nlohmann::json* EventFields::find(const char* key) const {
    auto it = event_.find(key);
    return it == event_.end() ? nullptr : &*it;
}

bool EventFields::has(const char* key) const {
    return find(key) != nullptr;
}

const nlohmann::json& EventFields::require(const char* key, const char* kind) const {
    const nlohmann::json* value = find(key);
    // A missing field gets the same message as a mistyped one, which is why each caller passes its
    // wording of the kind.
    if (!value) refuse(key, kind);
    return *value;
}

std::string EventFields::string(const char* key) const {
    const auto& value = require(key, "a string");
    if (!value.is_string()) refuse(key, "a string");
    return value.get<std::string>();
}

std::string EventFields::string(const char* key, const std::string& fallback) const {
    return has(key) ? string(key) : fallback;
}

double EventFields::number(const char* key) const {
    const auto& value = require(key, "a number");
    if (!value.is_number()) refuse(key, "a number");
    double v = value.get<double>();
    // Rejects non-finite values that a JSON object built in code can hold, so callers only ever
    // get finite numbers.
    if (!std::isfinite(v)) refuse(key, "a finite number");
    return v;
}

double EventFields::number(const char* key, double fallback) const {
    return has(key) ? number(key) : fallback;
}

bool EventFields::boolean(const char* key) const {
    const auto& value = require(key, "true or false");
    if (!value.is_boolean()) refuse(key, "true or false");
    return value.get<bool>();
}

bool EventFields::boolean(const char* key, bool fallback) const {
    return has(key) ? boolean(key) : fallback;
}

std::int64_t EventFields::integer(const char* key, std::int64_t minimum,
                                  std::int64_t maximum) const {
    std::string range =
        "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
    const auto& value = require(key, range.c_str());
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        // maximum < 0 is tested first because casting a negative maximum to uint64 would wrap it
        // to a huge bound and let any unsigned value through.
        if (maximum < 0 || v > static_cast<std::uint64_t>(maximum)) refuse(key, range);
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v < minimum || v > maximum) refuse(key, range);
        return v;
    }
    if (value.is_number_float()) {
        // Compared as doubles before converting, so that no value out of range is converted.
        double v = value.get<double>();
        // 3.0 passes and returns 3, while 3.5 and NaN fail the floor test. INT64_MAX as a double
        // rounds up to 2^63, so 2^63 itself would pass the maximum test; the last test stops it
        // before an out-of-range conversion.
        if (!(v == std::floor(v)) || v < static_cast<double>(minimum) ||
            v > static_cast<double>(maximum) || v >= 0x1p63)
            refuse(key, range);
        return static_cast<std::int64_t>(v);
    }
    // Strings, booleans, null, arrays and objects end here; refuse never returns.
    refuse(key, range);
}

} // namespace quillet
