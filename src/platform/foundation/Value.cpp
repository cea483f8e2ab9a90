#include "platform/foundation/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quillet {

// ---- Decimal ----

Decimal::Decimal(bool negative, std::uint64_t significand, std::int32_t exponent)
    : negative_(negative), exponent_(exponent), significand_(significand) {
    normalise();
}

Decimal::Decimal(bool negative, std::string_view digits, std::int32_t exponent)
    : negative_(negative), exponent_(exponent) {
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) {
        significand_ = 0;
    } else {
        digits = digits.substr(first);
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
        std::size_t last = digits_.find_last_not_of('0');
        std::size_t zeros = digits_.size() - 1 - last;
        digits_.resize(last + 1);
        exponent_ += static_cast<std::int32_t>(zeros);
        // Whatever fits in 64 bits (up to 20 digits) is kept as the significand, so that equal
        // numbers compare equal.
        if (digits_.size() <= 20) {
            std::uint64_t v = 0;
            auto [p, ec] = std::from_chars(digits_.data(), digits_.data() + digits_.size(), v);
            if (ec == std::errc()) {
                significand_ = v;
                digits_.clear();
            }
        }
        return;
    }
    if (significand_ == 0) {
        exponent_ = 0;
        negative_ = false;
        return;
    }
    while (significand_ % 10 == 0) {
        significand_ /= 10;
        ++exponent_;
    }
}

bool Decimal::isZero() const {
    return digits_.empty() && significand_ == 0;
}

std::string Decimal::digits() const {
    return digits_.empty() ? std::to_string(significand_) : digits_;
}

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
            if (e < 100000000) e = e * 10 + (text[i] - '0');
            ++i;
        }
        if (i == expStart) return false;
        exponent += expNegative ? -e : e;
    }
    if (i != text.size()) return false;
    if (exponent > INT32_MAX / 2 || exponent < INT32_MIN / 2) return false;
    out = Decimal(negative, std::string_view(digits), static_cast<std::int32_t>(exponent));
    return true;
}

std::string Decimal::toString() const {
    std::string d = digits();
    std::string out;
    if (negative_ && !isZero()) out.push_back('-');
    if (exponent_ >= 0) {
        out += d;
        if (!isZero()) out.append(static_cast<std::size_t>(exponent_), '0');
        return out;
    }
    std::size_t fraction = static_cast<std::size_t>(-static_cast<std::int64_t>(exponent_));
    if (d.size() > fraction) {
        out.append(d, 0, d.size() - fraction);
        out.push_back('.');
        out.append(d, d.size() - fraction, std::string::npos);
    } else {
        out += "0.";
        out.append(fraction - d.size(), '0');
        out += d;
    }
    return out;
}

double Decimal::toDouble() const {
    std::string text = digits() + "e" + std::to_string(exponent_);
    double v = std::strtod(text.c_str(), nullptr);
    return negative_ ? -v : v;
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
Value::Value(Date d) noexcept {
    setRepr(RDate);
    setPayload<double>(d.secondsSince1970);
}

Value::Value(const Decimal& d) {
    if (d.fitsInSignificand()) {
        setRepr(RSmallDecimal);
        storage_[1] = d.isNegative() ? 1 : 0;
        std::int32_t e = d.exponent();
        std::memcpy(storage_ + 4, &e, 4);
        setPayload<std::uint64_t>(d.significand());
    } else {
        setRepr(RDecimal);
        setPayload(new Decimal(d));
    }
}

// A long string lives in one heap block: its length, then its bytes.
namespace {
char* newHeapString(std::string_view s) {
    std::size_t n = s.size();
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
    if (s.size() <= kSmallStringCapacity) {
        setRepr(RSmallString);
        storage_[1] = static_cast<unsigned char>(s.size());
        std::memcpy(storage_ + 2, s.data(), s.size());
    } else {
        setRepr(RString);
        setPayload(newHeapString(s));
    }
}

Value::Value(Array a) {
    setRepr(RArray);
    setPayload(new Array(std::move(a)));
}

Value::Value(Dictionary d) {
    setRepr(RDictionary);
    setPayload(new Dictionary(std::move(d)));
}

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

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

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
        setRepr(RArray), setPayload(new Array(*other.payload<Array*>()));
        break;
    case RDictionary:
        setRepr(RDictionary), setPayload(new Dictionary(*other.payload<Dictionary*>()));
        break;
    default:
        std::memcpy(storage_, other.storage_, sizeof storage_);
        break;
    }
}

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

