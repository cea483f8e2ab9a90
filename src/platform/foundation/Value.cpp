/*
 * Implements the dynamic property-list Value and its exact Decimal numbers. A Value keeps a
 * representation tag in its own storage: scalars, short strings and small decimals live inline,
 * while long strings, large decimals, data, arrays and dictionaries are heap blocks it owns,
 * duplicated by copyFrom and freed by destroy. Numeric conversions between kinds saturate rather
 * than wrap. Equality treats signed and unsigned integers as one kind compared by value, and
 * compares dictionaries regardless of entry order. Decimal holds its digits in a 64-bit
 * significand when they fit and as a digit string otherwise, normalised so that equal numbers have
 * one form; describe renders any value as JSON-like text.
 */
#include "platform/foundation/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>

namespace quillet {

// ---- Decimal ----

Decimal::Decimal(bool negative, std::uint64_t significand, std::int32_t exponent)
    : negative_(negative), exponent_(exponent), significand_(significand) {
    // Normalising makes 120e0 and 12e1 identical, which operator== needs because it compares
    // fields.
    normalise();
}

Decimal::Decimal(bool negative, std::string_view digits, std::int32_t exponent)
    : negative_(negative), exponent_(exponent) {
    // Leading zeros are stripped; an empty or all-zero digit string is the value zero.
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) {
        significand_ = 0;
    } else {
        digits = digits.substr(first);
        // Nineteen digits always fit in a uint64, whose maximum has 20, so from_chars cannot
        // overflow here; longer strings go to digits_ and normalise decides.
        if (digits.size() <= 19) {
            std::from_chars(digits.data(), digits.data() + digits.size(), significand_);
        } else {
            digits_.assign(digits);
        }
    }
    normalise();
}

void Decimal::normalise() {
    // Trailing zeros move into the exponent so that equal numbers have one representation.
    if (!digits_.empty()) {
        // digits_ starts with a nonzero digit, so last is found. Example: "12300" gives last = 2
        // and zeros = 2, leaving "123" with the exponent raised by 2.
        std::size_t last = digits_.find_last_not_of('0');
        std::size_t zeros = digits_.size() - 1 - last;
        digits_.resize(last + 1);
        exponent_ += static_cast<std::int32_t>(zeros);
        // Whatever fits in 64 bits (up to 20 digits) is kept as the significand, so that equal
        // numbers compare equal.
        if (digits_.size() <= 20) {
            std::uint64_t v = 0;
            auto [p, ec] = std::from_chars(digits_.data(), digits_.data() + digits_.size(), v);
            // A 20-digit string above 2^64-1 fails with result_out_of_range and stays as digits.
            if (ec == std::errc()) {
                significand_ = v;
                digits_.clear();
            }
        }
        return;
    }
    // Zero has one form, exponent 0 and not negative, so -0 and 0e5 both equal 0.
    if (significand_ == 0) {
        exponent_ = 0;
        negative_ = false;
        return;
    }
    // Example: 1200 becomes significand 12 with exponent 2. The loop ends because the significand
    // is not zero here.
    while (significand_ % 10 == 0) {
        significand_ /= 10;
        ++exponent_;
    }
}

bool Decimal::isZero() const {
    return digits_.empty() && significand_ == 0;
}

// For a significand-held number these are the digits without the exponent, e.g. "12" for 1200.
std::string Decimal::digits() const {
    return digits_.empty() ? std::to_string(significand_) : digits_;
}

// Accepts an optional '-', at least one integer digit, an optional '.' followed by at least one
// digit, and an optional exponent. A leading '+', spaces or trailing text are refused; on refusal
// out is left untouched.
bool Decimal::parse(std::string_view text, Decimal& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    std::string digits;
    std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        digits.push_back(text[i++]);
    if (i == intStart) return false;
    std::int64_t exponent = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fracStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            digits.push_back(text[i++]);
            // Each fraction digit lowers the exponent, so "1.25" gives digits "125" and exponent
            // -2.
            --exponent;
        }
        if (i == fracStart) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        std::size_t expStart = i;
        std::int64_t e = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Stops growing far beyond the accepted range, so that too large an exponent is
            // refused below rather than read with digits missing.
            if (e < 100000000000) e = e * 10 + (text[i] - '0');
            ++i;
        }
        if (i == expStart) return false;
        exponent += expNegative ? -e : e;
    }
    if (i != text.size()) return false;
    // Exponents beyond half the int32 range are refused, e.g. "1e9999999999", so the int32 field
    // still has room for the trailing zeros normalise adds.
    if (exponent > INT32_MAX / 2 || exponent < INT32_MIN / 2) return false;
    out = Decimal(negative, std::string_view(digits), static_cast<std::int32_t>(exponent));
    return true;
}

