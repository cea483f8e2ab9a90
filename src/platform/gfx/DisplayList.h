#pragma once

#include "platform/gfx/Color.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace quillet {

// What a view drew, as a flat list of operations the screen replays (as SVG in the browser)
// and tests inspect. Recording reuses the list's storage, so redrawing a view of the same
// shape allocates nothing.
struct DrawOp {
    enum class Kind : std::uint8_t {
        SaveState,
        RestoreState,
        SetLineWidth,    // a = width
        SetStrokeColor,  // a, b, c, d = r, g, b, alpha
        SetFillColor,    // a, b, c, d = r, g, b, alpha
        SetAntialiasing, // a = 1 on, 0 off
        BeginPath,
        MoveTo,    // a, b = x, y
        AddLineTo, // a, b = x, y
        StrokePath,
        FillRect, // a, b, c, d = x, y, w, h
    };
    static constexpr std::size_t kKindCount = static_cast<std::size_t>(Kind::FillRect) + 1;

    // What the screen needs to replay a kind: its name and how many of a, b, c, d it uses.
    struct Description {
        const char* name;
        int arguments;
    };
    static constexpr const Description& describe(Kind kind);

    Kind kind;
    float a = 0, b = 0, c = 0, d = 0;
};

// The one table of drawing operations, by kind; the screen's page reads it from the schema.
inline constexpr DrawOp::Description kDrawOpDescriptions[] = {
    {"SaveState", 0},    {"RestoreState", 0},    {"SetLineWidth", 1}, {"SetStrokeColor", 4},
    {"SetFillColor", 4}, {"SetAntialiasing", 1}, {"BeginPath", 0},    {"MoveTo", 2},
    {"AddLineTo", 2},    {"StrokePath", 0},      {"FillRect", 4},
};
static_assert(std::size(kDrawOpDescriptions) == DrawOp::kKindCount);

constexpr const DrawOp::Description& DrawOp::describe(Kind kind) {
    return kDrawOpDescriptions[static_cast<std::size_t>(kind)];
}

class DisplayList {
public:
    void clear() { ops_.clear(); }
    void add(DrawOp op) { ops_.push_back(op); }
    const std::vector<DrawOp>& ops() const { return ops_; }
    std::size_t size() const { return ops_.size(); }

private:
    std::vector<DrawOp> ops_;
};

// The drawing context handed to a view's drawRect: records into a display list with the
// usual graphics-state semantics (save/restore of colour, width and antialiasing).
class GraphicsContext {
public:
    explicit GraphicsContext(DisplayList& list) : list_(list) {}

    void saveGState() { list_.add({DrawOp::Kind::SaveState}); }
    void restoreGState() { list_.add({DrawOp::Kind::RestoreState}); }
    void setLineWidth(float w) { list_.add({DrawOp::Kind::SetLineWidth, w}); }
    void setStrokeColor(const Color& c) {
        list_.add({DrawOp::Kind::SetStrokeColor, c.red, c.green, c.blue, c.alpha});
    }
    void setGrayStrokeColor(float gray, float alpha) { setStrokeColor(Color::white(gray, alpha)); }
    void setRGBStrokeColor(float r, float g, float b, float a) {
        setStrokeColor(Color::rgb(r, g, b, a));
    }
    void setFillColor(const Color& c) {
        list_.add({DrawOp::Kind::SetFillColor, c.red, c.green, c.blue, c.alpha});
    }
    void setShouldAntialias(bool on) { list_.add({DrawOp::Kind::SetAntialiasing, on ? 1.f : 0.f}); }
    void beginPath() { list_.add({DrawOp::Kind::BeginPath}); }
    void moveToPoint(float x, float y) { list_.add({DrawOp::Kind::MoveTo, x, y}); }
    void addLineToPoint(float x, float y) { list_.add({DrawOp::Kind::AddLineTo, x, y}); }
    void strokePath() { list_.add({DrawOp::Kind::StrokePath}); }
    void fillRect(float x, float y, float w, float h) {
        list_.add({DrawOp::Kind::FillRect, x, y, w, h});
    }

private:
    DisplayList& list_;
};

} // namespace quillet
