/*
 * Checks Value, Decimal and Dictionary by what they do. Each constructor must give its own
 * ValueType, and strings of many lengths must survive copy and move. Copies of nested containers
 * must not share storage, and the range builders must move their sources out in order. Dictionary
 * keeps the order in which keys were first set, and Decimal keeps every digit, printing plainly
 * until it would need more than 20 padding zeros. Numbers read as 64-bit integers saturate at the
 * ends of the range. Most checks are tables walked in a loop, with describe() putting the failing
 * value into the message.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillet;

TEST(Value, ScalarsKeepTheirKind) {
    struct Case {
        Value value;
        ValueType type;
    };
    // The 5- and 100-character strings must both report String, while Value::data turns a literal
    // into Data rather than String.
    const Case cases[] = {
        {Value(), ValueType::Null},
        {Value(true), ValueType::Boolean},
        {Value(-5), ValueType::Integer},
        {Value(std::uint64_t{18446744073709551615u}), ValueType::UnsignedInteger},
        {Value(1.5), ValueType::Real},
        {Value(Decimal(false, "15", -1)), ValueType::Decimal},
        {Value("short"), ValueType::String},
        {Value(std::string(100, 'x')), ValueType::String},
        {Value(Date{12.5}), ValueType::Date},
        {Value::data("abc"), ValueType::Data},
        {Value(Array{}), ValueType::Array},
        {Value(Dictionary{}), ValueType::Dictionary},
    };
    // describe() names the failing value, so a wrong kind shows which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(c.value.type(), c.type) << describe(c.value);
    // Booleans are not numbers, and a null is not absence.
    EXPECT_FALSE(Value(true).isNumber());
    // Equality takes the kind into account as well as the content, so true differs from 1 and null
    // differs from 0.
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(), Value(0));
}

TEST(Value, StringsOfEveryLengthSurviveCopyAndMove) {
    // Lengths 13 to 16 step across the 15-byte mark that the dictionary keys below also cross,
    // alongside an empty and a long string.
    for (std::size_t n : {0u, 1u, 13u, 14u, 15u, 16u, 200u}) {
        std::string text(n, 'q');
        // The last character differs from the rest, so a copy that drops or shifts a byte fails;
        // an empty string has no last character to change.
        if (n) text.back() = 'z';
        Value v(text);
        Value copy = v;
        Value moved = std::move(v);
        EXPECT_EQ(copy.asString(), text);
        EXPECT_EQ(moved.asString(), text);
        // The test relies on a moved-from Value being left null.
        EXPECT_TRUE(v.isNull());
    }
}

TEST(Value, CopiesAreIndependent) {
    Dictionary d;
    d.set("list", Value(Array{Value(1), Value(2)}));
    Value original(d);
    Value copy = original;
    // asDictionary() and asArray() return mutable references, so this push changes only the copy;
    // the original still holding 2 elements shows the nested array was not shared.
    copy.asDictionary().find("list")->asArray().push_back(Value(3));
    EXPECT_EQ(original.find("list")->asArray().size(), 2u);
    EXPECT_EQ(copy.find("list")->asArray().size(), 3u);
}

TEST(Value, ContainersBuiltFromARangeTakeItsValuesInOrder) {
    Value values[] = {Value(1), Value(std::string(40, 'x')), Value(Array{Value("in")})};
    // arrayFrom takes a pointer and a count and moves each element out, so every source is null
    // afterwards.
    Value array = Value::arrayFrom(values, 3);
    EXPECT_EQ(array,
              Value(Array{Value(1), Value(std::string(40, 'x')), Value(Array{Value("in")})}));
    for (const Value& v : values)
        EXPECT_TRUE(v.isNull());

    // The keys are out of alphabetical order, so the joined string shows that the given order is
    // kept rather than sorted.
    const std::string_view keys[] = {"zeta", "a key longer than fifteen bytes", "alpha"};
    Value entries[] = {Value(1), Value("two"), Value(Dictionary{{"in", Value(3)}})};
    Value dictionary = Value::dictionaryFrom(keys, entries, 3);
    std::string order;
    for (const auto& [key, value] : dictionary.asDictionary())
        order += key + ";";
    EXPECT_EQ(order, "zeta;a key longer than fifteen bytes;alpha;");
    EXPECT_EQ(dictionary.find("a key longer than fifteen bytes")->asString(), "two");
    // find on a Value reaches into a dictionary, so calls chain through the nested Dictionary.
    EXPECT_EQ(dictionary.find("alpha")->find("in")->asInt64(), 3);
    EXPECT_TRUE(entries[2].isNull());

    // None of either is an empty container of its kind.
    EXPECT_TRUE(Value::arrayFrom(nullptr, 0).asArray().empty());
    EXPECT_TRUE(Value::dictionaryFrom(nullptr, nullptr, 0).asDictionary().empty());
    EXPECT_EQ(Value::dictionaryFrom(nullptr, nullptr, 0), Value(Dictionary{}));
}

TEST(Value, IntegersCompareByValueAcrossSignedness) {
    EXPECT_EQ(Value(5), Value(std::uint64_t{5}));
    // -1 and the largest unsigned value have the same 64-bit pattern, so only comparison by
    // numeric value tells them apart.
    EXPECT_NE(Value(-1), Value(std::uint64_t{18446744073709551615u}));
}

TEST(Dictionary, KeepsFirstInsertionOrderAndReplacesInPlace) {
    Dictionary d;
    d.set("b", Value(1));
    d.set("a", Value(2));
    d.set("c", Value(3));
    // Setting an existing key replaces its value but keeps its place, so the order stays b, a, c.
    d.set("a", Value(20));
    std::string keys;
    for (const auto& [k, v] : d)
        keys += k;
    EXPECT_EQ(keys, "bac");
    EXPECT_EQ(d.find("a")->asInt64(), 20);
    EXPECT_TRUE(d.erase("a"));
    EXPECT_FALSE(d.contains("a"));
    // erase reports whether the key was present, so a second erase returns false.
    EXPECT_FALSE(d.erase("a"));
}

TEST(Decimal, KeepsEveryDigit) {
    struct Case {
        const char* text;
        const char* plain;
    };
    // Trailing zeros are dropped and -0 prints as 0, so each numeric value has one text; the
    // 30-digit case keeps digits a double would lose.
    const Case cases[] = {
        {"1.000000000000000005", "1.000000000000000005"},
        {"100000000000000000000", "100000000000000000000"},
        {"1e5", "100000"},
        {"-0.25", "-0.25"},
        {"12.3400", "12.34"},
        {"-0", "0"},
        {"1.5E-3", "0.0015"},
        {"123456789012345678901234567890.5", "123456789012345678901234567890.5"},
    };
    for (const auto& c : cases) {
        Decimal d;
        ASSERT_TRUE(Decimal::parse(c.text, d)) << c.text;
        EXPECT_EQ(d.toString(), c.plain) << c.text;
        // Inline and heap forms round-trip through a Value.
        EXPECT_EQ(Value(d).asDecimal(), d) << c.text;
    }
    // Each of these is empty, lacks digits on one side of a point or exponent, or ends in stray
    // characters.
    for (const char* bad : {"", "-", "1.", ".5", "1e", "1x", "01a"}) {
        Decimal d;
        EXPECT_FALSE(Decimal::parse(bad, d)) << bad;
    }
    Decimal a, b;
    Decimal::parse("1.50", a);
    Decimal::parse("1.5", b);
    // 1.50 and 1.5 compare equal, so equality goes by value and not by the digits as written.
    EXPECT_EQ(a, b);
}

namespace {
// Marks the current test failed if the text does not parse, but still returns a Value, so a case
// table can call it inline.
Value decimalValue(const char* text) {
    Decimal d;
    EXPECT_TRUE(Decimal::parse(text, d)) << text;
    return Value(d);
}
} // namespace

// Numbers out of a 64-bit integer's range saturate at its ends; a NaN reads as 0; fractions are
// cut toward zero.
TEST(Value, NumbersConvertToIntegersWithinTheirRange) {
    constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
    constexpr auto kUInt64Max = std::numeric_limits<std::uint64_t>::max();
    // One past the largest int64: it fits in a uint64 but saturates when read as an int64.
    constexpr std::uint64_t kTwoTo63 = 9223372036854775808u;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        Value value;
        std::int64_t asInt64;
        std::uint64_t asUInt64;
    };
    // For example, 2.9 reads as 2 and -2.9 as -2 for int64 but as 0 for uint64, since negatives
    // clamp to zero. 9223372036854775808.0 is 2^63 exactly, so it saturates as int64 but converts
    // exactly to uint64. The last row is 1234567890.123…, which is cut to 1234567890.
    const Case cases[] = {
        {Value(1e30), kInt64Max, kUInt64Max},
        {Value(-1e30), kInt64Min, 0},
        {Value(std::nan("")), 0, 0},
        {Value(kInfinity), kInt64Max, kUInt64Max},
        {Value(-kInfinity), kInt64Min, 0},
        {Value(9223372036854775808.0), kInt64Max, kTwoTo63},
        {Value(-9223372036854775808.0), kInt64Min, 0},
        {Value(18446744073709551616.0), kInt64Max, kUInt64Max},
        {Value(2.9), 2, 2},
        {Value(-2.9), -2, 0},
        {Value(kUInt64Max), kInt64Max, kUInt64Max},
        {Value(kTwoTo63), kInt64Max, kTwoTo63},
        {Value(-1), -1, 0},
        {Value(kInt64Min), kInt64Min, 0},
        {Value(true), 1, 1},
        {decimalValue("1e30"), kInt64Max, kUInt64Max},
        {decimalValue("-1e30"), kInt64Min, 0},
        {decimalValue("9223372036854775806"), 9223372036854775806, 9223372036854775806u},
        {decimalValue("18446744073709551615"), kInt64Max, kUInt64Max},
        {decimalValue("18446744073709551616"), kInt64Max, kUInt64Max},
        {decimalValue("-9223372036854775808"), kInt64Min, 0},
        {decimalValue("-9223372036854775809"), kInt64Min, 0},
        {decimalValue("12.75"), 12, 12},
        {decimalValue("-12.75"), -12, 0},
        {decimalValue("1e100000000"), kInt64Max, kUInt64Max},
        {decimalValue("1e-100000000"), 0, 0},
        {decimalValue("123456789012345678901234567890e-20"), 1234567890, 1234567890},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.asInt64(), c.asInt64) << describe(c.value);
        EXPECT_EQ(c.value.asUInt64(), c.asUInt64) << describe(c.value);
    }
}

// Plain notation while it needs at most 20 padding zeros, the exponent form beyond: a short
// input never makes a long text.
TEST(Decimal, TextStaysShortHoweverLargeTheExponent) {
    struct Case {
        const char* number;
        const char* text;
    };
    // 1e20 needs 20 padding zeros and stays plain, while 1e21 would need 21 and switches. In the
    // same way, 1e-21 has 20 zeros after the point, but 1e-22 would need 21. 12345e400 is
    // normalised to one leading digit, giving 1.2345e404.
    const Case cases[] = {
        {"1e20", "100000000000000000000"},
        {"1e21", "1e21"},
        {"1e100000000", "1e100000000"},
        {"1e1073741823", "1e1073741823"},
        {"-1.5e-100000000", "-1.5e-100000000"},
        {"0.00000000000000000001", "0.00000000000000000001"},
        {"1e-21", "0.000000000000000000001"},
        {"1e-22", "1e-22"},
        {"1.5e-30", "1.5e-30"},
        {"12345e400", "1.2345e404"},
        {"123456789012345678901234567890e-100", "1.2345678901234567890123456789e-71"},
        {"-12345678901234567890123.25", "-12345678901234567890123.25"},
    };
    for (const auto& c : cases) {
        Value v = decimalValue(c.number);
        EXPECT_EQ(v.asDecimal().toString(), c.text) << c.number;
        // Inside an array, describe() must print the same text in brackets.
        EXPECT_EQ(describe(Value(Array{v})), std::string("[") + c.text + "]") << c.number;
    }
    // Exponents beyond the range a decimal keeps are refused, not cut short.
    for (const char* tooLarge : {"1e1073741824", "1e10737418230", "1e-1073741825"}) {
        Decimal d;
        // The streamed text shows what a wrongly accepted exponent became. 1e1073741823 is
        // accepted above, but one more in the exponent is refused.
        EXPECT_FALSE(Decimal::parse(tooLarge, d)) << tooLarge << " read as " << d.toString();
    }
}
