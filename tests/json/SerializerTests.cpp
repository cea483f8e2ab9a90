/*
 * Checks the compact text BCFCJSONSerializer writes through serialized(): escapes and the slash
 * option, every scalar and container kind, exact decimals, and errors for dates and for values
 * with no JSON form. It also covers the typed entry points, the nesting limit and reuse of one
 * serializer across calls. When a failure lies inside a container, serializeObjectError reports
 * the whole object, while a top-level failure or a direct call to a typed step keeps the inner
 * type message.
 */
#include "json/BCFCJSONSerializer.h"
#include "json/JsonTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::serialized;
using testing::textOf;

// One expected text for each value; options stay 0 except where a case sets them.
struct WriteCase {
    Value value;
    const char* expected;
    unsigned options = 0;
};

TEST(SerializerTest, WritesCompactText) {
    const WriteCase cases[] = {
        {Value("\"\\/"), R"("\"\\\/")", BCFCJSONSerializer::kOptionEscapeSlash},
        {Value("\"\\/"), R"("\"\\/")"},
        {Value("line\nfeed\x01"), R"("line\nfeed\u0001")"},
        {Value("\b\t\f\r\x1f"), R"("\b\t\f\r\u001f")"},
        {Value(std::string_view("a\0b", 3)), R"("a\u0000b")"},
        {Value("\xC3\xA9"), "\"\xC3\xA9\""},
        {Value("a long string without anything to escape in it"),
         "\"a long string without anything to escape in it\""},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(1), "1"},
        {Value(0u), "0"},
        {Value(INT64_MIN), "-9223372036854775808"},
        {Value(UINT64_MAX), "18446744073709551615"},
        {Value(0.1), "0.1"},
        {Value(-2.5), "-2.5"},
        {Value(), "null"},
        {Value(Array{Value(1), Value(), Value("x")}), R"([1,null,"x"])"},
        {Value(Dictionary{{"a", Value(2)}}), R"({"a":2})"},
        {Value(Dictionary{{"z", Value(1)}, {"a", Value(Array{})}, {"m", Value(Dictionary{})}}),
         R"({"z":1,"a":[],"m":{}})"},
        {Value(Array{}), "[]"},
        {Value(Dictionary{}), "{}"},
        {Value::data(std::string_view("d/\xC3\xA9")), "\"d/\xC3\xA9\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialized(c.value, c.options), c.expected) << describe(c.value);
}

// Decimals keep every digit; plain notation while it stays short, the exponent form beyond.
TEST(SerializerTest, WritesDecimalsExactly) {
    struct Case {
        const char* number;
        const char* expected;
    };
    // Trailing zeros go (2.50 gives 2.5, 0.0 gives 0), the 21-digit integer stays plain while 1e21
    // keeps its exponent, and 12345e400 becomes one digit before the point with exponent 400 + 4 =
    // 404.
    const Case cases[] = {
        {"1.000000000000000005", "1.000000000000000005"},
        {"100000000000000000000", "100000000000000000000"},
        {"1e21", "1e21"},
        {"2.50", "2.5"},
        {"-0.001", "-0.001"},
        {"0.00000000000000000001", "0.00000000000000000001"},
        {"1.5e-30", "1.5e-30"},
        {"12345e400", "1.2345e404"},
        {"-12345678901234567890123.25", "-12345678901234567890123.25"},
        {"123456789012345678901234567890e-100", "1.2345678901234567890123456789e-71"},
        {"0.0", "0"},
    };
    for (const auto& c : cases) {
        Decimal d;
        ASSERT_TRUE(Decimal::parse(c.number, d)) << c.number;
        EXPECT_EQ(serialized(Value(d)), c.expected) << c.number;
    }
}

TEST(SerializerTest, ReportsWhatCannotBeSerialized) {
    auto serializer = BCFCJSONSerializer::serializer();
    Error error;
    // A Date has no JSON form; at the top level the error names its type.
    Value date(Date{0});
    EXPECT_FALSE(serializer.serializeObjectError(date, &error));
    EXPECT_EQ(error.domain, "TODO_DOMAIN");
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.localizedDescription(), "Cannot serialize data of type 'Date'");

    // Inside an array the same Date makes serializeObjectError report the whole object through
    // describe().
    Value inArray(Array{Value(1), date});
    EXPECT_FALSE(serializer.serializeObjectError(inArray, &error));
    EXPECT_EQ(error.localizedDescription(),
              "Could not serialize object '" + describe(inArray) + "'");
    // Called directly, the array step leaves the element's error as it is.
    EXPECT_FALSE(serializer.serializeArrayError(inArray, &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot serialize data of type 'Date'");

    Value nested(Dictionary{{"a", Value(Array{Value(Dictionary{{"d", date}})})}});
    EXPECT_FALSE(serializer.serializeObjectError(nested, &error));
    EXPECT_EQ(error.localizedDescription(),
              "Could not serialize object '" + describe(nested) + "'");

    // With a null error pointer the call still fails and has no error to fill.
    EXPECT_FALSE(serializer.serializeObjectError(inArray, nullptr));
}

TEST(SerializerTest, RefusesValuesWithoutAJsonForm) {
    // Covers NaN, both infinities, bytes that are not UTF-8 in strings, data and keys, and a bad
    // element nested in an array; each is reported as a failure of the whole object.
    const Value cases[] = {
        Value(std::nan("")),
        Value(HUGE_VAL),
        Value("bad \xFF utf-8"),
        Value("cut \xC3"),
        Value::data(std::string_view("\xFE")),
        Value(Dictionary{{"key \xFF", Value(1)}}),
        Value(Array{Value(1), Value(-HUGE_VAL)}),
    };
    auto serializer = BCFCJSONSerializer::serializer();
    for (const auto& value : cases) {
        Error error;
        EXPECT_FALSE(serializer.serializeObjectError(value, &error)) << describe(value);
        EXPECT_EQ(error.localizedDescription(),
                  "Could not serialize object '" + describe(value) + "'");
    }
}

// Each typed entry point fails on a value of another kind, naming that value's type in the
// message.
TEST(SerializerTest, TypedEntryPointsDemandTheirKind) {
    auto serializer = BCFCJSONSerializer::serializer();
    Error error;
    EXPECT_EQ(textOf(*serializer.serializeNullError(Value(), nullptr)), "null");
    EXPECT_EQ(textOf(*serializer.serializeNumberError(Value(7), nullptr)), "7");
    EXPECT_EQ(textOf(*serializer.serializeStringError(Value("s"), nullptr)), "\"s\"");
    EXPECT_EQ(textOf(*serializer.serializeDictionaryError(Value(Dictionary{}), nullptr)), "{}");
    EXPECT_FALSE(serializer.serializeNumberError(Value("7"), &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot serialize data of type 'String'");
    EXPECT_FALSE(serializer.serializeNullError(Value(0), &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot serialize data of type 'Integer'");
    EXPECT_FALSE(serializer.serializeArrayError(Value(Dictionary{}), &error));
    EXPECT_EQ(error.localizedDescription(), "Cannot serialize data of type 'Dictionary'");
}

TEST(SerializerTest, ValidObjectsAreEveryKindButDates) {
    auto serializer = BCFCJSONSerializer::serializer();
    // An array holding a Date counts as valid here, while a Date on its own does not.
    for (const Value& v : {Value(), Value(true), Value(1), Value(1.5), Value("s"),
                           Value(Array{Value(Date{})}), Value(Dictionary{}), Value::data("x")})
        EXPECT_TRUE(serializer.isValidJSONObject(v)) << describe(v);
    EXPECT_FALSE(serializer.isValidJSONObject(Value(Date{1})));
}

TEST(SerializerTest, NestingDeeperThanTheLimitFails) {
    // nest(n) wraps an empty array n - 1 times, so nest(1) is [] and nest(3) is [[[]]].
    auto nest = [](std::size_t depth) {
        Value v = Value(Array{});
        for (std::size_t i = 1; i < depth; ++i)
            v = Value(Array{std::move(v)});
        return v;
    };
    std::size_t limit = BCFCJSONSerializer::kMaximumNestingDepth;
    // Exactly kMaximumNestingDepth levels serialize, and one level more fails with code -1.
    EXPECT_EQ(serialized(nest(limit)), std::string(limit, '[') + std::string(limit, ']'));
    Error error;
    EXPECT_FALSE(BCFCJSONSerializer::serializer().serializeObjectError(nest(limit + 1), &error));
    EXPECT_EQ(error.code, -1);
}

TEST(SerializerTest, ReusesItsBufferAcrossCalls) {
    auto serializer = BCFCJSONSerializer::serializer();
    std::string big(100000, 'x');
    // The 100000-character string comes back with its two quotes, and the next call returns only
    // "[1]", so nothing from the larger output remains in the returned text.
    EXPECT_EQ(serializer.serializeObjectError(Value(big), nullptr)->size(), big.size() + 2);
    EXPECT_EQ(textOf(*serializer.serializeObjectError(Value(Array{Value(1)}), nullptr)), "[1]");
}

TEST(SerializerTest, ConstantsAreTheLiteralTexts) {
    EXPECT_EQ(BCFCJSONSerializer::kNull, "null");
    EXPECT_EQ(BCFCJSONSerializer::kFalse, "false");
    EXPECT_EQ(BCFCJSONSerializer::kTrue, "true");
}

} // namespace
} // namespace quillet
