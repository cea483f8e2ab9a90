/*
 * Writes Values as compact JSON bytes, with no whitespace between tokens, into a buffer that the
 * serializer owns and reuses across calls. Each public serialize call goes through run. run builds
 * a Writer over that buffer, calls one of the Writer's entry points, and on success copies the
 * written bytes out. On failure it turns the Writer's recorded failure into an error of the
 * serializer's domain with code -1. The Writer dispatches on value type, recurses through arrays
 * and dictionaries under a nesting limit, and escapes strings with a word-at-a-time scan for the
 * bytes that need attention.
 */
#include "json/BCFCJSONSerializer.h"

#include "json/BCFCDataScanner.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quillet {

// The word-at-a-time scans below take the first byte in memory as a word's lowest.
static_assert(std::endian::native == std::endian::little);

namespace {

// Supplies the type name for the "Cannot serialize data of type" message; a value outside the
// listed cases gives "Unknown".
const char* typeName(ValueType type) {
    switch (type) {
    case ValueType::Null:
        return "Null";
    case ValueType::Boolean:
        return "Boolean";
    case ValueType::Integer:
        return "Integer";
    case ValueType::UnsignedInteger:
        return "UnsignedInteger";
    case ValueType::Real:
        return "Real";
    case ValueType::Decimal:
        return "Decimal";
    case ValueType::String:
        return "String";
    case ValueType::Data:
        return "Data";
    case ValueType::Date:
        return "Date";
    case ValueType::Array:
        return "Array";
    case ValueType::Dictionary:
        return "Dictionary";
    }
    return "Unknown";
}

// The offset of the first byte of `p`..`end` a string needs to look at: a control character,
// '"', '\', a byte of 128 or more (checked as UTF-8), or '/' when it is escaped.
const std::uint8_t* findSpecial(const std::uint8_t* p, const std::uint8_t* end, bool slash) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        // XOR with the target byte repeated in every lane turns each matching byte into zero. Each
        // test below then looks for a zero byte with (x - 0x01…) & ~x & 0x80….
        std::uint64_t q = w ^ (ones * '"');
        std::uint64_t b = w ^ (ones * '\\');
        std::uint64_t s = w ^ (ones * '/');
        // Each test flags its lowest match exactly; any false flag lies above a true one.
        std::uint64_t hit = (w & highs) | ((w - ones * 0x20) & ~w & highs) |
                            ((q - ones) & ~q & highs) | ((b - ones) & ~b & highs);
        if (slash) hit |= (s - ones) & ~s & highs;
        // The index of the lowest flagged byte is the bit index divided by eight; a '"' in the
        // third byte sets bit 23, and 23 >> 3 = 2.
        if (hit) return p + (__builtin_ctzll(hit) >> 3);
        p += 8;
    }
    // Handles the fewer than eight remaining bytes one at a time, under the same conditions as the
    // word tests.
    while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\' && !(slash && *p == '/'))
        ++p;
    return p;
}

} // namespace

// Appends to the serializer's reusable buffer and remembers the first failure; each enclosing
// value that fails replaces it with its own, so the outermost failure is reported.
class BCFCJSONSerializer::Writer {
public:
    // CannotSerializeType reports the value's type name, while CouldNotSerialize reports a
    // description of the value itself.
    enum class Kind { CannotSerializeType, CouldNotSerialize };
    struct Failure {
        Kind kind = Kind::CouldNotSerialize;
        // Points into the caller's Value tree, so it is valid only while that tree lives; run
        // reads it before returning.
        const Value* object = nullptr;
    };

    // Writing restarts at the start of the buffer and overwrites the previous output. With no
    // buffer yet, the capacity is zero, so reserve(256) allocates max(0, 256, 4096) = 4096 bytes.
    explicit Writer(BCFCJSONSerializer& serializer)
        : serializer_(serializer), slash_(serializer.options_ & kOptionEscapeSlash),
          cursor_(serializer.buffer_.get()), limit_(cursor_ + serializer.capacity_) {
        reserve(256);
    }

    // A Null value returns straight from null(), and types with no case fail as
    // CannotSerializeType. Every other failure is replaced by CouldNotSerialize naming this value,
    // so the outermost failing value is the one reported.
    bool object(const Value& v) {
        bool ok;
        switch (v.type()) {
        case ValueType::Null:
            return null(v);
        case ValueType::Boolean:
        case ValueType::Integer:
        case ValueType::UnsignedInteger:
        case ValueType::Real:
        case ValueType::Decimal:
            ok = number(v);
            break;
        case ValueType::String:
            ok = string(v);
            break;
        case ValueType::Array:
            ok = array(v);
            break;
        case ValueType::Dictionary:
            ok = dictionary(v);
            break;
        // Data is written as a quoted string of its raw bytes, so it serializes only if those
        // bytes are UTF-8.
        case ValueType::Data: {
            const Bytes& bytes = v.asData();
            ok = text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            break;
        }
        default:
            return fail(Kind::CannotSerializeType, v);
        }
        return ok || fail(Kind::CouldNotSerialize, v);
    }

