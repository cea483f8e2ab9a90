/*
 * Tests BCFCDataScanner, a cursor over a shared byte buffer whose scan methods either consume
 * input and advance scanLocation or fail and leave both the location and their output untouched.
 * Number scanning picks the Value kind from the text itself: an unsigned integer, a signed
 * integer, or an exact Decimal once a point, an exponent or a value beyond 64 bits appears.
 * Buffers come from bytesOf, and describe() renders values as text for comparison. Several tests
 * call methods in sequence on one scanner, so each step depends on the location the previous step
 * left.
 */
#include "json/BCFCDataScanner.h"
#include "json/JsonTestSupport.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::bytesOf;

struct NumberCase {
    const char* token;
    ValueType type;
    const char* value; // describe() of the number
    // Scan location after the call, which is the number of bytes the number consumed.
    std::size_t location;
};

// Integers stay integers of the sign they were written with; a point or an exponent makes an
// exact decimal; a value outside 64 bits is kept exactly as a decimal.
TEST(DataScannerTest, ScansNumberTokens) {
    // For example, 18446744073709551615 still fits an UnsignedInteger while one more becomes a
    // Decimal; -9223372036854775808 fits an Integer while one less does not; "7,8" and "3]" stop
    // at 1 because the comma and bracket are not number characters.
    const NumberCase cases[] = {
        {"123", ValueType::UnsignedInteger, "123", 3},
        {"-5", ValueType::Integer, "-5", 2},
        {"-0", ValueType::Integer, "0", 2},
        {"+7", ValueType::UnsignedInteger, "7", 2},
        {"2.50", ValueType::Decimal, "2.5", 4},
        {"1.5e3", ValueType::Decimal, "1500", 5},
        {"1e5", ValueType::Decimal, "100000", 3},
        {"1E-2", ValueType::Decimal, "0.01", 4},
        {"010", ValueType::UnsignedInteger, "10", 3},
        {"09", ValueType::UnsignedInteger, "9", 2},
        {"1.", ValueType::Decimal, "1", 2},
        {".5", ValueType::Decimal, "0.5", 2},
        {"-.5", ValueType::Decimal, "-0.5", 3},
        {"18446744073709551615", ValueType::UnsignedInteger, "18446744073709551615", 20},
        {"18446744073709551616", ValueType::Decimal, "18446744073709551616", 20},
        {"-9223372036854775808", ValueType::Integer, "-9223372036854775808", 20},
        {"-9223372036854775809", ValueType::Decimal, "-9223372036854775809", 20},
        {"1.000000000000000005", ValueType::Decimal, "1.000000000000000005", 20},
        {"100000000000000000000", ValueType::Decimal, "100000000000000000000", 21},
        {"12345678901234567890.5", ValueType::Decimal, "12345678901234567890.5", 22},
        {"7,8", ValueType::UnsignedInteger, "7", 1},
        {"3]", ValueType::UnsignedInteger, "3", 1},
    };
    for (const auto& c : cases) {
        // A fresh scanner per case, so every expected location is counted from zero.
        BCFCDataScanner scanner(bytesOf(c.token));
        Value number;
        ASSERT_TRUE(scanner.scanNumber(&number)) << c.token;
        EXPECT_EQ(number.type(), c.type) << c.token;
        EXPECT_EQ(describe(number), c.value) << c.token;
        EXPECT_EQ(scanner.scanLocation(), c.location) << c.token;
    }
}

// A run of number characters that does not spell one number is refused whole, and the scanner
// does not move.
TEST(DataScannerTest, RefusesMalformedNumberTokens) {
    // The empty token and an exponent as large as the last one are refused as well.
    for (const char* token : {"-", "+", ".", "e5", "1e", "1e+", "1.2.3", "1-2", "--1", "1e5e5",
                              "1.5e3.", "x1", "", "1e99999999999"}) {
        BCFCDataScanner scanner(bytesOf(token));
        // Preloading 42 shows that a refused token writes nothing into the output value.
        Value number(42);
        EXPECT_FALSE(scanner.scanNumber(&number)) << token;
        EXPECT_EQ(number, Value(42)) << token;
        EXPECT_EQ(scanner.scanLocation(), 0u) << token;
    }
}

