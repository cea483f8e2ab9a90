// Compares the deserializer with nlohmann::json on generated and real documents: every valid
// document must be read, and values both libraries accept must agree. The serializer's output
// must be valid JSON that nlohmann reads back to the same value.
#include "json/JsonTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

namespace quillet {
namespace {

using nlohmann::json;
using testing::bytesOf;

// Why `ours` and `theirs` differ, or empty when they agree.
std::string difference(const Value& ours, const json& theirs, const std::string& path = "$") {
    // Builds the report from the path, the kind that failed and both values, using describe() for
    // ours and dump() for nlohmann's.
    auto differs = [&](const std::string& what) {
        return path + ": " + what + " (ours " + describe(ours) + ", theirs " + theirs.dump() + ")";
    };
    // The switch is on our value's type, and each case checks nlohmann's kind and value together.
    // nlohmann's is_number_integer is also true for its unsigned numbers, so "5" passes an Integer
    // 5, while an UnsignedInteger only matches nlohmann's unsigned kind.
    switch (ours.type()) {
    case ValueType::Null:
        return theirs.is_null() ? "" : differs("null");
    case ValueType::Boolean:
        return theirs.is_boolean() && theirs.get<bool>() == ours.asBool() ? "" : differs("bool");
    case ValueType::UnsignedInteger:
        return theirs.is_number_unsigned() && theirs.get<std::uint64_t>() == ours.asUInt64()
                   ? ""
                   : differs("unsigned");
    case ValueType::Integer:
        return theirs.is_number_integer() && theirs.get<std::int64_t>() == ours.asInt64()
                   ? ""
                   : differs("integer");
    // is_number accepts any nlohmann number kind, so only the double comparison decides.
    case ValueType::Decimal:
        // nlohmann reads these as doubles; the exact decimal must round to the same double.
        return theirs.is_number() && theirs.get<double>() == ours.asDecimal().toDouble()
                   ? ""
                   : differs("decimal");
    case ValueType::String:
        return theirs.is_string() && theirs.get<std::string>() == ours.asString()
                   ? ""
                   : differs("string");
    case ValueType::Array: {
        // Comparing sizes first keeps the index loop in range for both arrays; the first differing
        // element returns with an indexed path such as $[2].
        if (!theirs.is_array() || theirs.size() != ours.asArray().size()) return differs("array");
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            std::string d =
                difference(ours.asArray()[i], theirs[i], path + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return "";
    }
    case ValueType::Dictionary: {
        const Dictionary& d = ours.asDictionary();
        // Sizes must be equal and each of our keys must be found in theirs; nested paths grow as
        // $.a[0].
        if (!theirs.is_object() || theirs.size() != d.size()) return differs("object");
        for (const auto& [key, value] : d) {
            auto it = theirs.find(key);
            if (it == theirs.end()) return differs("missing key " + key);
            std::string inner = difference(value, *it, path + "." + key);
            if (!inner.empty()) return inner;
        }
        return "";
    }
    default:
        // Any type that has no JSON counterpart is always reported as a difference.
        return differs("unexpected kind");
    }
}

// Random RFC 8259 JSON text, with varied white space, escapes, non-ASCII text and numbers at
// the edges of the 64-bit ranges.
class Generator {
public:
    // mt19937_64 is deterministic, so a given seed always yields the same document and a failing
    // seed can be replayed.
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    std::string document() {
        std::string out;
        space(out);
        value(out, 0);
        space(out);
        return out;
    }

private:
    // Reduces the 64-bit draw to the range 0 to n - 1; n must be positive.
    int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

    void space(std::string& out) {
        // Three of the eight entries are empty, so about 3 in 8 places get no white space.
        static const char* blanks[] = {"", "", "", " ", "\n", "\t", "\r\n  ", "  "};
        out += blanks[pick(8)];
    }

    void value(std::string& out, int depth) {
        // Past depth 6 pick(6) gives only 0 to 5, ruling out arrays (6) and objects (7), so
        // containers stop at depth 6. Numbers and strings each take two cases, making them twice
        // as likely as a boolean or null.
        int kind = pick(depth > 6 ? 6 : 8);
        switch (kind) {
        case 0:
            out += pick(2) ? "true" : "false";
            break;
        case 1:
            out += "null";
            break;
        case 2:
        case 3:
            number(out);
            break;
        case 4:
        case 5:
            string(out);
            break;
        case 6: {
            out += '[';
            // 0 to 5 elements; the comma goes before every element after the first, so there is
            // never a trailing comma and n = 0 gives "[]".
            int n = pick(6);
            for (int i = 0; i < n; ++i) {
                if (i) out += ',';
                space(out);
                value(out, depth + 1);
                space(out);
            }
            out += ']';
            break;
        }
        default: {
            out += '{';
            int n = pick(6);
            for (int i = 0; i < n; ++i) {
                if (i) out += ',';
                space(out);
                // Keys come from the same string generator, so they carry the same escapes and
                // non-ASCII text as values.
                string(out);
                space(out);
                out += ':';
                space(out);
                value(out, depth + 1);
            }
            out += '}';
        }
        }
    }

    void digits(std::string& out, int count, bool leadingNonZero) {
        for (int i = 0; i < count; ++i)
            out += static_cast<char>('0' + (i == 0 && leadingNonZero ? 1 + pick(9) : pick(10)));
    }

    void number(std::string& out) {
        static const char* edges[] = {"0",
                                      "-0",
                                      "9223372036854775807",
                                      "9223372036854775808",
                                      "-9223372036854775808",
                                      "-9223372036854775809",
                                      "18446744073709551615",
                                      "18446744073709551616",
                                      "0.1",
                                      "1e308",
                                      "2.2250738585072014e-308",
                                      "4.9e-324",
                                      "1.7976931348623157e308",
                                      "0.30000000000000004"};
        // One number in five comes from edges, which sit on both sides of the int64 and uint64
        // limits and at the extremes of double.
        if (pick(5) == 0) {
            out += edges[pick(static_cast<int>(std::size(edges)))];
            return;
        }
        if (pick(2)) out += '-';
        // The integer part is "0" one time in four, otherwise 1 to 22 digits; more than 20 digits
        // exceeds every 64-bit value.
        if (pick(4) == 0) {
            out += '0';
        } else {
            digits(out, 1 + pick(22), true);
        }
        // A fraction of 1 to 20 digits half the time and an exponent a third of the time, with an
        // optional sign and one or two digits, giving forms such as -0.5E+12.
        if (pick(2)) {
            out += '.';
            digits(out, 1 + pick(20), false);
        }
        if (pick(3) == 0) {
            out += "eE"[pick(2)];
            if (pick(2)) out += "+-"[pick(2)];
            digits(out, 1 + pick(2), false);
        }
    }

    void string(std::string& out) {
        static const char* pieces[] = {
            "a",
            "key",
            "\\\"",
            "\\\\",
            "\\/",
            "\\b",
            "\\f",
            "\\n",
            "\\r",
            "\\t",
            "\\u0041",
            "\\u00e9",
            "\\u20AC",
            "\\ud83d\\ude00",
            "\\u0000",
            "\xC3\xA9",
            "\xE6\x97\xA5\xE6\x9C\xAC",
            "\xF0\x9F\x8E\x89",
            " ",
            "/",
            "0123456789abcdef",
            "'",
        };
        out += '"';
        int n = pick(8);
        for (int i = 0; i < n; ++i)
            out += pieces[pick(static_cast<int>(std::size(pieces)))];
        out += '"';
    }

    std::mt19937_64 random_;
};

std::optional<json> theirs(const std::string& text) {
    // With no callback and exceptions turned off, nlohmann returns a discarded value on invalid
    // text instead of throwing, and that becomes nullopt.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

TEST(DifferentialTest, GeneratedDocumentsAgreeWithNlohmann) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    // For each of 3000 seeds the generator's text must be valid for nlohmann, ours must read it
    // and agree, and the serializer's output must be valid and read back to our value.
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        std::string text = Generator(seed).document();
        std::optional<json> reference = theirs(text);
        ASSERT_TRUE(reference) << "generator wrote invalid JSON: " << text;
        Error error;
        std::optional<Value> ours = deserializer.deserializeError(bytesOf(text), &error);
        ASSERT_TRUE(ours) << text << "\n" << error.localizedDescription();
        ASSERT_EQ(difference(*ours, *reference), "") << text;

        std::string written = testing::serialized(*ours);
        std::optional<json> reread = theirs(written);
        ASSERT_TRUE(reread) << "serializer wrote invalid JSON: " << written;
        // The reread is compared with our value, not the source text, so this checks the
        // serializer against the deserializer's result.
        ASSERT_EQ(difference(*ours, *reread), "") << written;
    }
}

// Damaged documents: where both libraries still read a value, the values agree.
TEST(DifferentialTest, DamagedDocumentsAgreeWhereBothAccept) {
    auto deserializer = BCFCJSONDeserializer::deserializer();
    std::mt19937_64 random(99);
    int bothAccepted = 0;
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        // The offset of 100000 keeps these documents distinct from the ones in the first test.
        std::string text = Generator(seed + 100000).document();
        int edits = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < edits && !text.empty(); ++i) {
            // The position is drawn again for each edit because the size changes; an edit
            // overwrites a byte with any of 256 values, deletes one, or inserts a character.
            std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                text.erase(at, 1);
                break;
            default:
                text.insert(at, 1, "{}[],:\"\\0-e. tfn"[random() % 17]);
            }
        }
        std::optional<json> reference = theirs(text);
        std::optional<Value> ours = deserializer.deserializeError(bytesOf(text), nullptr);
        // A rejection by either side is allowed; only values that both libraries read are
        // compared.
        if (!reference || !ours) continue;
        ++bothAccepted;
        ASSERT_EQ(difference(*ours, *reference), "") << text;
    }
    // More than 100 of the 3000 damaged documents must be read by both, so the comparison runs on
    // enough cases.
    EXPECT_GT(bothAccepted, 100);
}

