#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::sandbox {

// A colour with opacity: 0xRRGGBB plus alpha (255 opaque).
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    static Rgba rgb(std::uint32_t rgb, std::uint8_t alpha = 255) {
        return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb), alpha};
    }
    // This colour with every channel scaled by `factor` (below 1 darker, above 1 lighter).
    Rgba scaled(double factor) const;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A picture drawn in code, with a 5 × 7 pixel font for captions, written as a PNG file
// (8-bit RGBA, deflate-compressed). Shapes are clipped at the edges; drawing replaces pixels
// (no blending). A plain value, one thread at a time.
class PngImage {
public:
    PngImage(int width, int height, Rgba fill = {0, 0, 0, 0});

    int width() const { return width_; }
    int height() const { return height_; }
    Rgba pixel(int x, int y) const;

    void fillRect(int x, int y, int width, int height, Rgba colour);
    void fillRoundedRect(int x, int y, int width, int height, int radius, Rgba colour);
    void fillCircle(int centreX, int centreY, int radius, Rgba colour);
    // From `top` on the first row to `bottom` on the last.
    void fillVerticalGradient(Rgba top, Rgba bottom);
    // A straight line `thickness` pixels wide.
    void drawLine(int x0, int y0, int x1, int y1, int thickness, Rgba colour);
    // Text in capitals, each font pixel `scale` pixels square, left edge at `x`, top at `y`.
    // Characters the font lacks are drawn as spaces.
    void drawText(int x, int y, std::string_view text, int scale, Rgba colour);
    // The same, centred on the column `centreX`.
    void drawCentredText(int centreX, int y, std::string_view text, int scale, Rgba colour);
    static int textWidth(std::string_view text, int scale);
    // `text` broken at spaces into lines at most `width` pixels wide at `scale`.
    static std::vector<std::string> wrap(std::string_view text, int width, int scale);

    // The PNG file.
    std::string png() const;

private:
    void set(int x, int y, Rgba colour);

    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

} // namespace quillet::sandbox
