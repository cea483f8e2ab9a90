#pragma once

#include "platform/foundation/Time.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

class Value;
class Dictionary;
using Array = std::vector<Value>;
using Bytes = std::vector<std::uint8_t>;

// An exact decimal number: (-1)^negative × significand × 10^exponent. The significand is kept
// as a 64-bit integer when it fits and as a digit string otherwise, so no digit is ever lost.
class Decimal {
public:
    Decimal() = default;
    Decimal(bool negative, std::uint64_t significand, std::int32_t exponent);
    // `digits` are decimal digits, leading zeros allowed; they are normalised away.
    Decimal(bool negative, std::string_view digits, std::int32_t exponent);

    // Parses number text of the form [-]digits[.digits][(e|E)[+|-]digits]; nullopt otherwise.
    static bool parse(std::string_view text, Decimal& out);

    bool isNegative() const { return negative_; }
    std::int32_t exponent() const { return exponent_; }
    bool isZero() const;
    bool fitsInSignificand() const { return digits_.empty(); }
    std::uint64_t significand() const { return significand_; }
    // The significand's decimal digits, without leading zeros ("0" for zero).
    std::string digits() const;

    // Every digit, in plain notation while that needs at most kMaximumPaddingZeros padding
    // zeros ("1.000000000000000005", "100000000000000000000", "-0.25"), in exponent notation
    // beyond ("1e21", "1.5e-30"): the text is never much longer than the digits.
    std::string toString() const;
    // The same text written to `out`, which has room for textCapacity() bytes; answers its
    // length.
    std::size_t write(char* out) const;
    std::size_t textCapacity() const;
    static constexpr std::int64_t kMaximumPaddingZeros = 20;

    double toDouble() const;
    // The whole part (cut toward zero), saturated at the ends of the type's range.
    std::int64_t toInt64() const;
    std::uint64_t toUInt64() const;

    // Numeric equality: 1.50 equals 1.5, and -0 equals 0.
    friend bool operator==(const Decimal& a, const Decimal& b);

private:
    void normalise();
    // The whole part's magnitude; false when it does not fit in 64 bits.
    bool wholeMagnitude(std::uint64_t& out) const;

    bool negative_ = false;
    std::int32_t exponent_ = 0;
    std::uint64_t significand_ = 0;
    std::string digits_; // used only when the significand does not fit in 64 bits
};

// A date as values carry it: seconds since 1970-01-01 00:00 UTC, on the wall clock.
struct Date {
    double secondsSince1970 = 0;
    static Date at(WallTime time) { return Date{quillet::secondsSince1970(time)}; }
    WallTime wallTime() const { return wallTimeSince1970(secondsSince1970); }
    friend bool operator==(const Date& a, const Date& b) {
        return a.secondsSince1970 == b.secondsSince1970;
    }
};

enum class ValueType : std::uint8_t {
    Null,
    Boolean,
    Integer,         // signed 64-bit
    UnsignedInteger, // unsigned 64-bit
    Real,            // 64-bit float
    Decimal,         // exact decimal
    String,          // UTF-8
    Data,
    Date,
    Array,
    Dictionary,
};

// A dynamic value with value semantics: copying a Value copies its contents. Sixteen bytes;
// short strings and small decimals are held inline, everything else on the heap.
class Value {
public:
    Value() noexcept {
        setWord(0, RNull);
        setWord(1, 0);
    }
    Value(std::nullptr_t) noexcept : Value() {}
    Value(bool b) noexcept {
        setRepr(RBool);
        setPayload<std::uint64_t>(b ? 1 : 0);
    }
    Value(int i) noexcept : Value(static_cast<long long>(i)) {}
    Value(long i) noexcept : Value(static_cast<long long>(i)) {}
    Value(long long i) noexcept {
        setRepr(RInt);
        setPayload<std::int64_t>(i);
    }
    Value(unsigned u) noexcept : Value(static_cast<unsigned long long>(u)) {}
    Value(unsigned long u) noexcept : Value(static_cast<unsigned long long>(u)) {}
    Value(unsigned long long u) noexcept {
        setRepr(RUInt);
        setPayload<std::uint64_t>(u);
    }
    Value(double d) noexcept;
    Value(float f) noexcept : Value(static_cast<double>(f)) {}
    Value(const Decimal& d);
    Value(const char* s) : Value(std::string_view(s)) {}
    Value(std::string_view s);
    Value(const std::string& s) : Value(std::string_view(s)) {}
    Value(Array a);
    Value(Dictionary d);
    Value(Date d) noexcept;
    static Value data(Bytes bytes);
    // The exact decimal (-1)^negative × significand × 10^exponent, made without a Decimal (it
    // is normalised when read): the fast path for number parsers.
    static Value decimal(bool negative, std::uint64_t significand, std::int32_t exponent) noexcept {
        Value v;
        v.setWord(0, RSmallDecimal | std::uint64_t(negative) << 8 |
                         std::uint64_t(static_cast<std::uint32_t>(exponent)) << 32);
        v.setWord(1, significand);
        return v;
    }
    static Value data(std::string_view bytes);
    // An array of the `n` values at `values`, moved out of them in order (they are left null),
    // built in place in one exact allocation: the fast path for parsers, whose elements wait on
    // a stack.
    static Value arrayFrom(Value* values, std::size_t n);
    // A dictionary of `keys[i]` to `values[i]` for i below `n`, in that order, the values moved
    // out as for arrayFrom. The keys must be distinct.
    static Value dictionaryFrom(const std::string_view* keys, Value* values, std::size_t n);