bool Value::isNumber() const {
    auto t = type();
    return t == ValueType::Integer || t == ValueType::UnsignedInteger || t == ValueType::Real ||
           t == ValueType::Decimal;
}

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

std::int64_t Value::asInt64() const {
    switch (repr()) {
    case RBool:
    case RInt:
    case RUInt:
        return payload<std::int64_t>();
    case RReal:
        return static_cast<std::int64_t>(payload<double>());
    case RSmallDecimal:
    case RDecimal:
        return static_cast<std::int64_t>(asDecimal().toDouble());
    default:
        return 0;
    }
}

std::uint64_t Value::asUInt64() const {
    switch (repr()) {
    case RBool:
    case RInt:
    case RUInt:
        return payload<std::uint64_t>();
    case RReal:
        return static_cast<std::uint64_t>(payload<double>());
    case RSmallDecimal:
    case RDecimal:
        return static_cast<std::uint64_t>(asDecimal().toDouble());
    default:
        return 0;
    }
}

double Value::asDouble() const {
    switch (repr()) {
    case RBool:
    case RUInt:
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
    case RSmallDecimal: {
        std::int32_t e;
        std::memcpy(&e, storage_ + 4, 4);
        return Decimal(storage_[1] != 0, payload<std::uint64_t>(), e);
    }
    case RDecimal:
        return *payload<Decimal*>();
    case RInt: {
        std::int64_t i = payload<std::int64_t>();
        return Decimal(
            i < 0, i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i), 0);
    }
    case RUInt:
        return Decimal(false, payload<std::uint64_t>(), 0);
    case RReal: {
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

std::string_view Value::asString() const {
    if (repr() == RSmallString)
        return std::string_view(reinterpret_cast<const char*>(storage_ + 2), storage_[1]);
    if (repr() == RString) return heapString(payload<const char*>());
    return {};
}

const Bytes& Value::asData() const {
    if (repr() != RData) throw std::logic_error("value is not data");
    return *payload<Bytes*>();
}

const Array& Value::asArray() const {
    if (repr() != RArray) throw std::logic_error("value is not an array");
    return *payload<Array*>();
}

Array& Value::asArray() {
    if (repr() != RArray) throw std::logic_error("value is not an array");
    return *payload<Array*>();
}

const Dictionary& Value::asDictionary() const {
    if (repr() != RDictionary) throw std::logic_error("value is not a dictionary");
    return *payload<Dictionary*>();
}

Dictionary& Value::asDictionary() {
    if (repr() != RDictionary) throw std::logic_error("value is not a dictionary");
    return *payload<Dictionary*>();
}

const Value* Value::find(std::string_view key) const {
    return repr() == RDictionary ? payload<Dictionary*>()->find(key) : nullptr;
}

bool operator==(const Value& a, const Value& b) {
    ValueType ta = a.type(), tb = b.type();
    bool aInt = ta == ValueType::Integer || ta == ValueType::UnsignedInteger;
    bool bInt = tb == ValueType::Integer || tb == ValueType::UnsignedInteger;
    if (aInt && bInt) {
        if (ta == tb) return a.payload<std::uint64_t>() == b.payload<std::uint64_t>();
        std::int64_t s = ta == ValueType::Integer ? a.asInt64() : b.asInt64();
        std::uint64_t u = ta == ValueType::Integer ? b.asUInt64() : a.asUInt64();
        return s >= 0 && static_cast<std::uint64_t>(s) == u;
    }
    if (ta != tb) return false;
    switch (ta) {
    case ValueType::Null:
        return true;
    case ValueType::Boolean:
        return a.asBool() == b.asBool();
    case ValueType::Real:
    case ValueType::Date:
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
    entries_.reserve(entries.size());
    for (const auto& e : entries)
        set(e.first, e.second);
}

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
        entries_.emplace_back(std::string(key), std::move(value));
    }
}

bool Dictionary::erase(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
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
