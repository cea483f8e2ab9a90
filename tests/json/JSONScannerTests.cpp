#include "json/BCFCJSONScanner.h"
#include "json/JsonTestSupport.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::bytesOf;

// Each construct can be scanned on its own, and a sequence of them from one buffer.
TEST(JSONScannerTest, ScansConstructsInSequence) {
    BCFCJSONScanner scanner;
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
    std::optional<Value> value = Value(1);
    ASSERT_TRUE(scanner.scanJSONObjectError(&value, nullptr));
    EXPECT_FALSE(value); // the misspelled literal yields nothing and consumes nothing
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
    EXPECT_FALSE(scanner.scanJSONNumberConstantError(&number, &error));
    EXPECT_EQ(error.code, -401);
    EXPECT_EQ(scanner.scanLocation(), 2u);
}

TEST(JSONScannerTest, ScansRunsWithoutQuotesOrBackslashes) {
    BCFCJSONScanner scanner;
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
        scanner.errorDescription(-1, nullptr);
        FAIL() << "no exception";
    } catch (const InternalInconsistencyException& e) {
        EXPECT_STREQ(e.what(), "Invalid parameter not satisfying: inDescription != NULL");
    }
}

TEST(JSONScannerTest, DefaultsAndSharedBooleans) {
    BCFCJSONScanner scanner;
    EXPECT_FALSE(scanner.strictEscapeCodes());
    EXPECT_EQ(scanner.nullObject(), Value());
    EXPECT_EQ(scanner.allowedEncoding(), StringEncoding::None);
    EXPECT_EQ(scanner.options(), 0u);
    EXPECT_EQ(&BCFCJSONScanner::booleanTrue(), &BCFCJSONScanner::booleanTrue());
    EXPECT_EQ(BCFCJSONScanner::booleanTrue(), Value(true));
    EXPECT_EQ(BCFCJSONScanner::booleanFalse(), Value(false));
}

} // namespace
} // namespace quillet
