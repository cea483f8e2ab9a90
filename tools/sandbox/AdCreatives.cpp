/*
 * Draws the sandbox's ad pictures as PNG and writes its HTML ad, store and network pages from a
 * SandboxProduct's name, tagline, colour and item identifier. Each picture paints a fresh PngImage
 * at the sizes fixed in the header, using a gradient, drawIcon's rounded square with the name's
 * initials, text and a button, and returns the encoded bytes. Each page goes through page(), which
 * escapes the title but inserts style and body as given, so callers escape product text
 * themselves. Nothing here keeps state between calls.
 */
#include "sandbox/AdCreatives.h"

#include "sandbox/PngImage.h"

#include <cstdio>

namespace quillet::sandbox::AdCreatives {

namespace {

const Rgba kWhite = Rgba::rgb(0xFFFFFF);

// The first letter of each word: "Ostrel Level" gives "OL".
std::string initials(std::string_view name) {
    std::string letters;
    bool wordStart = true;
    // Spaces only mark where words start: "  a  b" gives "ab", and an empty name gives "".
    for (char c : name) {
        if (wordStart && c != ' ') letters.push_back(c);
        wordStart = c == ' ';
    }
    return letters;
}

// A rounded square in the product's colour with its initials.
void drawIcon(PngImage& image, int x, int y, int side, const SandboxProduct& product) {
    Rgba colour = Rgba::rgb(product.colour);
    // The outer square in colour.scaled(1.25) shows as a rim around the inner one, which is inset
    // by side/12. For side 120 that is a 10-pixel rim, with corner radii 24 and 20.
    image.fillRoundedRect(x, y, side, side, side / 5, colour.scaled(1.25));
    image.fillRoundedRect(x + side / 12, y + side / 12, side - side / 6, side - side / 6, side / 6,
                          colour);
    std::string letters = initials(product.name);
    // The text is taken as 7*scale tall and sized to about a third of the side. Side 120 gives
    // scale 5, so 35 pixels placed at y + 42; side 40 gives scale 1.
    int scale = std::max(1, side / 3 / 7);
    image.drawCentredText(x + side / 2, y + (side - 7 * scale) / 2, letters, scale, kWhite);
}

std::string escapeHTML(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string cssColour(std::uint32_t rgb) {
    char text[8];
    // snprintf keeps the low 24 bits as six upper-case hex digits, which with '#' and the
    // terminator fills exactly 8 bytes: 0x1A2B3C and 0xFF1A2B3C both give "#1A2B3C".
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
    return text;
}

std::string page(std::string_view title, std::string_view style, std::string_view body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
           "<title>" +
           escapeHTML(title) + "</title><style>" + std::string(style) + "</style></head>\n<body>" +
           std::string(body) + "</body></html>\n";
}

} // namespace

std::string fullscreenPicture(const SandboxProduct& product) {
    Rgba colour = Rgba::rgb(product.colour);
    PngImage image(kFullscreenWidth, kFullscreenHeight);
    image.fillVerticalGradient(colour.scaled(1.3), colour.scaled(0.45));
    image.drawText(12, 22, "Sponsored", 1, kWhite);
    // The 120-pixel icon starts at x 100, so it is centred in the 320-pixel width.
    drawIcon(image, (kFullscreenWidth - 120) / 2, 70, 120, product);
    image.drawCentredText(kFullscreenWidth / 2, 222, product.name, 3, kWhite);
    int y = 264;
    // The tagline wraps at 300 pixels at scale 2, one line every 22 pixels from y 264 down.
    for (const std::string& line : PngImage::wrap(product.tagline, kFullscreenWidth - 40, 2)) {
        image.drawCentredText(kFullscreenWidth / 2, y, line, 2, kWhite);
        y += 22;
    }
    image.fillRoundedRect(60, 392, 200, 48, 24, kWhite);
    // The 200x48 button spans x 60 to 260, so it is centred. Its scale-2 label, taken as 14 pixels
    // tall, starts at 392 + (48 - 14) / 2 = 409.
    image.drawCentredText(kFullscreenWidth / 2, 409, "Get it free", 2, colour.scaled(0.8));
    return image.png();
}

std::string bannerPicture(const SandboxProduct& product) {
    Rgba colour = Rgba::rgb(product.colour);
    PngImage image(kBannerWidth, kBannerHeight);
    image.fillVerticalGradient(colour.scaled(1.2), colour.scaled(0.7));
    // A 40-pixel icon at y 5 leaves 5 pixels above and below it in the 50-pixel banner.
    drawIcon(image, 5, 5, 40, product);
    image.drawText(54, 10, product.name, 2, kWhite);
    image.drawText(54, 32, product.tagline, 1, kWhite);
    image.fillRoundedRect(262, 12, 50, 26, 13, kWhite);
    // 287 is the middle of the 50-wide button that starts at x 262, and 18 = 12 + (26 - 14) / 2
    // centres the label vertically.
    image.drawCentredText(287, 18, "Get", 2, colour.scaled(0.8));
    return image.png();
}

std::string icon(const SandboxProduct& product) {
    PngImage image(kIconSide, kIconSide);
    drawIcon(image, 0, 0, kIconSide, product);
    return image.png();
}

std::string closeButton() {
    constexpr int side = kCloseButtonSide;
    PngImage image(side, side);
    // A white disc of radius 19 under a dark one of radius 16 leaves a 3-pixel white ring. The two
    // 4-wide strokes from 13 to 26 cross at the centre.
    image.fillCircle(side / 2, side / 2, side / 2 - 1, Rgba::rgb(0xFFFFFF));
    image.fillCircle(side / 2, side / 2, side / 2 - 4, Rgba::rgb(0x222222));
    image.drawLine(13, 13, side - 14, side - 14, 4, kWhite);
    image.drawLine(13, side - 14, side - 14, 13, 4, kWhite);
    return image.png();
}

std::string fullscreenPage(const SandboxProduct& product) {
    std::string colour = cssColour(product.colour);
    std::string name = escapeHTML(product.name);
    // page() escapes the name for the title and this line escapes it for the heading. The colour
    // string needs no escaping because cssColour yields only '#' and hex digits.
    return page(product.name,
                "html,body{margin:0;height:100%;font-family:sans-serif;color:#fff;"
                "background:" +
                    colour +
                    "}a.ad{display:flex;flex-direction:column;align-items:center;"
                    "justify-content:center;height:100%;color:#fff;text-decoration:none}"
                    "a.ad img{width:114px;height:114px}h1{margin:16px 0 8px}"
                    "span.get{margin-top:40px;padding:12px 40px;border-radius:24px;"
                    "background:#fff;color:" +
                    colour + "}a.close{position:absolute;top:10px;right:10px}",
                "<a class=\"ad\" href=\"#click\"><img src=\"icon.png\" alt=\"\"><h1>" + name +
                    "</h1><p>" + escapeHTML(product.tagline) +
                    "</p><span class=\"get\">Get it free</span></a>"
                    "<a class=\"close\" href=\"#close\"><img src=\"../close.png\" width=\"40\" "
                    "height=\"40\" alt=\"Close\"></a>");
}

std::string bannerPage(const SandboxProduct& product) {
    std::string colour = cssColour(product.colour);
    return page(product.name,
                "html,body{margin:0;height:100%;font-family:sans-serif;background:" + colour +
                    "}a{display:flex;align-items:center;height:100%;color:#fff;"
                    "text-decoration:none}img{width:40px;height:40px;margin:0 8px 0 5px}"
                    "b{flex:1}span{margin-right:8px;padding:4px 12px;border-radius:12px;"
                    "background:#fff;color:" +
                    colour + "}",
                "<a href=\"#click\"><img src=\"icon.png\" alt=\"\"><b>" + escapeHTML(product.name) +
                    "</b><span>Get</span></a>");
}

std::string storePage(const SandboxProduct& product) {
    return page(std::string(product.name) + " on the store",
                "body{font-family:sans-serif;margin:24px}img{width:114px;height:114px}",
                "<img src=\"icon.png\" alt=\"\"><h1>" + escapeHTML(product.name) + "</h1><p>" +
                    escapeHTML(product.tagline) + "</p><p>Free. Item " +
                    std::string(product.itemIdentifier) + ".</p>");
}

std::string networkPage() {
    std::string items;
    // One list item for each product sandboxProducts() returns, in its order.
    for (const SandboxProduct& product : sandboxProducts())
        items += "<li>" + escapeHTML(product.name) + "</li>";
    return page("Pavo ad network (sandbox)", "body{font-family:sans-serif;margin:24px}",
                "<h1>Pavo ad network</h1><p>This is the sandbox of the ad network: collect your "
                "App ID (24 hexadecimal digits) and start a session with it.</p>"
                "<p>Apps advertised here:</p><ul>" +
                    items + "</ul>");
}

} // namespace quillet::sandbox::AdCreatives
