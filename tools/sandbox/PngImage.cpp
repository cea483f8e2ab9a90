/*
 * Draws pictures into an in-memory grid of RGBA pixels and encodes them as PNG files. Every shape
 * routine ends in set, which drops pixels outside the picture, so callers may draw partly off the
 * edge; fillRect also clamps its loops so it visits only visible pixels. Text uses a built-in 5 ×
 * 7 font looked up one character at a time, and textWidth and wrap measure lines in the same cell
 * units that drawText advances by. png() lays the pixels out as unfiltered scanlines, deflates
 * them with zlib and frames them in IHDR, IDAT and IEND chunks.
 */
#include "sandbox/PngImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <zlib.h>

namespace quillet::sandbox {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// A character cell is 6 font pixels wide, so at scale 2 each character moves the pen 12 pixels
// right.
constexpr int kAdvance = kGlyphWidth + 1; // one blank column between characters

using Glyph = std::array<std::uint8_t, kGlyphHeight>; // rows, top first; bit 4 is the left

// The classic 5 × 7 character-cell shapes of letters, digits and some punctuation.
const Glyph* glyph(char c) {
    struct Entry {
        char c;
        Glyph rows;
    };
    static constexpr Entry kFont[] = {
        {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
        {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
        {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
        {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
        {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
        {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
        {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
        {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
        {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
        {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
        {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
        {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
        {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
        {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
        {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
        {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
        {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
        {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
        {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
        {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
        {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
        {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
        {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
        {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
        {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
        {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
        {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
        {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
        {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
        {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
        {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
        {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
        {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
        {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
        {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
        {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
        {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
        {'\'', {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
        {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
        {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
        {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    };
    // Lowercase letters share the capitals' shapes, so 'q' draws as 'Q'; any other character is
    // looked up as given, and one missing from the table yields nullptr.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Entry& entry : kFont)
        if (entry.c == c) return &entry.rows;
    return nullptr;
}

// Rounds to the nearest integer and clamps to a byte, so 1.5 × 200 = 300 gives 255 and a negative
// product gives 0; the bounds are long to match std::lround's result type.
std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Most significant byte first, as PNG requires: 300 is written as the bytes 00 00 01 2C.
void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// One PNG chunk: the length of the data alone (type and CRC excluded), the four-letter type, the
// data, then a CRC-32 over type and data together, which is why both are joined in body first.
void appendChunk(std::string& out, const char type[4], const std::string& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

} // namespace

// Alpha is left unchanged; each colour channel is multiplied, then rounded and clamped by channel.
Rgba Rgba::scaled(double factor) const {
    return {channel(r * factor), channel(g * factor), channel(b * factor), a};
}

PngImage::PngImage(int width, int height, Rgba fill)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {
    // A zero width or height is refused with std::invalid_argument.
    if (width <= 0 || height <= 0) throw std::invalid_argument("PngImage: empty picture");
}

// There is no bounds check, so x and y must lie inside the picture; rows are stored top to bottom,
// each width_ pixels long.
Rgba PngImage::pixel(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

// Writes outside the picture are dropped without notice, and this is what clips every shape.
void PngImage::set(int x, int y, Rgba colour) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
}

// The loops start and stop at the picture's edges, so only the visible part of the rectangle is
// visited; a zero or negative width or height draws nothing.
void PngImage::fillRect(int x, int y, int width, int height, Rgba colour) {
    for (int row = std::max(y, 0); row < std::min(y + height, height_); ++row)
        for (int column = std::max(x, 0); column < std::min(x + width, width_); ++column)
            set(column, row, colour);
}

void PngImage::fillRoundedRect(int x, int y, int width, int height, int radius, Rgba colour) {
    // The radius is capped at half the smaller side, so a 10 × 4 box asked for radius 5 gets
    // radius 2 and its ends become fully round.
    radius = std::min({radius, width / 2, height / 2});
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // Distance into the corner square, measured from the corner circle's centre.
            int dx = std::max({radius - column - 1, column - (width - radius), 0});
            // dx and dy are zero along the straight edges and grow into each corner: with width 10
            // and radius 4, columns 0 and 9 both give dx 3, so the corner pixel (3² + 3² = 18 >
            // 16) is skipped while (3, 2), at 13, is kept.
            int dy = std::max({radius - row - 1, row - (height - radius), 0});
            if (dx * dx + dy * dy <= radius * radius) set(x + column, y + row, colour);
        }
    }
}

// Tests every point of the (2r+1)-pixel square around the centre; radius 0 sets just the centre
// pixel and a negative radius sets nothing.
void PngImage::fillCircle(int centreX, int centreY, int radius, Rgba colour) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius) set(centreX + dx, centreY + dy, colour);
}

void PngImage::fillVerticalGradient(Rgba top, Rgba bottom) {
    for (int row = 0; row < height_; ++row) {
        // t runs from 0 on the first row to 1 on the last, e.g. 0, 0.25, 0.5, 0.75, 1 over five
        // rows; a one-row picture takes the top colour.
        double t = height_ > 1 ? static_cast<double>(row) / (height_ - 1) : 0;
        // The bytes are promoted to int, so b - a may be negative; halfway from 0 to 255 gives
        // 127.5, which rounds to 128.
        auto mix = [t](std::uint8_t a, std::uint8_t b) { return channel(a + (b - a) * t); };
        fillRect(0, row, width_, 1,
                 {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b),
                  mix(top.a, bottom.a)});
    }
}

void PngImage::drawLine(int x0, int y0, int x1, int y1, int thickness, Rgba colour) {
    // Steps along the longer axis, so consecutive points are at most one pixel apart on it; the
    // floor of 1 keeps a zero-length line from dividing by zero, and such a line draws one square.
    int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    int half = thickness / 2;
    for (int i = 0; i <= steps; ++i) {
        int x = x0 + (x1 - x0) * i / steps;
        int y = y0 + (y1 - y0) * i / steps;
        // Stamps one square per point: thickness 3 covers x-1 to x+1, an even thickness such as 4
        // covers x-2 to x+1, and thickness 0 draws nothing.
        fillRect(x - half, y - half, thickness, thickness, colour);
    }
}

void PngImage::drawText(int x, int y, std::string_view text, int scale, Rgba colour) {
    for (char c : text) {
        if (const Glyph* rows = glyph(c)) {
            // Bit 4 of a row is the leftmost column, so 0x10 >> column tests the columns left to
            // right; each set bit becomes a scale × scale block.
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int column = 0; column < kGlyphWidth; ++column)
                    if ((*rows)[row] & (0x10 >> column))
                        fillRect(x + column * scale, y + row * scale, scale, scale, colour);
        }
        // The pen moves on even for a character without a glyph, which is how such characters show
        // as spaces.
        x += kAdvance * scale;
    }
}

void PngImage::drawCentredText(int centreX, int y, std::string_view text, int scale, Rgba colour) {
    // For example, "AB" at scale 2 is 22 pixels wide and so starts at centreX - 11.
    drawText(centreX - textWidth(text, scale) / 2, y, text, scale, colour);
}

int PngImage::textWidth(std::string_view text, int scale) {
    // The blank column after the last character is not counted: "AB" at scale 2 is (2 × 6 − 1) × 2
    // = 22 pixels. The length is counted in bytes, as drawText draws one cell per char.
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kAdvance - 1) * scale;
}

std::vector<std::string> PngImage::wrap(std::string_view text, int width, int scale) {
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        std::size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        // Words are split at single spaces, so a run of spaces yields empty words, which are
        // skipped.
        if (word.empty()) continue;
        std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        // A word moves to a new line only when the current line is non-empty, so a word wider than
        // width still gets a line to itself and is never split. With width 60 at scale 1, "HELLO
        // BIG" is 53 wide and adding "WORLD" makes 89, so the lines are "HELLO BIG" and "WORLD".
        if (!line.empty() && textWidth(longer, scale) > width) {
            lines.push_back(line);
            line = std::string(word);
        } else {
            line = longer;
        }
    }
    // Empty text, or text of spaces alone, yields no lines.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string PngImage::png() const {
    // Each row: filter type 0 (none), then the row's RGBA bytes.
    std::string raw;
    // Each of the height_ rows takes one filter byte plus four bytes per pixel.
    raw.reserve(static_cast<std::size_t>(height_) * (1 + 4 * static_cast<std::size_t>(width_)));
    for (int row = 0; row < height_; ++row) {
        raw.push_back(0);
        for (int column = 0; column < width_; ++column) {
            Rgba p = pixel(column, row);
            raw += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b),
                    static_cast<char>(p.a)};
        }
    }
    // compressBound gives the worst-case output size; compress2 then overwrites compressedSize
    // with the real length, to which the buffer is trimmed. Its output is a zlib stream, the form
    // that IDAT data takes.
    uLongf compressedSize = compressBound(raw.size());
    std::string compressed(compressedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("PngImage: compression failed");
    compressed.resize(compressedSize);

    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width_));
    appendBigEndian(header, static_cast<std::uint32_t>(height_));
    header += {8, 6, 0, 0, 0}; // 8 bits per channel, RGBA, deflate, no filter, no interlace

    // The fixed eight-byte PNG signature, followed by the chunks in the order the format requires:
    // header, image data, end.
    std::string file = "\x89PNG\r\n\x1a\n";
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", compressed);
    appendChunk(file, "IEND", "");
    return file;
}

} // namespace quillet::sandbox
