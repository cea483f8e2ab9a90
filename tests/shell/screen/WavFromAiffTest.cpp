/*
 * Checks that wavFromAiff turns the bundled AIFF sound into a 16-bit mono PCM WAV whose samples
 * are the AIFF's with bytes swapped, and returns nothing for input that is not uncompressed AIFF.
 */
#include "shell/screen/WavFromAiff.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Reads an unsigned little-endian value of the given width, last byte first; bytes 0x22,0x56 read
// as 0x5622, which is 22050.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
} // namespace

TEST(WavFromAiff, TheHoldSoundBecomesTheSameSamplesInWav) {
    std::string aiff = quillet::testing::readTextFile(quillet::testing::sourceDir() +
                                                      "/resources/sounds/Sound.aiff");
    auto wav = wavFromAiff(aiff);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->substr(0, 4), "RIFF");
    EXPECT_EQ(wav->substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(*wav, 20, 2), 1u);     // PCM
    EXPECT_EQ(le(*wav, 22, 2), 1u);     // mono
    EXPECT_EQ(le(*wav, 24, 4), 22050u); // sample rate
    EXPECT_EQ(le(*wav, 34, 2), 16u);    // bits
    std::uint32_t dataSize = le(*wav, 40, 4);
    // The canonical WAV header is 44 bytes, so the file is that header plus the data.
    EXPECT_EQ(wav->size(), 44u + dataSize);
    // The samples are the AIFF's with their bytes swapped.
    std::size_t ssnd = aiff.find("SSND") + 16;
    // The +16 skips the SSND chunk id, size, offset and block size; SSND is taken as the last
    // chunk, so its samples run to the end of the AIFF.
    ASSERT_EQ(dataSize, aiff.size() - ssnd);
    for (std::size_t i = 0; i < 200; i += 2) {
        EXPECT_EQ((*wav)[44 + i], aiff[ssnd + i + 1]);
        EXPECT_EQ((*wav)[44 + i + 1], aiff[ssnd + i]);
    }
}

TEST(WavFromAiff, RefusesWhatIsNotUncompressedAiff) {
    // Empty input, a RIFF container, a FORM/AIFF header with no chunks, and a COMM chunk claiming
    // more bytes than the 20 given.
    for (std::string bad :
         {std::string(), std::string("RIFF....WAVE"), std::string("FORM\0\0\0\4AIFF", 12),
          std::string("FORM\0\0\0\x20"
                      "AIFFCOMM\0\0\0\x40",
                      20)}) {
        EXPECT_FALSE(wavFromAiff(bad)) << bad.size();
    }
}
