#include "platform/crypto/Digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// `count` draws made in a child process of this one, read back through a pipe.
std::vector<std::uint32_t> drawsInChildProcess(int count) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        for (int i = 0; i < count; ++i) {
            std::uint32_t r = randomUInt32();
            if (write(ends[1], &r, sizeof r) != sizeof r) _exit(1);
        }
        _exit(0);
    }
    close(ends[1]);
    std::vector<std::uint32_t> draws;
    std::uint32_t r;
    while (child > 0 && read(ends[0], &r, sizeof r) == sizeof r)
        draws.push_back(r);
    close(ends[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return draws;
}

// Every one of the 32 bits takes both values within 64 draws (a source that fills only some of
// the bytes, or narrows the range, leaves bits fixed; by chance a bit stays fixed once in 2^63
// runs), and processes never repeat each other's draws (a generator seeded with a constant, or
// one whose state a forked process inherits, does).
TEST(Digest, RandomNumbersVary) {
    std::uint32_t setSomewhere = 0;
    std::uint32_t clearSomewhere = 0;
    for (int i = 0; i < 64; ++i) {
        std::uint32_t r = randomUInt32();
        setSomewhere |= r;
        clearSomewhere |= ~r;
    }
    EXPECT_EQ(setSomewhere, 0xFFFFFFFFu);
    EXPECT_EQ(clearSomewhere, 0xFFFFFFFFu);

    std::vector<std::uint32_t> first = drawsInChildProcess(4);
    std::vector<std::uint32_t> second = drawsInChildProcess(4);
    std::vector<std::uint32_t> here;
    for (int i = 0; i < 4; ++i)
        here.push_back(randomUInt32());
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_NE(first, second);
    EXPECT_NE(first, here);
    EXPECT_NE(second, here);
}

} // namespace
} // namespace quillet
