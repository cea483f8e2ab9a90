#include "json/BCFCDataScanner.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillet {

// The word-at-a-time scans below take the first byte in memory as a word's lowest.
static_assert(std::endian::native == std::endian::little);

namespace {

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

bool isContinuation(std::uint8_t c) {
    return (c & 0xC0) == 0x80;
}

// A word whose bytes are zero exactly where the eight bytes in `w` (little-endian) are decimal
// digits. A byte from 0xFA up carries into the next one, but only past the first non-digit.
std::uint64_t nonDigitBytes(std::uint64_t w) {
    return ((w & 0xF0F0F0F0F0F0F0F0ull) |
            (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
           0x3333333333333333ull;
}

// The value of eight decimal digits, most significant first, with three multiplications. Zero
// bytes count as zero digits.
std::uint64_t eightDigitsValue(std::uint64_t w) {
    w = (w & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    w = (w & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return (w & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
}

constexpr std::uint64_t kPowersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Adds the run of digits at `p` to `significand` (which wraps harmlessly past 19 digits: the
// caller then reads the digits again), moving `p` past the run. Whole words at a time: the
// digits that end a run are moved to the top of their word, behind zero bytes, and read as one.
[[gnu::always_inline]] inline std::uint64_t
accumulateDigits(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t significand) {
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        std::uint64_t others = nonDigitBytes(w);
        if (others == 0) {
            significand = significand * 100000000 + eightDigitsValue(w);
            p += 8;
            continue;
        }
        unsigned digits = static_cast<unsigned>(__builtin_ctzll(others)) >> 3;
        if (digits != 0) {
            significand =
                significand * kPowersOfTen[digits] + eightDigitsValue(w << (64 - 8 * digits));
            p += digits;
        }
        return significand;
    }
    for (; p < end && isDigit(*p); ++p)
        significand = significand * 10 + (*p - '0');
    return significand;
}

[[gnu::always_inline]] inline std::size_t sequenceLength(const std::uint8_t* p,
                                                         const std::uint8_t* end) {
    std::uint8_t c = p[0];
    if (c < 0x80) return 1;
    std::size_t available = static_cast<std::size_t>(end - p);
    if (c >= 0xC2 && c <= 0xDF) return available >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (available < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0; // overlong
        if (c == 0xED && p[1] > 0x9F) return 0; // UTF-16 surrogate half
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (available < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) ||
            !isContinuation(p[3]))
            return 0;
        if (c == 0xF0 && p[1] < 0x90) return 0; // overlong
        if (c == 0xF4 && p[1] > 0x8F) return 0; // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// Exponents beyond this are refused rather than carried: Decimal keeps them in 32 bits.
constexpr std::int64_t kMaximumExponent = INT32_MAX / 2;

// One sequence at a time, after runs of ASCII taken eight bytes at a time.
bool isValidUTF8Scalar(const std::uint8_t* p, const std::uint8_t* end) {
    while (p < end) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            p += 8;
        }
        if (p == end) break;
        std::size_t n = sequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

#if defined(__x86_64__)
// Validation of 32 bytes at a time with AVX2, after Keiser and Lemire ("Validating UTF-8 in
// less than one instruction per byte", 2021). Every malformed sequence shows in the pair of a
// byte and the one before it, classified by three table lookups whose results are ANDed, save
// that third and fourth bytes look like continuations after continuations: those are told
// apart by the bytes two and three back.
namespace avx2 {

constexpr std::uint8_t kTooShort = 1 << 0;     // lead byte, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0, then 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4..FF, then 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED, then A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0 or C1, then a continuation
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF, then 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0, then 80..8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;
// Errors told by the high nibble of the first byte alone: every low nibble allows them.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;
constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr std::uint8_t kContinuation = kTooLong | kOverlong2 | kTwoContinuations;

// The errors a pair of bytes may be, by the first byte's high nibble, its low nibble and the
// second byte's high nibble: the pair is the errors all three allow. Laid out by nibble.
// clang-format off
constexpr std::uint8_t kByte1High[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, // 0-7
    kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,     // 8-B
    kTooShort | kOverlong2,                                                         // C
    kTooShort,                                                                      // D
    kTooShort | kOverlong3 | kSurrogate,                                            // E
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};                            // F
constexpr std::uint8_t kByte1Low[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,                  // 0
    kCarry | kOverlong2,                                            // 1
    kCarry, kCarry,                                                 // 2-3
    kCarry | kTooLarge,                                             // 4
    kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, // 5-C
    kLarge | kSurrogate,                                            // D
    kLarge, kLarge};                                                // E-F
constexpr std::uint8_t kByte2High[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, // 0-7
    kContinuation | kOverlong3 | kTooLarge1000 | kOverlong4,                                // 8
    kContinuation | kOverlong3 | kTooLarge,                                                 // 9
    kContinuation | kSurrogate | kTooLarge, kContinuation | kSurrogate | kTooLarge,         // A-B
    kTooShort, kTooShort, kTooShort, kTooShort};                                            // C-F

// A block ends inside a sequence when a byte exceeds its limit here: a lead byte from F0 in its
// last three, from E0 in its last two, or from C0 last.
constexpr std::uint8_t kIncompleteLimits[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
// clang-format on

// A 16-entry table in both halves, for byte lookups.
[[gnu::target("avx2")]] inline __m256i table(const std::uint8_t (&entries)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
}

// The 32 bytes that end `n` bytes before the end of `input`, whose predecessor block is `prev`.
template <int n> [[gnu::target("avx2")]] inline __m256i previous(__m256i input, __m256i prev) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - n);
}

[[gnu::target("avx2")]] inline __m256i highNibbles(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// Nonzero bytes where `input`, after `prev`, is malformed.
[[gnu::target("avx2")]] inline __m256i errors(__m256i input, __m256i prev) {
    __m256i prev1 = previous<1>(input, prev);
    __m256i special = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(table(kByte1High), highNibbles(prev1)),
            _mm256_shuffle_epi8(table(kByte1Low), _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
        _mm256_shuffle_epi8(table(kByte2High), highNibbles(input)));
    // A third byte follows a lead from E0 up two bytes back, a fourth one from F0 up three back:
    // there a continuation after a continuation is expected, and anything else is an error.
    __m256i third = _mm256_subs_epu8(previous<2>(input, prev), _mm256_set1_epi8(0xE0 - 0x80));
    __m256i fourth = _mm256_subs_epu8(previous<3>(input, prev), _mm256_set1_epi8(0xF0 - 0x80));
    __m256i expected =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    return _mm256_xor_si256(expected, special);
}

// Nonzero when the block ends inside a sequence.
[[gnu::target("avx2")]] inline __m256i incomplete(__m256i input) {
    return _mm256_subs_epu8(
        input, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kIncompleteLimits)));
}

// The errors found so far and what the next block needs of the one before it.
struct Validation {
    __m256i error;
    __m256i prev;
    __m256i prevIncomplete;

    [[gnu::target("avx2")]] void add(__m256i input) {
        if (_mm256_movemask_epi8(input) == 0) {
            error = _mm256_or_si256(error, prevIncomplete);
            prevIncomplete = _mm256_setzero_si256();
        } else {
            error = _mm256_or_si256(error, errors(input, prev));
            prevIncomplete = incomplete(input);
        }
        prev = input;
    }
};

[[gnu::target("avx2")]] bool isValidUTF8(const std::uint8_t* p, const std::uint8_t* end) {
    Validation v{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    for (; end - p >= 32; p += 32)
        v.add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    // The rest padded with ASCII, which also ends any sequence still open.
    alignas(32) std::uint8_t last[32] = {};
    std::memcpy(last, p, static_cast<std::size_t>(end - p));
    v.add(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
    return _mm256_testz_si256(v.error, v.error);
}

} // namespace avx2

// Chosen when the program starts: the vector path needs a processor with AVX2.
const bool kHasAVX2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

BCFCDataScanner::BCFCDataScanner(std::shared_ptr<const Bytes> data) {
    setData(std::move(data));
}

void BCFCDataScanner::setData(std::shared_ptr<const Bytes> data) {
    data_ = std::move(data);
    if (data_) {
        start_ = data_->data();
        length_ = data_->size();
    } else {
        start_ = nullptr;
        length_ = 0;
    }
    end_ = start_ + length_;
    current_ = start_;
}

bool BCFCDataScanner::scanUTF8StringIntoString(const char* literal, std::string* out) {
    std::size_t n = std::strlen(literal);
    if (bytesRemaining() < n || std::memcmp(current_, literal, n) != 0) return false;
    current_ += n;
    if (out) out->assign(literal, n);
    return true;
}

bool BCFCDataScanner::scanStringIntoString(std::string_view string, std::string* out) {
    if (bytesRemaining() < string.size() ||
        std::memcmp(current_, string.data(), string.size()) != 0)
        return false;
    current_ += string.size();
    if (out) out->assign(string);
    return true;
}

bool BCFCDataScanner::scanCharactersFromSetIntoString(const CharacterSet& set, std::string* out) {
    const std::uint8_t* p = current_;
    while (p < end_ && set.contains(*p))
        ++p;
    std::size_t n = static_cast<std::size_t>(p - current_);
    if (n == 0 || !isValidUTF8(current_, n)) return false;
    if (out) out->assign(reinterpret_cast<const char*>(current_), n);
    current_ = p;
    return true;
}

bool BCFCDataScanner::scanUpToCharactersFromSetIntoString(const CharacterSet& set,
                                                          std::string* out) {
    const std::uint8_t* p = current_;
    while (p < end_ && !set.contains(*p))
        ++p;
    std::size_t n = static_cast<std::size_t>(p - current_);
    if (n == 0 || !isValidUTF8(current_, n)) return false;
    if (out) out->assign(reinterpret_cast<const char*>(current_), n);
    current_ = p;
    return true;
}

bool BCFCDataScanner::scanUpToStringIntoString(std::string_view string, std::string* out) {
    std::string_view rest(reinterpret_cast<const char*>(current_), bytesRemaining());
    std::size_t at = rest.find(string);
    if (at == std::string_view::npos || !isValidUTF8(current_, at)) return false;
    if (out) out->assign(rest.substr(0, at));
    current_ += at;
    return true;
}

bool BCFCDataScanner::scanNumber(Value* out) {
    Value number;
    const std::uint8_t* after = readNumber(current_, end_, number, false);
    if (!after) return false;
    current_ = after;
    if (out) *out = std::move(number);
    return true;
}

bool BCFCDataScanner::scanDecimalNumber(Decimal* out) {
    Value number;
    const std::uint8_t* after = readNumber(current_, end_, number, true);
    if (!after) return false;
    current_ = after;
    if (out) *out = number.asDecimal();
    return true;
}

bool BCFCDataScanner::scanDataOfLengthIntoPointer(std::size_t count, const std::uint8_t** out) {
    if (bytesRemaining() < count) return false;
    if (out) *out = current_;
    current_ += count;
    return true;
}

bool BCFCDataScanner::scanDataOfLengthIntoData(std::size_t count, Bytes* out) {
    if (bytesRemaining() < count) return false;
    if (out) out->assign(current_, current_ + count);
    current_ += count;
    return true;
}

void BCFCDataScanner::skipWhitespace() {
    while (current_ < end_ && isWhitespace(*current_))
        ++current_;
}

std::optional<std::string> BCFCDataScanner::remainingString() const {
    if (!isValidUTF8(current_, bytesRemaining())) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(current_), bytesRemaining());
}

Bytes BCFCDataScanner::remainingData() const {
    return Bytes(current_, end_);
}

std::size_t BCFCDataScanner::utf8SequenceLength(const std::uint8_t* p, const std::uint8_t* end) {
    return sequenceLength(p, end);
}

bool BCFCDataScanner::isValidUTF8(const std::uint8_t* bytes, std::size_t length) {
#if defined(__x86_64__)
    // Short runs are not worth the set-up of the vector path.
    if (kHasAVX2 && length >= 64) return avx2::isValidUTF8(bytes, bytes + length);
#endif
    return isValidUTF8Scalar(bytes, bytes + length);
}

const std::uint8_t* BCFCDataScanner::readNumber(const std::uint8_t* p, const std::uint8_t* end,
                                                Value& out, bool asDecimal) {
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    // The digits on both sides of the point are gathered in one pass; the significand is exact
    // while there are at most 19 of them.
    std::uint64_t significand = 0;
    const std::uint8_t* integerBegin = p;
    significand = accumulateDigits(p, end, significand);
    const std::uint8_t* integerEnd = p;
    const std::uint8_t* fractionBegin = p;
    const std::uint8_t* fractionEnd = p;
    bool point = p < end && *p == '.';
    if (point) {
        fractionBegin = ++p;
        significand = accumulateDigits(p, end, significand);
        fractionEnd = p;
    }
    if (integerBegin == integerEnd && fractionBegin == fractionEnd) return nullptr;
    std::int64_t exponent = 0;
    bool hasExponent = p < end && (*p == 'e' || *p == 'E');
    if (hasExponent) {
        ++p;
        bool exponentNegative = false;
        if (p < end && (*p == '-' || *p == '+')) exponentNegative = *p++ == '-';
        const std::uint8_t* exponentBegin = p;
        for (; p < end && isDigit(*p); ++p)
            if (exponent <= kMaximumExponent) exponent = exponent * 10 + (*p - '0');
        if (p == exponentBegin) return nullptr;
        if (exponentNegative) exponent = -exponent;
    }
    // The token is the whole run of number characters: "1.2.3" or "1-2" is not a number.
    if (p < end && sDoubleCharacters.contains(*p)) return nullptr;

    std::size_t integerDigits = static_cast<std::size_t>(integerEnd - integerBegin);
    std::size_t fractionDigits = static_cast<std::size_t>(fractionEnd - fractionBegin);
    bool exact = integerDigits + fractionDigits <= 19;
    if (!point && !hasExponent && !asDecimal) {
        std::uint64_t magnitude = significand;
        bool fits = exact || std::from_chars(reinterpret_cast<const char*>(integerBegin),
                                             reinterpret_cast<const char*>(integerEnd), magnitude)
                                     .ec == std::errc();
        if (fits && !negative) {
            out = Value(magnitude);
            return p;
        }
        if (fits && magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            out = Value(static_cast<std::int64_t>(0 - magnitude));
            return p;
        }
        // Out of 64-bit range: kept exactly as a Decimal below.
    }
    exponent -= static_cast<std::int64_t>(fractionDigits);
    if (exponent > kMaximumExponent || exponent < -kMaximumExponent) return nullptr;
    auto e = static_cast<std::int32_t>(exponent);
    if (exact) {
        out = Value::decimal(negative, significand, e);
    } else {
        std::string digits(integerBegin, integerEnd);
        digits.append(fractionBegin, fractionEnd);
        out = Value(Decimal(negative, std::string_view(digits), e));
    }
    return p;
}

} // namespace quillet
