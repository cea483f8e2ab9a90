/*
 * Checks GraphView by replaying its display list into the strokes it draws and comparing those
 * with the expected grid, centre line and three traces. The replay keeps a stack of graphics
 * states so each stroke records the colour, width and antialiasing in force when it was stroked.
 */
#include "app/GraphView.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillet;
using Kind = DrawOp::Kind;

namespace {
// One stroked path with the graphics state it was drawn in.
struct Stroke {
    Color color;
    float width;
    bool antialias;
    std::vector<Point> points;
};

// Replays a display list into the strokes it draws, with the graphics state each used.
std::vector<Stroke> strokes(const DisplayList& list) {
    // The state assumed before any op: width 1, antialiasing on.
    struct State {
        Color color;
        float width = 1;
        bool antialias = true;
    };
    // SaveState pushes a copy of the top, RestoreState pops it, and setters change only the top.
    std::vector<State> stack{State{}};
    std::vector<Point> path;
    std::vector<Stroke> out;
    for (const auto& op : list.ops()) {
        State& s = stack.back();
        switch (op.kind) {
        case Kind::SaveState:
            stack.push_back(s);
            break;
        case Kind::RestoreState:
            stack.pop_back();
            break;
        case Kind::SetLineWidth:
            s.width = op.a;
            break;
        case Kind::SetStrokeColor:
            s.color = Color::rgb(op.a, op.b, op.c, op.d);
            break;
        case Kind::SetAntialiasing:
            s.antialias = op.a != 0;
            break;
        case Kind::BeginPath:
            path.clear();
            break;
        // MoveTo and AddLineTo both append, so a path of several segments comes out as one flat
        // list of points.
        case Kind::MoveTo:
        case Kind::AddLineTo:
            path.push_back({op.a, op.b});
            break;
        case Kind::StrokePath:
            // The path is copied, and only BeginPath clears it.
            out.push_back({s.color, s.width, s.antialias, path});
            break;
        default:
            break;
        }
    }
    return out;
}

// The grid is drawn as two-point segments, so every other point gives one y per horizontal line.
std::vector<float> gridHeights(const Stroke& grid) {
    std::vector<float> ys;
    for (std::size_t i = 0; i < grid.points.size(); i += 2)
        ys.push_back(grid.points[i].y);
    return ys;
}
} // namespace

TEST(GraphView, GridOfAHundredPointViewSitsOnHalfPixels) {
    GraphView view(Rect(0, 0, 300, 100));
    auto s = strokes(view.displayList());
    ASSERT_EQ(s.size(), 5u); // grid, centre line, three traces
    // Lines every 10 points, shifted by 0.5 onto half pixels; 50 is left out of the grid and drawn
    // on its own as the centre line.
    EXPECT_EQ(gridHeights(s[0]),
              (std::vector<float>{10.5f, 20.5f, 30.5f, 40.5f, 60.5f, 70.5f, 80.5f, 90.5f}));
    EXPECT_EQ(s[0].color, Color::white(0.6f));
    EXPECT_EQ(s[0].width, 1.0f);
    EXPECT_EQ(gridHeights(s[1]), std::vector<float>{50.5f});
    EXPECT_EQ(s[1].color, Color::white(0.25f));
    EXPECT_EQ(s[1].points[1].x, 300.0f);
}

TEST(GraphView, NewViewDrawsThreeFlatTracesBlueLastWithoutAntialiasing) {
    GraphView view(Rect(0, 0, 300, 100));
    auto s = strokes(view.displayList());
    const Color expected[3] = {Color::rgb(1, 0, 0), Color::rgb(0, 1, 0), Color::rgb(0, 0, 1)};
    for (int c = 0; c < 3; ++c) {
        const Stroke& trace = s[2 + c];
        EXPECT_EQ(trace.color, expected[c]);
        EXPECT_EQ(trace.width, 2.0f);
        EXPECT_FALSE(trace.antialias);
        ASSERT_EQ(trace.points.size(), 150u);
        for (const auto& p : trace.points)
            EXPECT_EQ(p.y, 50.0f);
        EXPECT_EQ(trace.points.front().x, 0.0f);
        EXPECT_EQ(trace.points.back().x, 300.0f);
    }
    // The view turns antialiasing back on after the traces.
    EXPECT_EQ(view.displayList().ops().back().kind, Kind::SetAntialiasing);
    EXPECT_EQ(view.displayList().ops().back().a, 1.0f);
}

// Heights follow y = h/2 − v·h/256: for h = 100, 64 gives 50 − 25 = 25 and −64 gives 75.
TEST(GraphView, ConstantSampleSitsAQuarterAboveOnAndBelowTheCentre) {
    GraphView view(Rect(0, 0, 300, 100));
    // Filling all 150 slots makes the whole trace the constant.
    for (int i = 0; i < 150; ++i)
        view.updateHistoryWithXYZ(64, 0, -64);
    auto s = strokes(view.displayList());
    EXPECT_EQ(s[2].points[75].y, 25.0f);
    EXPECT_EQ(s[3].points[75].y, 50.0f);
    EXPECT_EQ(s[4].points[75].y, 75.0f);
}

TEST(GraphView, RingKeepsTheLast150SamplesOldestLeft) {
    GraphView view(Rect(0, 0, 149, 256));
    for (int i = 1; i <= 151; ++i)
        view.updateHistoryWithXYZ(i, 0, 0);
    // The 151st sample wraps the ring, overwriting slot 0, so the next index is 1.
    EXPECT_EQ(view.nextIndex(), 1u);
    auto s = strokes(view.displayList());
    // y = 128 − value for a 256-point view: the leftmost is sample 2, the rightmost 151.
    EXPECT_EQ(s[2].points.front().y, 128.0f - 2.0f);
    EXPECT_EQ(s[2].points.back().y, 128.0f - 151.0f);
    // With a width of 149 the 150 points step by one.
    EXPECT_EQ(s[2].points[1].x, 1.0f);
}

TEST(GraphView, StoringASampleAsksForARedraw) {
    GraphView view(Rect(0, 0, 300, 100));
    // Building the display list clears the redraw flag, so the check starts from false.
    view.displayList();
    EXPECT_FALSE(view.needsDisplay());
    auto before = view.changeCount();
    view.updateHistoryWithXYZ(1, 2, 3);
    EXPECT_TRUE(view.needsDisplay());
    EXPECT_GT(view.changeCount(), before);
}
