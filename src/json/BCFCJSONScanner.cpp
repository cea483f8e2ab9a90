#include "json/BCFCJSONScanner.h"

#include <bit>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

// The word-at-a-time scans below take the first byte in memory as a word's lowest.
static_assert(std::endian::native == std::endian::little);

namespace {

const char* messageFor(std::int64_t code) {
    switch (code) {
    case -12:
        return "Could not scan data. Data wasn't encoded properly?";
    case -15:
        return "Could not scan object. Character not a valid JSON character.";
    case BCFCJSONScanner::kNestingTooDeepCode:
        return "Could not scan object. Nesting too deep.";
    case -101:
        return "Could not scan dictionary. Dictionary that does not start with '{' character.";
    case -102:
        return "Could not scan dictionary. Failed to scan a key.";
    case -103:
        return "Could not scan dictionary. Key was not terminated with a ':' character.";
    case -104:
        return "Could not scan dictionary. Failed to scan a value.";
    case -105:
        return "Could not scan dictionary close delimiter.";
    case -106:
        return "Could not scan dictionary. Dictionary not terminated by a '}' character.";
    case -201:
        return "Could not scan array. Array not started by a '[' character.";
    case -202:
        return "Could not scan array. Could not scan a value.";
    case -203:
        return "Could not scan array. Value is NULL.";
    case -204:
        return "Could not scan array. Array not terminated by a ']' character.";
    case -301:
        return "Could not scan string constant. String not started by a '\"' character.";
    case -302:
        return "Could not scan string constant. Unicode character could not be decoded.";
    case -303:
        return "Could not scan string constant. Unknown escape code.";
    case -304:
        return "Could not scan string constant. No terminating double quote character.";
    default:
        return "Could not scan number constant.";
    }
}

template <typename Out> void appendUTF8(Out& out, std::uint32_t c) {
    using Unit = typename Out::value_type;
    if (c < 0x80) {
        out.push_back(static_cast<Unit>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<Unit>(0xC0 | (c >> 6)));
        out.push_back(static_cast<Unit>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<Unit>(0xE0 | (c >> 12)));
        out.push_back(static_cast<Unit>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<Unit>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<Unit>(0xF0 | (c >> 18)));
        out.push_back(static_cast<Unit>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<Unit>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<Unit>(0x80 | (c & 0x3F)));
    }
}

bool isHighSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// ---- Decoding the input to UTF-8 ----

// Windows-1252 characters for bytes 0x80 to 0x9F; 0 marks the five unassigned bytes.
constexpr std::uint16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool decodeUTF16(const Bytes& in, bool bigEndian, Bytes& out) {
    if (in.size() % 2 != 0) return false;
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        return bigEndian ? (in[i] << 8 | in[i + 1]) : (in[i + 1] << 8 | in[i]);
    };
    for (std::size_t i = 0; i < in.size(); i += 2) {
        std::uint32_t u = unitAt(i);
        if (isHighSurrogate(u)) {
            if (i + 2 >= in.size() || !isLowSurrogate(unitAt(i + 2))) return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            i += 2;
        } else if (isLowSurrogate(u)) {
            return false;
        }
        appendUTF8(out, u);
    }
    return true;
}

