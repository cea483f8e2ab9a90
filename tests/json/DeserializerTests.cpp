/*
 * Tests BCFCJSONDeserializer, which holds a BCFCJSONScanner and turns a byte buffer into a Value
 * tree. The parse helper runs a deserializer over text and returns the value, the Error and the
 * scanner's final location in a Parsed. Failures report the outermost construct that failed as the
 * code, with the scanner location and the innermost failure code and location in the user info.
 * Settings made on the deserializer, such as the null object, encoding, options and strict
 * escapes, persist across calls and are read through the scanner it holds, which can be replaced
 * by a shared one.
 */
#include "json/BCFCJSONDeserializer.h"
#include "json/JsonTestSupport.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::bytesOf;
using testing::parse;
using testing::Parsed;

struct ValueCase {
    std::string text;
    const char* expected; // describe() of the value
};

TEST(DeserializerTest, ReadsValues) {
    const ValueCase cases[] = {
        {R"({"a":1,"b":[true,null,"x"]})", R"({"a":1,"b":[true,null,"x"]})"},
        {R"({"a":1,})", R"({"a":1})"},
        {"[1,2,]", "[1,2]"},
        {"{}", "{}"},
        {"{ }", "{}"},
        {"[ ]", "[]"},
        {" \n\t[ 1 , {\"k\" : \"v\" } ] ", R"([1,{"k":"v"}])"},
        {R"({"a":1}x)", R"({"a":1})"},
        {"[1]]]", "[1]"},
        {"truex", "true"},
        {"false", "false"},
        {"null", "null"},
        {"-12.50", "-12.5"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"("")", R"("")"},
        {R"(["a\"b\\c\/d\be\ff\ng\rh\ti"])", R"(["a\"b\\c/d\u0008e\u000cf\u000ag\u000dh\u0009i"])"},
        {"\"tab\there\nnewline\"", R"("tab\u0009here\u000anewline")"},
        {R"("\u00e9\u00C9\u20ac")", "\"\xC3\xA9\xC3\x89\xE2\x82\xAC\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {R"("\ud800")", "\"\xEF\xBF\xBD\""},
        {R"("\udc00x")", "\"\xEF\xBF\xBDx\""},
        {R"("\ud800\u0041")", "\"\xEF\xBF\xBD"
                              "A\""},
        {R"("\ud800\ud800\udc00")", "\"\xEF\xBF\xBD\xF0\x90\x80\x80\""},
        {R"("\q")", R"("q")"},
        {"\"\\\xC3\xA9\"", "\"\xC3\xA9\""},
        {R"("a\u0000b")", R"("a\u0000b")"},
        {R"({"\u0041":1})", R"({"A":1})"},
    };
    for (const auto& c : cases) {
        Parsed parsed = parse(c.text);
        ASSERT_TRUE(parsed.value) << c.text << ": " << parsed.error.localizedDescription();
        EXPECT_EQ(describe(*parsed.value), c.expected) << c.text;
    }
}

TEST(DeserializerTest, KeepsNumberKindsAndEveryDigit) {
    // Positive integers read as unsigned, negative ones as signed, and anything with a point or
    // exponent as Decimal, keeping every written digit.
    Parsed parsed =
        parse("[123,-5,2.50,1e5,100000000000000000000,1.000000000000000005,18446744073709551616]");
    ASSERT_TRUE(parsed.value);
    const Array& a = parsed.value->asArray();
    EXPECT_EQ(a[0].type(), ValueType::UnsignedInteger);
    EXPECT_EQ(a[1].type(), ValueType::Integer);
    EXPECT_EQ(a[2].type(), ValueType::Decimal);
    EXPECT_EQ(a[3].type(), ValueType::Decimal);
    EXPECT_EQ(a[3].asDecimal(), Decimal(false, 1, 5));
    EXPECT_EQ(a[4].asDecimal().toString(), "100000000000000000000");
    EXPECT_EQ(a[5].asDecimal().toString(), "1.000000000000000005");
    EXPECT_EQ(a[6].asDecimal().toString(), "18446744073709551616");
}

