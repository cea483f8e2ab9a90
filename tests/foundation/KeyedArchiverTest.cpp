/*
 * Tests keyed archiving, UUID text and ProcessInfo's unique strings. A dictionary must come back
 * from archive and unarchive equal to itself. Each byte sequence that is not an archive must fail
 * with the decoding-failed code, including an empty one, a bare binary header and a valid XML
 * property list. A null Value has no encoded form. Generated UUIDs must follow the upper-case
 * version-four layout and differ across calls. Unique strings must embed the process id between
 * dashes.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quillet {
namespace {

TEST(KeyedArchiver, DictionaryRoundTrips) {
    Dictionary dict{{"SharedUDID", Value("abc")}, {"created", Value(Date{1.5e9})}};
    auto data = KeyedArchiver::archivedData(Value(dict));
    ASSERT_TRUE(data);
    auto back = KeyedArchiver::unarchive(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(dict));
}

TEST(KeyedArchiver, BytesThatAreNotAnArchiveFailToDecode) {
    const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string>"
                            "</plist>";
    // Each case fails differently: no bytes, a binary header with no body, a header followed by
    // junk, a well-formed property list that is not an archive, and arbitrary bytes.
    const Bytes cases[] = {
        {},
        {'b', 'p', 'l', 'i', 's', 't', '0', '0'},
        {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xFF, 0xFF, 0xFF},
        Bytes(xml.begin(), xml.end()),
        {0x00, 0x01, 0x02},
    };
    for (const auto& bytes : cases) {
        auto decoded = KeyedArchiver::unarchive(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code, KeyedArchiver::kKeyedArchiverDecodingFailed);
    }
}

TEST(KeyedArchiver, NullHasNoArchiveForm) {
    auto encoded = KeyedArchiver::archivedData(Value());
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().code, KeyedArchiver::kKeyedArchiverEncodingFailed);
}

TEST(UUID, CanonicalUpperCaseVersionFourText) {
    const std::regex canonical(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        std::string text = UUID::createString();
        EXPECT_TRUE(std::regex_match(text, canonical)) << text;
        seen.insert(text);
    }
    // Eight distinct entries in the set means no two of the eight calls repeated.
    EXPECT_EQ(seen.size(), 8u);
}

TEST(ProcessInfo, GloballyUniqueStringsDifferOnEveryCall) {
    std::string a = ProcessInfo::globallyUniqueString();
    std::string b = ProcessInfo::globallyUniqueString();
    EXPECT_NE(a, b);
    EXPECT_NE(a.find("-" + std::to_string(getpid()) + "-"), std::string::npos);
}

} // namespace
} // namespace quillet
