/*
 * Drives BCFCJSONScanner directly, below the deserializer. The tests scan strings, numbers,
 * dictionaries, arrays and generic objects one after another from one buffer. They also check the
 * error code and scan location each failed construct leaves, how errors are built, and a new
 * scanner's settings and shared boolean values. Each test sets data first, through setData or
 * setDataError, because every scan call reads from the current location in that buffer and moves
 * it forward.
 */
#include "json/BCFCJSONScanner.h"
#include "json/JsonTestSupport.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::bytesOf;

// Each construct can be scanned on its own, and a sequence of them from one buffer.
TEST(JSONScannerTest, ScansConstructsInSequence) {
    BCFCJSONScanner scanner;
    // Each scan starts where the previous one stopped and skips the space before its construct, so
    // the calls must come in the same order as the constructs in the buffer.
    ASSERT_TRUE(scanner.setDataError(bytesOf(R"( "s\tx" -3.25 {"k":[]} [1] tru)"), nullptr));
    std::string text;
    ASSERT_TRUE(scanner.scanJSONStringConstantError(&text, nullptr));
    EXPECT_EQ(text, "s\tx");
    Value number;
    ASSERT_TRUE(scanner.scanJSONNumberConstantError(&number, nullptr));
    EXPECT_EQ(describe(number), "-3.25");
    Dictionary dictionary;
    ASSERT_TRUE(scanner.scanBCFJSONDictionaryError(&dictionary, nullptr));
    EXPECT_TRUE(dictionary.find("k")->isArray());
    Array array;
    ASSERT_TRUE(scanner.scanBCFJSONArrayError(&array, nullptr));
    EXPECT_EQ(array.size(), 1u);
    // The value is filled with 1 beforehand so the test can see scanJSONObjectError clear it: the
    // call returns true for "tru" but leaves no value.
    std::optional<Value> value = Value(1);
    ASSERT_TRUE(scanner.scanJSONObjectError(&value, nullptr));
    EXPECT_FALSE(value); // the misspelled literal yields nothing and consumes nothing
    // The location is still before "tru" after the failed literal, so once the space is skipped
    // the current character is 't'.
    scanner.skipWhitespace();
    EXPECT_EQ(scanner.currentCharacter(), 't');
}

TEST(JSONScannerTest, FailedConstructsReportTheirOwnCodes) {
    struct Case {
        const char* text;
        std::int64_t code;
        std::size_t location;
    };
    BCFCJSONScanner scanner;
    std::string text;
    Value number;
    Error error;
    const Case strings[] = {{" x", -301, 0}, {" \"ab", -304, 4}, {" \"\\u0", -302, 0}};
    for (const auto& c : strings) {
        scanner.setData(bytesOf(c.text));
        EXPECT_FALSE(scanner.scanJSONStringConstantError(&text, &error)) << c.text;
        EXPECT_EQ(error.code, c.code) << c.text;
        EXPECT_EQ(scanner.scanLocation(), c.location) << c.text;
    }
    scanner.setData(bytesOf("  x"));
    // A failed number scan leaves the location at 2, past the white space and on the 'x'.
    EXPECT_FALSE(scanner.scanJSONNumberConstantError(&number, &error));
    EXPECT_EQ(error.code, -401);
    EXPECT_EQ(scanner.scanLocation(), 2u);
}

TEST(JSONScannerTest, ScansRunsWithoutQuotesOrBackslashes) {
    BCFCJSONScanner scanner;
    // The run stops before the quote at index 5, leaving the newline in it; a second call at the
    // quote returns false and does not move the location.
    scanner.setData(bytesOf("ab\ncd\"e\\f"));
    std::string run;
    EXPECT_TRUE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(run, "ab\ncd");
    EXPECT_FALSE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(scanner.scanLocation(), 5u);
}

TEST(JSONScannerTest, ErrorsCarryDomainMessageAndLocation) {
    BCFCJSONScanner scanner;
    scanner.setData(bytesOf("abc"));
    // The location is set by hand so the test can check that errorDescription stores the current
    // location under kJSONScannerLocationKey.
    scanner.setScanLocation(2);
    Error error = scanner.errorDescription(-7, "message");
    EXPECT_EQ(error.domain, "kJSONScannerErrorDomain");
    EXPECT_EQ(error.code, -7);
    EXPECT_EQ(error.localizedDescription(), "message");
    EXPECT_EQ(error.userInfo.find(kJSONScannerLocationKey)->asUInt64(), 2u);
}

TEST(JSONScannerTest, AMissingErrorDescriptionIsAProgrammingError) {
    BCFCJSONScanner scanner;
    try {
        // A null description throws InternalInconsistencyException instead of returning an error.
        scanner.errorDescription(-1, nullptr);
        FAIL() << "no exception";
    } catch (const InternalInconsistencyException& e) {
        EXPECT_STREQ(e.what(), "Invalid parameter not satisfying: inDescription != NULL");
    }
}

// A new scanner's settings, and the two shared booleans: every true and false literal, from any
// scanner and in any position, yields them, and they are booleans, never the numbers 1 and 0.
TEST(JSONScannerTest, DefaultsAndSharedBooleans) {
    BCFCJSONScanner reused;
    EXPECT_FALSE(reused.strictEscapeCodes());
    EXPECT_EQ(reused.nullObject(), Value());
    EXPECT_EQ(reused.allowedEncoding(), StringEncoding::None);
    EXPECT_EQ(reused.options(), 0u);

    const Value& yes = BCFCJSONScanner::booleanTrue();
    const Value& no = BCFCJSONScanner::booleanFalse();
    ASSERT_EQ(yes.type(), ValueType::Boolean);
    ASSERT_EQ(no.type(), ValueType::Boolean);
    EXPECT_TRUE(yes.asBool());
    EXPECT_FALSE(no.asBool());
    // Neither shared boolean may compare equal to 1, 1u, 0, 0u or 1.0.
    for (const Value& number : {Value(1), Value(1u), Value(0), Value(0u), Value(1.0)}) {
        EXPECT_NE(yes, number) << describe(number);
        EXPECT_NE(no, number) << describe(number);
    }

    struct Case {
        const char* text;
        bool value;
    };
    const Case cases[] = {
        {"true", true}, {"false", false}, {" [false]", false}, {"{\"k\":true}", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BCFCJSONScanner fresh;
        // Each text is scanned both by a new scanner and by one reused across all cases, so state
        // left by earlier scans must not change which boolean comes out.
        for (BCFCJSONScanner* scanner : {&fresh, &reused}) {
            scanner->setData(bytesOf(c.text));
            std::optional<Value> scanned;
            ASSERT_TRUE(scanner->scanJSONObjectError(&scanned, nullptr));
            ASSERT_TRUE(scanned);
            // Takes the literal from a top-level array, from the dictionary under "k", or uses the
            // scanned value itself.
            const Value& literal = scanned->isArray()        ? scanned->asArray().at(0)
                                   : scanned->isDictionary() ? *scanned->find("k")
                                                             : *scanned;
            EXPECT_EQ(literal.type(), ValueType::Boolean);
            EXPECT_EQ(literal, c.value ? yes : no);
        }
    }
}

} // namespace
} // namespace quillet