// Booleans equal the scanner's shared true and false values and never equal the numbers 1 and 0.
TEST(DeserializerTest, BooleansAreNotNumbers) {
    Parsed parsed = parse("[true,1,false,0]");
    ASSERT_TRUE(parsed.value);
    const Array& a = parsed.value->asArray();
    EXPECT_EQ(a[0], BCFCJSONScanner::booleanTrue());
    EXPECT_EQ(a[2], BCFCJSONScanner::booleanFalse());
    EXPECT_TRUE(a[0].isBool());
    EXPECT_FALSE(a[1].isBool());
    EXPECT_NE(a[0], a[1]);
    EXPECT_NE(a[2], a[3]);
}

struct ErrorCase {
    std::string text;
    std::int64_t code;
    // Expected scanner location after the failure, also reported in the user info.
    std::size_t location; // where the scanner is left
};

TEST(DeserializerTest, ReportsTheOutermostFailureAndWhereItLeftTheScanner) {
    // For container failures the scanner returns to the container's opening character, after any
    // skipped white space; a bad literal inside an array instead leaves it at that literal, such
    // as 4 for "[1, nul]", and an unterminated string leaves it at the end of the input.
    const ErrorCase cases[] = {
        {"x", -15, 0},
        {"   x", -15, 3},
        {"{,}", -102, 0},
        {"  {,}", -102, 2}, // the object starts after the white space the value scan skipped
        {"{1:2}", -102, 0},
        {R"({"a" 1})", -103, 0},
        {R"({"a":})", -104, 0},
        {R"({"a":1 "b":2})", -105, 0},
        {R"({"a":tru})", -105, 0},
        {R"({"a":1)", -105, 0},
        {"[,1]", -202, 0},
        {"[tru]", -203, 1},
        {"[1, nul]", -203, 4},
        {"[1 2]", -204, 0},
        {"[1", -204, 0},
        {"[", -202, 0},
        {"'a'", -301, 0},
        {R"("abc)", -304, 4},
        {R"("ab\)", -304, 4},
        {R"("\u12G4")", -302, 0},
        {R"("\u12")", -302, 0},
        {"-", -401, 0},
        {"1.2.3", -401, 0},
        {"[-]", -202, 0},
        {R"({"a":[1,{"b":[}]})", -104, 0},
        {R"([{"a":"\u00zz"}])", -202, 0},
    };
    for (const auto& c : cases) {
        auto deserializer = BCFCJSONDeserializer::deserializer();
        Parsed parsed = parse(deserializer, c.text);
        ASSERT_FALSE(parsed.value) << c.text;
        EXPECT_EQ(parsed.error.domain, kJSONScannerErrorDomain) << c.text;
        EXPECT_EQ(parsed.error.code, c.code) << c.text;
        EXPECT_EQ(parsed.location, c.location) << c.text;
        // The user info copy of the location must match the scanner's own position.
        const Value* location = parsed.error.userInfo.find(kJSONScannerLocationKey);
        ASSERT_TRUE(location) << c.text;
        EXPECT_EQ(location->asUInt64(), c.location) << c.text;
    }
}

TEST(DeserializerTest, ErrorMessagesAreTheDocumentedTexts) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"?", "Could not scan object. Character not a valid JSON character."},
        {"{,}", "Could not scan dictionary. Failed to scan a key."},
        {"{\"a\" 1}", "Could not scan dictionary. Key was not terminated with a ':' character."},
        {"{\"a\":}", "Could not scan dictionary. Failed to scan a value."},
        {"{\"a\":1 2}", "Could not scan dictionary close delimiter."},
        {"[,]", "Could not scan array. Could not scan a value."},
        {"[nul]", "Could not scan array. Value is NULL."},
        {"[1 2]", "Could not scan array. Array not terminated by a ']' character."},
        {"'", "Could not scan string constant. String not started by a '\"' character."},
        {"\"\\u\"", "Could not scan string constant. Unicode character could not be decoded."},
        {"\"abc", "Could not scan string constant. No terminating double quote character."},
        {"-x", "Could not scan number constant."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text).error.localizedDescription(), c.message) << c.text;
}