// The 20 is the longest uint64 significand in digits.
std::size_t Decimal::textCapacity() const {
    // Sign, "0." or a point, padding, 'e' and an exponent of up to eleven characters.
    return (digits_.empty() ? 20 : digits_.size()) + kMaximumPaddingZeros + 16;
}

// Writes into a buffer of textCapacity characters and returns how many it wrote. Plain notation is
// used while at most kMaximumPaddingZeros zeros of padding are needed, scientific notation beyond
// that.
std::size_t Decimal::write(char* out) const {
    char buffer[24];
    std::string_view digits = digits_;
    if (digits_.empty()) {
        // The significand's digits are written into the local buffer; 24 bytes hold the 20 digits
        // of a uint64.
        digits = std::string_view(
            buffer, std::to_chars(buffer, buffer + sizeof buffer, significand_).ptr - buffer);
    }
    auto n = static_cast<std::int64_t>(digits.size());
    std::int64_t e = exponent_;
    char* p = out;
    auto put = [&p](std::string_view text) { p = std::copy(text.begin(), text.end(), p); };
    if (negative_ && !isZero()) *p++ = '-';
    // Example: 12 with exponent 3 prints "12000"; zero prints only "0".
    if (e >= 0 && e <= kMaximumPaddingZeros) {
        put(digits);
        if (!isZero()) p = std::fill_n(p, e, '0');
    } else if (e < 0 && -e < n) {
        put(digits.substr(0, static_cast<std::size_t>(n + e)));
        *p++ = '.';
        put(digits.substr(static_cast<std::size_t>(n + e)));
    } else if (e < 0 && -e - n <= kMaximumPaddingZeros) {
        put("0.");
        p = std::fill_n(p, -e - n, '0');
        put(digits);
    } else {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            put(digits.substr(1));
        }
        *p++ = 'e';
        p = std::to_chars(p, p + 16, e + n - 1).ptr;
    }
    return static_cast<std::size_t>(p - out);
}

// Sized to the capacity first, then cut to what write produced.
std::string Decimal::toString() const {
    std::string out(textCapacity(), '\0');
    out.resize(write(out.data()));
    return out;
}

// Rounds through strtod on text such as "125e-2", giving 1.25; the sign is applied afterwards.
double Decimal::toDouble() const {
    std::string text = digits() + "e" + std::to_string(exponent_);
    double v = std::strtod(text.c_str(), nullptr);
    return negative_ ? -v : v;
}

// Gives the magnitude of the integer part with any fraction dropped; answers false when that does
// not fit in 64 bits.
bool Decimal::wholeMagnitude(std::uint64_t& out) const {
    out = 0;
    if (isZero()) return true;
    if (exponent_ >= 0) {
        if (!digits_.empty()) return false; // more digits than 64 bits hold
        out = significand_;
        for (std::int32_t i = 0; i < exponent_; ++i) {
            // Checked before each multiplication: only values up to UINT64_MAX / 10 can take
            // another zero.
            if (out > std::numeric_limits<std::uint64_t>::max() / 10) return false;
            out *= 10;
        }
        return true;
    }
    // The fraction's digits are dropped.
    std::string d = digits();
    // whole counts the integer digits: 125 with exponent -2 has 1, giving 1; 5 with exponent -2
    // (0.05) has none and gives 0.
    std::int64_t whole = static_cast<std::int64_t>(d.size()) + exponent_;
    if (whole <= 0) return true;
    // from_chars fails when the integer part exceeds 2^64-1.
    auto [end, ec] = std::from_chars(d.data(), d.data() + whole, out);
    return ec == std::errc();
}

// Truncates toward zero and saturates: magnitudes beyond int64 give the minimum or the maximum by
// sign, e.g. -2^63 fits exactly, while -2^63-1 clamps.
std::int64_t Decimal::toInt64() const {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::uint64_t m;
    bool fits = wholeMagnitude(m);
    if (negative_) {
        if (!fits || m > static_cast<std::uint64_t>(kMax))
            return std::numeric_limits<std::int64_t>::min();
        // m is at most INT64_MAX here, so the negation cannot overflow.
        return -static_cast<std::int64_t>(m);
    }
    return fits && m <= static_cast<std::uint64_t>(kMax) ? static_cast<std::int64_t>(m) : kMax;
}

