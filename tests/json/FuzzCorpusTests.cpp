// Replays the fuzz corpus through the fuzz target's entry, so that every input that once found
// a fault stays fixed without libFuzzer.
#include "../../fuzz/JsonFuzzEntry.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace quillet {
namespace {

TEST(FuzzCorpusTest, EveryCorpusFilePassesTheFuzzInvariants) {
    std::filesystem::path corpus = std::filesystem::path(QUILLET_SOURCE_DIR) / "fuzz/corpus/json";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(fuzz::fuzzJSON(data.data(), data.size()), 0);
        ++files;
    }
    EXPECT_GT(files, 10);
}

} // namespace
} // namespace quillet