// The dictionary entry point fails with -101 on an array and leaves the scanner at 0, while the
// array entry point skips white space first and fails with -201 at 2; a null error pointer is
// allowed.
TEST(DeserializerTest, TypedEntryPointsDemandTheirKind) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    Error error;
    EXPECT_FALSE(deserializer.deserializeAsDictionaryError(bytesOf("[1]"), &error));
    EXPECT_EQ(error.code, -101);
    EXPECT_EQ(error.localizedDescription(),
              "Could not scan dictionary. Dictionary that does not start with '{' character.");
    EXPECT_EQ(deserializer.scanner().scanLocation(), 0u);

    EXPECT_FALSE(deserializer.deserializeAsArrayError(bytesOf("  {}"), &error));
    EXPECT_EQ(error.code, -201);
    EXPECT_EQ(error.localizedDescription(),
              "Could not scan array. Array not started by a '[' character.");
    EXPECT_EQ(deserializer.scanner().scanLocation(), 2u);

    std::optional<Dictionary> d =
        deserializer.deserializeAsDictionaryError(bytesOf(" {\"a\":[]}"), nullptr);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->find("a")->isArray());
    std::optional<Array> a = deserializer.deserializeAsArrayError(bytesOf("[{}]"), nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 1u);
}

TEST(DeserializerTest, AbsentOrEmptyBuffersFailWithoutUserInfo) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    // A null buffer and an empty one both fail in the deserializer's own domain with code -11 and
    // an empty user info.
    for (auto data : {std::shared_ptr<const Bytes>(), bytesOf("")}) {
        Error error;
        EXPECT_FALSE(deserializer.deserializeError(data, &error));
        EXPECT_EQ(error.domain, "BCFCJSONDeserializerErrorDomain");
        EXPECT_EQ(error.code, -11);
        EXPECT_TRUE(error.userInfo.empty());
    }
    EXPECT_FALSE(deserializer.deserializeError(nullptr, nullptr)); // no error asked for
}

// At the top level a misspelled literal gives no value and leaves the error in its default state
// with an empty domain, unlike the same literal inside an array.
TEST(DeserializerTest, AMisspelledTopLevelLiteralYieldsNothingAndNoError) {
    for (const char* text : {"tru", "fals", "nul", "n"}) {
        Parsed parsed = parse(text);
        EXPECT_FALSE(parsed.value) << text;
        EXPECT_TRUE(parsed.error.domain.empty()) << text;
    }
}

// With no null object, nulls vanish from objects and arrays, a later null for a repeated key
// leaves the earlier value in place, and a top-level null gives nothing and no error; a
// replacement value is used instead of null and is visible through the scanner.
TEST(DeserializerTest, NullObjectIsConfigurable) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    EXPECT_EQ(deserializer.nullObject(), Value());

    deserializer.setNullObject(std::nullopt);
    EXPECT_EQ(describe(*parse(deserializer, R"({"a":null})").value), "{}");
    EXPECT_EQ(describe(*parse(deserializer, "[null,1]").value), "[1]");
    EXPECT_EQ(describe(*parse(deserializer, R"({"a":1,"a":null})").value), R"({"a":1})");
    Parsed top = parse(deserializer, "null");
    EXPECT_FALSE(top.value);
    EXPECT_TRUE(top.error.domain.empty());
    EXPECT_EQ(parse(deserializer, "[nul]").error.code, -204); // left out, then no ']'

    deserializer.setNullObject(Value("NULL"));
    EXPECT_EQ(describe(*parse(deserializer, "[null]").value), R"(["NULL"])");
    EXPECT_EQ(deserializer.scanner().nullObject(), Value("NULL"));
}