// The benchmark's corpus, kept in the repository.
std::string corpusFile(const char* name) {
    // Paths are built from QUILLET_SOURCE_DIR, not the working directory.
    return std::string(QUILLET_SOURCE_DIR) + "/bench/data/json/" + name;
}

class CorpusTest : public ::testing::TestWithParam<const char*> {};

// Real documents read the same as nlohmann reads them, and survive the round trip.
TEST_P(CorpusTest, ReadsAndRoundTripsLikeNlohmann) {
    // Binary mode passes the file's bytes to the deserializer unchanged.
    std::ifstream file(corpusFile(GetParam()), std::ios::binary);
    ASSERT_TRUE(file) << "corpus file missing: " << corpusFile(GetParam());
    std::stringstream content;
    content << file.rdbuf();
    std::string text = content.str();

    auto deserializer = BCFCJSONDeserializer::deserializer();
    Error error;
    std::optional<Value> ours = deserializer.deserializeError(bytesOf(text), &error);
    ASSERT_TRUE(ours) << error.localizedDescription();
    // Unlike theirs(), this json::parse throws on invalid text, which fails the test.
    ASSERT_EQ(difference(*ours, json::parse(text)), "");

    std::string written = testing::serialized(*ours);
    ASSERT_EQ(difference(*ours, json::parse(written)), "");
    std::optional<Value> again = deserializer.deserializeError(bytesOf(written), &error);
    ASSERT_TRUE(again);
    // Reading the written text back and writing it again must reproduce it exactly.
    EXPECT_EQ(testing::serialized(*again), written);
}

// Each file name becomes its own test instance.
INSTANTIATE_TEST_SUITE_P(Json, CorpusTest,
                         ::testing::Values("twitter.json", "citm_catalog.json", "canada.json"));

} // namespace
} // namespace quillet
