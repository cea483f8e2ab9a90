#include "platform/crypto/Digest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillet {
namespace {

// Expected values computed independently with `printf ... | openssl dgst -<algorithm>`.
struct DigestCase {
    Digest::Algorithm algorithm;
    std::string input;
    std::string hex;
};

TEST(Digest, PublishedDigestsAsLowerCaseHex) {
    const std::string thousandAs(1000, 'a');
    const DigestCase cases[] = {
        {Digest::Algorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {Digest::Algorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {Digest::Algorithm::MD5, "00:1A:2B:3C:4D:5E", "64ef59ed159b1cfd56057da3b82a7677"},
        {Digest::Algorithm::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Digest::Algorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Digest::Algorithm::SHA1, "00:1A:2B:3C:4D:5E", "7eea0b498f9cc0f7fc6b3eff0aab3fa973a5e491"},
        {Digest::Algorithm::SHA1, std::string("\x00\x1a\x2b\x3c\x4d\x5e", 6),
         "b4d86968aa36fcfd36ded2445caf5c93e9c2ea74"},
        {Digest::Algorithm::SHA256, "",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Digest::Algorithm::SHA256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Digest::Algorithm::SHA256, thousandAs,
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(Digest::hex(Digest::compute(c.algorithm, c.input)), c.hex);
    }
}

TEST(Digest, ShortcutsAgreeWithCompute) {
    EXPECT_EQ(Digest::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Digest::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Digest::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest::sha1("abc").size(), 20u);
}

TEST(Digest, HexKeepsLeadingZerosAndUsesLowerCase) {
    EXPECT_EQ(Digest::hex({0x00, 0x0a, 0xff, 0x10}), "000aff10");
    EXPECT_EQ(Digest::hex({}), "");
}

TEST(Digest, RandomNumbersVary) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 16; ++i)
        seen.insert(randomUInt32());
    EXPECT_GT(seen.size(), 1u);
}

} // namespace
} // namespace quillet