// An unknown escape and a backslash at the end of the input both fail with -303; inside an array
// the outer code is -202, while known escapes still decode.
TEST(DeserializerTest, StrictEscapeCodesRefuseUnknownEscapes) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    deserializer.scanner().setStrictEscapeCodes(true);
    for (const char* text : {R"("\q")", R"(["ok","\x"])", "\"\\"}) {
        Parsed parsed = parse(deserializer, text);
        ASSERT_FALSE(parsed.value) << text;
        EXPECT_EQ(parsed.error.code, text[0] == '[' ? -202 : -303) << text;
    }
    EXPECT_EQ(parse(deserializer, R"("\q")").error.localizedDescription(),
              "Could not scan string constant. Unknown escape code.");
    EXPECT_EQ(describe(*parse(deserializer, R"("\/\"")").value), R"("/\"")");
}

// Three rounds write 15000 pairs over 5000 keys, so each key ends with its round-two value, k1234
// giving 21234; the final escaped spelling of k0 matches after decoding, sets -1 and keeps k0 at
// index 0.
TEST(DeserializerTest, LargeObjectsKeepTheLastValueOfEachKeyInFirstOrder) {
    std::string text = "{";
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 5000; ++i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(round * 10000 + i) + ",";
    text += "\"\\u006b0\":-1}"; // an escaped spelling of k0
    Parsed parsed = parse(text);
    ASSERT_TRUE(parsed.value);
    const Dictionary& d = parsed.value->asDictionary();
    ASSERT_EQ(d.size(), 5000u);
    EXPECT_EQ(d.at(0).first, "k0");
    EXPECT_EQ(d.at(0).second, Value(-1));
    EXPECT_EQ(d.at(4999).first, "k4999");
    EXPECT_EQ(*d.find("k1234"), Value(21234));
}

// A failed parse of "[" does not disturb later calls; setScanner replaces the held scanner,
// checked by address, and the shared scanner's strict escapes then apply.
TEST(DeserializerTest, SettingsPersistAcrossCallsAndReachTheScanner) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    deserializer.setAllowedEncoding(StringEncoding::ISOLatin1);
    deserializer.setOptions(BCFCJSONScanner::kOptionMutableContainers);
    EXPECT_EQ(deserializer.scanner().allowedEncoding(), StringEncoding::ISOLatin1);
    EXPECT_EQ(deserializer.scanner().options(), BCFCJSONScanner::kOptionMutableContainers);
    EXPECT_TRUE(parse(deserializer, "[1]").value);
    EXPECT_FALSE(parse(deserializer, "[").value);
    EXPECT_TRUE(parse(deserializer, "[2]").value);

    auto shared = std::make_shared<BCFCJSONScanner>();
    shared->setStrictEscapeCodes(true);
    deserializer.setScanner(shared);
    EXPECT_EQ(&deserializer.scanner(), shared.get());
    EXPECT_EQ(parse(deserializer, R"("\q")").error.code, -303);
}

// Nesting is limited so that hostile text cannot exhaust the stack; the failure is an ordinary
// error of the outermost container, with the real cause in its user info.
TEST(DeserializerTest, DeepNestingFailsCleanly) {
    struct Case {
        std::string text;
        std::int64_t code;
    };
    const Case cases[] = {
        {std::string(100000, '['), -202},
        {[] {
             std::string s;
             for (int i = 0; i < 100000; ++i)
                 s += "{\"a\":";
             return s;
         }(),
         -104},
        {std::string(100000, '[') + std::string(100000, ']'), -202},
    };
    for (const auto& c : cases) {
        Parsed parsed = parse(c.text);
        ASSERT_FALSE(parsed.value);
        EXPECT_EQ(parsed.error.code, c.code);
        EXPECT_EQ(parsed.location, 0u);
        EXPECT_EQ(parsed.error.userInfo.find(kJSONScannerFailureCodeKey)->asInt64(),
                  BCFCJSONScanner::kNestingTooDeepCode);
        // The failure is recorded just after the first opening character past the limit: with
        // limit D, array brackets take one byte each, giving D + 1, while object levels take five
        // bytes, giving 5D + 1.
        EXPECT_EQ(parsed.error.userInfo.find(kJSONScannerFailureLocationKey)->asUInt64(),
                  BCFCJSONScanner::kMaximumNestingDepth * (c.code == -104 ? 5 : 1) + 1);
    }
    // Exactly kMaximumNestingDepth levels parse, and one more level fails.
    std::size_t depth = BCFCJSONScanner::kMaximumNestingDepth;
    EXPECT_TRUE(parse(std::string(depth, '[') + std::string(depth, ']')).value);
    EXPECT_FALSE(parse(std::string(depth + 1, '[') + std::string(depth + 1, ']')).value);
}

// The outer error comes from the outermost array, while the user info carries the -302 of the bad
// escape three levels down.
TEST(DeserializerTest, InnermostFailureIsInTheUserInfo) {
    Parsed parsed = parse(R"([1,[2,{"a":"\u12"}]])");
    EXPECT_EQ(parsed.error.code, -202);
    EXPECT_EQ(parsed.error.userInfo.find(kJSONScannerFailureCodeKey)->asInt64(), -302);
}

} // namespace
} // namespace quillet