    bool null(const Value& v) {
        if (!v.isNull()) return fail(Kind::CannotSerializeType, v);
        append(kNull);
        return true;
    }

    bool number(const Value& v) {
        char digits[32];
        switch (v.type()) {
        case ValueType::Boolean:
            append(v.asBool() ? kTrue : kFalse);
            return true;
        case ValueType::Integer:
            // Thirty-two bytes hold any 64-bit integer (at most 20 digits plus a sign) and the
            // shortest round-trip form of any double.
            append(digits, std::to_chars(digits, digits + sizeof digits, v.asInt64()).ptr);
            return true;
        case ValueType::UnsignedInteger:
            append(digits, std::to_chars(digits, digits + sizeof digits, v.asUInt64()).ptr);
            return true;
        case ValueType::Real: {
            double d = v.asDouble();
            // NaN and the infinities fail.
            if (!std::isfinite(d)) return fail(Kind::CouldNotSerialize, v); // no JSON form
            append(digits, std::to_chars(digits, digits + sizeof digits, d).ptr);
            return true;
        }
        case ValueType::Decimal:
            decimal(v.asDecimal());
            return true;
        default:
            return fail(Kind::CannotSerializeType, v);
        }
    }

    bool string(const Value& v) {
        if (!v.isString()) return fail(Kind::CannotSerializeType, v);
        return text(v.asString()) || fail(Kind::CouldNotSerialize, v);
    }

    bool array(const Value& v) {
        if (!v.isArray()) return fail(Kind::CannotSerializeType, v);
        // depth_ counts the containers open on the current path, and one nested past the limit
        // fails.
        if (++depth_ > kMaximumNestingDepth) return fail(Kind::CouldNotSerialize, v);
        put('[');
        bool first = true;
        for (const Value& element : v.asArray()) {
            if (!first) put(',');
            first = false;
            // The element's own failure is left in place here. The object() call that dispatched
            // this array then replaces it with the array itself.
            if (!object(element)) return false;
        }
        put(']');
        --depth_;
        return true;
    }

    bool dictionary(const Value& v) {
        if (!v.isDictionary()) return fail(Kind::CannotSerializeType, v);
        if (++depth_ > kMaximumNestingDepth) return fail(Kind::CouldNotSerialize, v);
        put('{');
        bool first = true;
        for (const auto& [key, element] : v.asDictionary()) {
            if (!first) put(',');
            first = false;
            // Keys go through the same quoting as strings, so a key that is not UTF-8 fails the
            // whole dictionary.
            if (!text(key)) return fail(Kind::CouldNotSerialize, v);
            put(':');
            if (!object(element)) return false;
        }
        put('}');
        --depth_;
        return true;
    }

    // Counts from the buffer start, which is always the start of the current output, because each
    // Writer begins there.
    std::size_t size() const { return static_cast<std::size_t>(cursor_ - begin()); }
    const std::uint8_t* begin() const { return serializer_.buffer_.get(); }
    const Failure& failure() const { return failure_; }

private:
    // A quoted string: only '"', '\', the control characters (as \b \t \n \f \r or \u00XX) and,
    // with the option, '/' are escaped; other text passes through as its UTF-8 bytes. False if
    // the bytes are not UTF-8.
    bool text(std::string_view s) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
        const std::uint8_t* end = p + s.size();
        // Makes room for the opening quote, plus the closing quote when no escapes are needed.
        reserve(s.size() + 2);
        *cursor_++ = '"';
        for (;;) {
            const std::uint8_t* run = p;
            p = findSpecial(p, end, slash_);
            std::size_t n = static_cast<std::size_t>(p - run);
            reserve(n + 7);
            std::memcpy(cursor_, run, n);
            cursor_ += n;
            if (p == end) break;
            std::uint8_t c = *p;
            // A byte of 128 or more starts a sequence that utf8SequenceLength checks; a result of
            // 0 means the bytes are not UTF-8. A valid sequence is copied unchanged.
            if (c >= 0x80) {
                std::size_t length = BCFCDataScanner::utf8SequenceLength(p, end);
                if (length == 0) return false;
                std::memcpy(cursor_, p, length);
                cursor_ += length;
                p += length;
                continue;
            }
            ++p;
            *cursor_++ = '\\';
            switch (c) {
            case '"':
            case '\\':
            case '/':
                *cursor_++ = c;
                break;
            case '\b':
                *cursor_++ = 'b';
                break;
            case '\t':
                *cursor_++ = 't';
                break;
            case '\n':
                *cursor_++ = 'n';
                break;
            case '\f':
                *cursor_++ = 'f';
                break;
            case '\r':
                *cursor_++ = 'r';
                break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const std::uint8_t escape[5] = {'u', '0', '0',
                                                static_cast<std::uint8_t>(hex[c >> 4]),
                                                static_cast<std::uint8_t>(hex[c & 15])};
                std::memcpy(cursor_, escape, 5);
                cursor_ += 5;
            }
            }
        }
        reserve(1);
        *cursor_++ = '"';
        return true;
    }

    // Every digit of the decimal, in plain notation unless that needs many padding zeros.
    void decimal(const Decimal& d) {
        // write puts its text straight into the buffer, so room for textCapacity bytes must exist
        // first; cursor_ then advances by the count that write returns.
        reserve(d.textCapacity());
        cursor_ += d.write(reinterpret_cast<char*>(cursor_));
    }

    // Grows to the largest of double the capacity, the bytes needed, and 4096. For example, with
    // capacity 4096, 4000 bytes used and 200 more requested, the new capacity is 8192. The written
    // bytes are copied, and cursor_ and limit_ are recomputed because the old buffer is released.
    void reserve(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - cursor_) >= n) return;
        std::size_t used = size();
        std::size_t capacity = std::max({serializer_.capacity_ * 2, used + n, std::size_t(4096)});
        auto grown = std::make_unique<std::uint8_t[]>(capacity);
        if (used) std::memcpy(grown.get(), begin(), used);
        serializer_.buffer_ = std::move(grown);
        serializer_.capacity_ = capacity;
        cursor_ = serializer_.buffer_.get() + used;
        limit_ = serializer_.buffer_.get() + capacity;
    }
    void put(char c) {
        reserve(1);
        *cursor_++ = static_cast<std::uint8_t>(c);
    }
    void append(std::string_view s) {
        reserve(s.size());
        std::memcpy(cursor_, s.data(), s.size());
        cursor_ += s.size();
    }
    void append(const char* from, const char* to) {
        append(std::string_view(from, static_cast<std::size_t>(to - from)));
    }
    // Each call overwrites the recorded failure, so the last failure recorded while unwinding is
    // the one that stands.
    bool fail(Kind kind, const Value& object) {
        failure_ = {kind, &object};
        return false;
    }

    BCFCJSONSerializer& serializer_;
    const bool slash_;
    std::uint8_t* cursor_;
    std::uint8_t* limit_;
    std::size_t depth_ = 0;
    Failure failure_;
};

