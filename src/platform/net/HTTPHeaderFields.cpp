/*
 * Implements case-insensitive header lookup and update over an ordered vector of fields. set and
 * add both check for an existing name before appending, so each name appears at most once and a
 * linear scan finds it.
 */
#include "platform/net/HTTPHeaderFields.h"

#include <algorithm>
#include <strings.h>

namespace quillet {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // Equal lengths are checked first, so strncasecmp compares whole names: "content-type" matches
    // "Content-Type" but not "Content-Types".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

const std::string* HTTPHeaderFields::find(std::string_view name) const {
    for (const auto& [fieldName, value] : fields_)
        if (sameName(fieldName, name)) return &value;
    return nullptr;
}

void HTTPHeaderFields::set(std::string_view name, std::string value) {
    for (auto& [fieldName, fieldValue] : fields_) {
        if (sameName(fieldName, name)) {
            // Only the value is replaced; setting "content-type" after "Content-Type" keeps the
            // first spelling and position.
            fieldValue = std::move(value);
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::move(value));
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value) {
    for (auto& [fieldName, fieldValue] : fields_) {
        if (sameName(fieldName, name)) {
            // With Accept already "a", adding "b" gives "a, b".
            fieldValue.append(", ").append(value);
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::string(value));
}

bool HTTPHeaderFields::erase(std::string_view name) {
    // The first match is the only one, since no name is ever stored twice.
    auto it = std::find_if(fields_.begin(), fields_.end(),
                           [&](const Field& f) { return sameName(f.first, name); });
    if (it == fields_.end()) return false;
    fields_.erase(it);
    return true;
}

} // namespace quillet