// A decimal equals the integer of the same value however many digits its text had.
TEST(DataScannerTest, EqualNumbersReadEqual) {
    // Each token has a fraction or exponent but an integral value; for example
    // 1844674407370955161.50e1 is 18446744073709551615.
    for (const char* token : {"10000000000000000001.0000", "18446744073709551615.0",
                              "1844674407370955161.50e1"}) {
        BCFCDataScanner decimalText(bytesOf(token));
        Decimal d;
        ASSERT_TRUE(decimalText.scanDecimalNumber(&d)) << token;
        // The decimal's toString text is scanned again, and the check that it reads as an
        // UnsignedInteger shows that text carries no point or exponent.
        BCFCDataScanner integerText(bytesOf(d.toString()));
        Value integer;
        ASSERT_TRUE(integerText.scanNumber(&integer)) << token;
        EXPECT_EQ(integer.type(), ValueType::UnsignedInteger) << token;
        EXPECT_EQ(integer.asDecimal(), d) << token;
    }
}

// scanDecimalNumber also takes plain integer text such as "5", always giving a Decimal.
TEST(DataScannerTest, ScansDecimalNumbersWhateverTheirForm) {
    BCFCDataScanner scanner(bytesOf("5 -0.125"));
    Decimal d;
    ASSERT_TRUE(scanner.scanDecimalNumber(&d));
    EXPECT_EQ(d.toString(), "5");
    scanner.skipWhitespace();
    ASSERT_TRUE(scanner.scanDecimalNumber(&d));
    EXPECT_EQ(d.toString(), "-0.125");
    EXPECT_TRUE(scanner.isAtEnd());
}