bool decodeUTF32(const Bytes& in, bool bigEndian, Bytes& out) {
    if (in.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < in.size(); i += 4) {
        std::uint32_t c =
            bigEndian ? (std::uint32_t(in[i]) << 24 | in[i + 1] << 16 | in[i + 2] << 8 | in[i + 3])
                      : (std::uint32_t(in[i + 3]) << 24 | in[i + 2] << 16 | in[i + 1] << 8 | in[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        appendUTF8(out, c);
    }
    return true;
}

bool decodeSingleByte(const Bytes& in, StringEncoding encoding, Bytes& out) {
    for (std::uint8_t b : in) {
        std::uint32_t c = b;
        if (b >= 0x80 && encoding == StringEncoding::ASCII) return false;
        if (b >= 0x80 && b <= 0x9F && encoding == StringEncoding::WindowsCP1252) {
            c = kWindows1252[b - 0x80];
            if (c == 0) return false;
        }
        appendUTF8(out, c);
    }
    return true;
}

// Whether the first two bytes are a big-endian byte-order mark; without a mark, big-endian.
bool bigEndianByMark(const Bytes& in) {
    return !(in.size() >= 2 && in[0] == 0xFF && in[1] == 0xFE);
}

// The text of `in` in `encoding` as UTF-8; none when it is not text in that encoding.
std::optional<Bytes> decode(const Bytes& in, StringEncoding encoding) {
    Bytes out;
    out.reserve(in.size());
    bool ok = false;
    switch (encoding) {
    case StringEncoding::UTF8:
        ok = BCFCDataScanner::isValidUTF8(in.data(), in.size());
        if (ok) out = in;
        break;
    case StringEncoding::ASCII:
    case StringEncoding::ISOLatin1:
    case StringEncoding::WindowsCP1252:
        ok = decodeSingleByte(in, encoding, out);
        break;
    case StringEncoding::UTF16:
        ok = decodeUTF16(in, bigEndianByMark(in), out);
        break;
    case StringEncoding::UTF16BigEndian:
    case StringEncoding::UTF16LittleEndian:
        ok = decodeUTF16(in, encoding == StringEncoding::UTF16BigEndian, out);
        break;
    case StringEncoding::UTF32:
        ok = decodeUTF32(in, !(in.size() >= 4 && in[0] == 0xFF && in[1] == 0xFE), out);
        break;
    case StringEncoding::UTF32BigEndian:
    case StringEncoding::UTF32LittleEndian:
        ok = decodeUTF32(in, encoding == StringEncoding::UTF32BigEndian, out);
        break;
    case StringEncoding::None:
        break;
    }
    if (!ok) return std::nullopt;
    return out;
}

// The encoding of JSON text: a byte-order mark, else the pattern of zero bytes among the first
// four (the first two characters of JSON text are ASCII), else UTF-8.
StringEncoding detectEncoding(const Bytes& in) {
    if (in.size() < 4) return StringEncoding::UTF8;
    const std::uint8_t* b = in.data();
    if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)
        return StringEncoding::UTF32BigEndian;
    if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0)
        return StringEncoding::UTF32LittleEndian;
    if (b[0] == 0xFE && b[1] == 0xFF) return StringEncoding::UTF16BigEndian;
    if (b[0] == 0xFF && b[1] == 0xFE) return StringEncoding::UTF16LittleEndian;
    unsigned pattern = (b[0] != 0) << 3 | (b[1] != 0) << 2 | (b[2] != 0) << 1 | (b[3] != 0);
    switch (pattern) {
    case 0b0001:
        return StringEncoding::UTF32BigEndian;
    case 0b0101:
        return StringEncoding::UTF16BigEndian;
    case 0b1000:
        return StringEncoding::UTF32LittleEndian;
    case 0b1010:
        return StringEncoding::UTF16LittleEndian;
    default:
        return StringEncoding::UTF8;
    }
}

bool startsWithUTF8Mark(const Bytes& text) {
    return text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF;
}

// ---- Scanning helpers ----

// The first '"' or '\' at or after `p`, or `end`. Eight bytes at a time: the lowest flagged
// byte of the zero-byte test is exact, so the first match is found without false positives.
const std::uint8_t* findQuoteOrBackslash(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        std::uint64_t q = w ^ (ones * '"');
        std::uint64_t b = w ^ (ones * '\\');
        std::uint64_t hit = ((q - ones) & ~q & highs) | ((b - ones) & ~b & highs);
        if (hit) return p + (__builtin_ctzll(hit) >> 3);
        p += 8;
    }
    while (p < end && *p != '"' && *p != '\\')
        ++p;
    return p;
}

// Moves `q` past the leading run of spaces, line feeds, carriage returns and tabs a block at a
// time, as line breaks and indentation come in runs; stops at the first other byte or where
// less than a block remains. With SSE2 (every x86-64) a block is sixteen bytes compared at
// once; elsewhere eight bytes in a word.
const std::uint8_t* skipBlankBlocks(const std::uint8_t* q, const std::uint8_t* end) {
#if defined(__SSE2__)
    while (end - q >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
        unsigned run =
            static_cast<unsigned>(__builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(blank))));
        q += run;
        if (run < 16) break;
    }
#else
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
    // The high bit of each zero byte of `x`, and of no other: no carry crosses a byte.
    auto zeroBytes = [](std::uint64_t x) { return ~(((x & lows) + lows) | x) & highs; };
    while (end - q >= 8) {
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        std::uint64_t blank = zeroBytes(w ^ (ones * ' ')) | zeroBytes(w ^ (ones * '\n')) |
                              zeroBytes(w ^ (ones * '\r')) | zeroBytes(w ^ (ones * '\t'));
        std::uint64_t other = ~blank & highs;
        if (other) return q + (__builtin_ctzll(other) >> 3);
        q += 8;
    }