// Any negative number gives 0, even -0.5; a magnitude beyond 64 bits gives UINT64_MAX.
std::uint64_t Decimal::toUInt64() const {
    std::uint64_t m;
    bool fits = wholeMagnitude(m);
    if (negative_) return 0;
    return fits ? m : std::numeric_limits<std::uint64_t>::max();
}

bool operator==(const Decimal& a, const Decimal& b) {
    return a.negative_ == b.negative_ && a.exponent_ == b.exponent_ &&
           a.significand_ == b.significand_ && a.digits_ == b.digits_;
}

// ---- Value ----

Value::Value(double d) noexcept {
    setRepr(RReal);
    setPayload<double>(d);
}
// A date stores the same double payload as a real, seconds since 1970, under its own tag.
Value::Value(Date d) noexcept {
    setRepr(RDate);
    setPayload<double>(d.secondsSince1970);
}

Value::Value(const Decimal& d) {
    // Decimals whose digits fit in the significand are stored inline through decimal(); only the
    // others take a heap Decimal.
    if (d.fitsInSignificand()) {
        Value small = decimal(d.isNegative(), d.significand(), d.exponent());
        take(small);
    } else {
        setRepr(RDecimal);
        setPayload(new Decimal(d));
    }
}

namespace {
// A copy of a container on the heap; none for none (an empty container).
template <typename Container> Container* copyOf(const Container* c) {
    return c ? new Container(*c) : nullptr;
}

// The container of an array or dictionary value read-only: a shared empty one stands for none.
template <typename Container> const Container& readable(const Container* c) {
    static const auto* empty = new Container(); // never destroyed: any thread may read it at exit
    return c ? *c : *empty;
}

// The first `n` (at most eight) bytes at `p` in a little-endian word, zero above them, read in
// at most two loads that stay within the `n` bytes.
std::uint64_t leadingBytes(const char* p, std::size_t n) {
    auto load = [](const char* from, auto word) {
        std::memcpy(&word, from, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    // Two overlapping loads: for n = 6, bytes 0-3, then bytes 2-5 shifted up 16 bits; the overlap
    // ORs in identical bytes.
    if (n >= 4) return load(p, std::uint32_t()) | load(p + n - 4, std::uint32_t()) << 8 * (n - 4);
    if (n >= 2) return load(p, std::uint16_t()) | load(p + n - 2, std::uint16_t()) << 8 * (n - 2);
    return n ? load(p, std::uint8_t()) : 0;
}

// A long string lives in one heap block: its length, then its bytes.
char* newHeapString(std::string_view s) {
    std::size_t n = s.size();
    // One allocation with the size_t length in front; destroy frees it with ::operator delete.
    auto* block = static_cast<char*>(::operator new(sizeof n + n));
    std::memcpy(block, &n, sizeof n);
    std::memcpy(block + sizeof n, s.data(), n);
    return block;
}

std::string_view heapString(const char* block) {
    std::size_t n;
    std::memcpy(&n, block, sizeof n);
    return std::string_view(block + sizeof n, n);
}
} // namespace

Value::Value(std::string_view s) {
    std::size_t n = s.size();
    if (n <= kSmallStringCapacity) {
        // The length and first six bytes share the word of the representation; whole words.
        std::size_t head = std::min<std::size_t>(n, 6);
        // Word 0 holds the tag in byte 0, the length in byte 1 and up to six characters from byte
        // 2; word 1 holds the rest, so the characters run on from byte 2, where asString reads
        // them.
        setWord(0, RSmallString | n << 8 | leadingBytes(s.data(), head) << 16);
        setWord(1, leadingBytes(s.data() + head, n - head));
    } else {
        setRepr(RString);
        setPayload(newHeapString(s));
    }
}

// Empty containers are the commonest ones in parsed documents: they take no heap block until
// they are asked for mutably.
Value::Value(Array a) {
    setRepr(RArray);
    setPayload(a.empty() ? nullptr : new Array(std::move(a)));
}

Value::Value(Dictionary d) {
    setRepr(RDictionary);
    setPayload(d.empty() ? nullptr : new Dictionary(std::move(d)));
}

// Moves the n values out of the caller's array, which keeps moved-from values; n = 0 gives an
// empty array with no block.
Value Value::arrayFrom(Value* values, std::size_t n) {
    Value v;
    v.setRepr(RArray);
    v.setPayload(n ? new Array(std::make_move_iterator(values), std::make_move_iterator(values + n))
                   : nullptr);
    return v;
}

// Entries are appended without the lookup set does, so the keys are taken as distinct.
Value Value::dictionaryFrom(const std::string_view* keys, Value* values, std::size_t n) {
    Value v;
    v.setRepr(RDictionary);
    if (n) {
        auto dictionary = std::make_unique<Dictionary>();
        dictionary->entries_.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            dictionary->entries_.emplace_back(std::piecewise_construct,
                                              std::forward_as_tuple(keys[i]),
                                              std::forward_as_tuple(std::move(values[i])));
        v.setPayload(dictionary.release());
    } else {
        v.setPayload<Dictionary*>(nullptr);
    }
    return v;
}

// Data always takes a heap block, even when empty.
Value Value::data(Bytes bytes) {
    Value v;
    v.setRepr(RData);
    v.setPayload(new Bytes(std::move(bytes)));
    return v;
}

Value Value::data(std::string_view bytes) {
    return data(Bytes(bytes.begin(), bytes.end()));
}

Value::Value(const Value& other) {
    copyFrom(other);
}

// The copy is made first, so a copy that throws leaves this value unchanged.
Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Frees whatever heap block the tag owns and leaves the value Null; inline kinds own nothing.
void Value::destroy() noexcept {
    switch (repr()) {
    case RString:
        ::operator delete(payload<char*>());
        break;
    case RDecimal:
        delete payload<Decimal*>();
        break;
    case RData:
        delete payload<Bytes*>();
        break;
    case RArray:
        delete payload<Array*>();
        break;
    case RDictionary:
        delete payload<Dictionary*>();
        break;
    default:
        break;
    }
    storage_[0] = RNull;
}

// Deep copy: each heap kind gets its own block, so two values never share storage; inline kinds
// copy both words as they are.
void Value::copyFrom(const Value& other) {
    switch (other.repr()) {
    case RString:
        setRepr(RString), setPayload(newHeapString(heapString(other.payload<const char*>())));
        break;
    case RDecimal:
        setRepr(RDecimal), setPayload(new Decimal(*other.payload<Decimal*>()));
        break;
    case RData:
        setRepr(RData), setPayload(new Bytes(*other.payload<Bytes*>()));
        break;
    case RArray:
        // An array or dictionary without a block stays without one in the copy.
        setRepr(RArray), setPayload(copyOf(other.payload<Array*>()));
        break;
    case RDictionary:
        setRepr(RDictionary), setPayload(copyOf(other.payload<Dictionary*>()));
        break;
    default:
        setWord(0, other.word(0));
        setWord(1, other.word(1));
        break;
    }
}

// Small and heap strings map to one public type, as do small and heap decimals.
ValueType Value::type() const {
    switch (repr()) {
    case RNull:
        return ValueType::Null;
    case RBool:
        return ValueType::Boolean;
    case RInt:
        return ValueType::Integer;
    case RUInt:
        return ValueType::UnsignedInteger;
    case RReal:
        return ValueType::Real;
    case RDate:
        return ValueType::Date;
    case RSmallString:
    case RString:
        return ValueType::String;
    case RSmallDecimal:
    case RDecimal:
        return ValueType::Decimal;
    case RData:
        return ValueType::Data;
    case RArray:
        return ValueType::Array;
    case RDictionary:
        return ValueType::Dictionary;
    }
    return ValueType::Null;
}

// Dates are not numbers here, though asDouble reads them.
bool Value::isNumber() const {
    auto t = type();
    return t == ValueType::Integer || t == ValueType::UnsignedInteger || t == ValueType::Real ||
           t == ValueType::Decimal;
}

// Strings, dates, data and containers answer false whatever they hold.
bool Value::asBool() const {
    switch (repr()) {
    case RBool:
    case RInt:
    case RUInt:
        return payload<std::uint64_t>() != 0;
    case RReal:
        return payload<double>() != 0;
    case RSmallDecimal:
    case RDecimal:
        return !asDecimal().isZero();
    default:
        return false;
    }
}

namespace {
// 2^63 and 2^64, exactly.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// NaN gives 0. 2^63 is exact as a double, so >= catches every value the cast would overflow, while
// -2^63 itself still converts.
std::int64_t saturatingInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (d < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::uint64_t saturatingUInt64(double d) {
    if (!(d > -1.0)) return 0; // negative or NaN; (-1, 0) cuts to 0
    if (d >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(d);
}
} // namespace

std::int64_t Value::asInt64() const {
    switch (repr()) {
    case RBool:
    case RInt:
        return payload<std::int64_t>();
    // Unsigned values above INT64_MAX clamp to it.
    case RUInt:
        return static_cast<std::int64_t>(std::min<std::uint64_t>(
            payload<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
    case RReal:
        return saturatingInt64(payload<double>());
    case RSmallDecimal:
    case RDecimal:
        return asDecimal().toInt64();
    default:
        return 0;
    }
}

std::uint64_t Value::asUInt64() const {
    switch (repr()) {
    case RBool:
    case RUInt:
        return payload<std::uint64_t>();
    case RInt:
        // Negative integers read as unsigned give 0.
        return static_cast<std::uint64_t>(std::max<std::int64_t>(payload<std::int64_t>(), 0));
    case RReal:
        return saturatingUInt64(payload<double>());
    case RSmallDecimal:
    case RDecimal:
        return asDecimal().toUInt64();
    default:
        return 0;
    }
}

double Value::asDouble() const {
    switch (repr()) {
    case RBool:
    case RUInt:
        // Integers beyond 2^53 round to the nearest double.
        return static_cast<double>(payload<std::uint64_t>());
    case RInt:
        return static_cast<double>(payload<std::int64_t>());
    case RReal:
    case RDate:
        return payload<double>();
    case RSmallDecimal:
    case RDecimal:
        return asDecimal().toDouble();
    default:
        return 0;
    }
}

Decimal Value::asDecimal() const {
    switch (repr()) {
    // Inline decimal: the sign flag in byte 1, an int32 exponent at bytes 4-7 and the significand
    // in the payload.
    case RSmallDecimal: {
        std::int32_t e;
        std::memcpy(&e, storage_ + 4, 4);
        return Decimal(storage_[1] != 0, payload<std::uint64_t>(), e);
    }
    case RDecimal:
        return *payload<Decimal*>();
    case RInt: {
        std::int64_t i = payload<std::int64_t>();
        // 0 - u gives the magnitude of INT64_MIN, which negating the int64 could not.
        return Decimal(
            i < 0, i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i), 0);
    }
    case RUInt:
        return Decimal(false, payload<std::uint64_t>(), 0);
    case RReal: {
        // to_chars without a format writes the shortest text that reads back to the same double,
        // so 0.1 becomes "0.1" rather than its binary expansion. Infinity and NaN yield text that
        // parse refuses, which leaves d as constructed.
        char buf[40];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, payload<double>());
        Decimal d;
        Decimal::parse(std::string_view(buf, static_cast<std::size_t>(end - buf)), d);
        return d;
    }
    default:
        return Decimal();
    }
}

Date Value::asDate() const {
    return repr() == RDate ? Date{payload<double>()} : Date{};
}

// Other kinds give an empty view. A small string's view points into this value's own storage, so
// it lives only as long as the value.
std::string_view Value::asString() const {
    if (repr() == RSmallString)
        return std::string_view(reinterpret_cast<const char*>(storage_ + 2), storage_[1]);
    if (repr() == RString) return heapString(payload<const char*>());
    return {};
}

const Bytes& Value::asData() const {
    // Unlike the scalar accessors, the data and container accessors throw logic_error on the wrong
    // kind.
    if (repr() != RData) throw std::logic_error("value is not data");
    return *payload<Bytes*>();
}

const Array& Value::asArray() const {
    if (repr() != RArray) throw std::logic_error("value is not an array");
    return readable(payload<const Array*>());
}

Array& Value::asArray() {
    if (repr() != RArray) throw std::logic_error("value is not an array");
    // Allocates the block an empty container lacks, so the returned reference stays valid and
    // changes stick.
    if (!payload<Array*>()) setPayload(new Array());
    return *payload<Array*>();
}

const Dictionary& Value::asDictionary() const {
    if (repr() != RDictionary) throw std::logic_error("value is not a dictionary");
    return readable(payload<const Dictionary*>());
}

Dictionary& Value::asDictionary() {
    if (repr() != RDictionary) throw std::logic_error("value is not a dictionary");
    if (!payload<Dictionary*>()) setPayload(new Dictionary());
    return *payload<Dictionary*>();
}

// Non-dictionaries give null rather than throwing.
const Value* Value::find(std::string_view key) const {
    return repr() == RDictionary ? asDictionary().find(key) : nullptr;
}

bool operator==(const Value& a, const Value& b) {
    ValueType ta = a.type(), tb = b.type();
    bool aInt = ta == ValueType::Integer || ta == ValueType::UnsignedInteger;
    bool bInt = tb == ValueType::Integer || tb == ValueType::UnsignedInteger;
    if (aInt && bInt) {
        // Same kind: the raw payload words compare.
        if (ta == tb) return a.payload<std::uint64_t>() == b.payload<std::uint64_t>();
        std::int64_t s = ta == ValueType::Integer ? a.asInt64() : b.asInt64();
        std::uint64_t u = ta == ValueType::Integer ? b.asUInt64() : a.asUInt64();
        // Mixed signedness is equal only when the signed side is not negative and matches, so
        // Integer -1 never equals UnsignedInteger 2^64-1.
        return s >= 0 && static_cast<std::uint64_t>(s) == u;
    }
    // Other kinds must match exactly: Integer 1 does not equal Real 1.0 or Decimal 1.
    if (ta != tb) return false;
    switch (ta) {
    case ValueType::Null:
        return true;
    case ValueType::Boolean:
        return a.asBool() == b.asBool();
    case ValueType::Real:
    case ValueType::Date:
        // Plain double comparison, so NaN differs from itself and 0.0 equals -0.0.
        return a.payload<double>() == b.payload<double>();
    case ValueType::Decimal:
        return a.asDecimal() == b.asDecimal();
    case ValueType::String:
        return a.asString() == b.asString();
    case ValueType::Data:
        return a.asData() == b.asData();
    case ValueType::Array:
        return a.asArray() == b.asArray();
    case ValueType::Dictionary:
        return a.asDictionary() == b.asDictionary();
    default:
        return false;
    }
}

// ---- Dictionary ----

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    // Built through set, so a repeated key keeps its first position and takes the last value.
    entries_.reserve(entries.size());
    for (const auto& e : entries)
        set(e.first, e.second);
}

// Linear search in insertion order.
Value* Dictionary::find(std::string_view key) {
    for (auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

const Value* Dictionary::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void Dictionary::set(std::string_view key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
    } else {
        // New keys are appended, so iteration follows the order of first insertion.
        entries_.emplace_back(std::string(key), std::move(value));
    }
}

bool Dictionary::erase(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    // Erasing shifts the later entries down, which keeps their order.
    entries_.erase(it);
    return true;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    // Order does not matter: the sizes must match and each key of a must be found in b with an
    // equal value.
    if (a.size() != b.size()) return false;
    for (const auto& e : a) {
        const Value* other = b.find(e.first);
        if (!other || !(*other == e.second)) return false;
    }
    return true;
}

// ---- describe ----

namespace {
void appendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// Recurses into arrays and dictionaries; reals print in their shortest round-trip form, while data
// and dates print as angle-bracket placeholders.
void describeInto(std::string& out, const Value& v) {
    switch (v.type()) {
    case ValueType::Null:
        out += "null";
        break;
    case ValueType::Boolean:
        out += v.asBool() ? "true" : "false";
        break;
    case ValueType::Integer:
        out += std::to_string(v.asInt64());
        break;
    case ValueType::UnsignedInteger:
        out += std::to_string(v.asUInt64());
        break;
    case ValueType::Real: {
        char buf[40];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.asDouble());
        out.append(buf, end);
        break;
    }
    case ValueType::Decimal:
        out += v.asDecimal().toString();
        break;
    case ValueType::String:
        appendQuoted(out, v.asString());
        break;
    case ValueType::Data:
        out += "<" + std::to_string(v.asData().size()) + " bytes>";
        break;
    case ValueType::Date:
        // std::to_string prints the seconds with six decimals.
        out += "<date " + std::to_string(v.asDate().secondsSince1970) + ">";
        break;
    case ValueType::Array: {
        out.push_back('[');
        bool first = true;
        for (const auto& e : v.asArray()) {
            if (!first) out.push_back(',');
            first = false;
            describeInto(out, e);
        }
        out.push_back(']');
        break;
    }
    case ValueType::Dictionary: {
        out.push_back('{');
        bool first = true;
        for (const auto& [k, e] : v.asDictionary()) {
            if (!first) out.push_back(',');
            first = false;
            appendQuoted(out, k);
            out.push_back(':');
            describeInto(out, e);
        }
        out.push_back('}');
        break;
    }
    }
}
} // namespace

std::string describe(const Value& v) {
    std::string out;
    describeInto(out, v);
    return out;
}

} // namespace quillet
