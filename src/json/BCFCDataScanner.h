#pragma once

#include "platform/foundation/Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// A forward cursor over an immutable byte buffer of UTF-8 text. Every scanning primitive either
// consumes what it recognises and answers true, or answers false and leaves the position (and
// its out-parameter) untouched. No read ever goes outside the buffer. One thread at a time.
class BCFCDataScanner {
public:
    // A set of bytes (0 to 255), tested by the byte's value.
    class CharacterSet {
    public:
        constexpr CharacterSet() = default;
        constexpr explicit CharacterSet(std::string_view members) {
            for (char c : members)
                bits_[static_cast<std::uint8_t>(c)] = true;
        }
        constexpr bool contains(std::uint8_t c) const { return bits_[c]; }

    private:
        std::array<bool, 256> bits_{};
    };

    // The characters a number token is made of: digits, exponent letters, signs and the point.
    static const CharacterSet sDoubleCharacters;

    BCFCDataScanner() = default;
    explicit BCFCDataScanner(std::shared_ptr<const Bytes> data);
    virtual ~BCFCDataScanner() = default;

    // Shares the buffer and rewinds to its start; a null buffer leaves the scanner empty.
    virtual void setData(std::shared_ptr<const Bytes> data);
    const std::shared_ptr<const Bytes>& data() const { return data_; }

    std::size_t scanLocation() const { return static_cast<std::size_t>(current_ - start_); }
    // Only offsets read earlier from scanLocation() are valid here.
    void setScanLocation(std::size_t location) { current_ = start_ + location; }
    std::size_t bytesRemaining() const { return static_cast<std::size_t>(end_ - current_); }
    bool isAtEnd() const { return scanLocation() >= length_; }

    // The byte at the cursor, or 0 at the end.
    std::uint8_t currentCharacter() const { return current_ < end_ ? *current_ : 0; }
    // The byte at the cursor, moving past it; 0 at the end, without moving.
    std::uint8_t scanCharacter() { return current_ < end_ ? *current_++ : 0; }
    bool scanCharacter(std::uint8_t c) {
        if (current_ >= end_ || *current_ != c) return false;
        ++current_;
        return true;
    }

    bool scanUTF8StringIntoString(const char* literal, std::string* out);
    bool scanStringIntoString(std::string_view string, std::string* out);
    // Strings handed out are the consumed bytes as UTF-8; a run that is not valid UTF-8 is not
    // a string, so these answer false for it without moving.
    bool scanCharactersFromSetIntoString(const CharacterSet& set, std::string* out);
    bool scanUpToCharactersFromSetIntoString(const CharacterSet& set, std::string* out);
    bool scanUpToStringIntoString(std::string_view string, std::string* out);

    // A number token: a run of sDoubleCharacters that must spell one whole number
    // ([+|-]digits[.digits][(e|E)[+|-]digits], digits on at least one side of the point). With a
    // point or an exponent it is an exact Decimal; otherwise with "-" a signed integer, else an
    // unsigned one; an integer outside its 64-bit range becomes an exact Decimal as well.
    bool scanNumber(Value* out);
    bool scanDecimalNumber(Decimal* out);

    bool scanDataOfLengthIntoPointer(std::size_t count, const std::uint8_t** out);
    bool scanDataOfLengthIntoData(std::size_t count, Bytes* out);
    // Skips space, tab, line feed, vertical tab, form feed and carriage return.
    void skipWhitespace();
    // The rest of the buffer as text; none when it is not valid UTF-8.
    std::optional<std::string> remainingString() const;
    Bytes remainingData() const;

    // True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
    static bool isValidUTF8(const std::uint8_t* bytes, std::size_t length);
    // Length of the well-formed UTF-8 sequence that starts at `p` (1 for ASCII); 0 if none.
    static std::size_t utf8SequenceLength(const std::uint8_t* p, const std::uint8_t* end);

protected:
    static bool isWhitespace(std::uint8_t c) { return (c >= 9 && c <= 13) || c == ' '; }
    // Reads the number token that starts at `p` into `out` (as a Decimal whatever its form when
    // `asDecimal`) and answers the byte after it; null when the run of sDoubleCharacters there
    // is not one whole number.
    static const std::uint8_t* readNumber(const std::uint8_t* p, const std::uint8_t* end,
                                          Value& out, bool asDecimal);

    const std::uint8_t* start_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    const std::uint8_t* current_ = nullptr;
    std::size_t length_ = 0;

private:
    std::shared_ptr<const Bytes> data_;
};

inline constexpr BCFCDataScanner::CharacterSet BCFCDataScanner::sDoubleCharacters{
    "0123456789eE-+."};

} // namespace quillet