#endif
    return q;
}

int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads four hex digits at `p`, most significant first.
bool readHex4(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& unit) {
    if (end - p < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        int d = hexValue(p[i]);
        if (d < 0) return false;
        unit = unit << 4 | static_cast<std::uint32_t>(d);
    }
    return true;
}

// Mixes every byte of the key, reading it in whole (possibly overlapping) words only: a
// variable-length copy into a word would stall on the store it reads back.
std::uint32_t hashKey(std::string_view key) {
    const char* s = key.data();
    std::size_t n = key.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    auto mix = [&h](std::uint64_t w) {
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    };
    auto load = [](const char* from, auto word) {
        std::memcpy(&word, from, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            mix(load(s + i, std::uint64_t()));
        mix(load(s + n - 8, std::uint64_t()));
    } else if (n >= 4) {
        mix(load(s, std::uint32_t()) << 32 | load(s + n - 4, std::uint32_t()));
    } else if (n > 0) {
        mix(std::uint64_t(std::uint8_t(s[0])) << 16 | std::uint64_t(std::uint8_t(s[n / 2])) << 8 |
            std::uint8_t(s[n - 1]));
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

} // namespace

// ---- Parser ----

struct BCFCJSONScanner::Failure {
    std::int64_t code = 0;
    const std::uint8_t* location = nullptr; // the scan location the failure leaves
    std::int64_t innermostCode = 0;
    const std::uint8_t* innermostLocation = nullptr;
};

// The recursive reader behind every scan. It works on a local cursor and the scanner's scratch
// stacks; a failing construct overwrites the failure record, so the outermost one stands.
class BCFCJSONScanner::Parser {
public:
    enum class Result { Produced, Nothing, Failed };

    explicit Parser(BCFCJSONScanner& scanner)
        : p(scanner.current_), end_(scanner.end_),
          null_(scanner.nullObject_ ? &*scanner.nullObject_ : nullptr),
          strict_(scanner.strictEscapeCodes_), values_(scanner.valueStack_),
          keys_(scanner.keyStack_), hashes_(scanner.hashStack_),
          escapedKeys_(scanner.escapedKeyStack_), scratch_(scanner.scratch_) {}

    Result value(Value& out) {
        skipWhitespace();
        if (p >= end_) return fail(-15, p), Result::Failed;
        switch (*p) {
        case '{':
            return dictionary(out) ? Result::Produced : Result::Failed;
        case '[':
            return array(out) ? Result::Produced : Result::Failed;
        case '"':
        case '\'': {
            std::string_view text;
            if (!string(text)) return Result::Failed;
            out = Value(text);
            return Result::Produced;
        }
        case 't':
            return literal("true", &booleanTrue(), out);
        case 'f':
            return literal("false", &booleanFalse(), out);
        case 'n':
            return literal("null", null_, out);
        default:
            if (*p == '-' || (*p >= '0' && *p <= '9'))
                return number(out) ? Result::Produced : Result::Failed;
            return fail(-15, p), Result::Failed;
        }
    }

    bool dictionary(Value& out) {
        const std::uint8_t* start = p;
        skipWhitespace();
        if (current() != '{') return fail(-101, p);
        ++p;
        if (++depth_ > kMaximumNestingDepth) return fail(kNestingTooDeepCode, start);
        KeyIndex index(keys_.size(), values_.size(), escapedKeys_.size());
        for (;;) {
            if (current() == '}') break;
            skipWhitespace();
            if (current() == '}') break;
            std::string_view text;
            if (!string(text)) return fail(-102, start);
            if (lastStringEscaped_) // scratch_ is reused below: keep a copy
                text = escapedKeys_.emplace_back(text);
            skipWhitespace();
            if (current() != ':') return fail(-103, start);
            ++p;
            // Nothing (null with no null object) leaves the key out; a misspelled literal
            // stops at the check for ',' or '}' below.
            Result result = entry(index, text);
            if (result == Result::Failed) return fail(-104, start);
            skipWhitespace();
            if (current() == ',') {
                ++p;
                skipWhitespace();
                if (current() == '}') break;
                continue;
            }
            if (current() == '}') break;
            return fail(-105, start);
        }
        if (current() != '}') return fail(-106, start);
        ++p;
        out = Value::dictionaryFrom(keys_.data() + index.base, values_.data() + index.valueBase,
                                    keys_.size() - index.base);
        keys_.resize(index.base);
        hashes_.resize(index.base);
        values_.resize(index.valueBase);
        escapedKeys_.resize(index.escapedBase);
        --depth_;
        return true;
    }

    bool array(Value& out) {
        const std::uint8_t* start = p;
        skipWhitespace();
        if (current() != '[') return fail(-201, p);
        ++p;
        if (++depth_ > kMaximumNestingDepth) return fail(kNestingTooDeepCode, start);
        skipWhitespace();
        std::size_t base = values_.size();
        while (current() != ']') {
            Result result = element();
            if (result == Result::Failed) return fail(-202, start);
            if (result == Result::Nothing && null_) return fail(-203, p); // a misspelled literal
            skipWhitespace();
            bool comma = current() == ',';
            if (comma) ++p;
            skipWhitespace();
            if (comma) continue;
            if (current() != ']') return fail(-204, start);
        }
        ++p;
        out = Value::arrayFrom(values_.data() + base, values_.size() - base);
        values_.resize(base);
        --depth_;
        return true;
    }

    // Reads one value onto the element stack (nothing is pushed unless one is produced). A
    // scalar is read into its slot in place; a container, whose own elements go onto the same
    // stack, is read aside first.
    [[gnu::always_inline]] Result element() {
        skipWhitespace();
        if (current() == '[' || current() == '{') {
            Value container;
            Result result = value(container);
            if (result == Result::Produced) values_.push_back(std::move(container));
            return result;
        }
        Result result = value(values_.emplace_back());
        if (result != Result::Produced) values_.pop_back();
        return result;
    }

    // The string's text: a view into the input when it has no escapes, else into scratch_.
    bool string(std::string_view& out) {
        const std::uint8_t* start = p;
        skipWhitespace();
        if (current() != '"') return fail(-301, start);
        const std::uint8_t* run = ++p;
        p = findQuoteOrBackslash(p, end_);
        if (p < end_ && *p == '"') {
            out = std::string_view(reinterpret_cast<const char*>(run), p - run);
            ++p;
            lastStringEscaped_ = false;
            return true;
        }
        scratch_.assign(reinterpret_cast<const char*>(run), p - run);
        while (p < end_ && *p == '\\') {
            ++p;
            if (!escape(start)) return false;
            run = p;
            p = findQuoteOrBackslash(p, end_);
            scratch_.append(reinterpret_cast<const char*>(run), p - run);
        }
        if (p >= end_) return fail(-304, p);
        ++p;
        out = scratch_;
        lastStringEscaped_ = true;
        return true;
    }

    bool number(Value& out) {
        skipWhitespace();
        const std::uint8_t* after = readNumber(p, end_, out, false);
        if (!after) return fail(-401, p);
        p = after;
        return true;
    }

    const std::uint8_t* p;
    Failure failure;

private:
    // Finds earlier entries of the object being read: a 64-bit filter of key hashes rules most
    // keys out at once, then a scan of the hashes while the object is small, or an
    // open-addressing table of entry offsets once it grows, so that reading stays linear.
    struct KeyIndex {
        KeyIndex(std::size_t base, std::size_t valueBase, std::size_t escapedBase)
            : base(base), valueBase(valueBase), escapedBase(escapedBase) {}
        static constexpr std::size_t kTableThreshold = 64;
        std::size_t base;      // of the object's keys and their hashes on their stacks
        std::size_t valueBase; // of its values on the value stack
        std::size_t escapedBase;
        std::uint64_t filter = 0;
        std::vector<std::uint32_t> table; // offset + 1 per slot, 0 when empty
    };

    // Reads the value of `key` onto the value stack (a scalar in place, a container aside
    // first, as for array elements) and keeps it, with its key, unless nothing was produced; a
    // key seen before in this object takes the new value in its first place instead.
    Result entry(KeyIndex& index, std::string_view key) {
        Result result = element();
        if (result != Result::Produced) return result;
        std::uint32_t hash = hashKey(key);
        std::uint64_t bit = std::uint64_t(1) << (hash & 63);
        if (index.filter & bit) {
            if (std::size_t offset = find(index, key, hash)) {
                values_[index.valueBase + offset - 1] = std::move(values_.back());
                values_.pop_back();
                return result;
            }
        }
        index.filter |= bit;
        keys_.push_back(key);
        hashes_.push_back(hash);
        std::size_t count = keys_.size() - index.base;
        if (count >= KeyIndex::kTableThreshold && count * 2 > index.table.size()) {
            index.table.assign(std::bit_ceil(count * 4), 0);
            for (std::size_t offset = 0; offset < count; ++offset)
                *emptySlot(index, hashes_[index.base + offset]) =
                    static_cast<std::uint32_t>(offset + 1);
        } else if (!index.table.empty()) {
            *emptySlot(index, hash) = static_cast<std::uint32_t>(count);
        }
        return result;
    }

    // The offset + 1 of the object's entry with `key`, 0 when there is none.
    std::size_t find(const KeyIndex& index, std::string_view key, std::uint32_t hash) const {
        if (index.table.empty()) {
            for (std::size_t i = index.base; i < keys_.size(); ++i)
                if (hashes_[i] == hash && keys_[i] == key) return i - index.base + 1;
            return 0;
        }
        std::size_t mask = index.table.size() - 1;
        for (std::size_t slot = hash & mask; index.table[slot]; slot = (slot + 1) & mask) {
            std::size_t i = index.base + index.table[slot] - 1;
            if (hashes_[i] == hash && keys_[i] == key) return i - index.base + 1;
        }
        return 0;
    }

    static std::uint32_t* emptySlot(KeyIndex& index, std::uint32_t hash) {
        std::size_t mask = index.table.size() - 1;
        std::size_t slot = hash & mask;
        while (index.table[slot])
            slot = (slot + 1) & mask;
        return &index.table[slot];
    }

    // One escape after a backslash, appended to scratch_; `start` is where the string began.
    bool escape(const std::uint8_t* start) {
        if (p >= end_) return strict_ ? fail(-303, start) : fail(-304, p);
        std::uint8_t c = *p++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            scratch_.push_back(static_cast<char>(c));
            return true;
        case 'b':
            scratch_.push_back('\b');
            return true;
        case 'f':
            scratch_.push_back('\f');
            return true;
        case 'n':
            scratch_.push_back('\n');
            return true;
        case 'r':
            scratch_.push_back('\r');
            return true;
        case 't':
            scratch_.push_back('\t');
            return true;
        case 'u': {
            std::uint32_t unit;
            if (!readHex4(p, end_, unit)) return fail(-302, start);
            p += 4;
            std::uint32_t low;
            if (isHighSurrogate(unit) && end_ - p >= 6 && p[0] == '\\' && p[1] == 'u' &&
                readHex4(p + 2, end_, low) && isLowSurrogate(low)) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                p += 6;
            } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                unit = 0xFFFD; // a lone surrogate half has no UTF-8 form
            }
            appendUTF8(scratch_, unit);
            return true;
        }
        default: {
            if (strict_) return fail(-303, start);
            // The escaped character is taken literally, all of it when it is not ASCII.
            std::size_t n = std::max<std::size_t>(1, utf8SequenceLength(p - 1, end_));
            scratch_.append(reinterpret_cast<const char*>(p - 1), n);
            p += n - 1;
            return true;
        }
        }
    }

    Result literal(std::string_view text, const Value* produced, Value& out) {
        if (static_cast<std::size_t>(end_ - p) < text.size() ||
            std::memcmp(p, text.data(), text.size()) != 0)
            return Result::Nothing;
        p += text.size();
        if (!produced) return Result::Nothing;
        out = *produced;
        return Result::Produced;
    }

    std::uint8_t current() const { return p < end_ ? *p : 0; }
    void skipWhitespace() {
        // A local cursor: byte reads may alias the member, which would then be stored each step.
        const std::uint8_t* q = p;
        if (q<end_&& * q> ' ') return; // most calls find none
        for (;;) {
            q = skipBlankBlocks(q, end_);
            if (q < end_ && *q <= ' ' && isWhitespace(*q)) {
                ++q;
                continue;
            }
            break;
        }
        p = q;
    }
    bool fail(std::int64_t code, const std::uint8_t* location) {
        failure.code = code;
        failure.location = location;
        if (!failure.innermostLocation) {
            failure.innermostCode = code;
            failure.innermostLocation = p;
        }
        return false;
    }

    const std::uint8_t* const end_;
    const Value* const null_;
    const bool strict_;
    std::vector<Value>& values_;
    std::vector<std::string_view>& keys_;
    std::vector<std::uint32_t>& hashes_;
    std::deque<std::string>& escapedKeys_;
    std::string& scratch_;
    std::size_t depth_ = 0;
    bool lastStringEscaped_ = false;
};