    Value(const Value& other);
    // Moves, and destroying values that hold nothing on the heap, are inline: they are the
    // bulk of the work when containers of values are built and dropped.
    Value(Value&& other) noexcept { take(other); }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            if (onHeap()) destroy();
            take(other);
        }
        return *this;
    }
    ~Value() {
        if (onHeap()) destroy();
    }

    ValueType type() const;
    bool isNull() const { return type() == ValueType::Null; }
    bool isBool() const { return type() == ValueType::Boolean; }
    bool isString() const { return type() == ValueType::String; }
    bool isArray() const { return type() == ValueType::Array; }
    bool isDictionary() const { return type() == ValueType::Dictionary; }
    bool isData() const { return type() == ValueType::Data; }
    bool isDate() const { return type() == ValueType::Date; }
    // Integer, UnsignedInteger, Real or Decimal.
    bool isNumber() const;

    // Typed reads. The scalar ones convert between number kinds and booleans and answer 0 or
    // false for anything else; the container ones throw std::logic_error on the wrong type.
    // Conversions to integers cut fractions toward zero and saturate at the ends of the
    // integer's range (a NaN reads as 0): 1e30 reads as INT64_MAX, -1 as unsigned 0.
    bool asBool() const;
    std::int64_t asInt64() const;
    std::uint64_t asUInt64() const;
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    Decimal asDecimal() const;
    Date asDate() const;
    std::string_view asString() const; // empty unless a string
    const Bytes& asData() const;
    const Array& asArray() const;
    Array& asArray();
    const Dictionary& asDictionary() const;
    Dictionary& asDictionary();

    // Dictionary lookup; null pointer when absent or when this is not a dictionary.
    const Value* find(std::string_view key) const;

    // Deep equality. Integers compare by numeric value across signedness.
    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    enum Repr : std::uint8_t {
        RNull,
        RBool,
        RInt,
        RUInt,
        RReal,
        RDate,
        RSmallString,
        RSmallDecimal,
        RString,
        RDecimal,
        RData,
        RArray,
        RDictionary
    };
    static constexpr std::size_t kSmallStringCapacity = 14;

    Repr repr() const { return static_cast<Repr>(storage_[0]); }
    // The representations from RString on own a heap block (an empty array or dictionary owns
    // none: its pointer is null until it is asked for mutably).
    bool onHeap() const { return repr() >= RString; }
    // The storage is written and copied as two whole 8-byte words, never in narrower pieces nor
    // as one 16-byte block: a load is forwarded from an earlier store only when that store
    // covers it, so a value moved right after it was made would otherwise stall on its bytes.
    std::uint64_t word(int i) const {
        std::uint64_t w;
        std::memcpy(&w, storage_ + 8 * i, 8);
        return w;
    }
    void setWord(int i, std::uint64_t w) { std::memcpy(storage_ + 8 * i, &w, 8); }
    // Sets the representation and clears the rest of the first word.
    void setRepr(Repr r) { setWord(0, r); }
    void take(Value& other) noexcept {
        std::uint64_t head = other.word(0), tail = other.word(1);
        // Kept in general registers: the compiler would otherwise merge the two loads into one.
        asm("" : "+r"(head), "+r"(tail));
        setWord(0, head);
        setWord(1, tail);
        other.setRepr(RNull);
    }
    template <typename T> T payload() const {
        T t;
        std::memcpy(&t, storage_ + 8, sizeof(T));
        return t;
    }
    template <typename T> void setPayload(T t) { std::memcpy(storage_ + 8, &t, sizeof(T)); }
    void destroy() noexcept;
    void copyFrom(const Value& other);

    alignas(8) unsigned char storage_[16];
};

// String-keyed dictionary that keeps its keys in the order they were first inserted.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    // Takes the entries as they are, in their order: for builders whose keys are distinct.
    explicit Dictionary(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    Value* find(std::string_view key);
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place; otherwise appends.
    void set(std::string_view key, Value value);
    // Appends without looking for an existing key: for builders that know the key is new.
    void append(std::string key, Value value) {
        entries_.emplace_back(std::move(key), std::move(value));
    }
    bool erase(std::string_view key);
    void clear() { entries_.clear(); }
    void reserve(std::size_t n) { entries_.reserve(n); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const Entry& at(std::size_t i) const { return entries_[i]; }

    friend bool operator==(const Dictionary& a, const Dictionary& b);

private:
    friend class Value; // builds entries in place

    std::vector<Entry> entries_;
};

// Debug text of a value (JSON-like); used in log lines and test failure messages.
std::string describe(const Value& v);

} // namespace quillet
