/*
 * Checks that the deserializer detects UTF-16 and UTF-32 in either byte order, with or without a
 * byte order mark, reads short text as UTF-8 and skips a UTF-8 mark. It also checks that bytes not
 * valid in the detected encoding fail with code -12 unless the deserializer's allowed encoding
 * reads them, and how the scanner takes or refuses a buffer. encode() builds the multi-byte inputs
 * from code points, and parse() from the support header runs a deserializer over them and returns
 * the value or the error.
 */
#include "json/BCFCJSONScanner.h"
#include "json/JsonTestSupport.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::bytesOf;
using testing::parse;

// The text {"a":"é😀"} in each encoding the scanner detects on its own.
std::string encode(std::u32string_view text, int unitSize, bool bigEndian) {
    // Writes each code unit as unitSize bytes, the most significant first when bigEndian; for
    // example U+00E9 in UTF-16 gives E9 00 little-endian and 00 E9 big-endian.
    std::string out;
    auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < unitSize; ++i) {
            int shift = 8 * (bigEndian ? unitSize - 1 - i : i);
            out.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    for (char32_t c : text) {
        // A code point above U+FFFF becomes a surrogate pair in UTF-16: for U+1F600, 0x1F600 -
        // 0x10000 = 0xF600, the high unit is 0xD800 + (0xF600 >> 10) = 0xD83D and the low unit is
        // 0xDC00 + (0xF600 & 0x3FF) = 0xDE00. UTF-32 writes every code point as a single unit.
        if (unitSize == 2 && c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

TEST(EncodingTest, DetectsUtf16AndUtf32ByTheirZeroBytes) {
    const std::u32string text = U"{\"a\":\"\u00e9\U0001F600\"}";
    const char* expected = "{\"a\":\"\xC3\xA9\xF0\x9F\x98\x80\"}";
    // Two unit sizes, two byte orders and with or without a mark make 8 inputs, and each must read
    // to the same UTF-8 value.
    for (int unitSize : {2, 4}) {
        for (bool bigEndian : {true, false}) {
            for (bool mark : {false, true}) {
                // The mark is prepended as code point U+FEFF, so encode() writes it in the same
                // unit size and byte order as the text.
                std::u32string marked = mark ? U"\uFEFF" + text : text;
                std::optional<Value> value = parse(encode(marked, unitSize, bigEndian)).value;
                ASSERT_TRUE(value) << unitSize << bigEndian << mark;
                EXPECT_EQ(describe(*value), expected) << unitSize << bigEndian << mark;
            }
        }
    }
}

TEST(EncodingTest, ShortTextIsTakenAsUtf8) {
    EXPECT_EQ(describe(*parse("[]").value), "[]");
    EXPECT_EQ(describe(*parse("7").value), "7");
    EXPECT_EQ(describe(*parse(std::string("[\0]\0", 4)).value), "[]"); // UTF-16LE "[]"
}

TEST(EncodingTest, AUtf8ByteOrderMarkIsSkipped) {
    EXPECT_EQ(describe(*parse("\xEF\xBB\xBF[1]").value), "[1]");
}

// Text that is not in its detected encoding fails, short or long, unless the allowed encoding
// reads it.
TEST(EncodingTest, UndecodableTextFailsOrFallsBackToTheAllowedEncoding) {
    // expected is the describe() text of the value, or null when the case must fail with code -12
    // and the fixed scanner message.
    struct Case {
        std::string bytes;
        StringEncoding allowed;
        const char* expected; // describe() of the value, or null for error -12
    };
    const Case cases[] = {
        {"\"\xFF\"", StringEncoding::None, nullptr},
        {"[\"\xE9\"]", StringEncoding::None, nullptr},
        {"[\"\xE9\"]", StringEncoding::ISOLatin1, "[\"\xC3\xA9\"]"},
        {"[\"\x80\"]", StringEncoding::WindowsCP1252, "[\"\xE2\x82\xAC\"]"},
        {"[\"\x81\"]", StringEncoding::WindowsCP1252, nullptr},
        {"[\"\xE9\"]", StringEncoding::ASCII, nullptr},
        {"[\"\xED\xA0\x80\"]", StringEncoding::None, nullptr}, // an encoded surrogate half
        {std::string("[\0\"\0\0\xD8\"\0]\0", 10), StringEncoding::None, nullptr},
        {std::string("[\0]\0x", 5), StringEncoding::None, nullptr},                   // odd length
        {std::string("\0\0\0[\0\x11\0\0\0\0\0]", 12), StringEncoding::None, nullptr}, // > U+10FFFF
    };
    for (const auto& c : cases) {
        // A fresh deserializer for each case keeps one case's allowed encoding from carrying into
        // the next.
        auto deserializer = BCFCJSONDeserializer::deserializer();
        deserializer.setAllowedEncoding(c.allowed);
        testing::Parsed parsed = parse(deserializer, c.bytes);
        if (c.expected) {
            ASSERT_TRUE(parsed.value) << parsed.error.localizedDescription();
            EXPECT_EQ(describe(*parsed.value), c.expected);
        } else {
            EXPECT_FALSE(parsed.value);
            EXPECT_EQ(parsed.error.code, -12);
            EXPECT_EQ(parsed.error.localizedDescription(),
                      "Could not scan data. Data wasn't encoded properly?");
        }
    }
}

TEST(EncodingTest, AnAbsentBufferIsRefusedByTheScanner) {
    BCFCJSONScanner scanner;
    Error error;
    // A null buffer is refused with code -12 in the scanner's error domain, while an ordinary
    // buffer is accepted by the same scanner afterwards.
    EXPECT_FALSE(scanner.setDataError(nullptr, &error));
    EXPECT_EQ(error.domain, kJSONScannerErrorDomain);
    EXPECT_EQ(error.code, -12);
    EXPECT_TRUE(scanner.setDataError(bytesOf("{}"), &error));
    // setData reports no error, but for bytes it cannot decode it leaves data() null.
    scanner.setData(bytesOf("\xFF\xFF\xFF\xFF"));
    EXPECT_EQ(scanner.data(), nullptr);
}

TEST(EncodingTest, Utf8TextIsScannedInPlace) {
    BCFCJSONScanner scanner;
    auto data = bytesOf("[1, 2]");
    ASSERT_TRUE(scanner.setDataError(data, nullptr));
    // For UTF-8 input data() is the very pointer passed in, so no converted copy of the text is
    // made.
    EXPECT_EQ(scanner.data(), data);
}

} // namespace
} // namespace quillet