// Failing when the target never appears leaves out and the location alone; when the scanner
// already sits on the target, the call succeeds with an empty string and does not move, so the
// target must be consumed separately.
TEST(DataScannerTest, ScansUpToAString) {
    BCFCDataScanner scanner(bytesOf("abc"));
    std::string out = "untouched";
    EXPECT_FALSE(scanner.scanUpToStringIntoString("x", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(scanner.scanLocation(), 0u);
    EXPECT_TRUE(scanner.scanUpToStringIntoString("c", &out));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(scanner.scanLocation(), 2u);
    EXPECT_TRUE(scanner.scanUpToStringIntoString("c", &out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(scanner.scanLocation(), 2u);
}

// A four-byte literal against three remaining bytes fails without consuming the matching prefix; a
// null output pointer is accepted.
TEST(DataScannerTest, ScansLiteralsOnlyWhenAllTheirBytesRemain) {
    BCFCDataScanner scanner(bytesOf("tru"));
    std::string out;
    EXPECT_FALSE(scanner.scanUTF8StringIntoString("true", &out));
    EXPECT_EQ(scanner.scanLocation(), 0u);
    EXPECT_TRUE(scanner.scanUTF8StringIntoString("tr", &out));
    EXPECT_EQ(out, "tr");
    EXPECT_FALSE(scanner.scanStringIntoString("x", nullptr));
    EXPECT_TRUE(scanner.scanStringIntoString("u", nullptr));
    EXPECT_TRUE(scanner.isAtEnd());
}

// Vertical tab and form feed count as white space, but the two-byte no-break space does not, so
// the second scanner stops after the single ASCII space.
TEST(DataScannerTest, SkipsOnlyAsciiWhitespace) {
    BCFCDataScanner blanks(bytesOf(" \t \t\n\v\f\r"));
    blanks.skipWhitespace();
    EXPECT_TRUE(blanks.isAtEnd());

    BCFCDataScanner nbsp(bytesOf(" \xC2\xA0x"));
    nbsp.skipWhitespace();
    EXPECT_EQ(nbsp.scanLocation(), 1u);
}

// At the end both currentCharacter and scanCharacter() return 0 and the location stays at 1.
TEST(DataScannerTest, SingleCharactersYieldZeroAtTheEnd) {
    BCFCDataScanner scanner(bytesOf("a"));
    EXPECT_EQ(scanner.currentCharacter(), 'a');
    EXPECT_FALSE(scanner.scanCharacter('b'));
    EXPECT_TRUE(scanner.scanCharacter('a'));
    EXPECT_EQ(scanner.currentCharacter(), 0);
    EXPECT_EQ(scanner.scanCharacter(), 0);
    EXPECT_FALSE(scanner.scanCharacter('a'));
    EXPECT_EQ(scanner.scanLocation(), 1u);
    EXPECT_EQ(scanner.bytesRemaining(), 0u);
}

// scanUpToCharactersFromSet fails when the first byte is already in the set, and
// scanCharactersFromSet fails when it is not; bytes outside the set, including a two-byte UTF-8
// character, all join the run.
TEST(DataScannerTest, ScansRunsInAndOutOfASet) {
    BCFCDataScanner scanner(bytesOf("12ab\xC3\xA9!"));
    std::string out;
    EXPECT_FALSE(
        scanner.scanUpToCharactersFromSetIntoString(BCFCDataScanner::sDoubleCharacters, &out));
    EXPECT_TRUE(scanner.scanCharactersFromSetIntoString(BCFCDataScanner::sDoubleCharacters, &out));
    EXPECT_EQ(out, "12");
    EXPECT_FALSE(scanner.scanCharactersFromSetIntoString(BCFCDataScanner::sDoubleCharacters, &out));
    EXPECT_TRUE(
        scanner.scanUpToCharactersFromSetIntoString(BCFCDataScanner::CharacterSet("!"), &out));
    EXPECT_EQ(out, "ab\xC3\xA9");
    EXPECT_EQ(scanner.remainingString(), "!");
}

// Handing out text that is not UTF-8 is refused rather than producing a broken string.
TEST(DataScannerTest, RefusesRunsThatAreNotUtf8) {
    // The run would end inside a two-byte sequence, so it is refused without moving;
    // remainingString is empty for the same reason, while remainingData still gives the raw bytes.
    BCFCDataScanner scanner(bytesOf("a\xC3"));
    std::string out;
    EXPECT_FALSE(
        scanner.scanUpToCharactersFromSetIntoString(BCFCDataScanner::CharacterSet("!"), &out));
    EXPECT_EQ(scanner.scanLocation(), 0u);
    EXPECT_EQ(scanner.remainingString(), std::nullopt);
    EXPECT_EQ(scanner.remainingData(), (Bytes{'a', 0xC3}));
}

// The pointer form returns a pointer into the scanner's own buffer; asking for five of the four
// remaining bytes fails and copies nothing.
TEST(DataScannerTest, ScansDataOfALength) {
    BCFCDataScanner scanner(bytesOf("abcdef"));
    const std::uint8_t* pointer = nullptr;
    EXPECT_TRUE(scanner.scanDataOfLengthIntoPointer(2, &pointer));
    EXPECT_EQ(pointer, scanner.data()->data());
    Bytes copy;
    EXPECT_FALSE(scanner.scanDataOfLengthIntoData(5, &copy));
    EXPECT_TRUE(scanner.scanDataOfLengthIntoData(4, &copy));
    EXPECT_EQ(copy, (Bytes{'c', 'd', 'e', 'f'}));
    EXPECT_TRUE(scanner.isAtEnd());
}

// A default-constructed scanner has no buffer and behaves as if at the end; scanNumber with a null
// output still consumes the number, and setData on the same buffer resets the location to zero.
TEST(DataScannerTest, EmptyScannerAndRewinding) {
    BCFCDataScanner scanner;
    EXPECT_EQ(scanner.data(), nullptr);
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanCharacter(), 0);
    EXPECT_FALSE(scanner.scanNumber(nullptr));

    auto data = bytesOf("42 7");
    scanner.setData(data);
    EXPECT_TRUE(scanner.scanNumber(nullptr));
    std::size_t afterFirst = scanner.scanLocation();
    scanner.setData(data);
    EXPECT_EQ(scanner.scanLocation(), 0u);
    scanner.setScanLocation(afterFirst);
    scanner.skipWhitespace();
    Value seven;
    EXPECT_TRUE(scanner.scanNumber(&seven));
    EXPECT_EQ(seven, Value(7u));
}

TEST(DataScannerTest, DoubleCharactersAreTheFifteenNumberCharacters) {
    std::string members;
    for (int c = 0; c < 256; ++c)
        if (BCFCDataScanner::sDoubleCharacters.contains(static_cast<std::uint8_t>(c)))
            members.push_back(static_cast<char>(c));
    // Iterating all 256 byte values proves the set holds exactly these characters and no others.
    EXPECT_EQ(members, "+-.0123456789Ee");
}

// Invalid cases cover overlong forms, a surrogate half, a code point past the Unicode range, a
// truncated sequence and a stray continuation byte; the last places a bad byte after eight ASCII
// bytes.
TEST(DataScannerTest, ValidatesUtf8) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ascii text, longer than eight", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // surrogate half
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xC3", false},             // cut short
        {"\x80", false},             // stray continuation
        {"abcdefgh\xFF", false},
    };
    for (const auto& c : cases) {
        // The view stops at the first NUL byte, so no case can contain one.
        std::string_view s(c.bytes);
        EXPECT_EQ(
            BCFCDataScanner::isValidUTF8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()),
            c.valid)
            << s;
    }
}

} // namespace
} // namespace quillet
