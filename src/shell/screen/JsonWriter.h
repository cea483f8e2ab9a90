#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// Appends JSON to a string without building a document first. The caller writes keys and
// values in order; the writer adds the commas. Numbers are written with at most three
// decimals, which is finer than a screen point and than a colour step. Strings come out as
// valid UTF-8 whatever their bytes: each ill-formed sequence (a stray byte, a cut-off, overlong
// or surrogate form) becomes one U+FFFD, as strict JSON readers require.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void beginObject() {
        separate();
        out_ += '{';
        first_ = true;
    }
    void endObject() {
        out_ += '}';
        first_ = false;
    }
    void beginArray() {
        separate();
        out_ += '[';
        first_ = true;
    }
    void endArray() {
        out_ += ']';
        first_ = false;
    }
    void key(std::string_view name) {
        separate();
        out_ += '"';
        out_ += name; // keys are our own ASCII names
        out_ += "\":";
        first_ = true;
    }
    void string(std::string_view text) {
        separate();
        appendEscaped(text);
    }
    void boolean(bool value) {
        separate();
        out_ += value ? "true" : "false";
    }
    void null() {
        separate();
        out_ += "null";
    }
    void integer(std::int64_t value) {
        separate();
        appendInteger(value);
    }
    void number(double value) {
        separate();
        appendNumber(value);
    }
    // A number with all its digits (for coordinates, where three decimals are too few).
    void exactNumber(double value) {
        separate();
        if (!finite(value)) {
            out_ += '0';
            return;
        }
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }
    // A value already in JSON form.
    void raw(std::string_view json) {
        separate();
        out_ += json;
    }

    void appendNumber(double value) {
        if (!finite(value)) {
            out_ += '0';
            return;
        }
        double scaled = std::round(value * 1000.0);
        if (std::fabs(scaled) >= 9e15) { // beyond exact integers: the shortest exact form
            char buffer[32];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
            out_.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
            return;
        }
        auto milli = static_cast<std::int64_t>(scaled);
        if (milli < 0) {
            out_ += '-';
            milli = -milli;
        }
        appendUnsigned(static_cast<std::uint64_t>(milli / 1000));
        auto fraction = static_cast<unsigned>(milli % 1000);
        if (fraction == 0) return;
        char digits[4] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10),
                          char('0' + fraction % 10)};
        std::size_t length = 4;
        while (digits[length - 1] == '0')
            --length;
        out_.append(digits, length);
    }

private:
    // By the bits, so that it holds under -ffast-math too. JSON has no infinities or NaN.
    static bool finite(double value) {
        return (std::bit_cast<std::uint64_t>(value) & 0x7ff0000000000000ull) !=
               0x7ff0000000000000ull;
    }
    void separate() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    void appendInteger(std::int64_t value) {
        if (value < 0) {
            out_ += '-';
            appendUnsigned(static_cast<std::uint64_t>(-(value + 1)) + 1);
        } else {
            appendUnsigned(static_cast<std::uint64_t>(value));
        }
    }
    void appendUnsigned(std::uint64_t value) {
        char buffer[20];
        char* end = buffer + sizeof buffer;
        char* p = end;
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        out_.append(p, static_cast<std::size_t>(end - p));
    }
    // The UTF-8 sequence starting at text[i] (a byte of 0x80 or more): its length when well
    // formed, else the length of its longest start that could have begun one (at least 1).
    struct Sequence {
        std::size_t length;
        bool valid;
    };
    static Sequence utf8Sequence(std::string_view text, std::size_t i) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char lead = byte(i);
        std::size_t need;
        unsigned char low = 0x80, high = 0xbf; // the second byte's range
        if (lead >= 0xc2 && lead <= 0xdf) {
            need = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            need = 3;
            if (lead == 0xe0) low = 0xa0;  // no overlong forms
            if (lead == 0xed) high = 0x9f; // no surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            need = 4;
            if (lead == 0xf0) low = 0x90;  // no overlong forms
            if (lead == 0xf4) high = 0x8f; // nothing past U+10FFFF
        } else {
            return {1, false};
        }
        std::size_t n = 1;
        for (; n < need && i + n < text.size(); ++n) {
            unsigned char c = byte(i + n);
            if (n == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xbf)) break;
        }
        return {n, n == need};
    }

    void appendEscaped(std::string_view text) {
        out_ += '"';
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                Sequence sequence = utf8Sequence(text, i);
                if (!sequence.valid) {
                    out_.append(text.data() + start, i - start);
                    out_ += "\xef\xbf\xbd"; // U+FFFD
                    start = i + sequence.length;
                }
                i += sequence.length - 1;
                continue;
            }
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(text.data() + start, i - start);
            start = i + 1;
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default: {
                static const char hex[] = "0123456789abcdef";
                char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out_.append(escaped, 6);
            }
            }
        }
        out_.append(text.data() + start, text.size() - start);
        out_ += '"';
    }

    std::string& out_;
    bool first_ = true;
};

} // namespace quillet
