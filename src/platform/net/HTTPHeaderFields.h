#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

// HTTP header fields in the order they were set. Names compare without regard to case, as HTTP
// requires; the spelling of the first setting is kept for sending.
class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    // The value of `name`, or nullptr when the field is absent.
    const std::string* find(std::string_view name) const;
    // Replaces the value of `name`, or appends the field.
    void set(std::string_view name, std::string value);
    // Appends `value` to an existing field as ", value" (how HTTP folds repeated fields), or
    // adds the field.
    void add(std::string_view name, std::string_view value);
    bool erase(std::string_view name);

    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
    std::vector<Field>::const_iterator end() const { return fields_.end(); }

private:
    std::vector<Field> fields_;
};

} // namespace quillet
