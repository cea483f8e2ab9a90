#pragma once

#include "platform/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace quillet {

inline constexpr const char* kJSONSerializerErrorDomain = "TODO_DOMAIN";

// Writes a Value tree as compact JSON text (UTF-8, no white space, dictionary entries in the
// dictionary's own order). Either the whole text is returned or none with a -1 error: dates
// have no JSON form, strings must be valid UTF-8, reals finite, and nesting at most
// kMaximumNestingDepth. One thread at a time (the output buffer is reused between calls).
class BCFCJSONSerializer {
public:
    // Option bit: write the slash as "\/".
    static constexpr unsigned kOptionEscapeSlash = 1;
    static constexpr std::size_t kMaximumNestingDepth = 512;
    static constexpr std::string_view kNull = "null";
    static constexpr std::string_view kFalse = "false";
    static constexpr std::string_view kTrue = "true";

    static BCFCJSONSerializer serializer() { return BCFCJSONSerializer(); }

    BCFCJSONSerializer();
    ~BCFCJSONSerializer();
    BCFCJSONSerializer(BCFCJSONSerializer&&) noexcept;
    BCFCJSONSerializer& operator=(BCFCJSONSerializer&&) noexcept;

    // Whether the value itself has a JSON form (contents of containers are not examined).
    bool isValidJSONObject(const Value& object) const;

    std::optional<Bytes> serializeObjectError(const Value& object, Error* error);
    // One kind each; a value of another kind fails with "Cannot serialize data of type".
    std::optional<Bytes> serializeNullError(const Value& null, Error* error);
    std::optional<Bytes> serializeNumberError(const Value& number, Error* error);
    std::optional<Bytes> serializeStringError(const Value& string, Error* error);
    std::optional<Bytes> serializeArrayError(const Value& array, Error* error);
    std::optional<Bytes> serializeDictionaryError(const Value& dictionary, Error* error);

    unsigned options() const { return options_; }
    void setOptions(unsigned options) { options_ = options; }

private:
    class Writer;
    template <typename Write>
    std::optional<Bytes> run(const Value& object, Error* error, Write write);

    unsigned options_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
};

} // namespace quillet