// ---- BCFCJSONScanner ----

const Value& BCFCJSONScanner::booleanTrue() {
    static const Value value(true);
    return value;
}

const Value& BCFCJSONScanner::booleanFalse() {
    static const Value value(false);
    return value;
}

BCFCJSONScanner::BCFCJSONScanner() = default;
BCFCJSONScanner::~BCFCJSONScanner() = default;

bool BCFCJSONScanner::setDataError(std::shared_ptr<const Bytes> data, Error* error) {
    if (data) {
        StringEncoding detected = detectEncoding(*data);
        if (detected == StringEncoding::UTF8 && isValidUTF8(data->data(), data->size())) {
            // Already UTF-8: scanned in place, without a copy.
            bool marked = startsWithUTF8Mark(*data);
            BCFCDataScanner::setData(std::move(data));
            if (marked) current_ += 3;
            return true;
        }
        std::optional<Bytes> text =
            detected == StringEncoding::UTF8 ? std::nullopt : decode(*data, detected);
        if (!text && allowedEncoding_ != StringEncoding::None)
            text = decode(*data, allowedEncoding_);
        if (text) {
            if (startsWithUTF8Mark(*text)) text->erase(text->begin(), text->begin() + 3);
            BCFCDataScanner::setData(std::make_shared<const Bytes>(std::move(*text)));
            return true;
        }
    }
    BCFCDataScanner::setData(nullptr);
    if (error) *error = errorDescription(-12, messageFor(-12));
    return false;
}