BCFCJSONSerializer::BCFCJSONSerializer() = default;
BCFCJSONSerializer::~BCFCJSONSerializer() = default;
BCFCJSONSerializer::BCFCJSONSerializer(BCFCJSONSerializer&&) noexcept = default;
BCFCJSONSerializer& BCFCJSONSerializer::operator=(BCFCJSONSerializer&&) noexcept = default;

// Returns true for every type except Date, without looking inside arrays or dictionaries.
bool BCFCJSONSerializer::isValidJSONObject(const Value& object) const {
    return object.type() != ValueType::Date;
}

// On success the bytes are copied out of the buffer, so the result stays valid after later calls
// reuse that buffer. Both failure kinds produce the code -1.
template <typename Write>
std::optional<Bytes> BCFCJSONSerializer::run(const Value& object, Error* error, Write write) {
    Writer writer(*this);
    if (write(writer, object)) return Bytes(writer.begin(), writer.begin() + writer.size());
    if (error) {
        const Writer::Failure& failure = writer.failure();
        std::string message =
            failure.kind == Writer::Kind::CannotSerializeType
                ? "Cannot serialize data of type '" +
                      std::string(typeName(failure.object->type())) + "'"
                : "Could not serialize object '" + describe(*failure.object) + "'";
        *error = Error::make(kJSONSerializerErrorDomain, -1, std::move(message));
    }
    return std::nullopt;
}

std::optional<Bytes> BCFCJSONSerializer::serializeObjectError(const Value& object, Error* error) {
    return run(object, error, [](Writer& w, const Value& v) { return w.object(v); });
}

// Accepts only a null value; any other type fails as CannotSerializeType.
std::optional<Bytes> BCFCJSONSerializer::serializeNullError(const Value& null, Error* error) {
    return run(null, error, [](Writer& w, const Value& v) { return w.null(v); });
}

// Booleans count as numbers here and are written as true or false.
std::optional<Bytes> BCFCJSONSerializer::serializeNumberError(const Value& number, Error* error) {
    return run(number, error, [](Writer& w, const Value& v) { return w.number(v); });
}

std::optional<Bytes> BCFCJSONSerializer::serializeStringError(const Value& string, Error* error) {
    return run(string, error, [](Writer& w, const Value& v) { return w.string(v); });
}

// The value must itself be an array, and the nesting limit counts this array as depth one.
std::optional<Bytes> BCFCJSONSerializer::serializeArrayError(const Value& array, Error* error) {
    return run(array, error, [](Writer& w, const Value& v) { return w.array(v); });
}

std::optional<Bytes> BCFCJSONSerializer::serializeDictionaryError(const Value& dictionary,
                                                                  Error* error) {
    return run(dictionary, error, [](Writer& w, const Value& v) { return w.dictionary(v); });
}

} // namespace quillet