template <typename Scan> bool BCFCJSONScanner::run(Scan scan, Error* error) {
    Parser parser(*this);
    if (scan(parser)) {
        current_ = parser.p;
        return true;
    }
    valueStack_.clear();
    keyStack_.clear();
    hashStack_.clear();
    escapedKeyStack_.clear();
    const Failure& failure = parser.failure;
    current_ = failure.location;
    if (error) {
        Error e = errorDescription(failure.code, messageFor(failure.code));
        e.userInfo.set(kJSONScannerFailureLocationKey,
                       Value(static_cast<std::uint64_t>(failure.innermostLocation - start_)));
        e.userInfo.set(kJSONScannerFailureCodeKey, Value(failure.innermostCode));
        *error = std::move(e);
    }
    return false;
}

bool BCFCJSONScanner::scanJSONObjectError(std::optional<Value>* out, Error* error) {
    Value value;
    Parser::Result result = Parser::Result::Failed;
    if (!run(
            [&](Parser& parser) {
                result = parser.value(value);
                return result != Parser::Result::Failed;
            },
            error))
        return false;
    if (out) {
        if (result == Parser::Result::Produced) {
            *out = std::move(value);
        } else {
            out->reset();
        }
    }
    return true;
}

bool BCFCJSONScanner::scanBCFJSONDictionaryError(Dictionary* out, Error* error) {
    Value value;
    if (!run([&](Parser& parser) { return parser.dictionary(value); }, error)) return false;
    if (out) *out = std::move(value.asDictionary());
    return true;
}

bool BCFCJSONScanner::scanBCFJSONArrayError(Array* out, Error* error) {
    Value value;
    if (!run([&](Parser& parser) { return parser.array(value); }, error)) return false;
    if (out) *out = std::move(value.asArray());
    return true;
}

bool BCFCJSONScanner::scanJSONStringConstantError(std::string* out, Error* error) {
    std::string_view text;
    if (!run([&](Parser& parser) { return parser.string(text); }, error)) return false;
    if (out) out->assign(text);
    return true;
}

bool BCFCJSONScanner::scanJSONNumberConstantError(Value* out, Error* error) {
    Value value;
    if (!run([&](Parser& parser) { return parser.number(value); }, error)) return false;
    if (out) *out = std::move(value);
    return true;
}

bool BCFCJSONScanner::scanNotQuoteCharactersIntoString(std::string* out) {
    static constexpr CharacterSet quoteOrBackslash{"\"\\"};
    return scanUpToCharactersFromSetIntoString(quoteOrBackslash, out);
}

Error BCFCJSONScanner::errorDescription(std::int64_t code, const char* description) const {
    if (!description)
        throw InternalInconsistencyException(
            "Invalid parameter not satisfying: inDescription != NULL");
    Error error = Error::make(kJSONScannerErrorDomain, code, description);
    error.userInfo.set(kJSONScannerLocationKey, Value(static_cast<std::uint64_t>(scanLocation())));
    return error;
}

} // namespace quillet
