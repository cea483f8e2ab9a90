// What a person could touch: the cases where a view is there in the model but out of reach.
#include "platform/ui/HitTesting.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillet;

namespace {

// A window with a screen (below the status bar) holding the target button at (10, 30) on the
// screen, 100 × 40 points.
struct Scene {
    // The screen starts 20 points down the window, so the button's frame of (10, 10) in the screen
    // puts it at (10, 30) to (110, 70) in window points.
    Scene() {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        screen = std::make_shared<View>(Rect(0, 20, 320, 460));
        target = std::make_shared<Button>(Rect(10, 10, 100, 40));
        screen->addSubview(target);
        window->addSubview(screen);
        // The window must be shown, because a hidden window makes its views Hidden, as the "its
        // window hidden" case checks.
        window->makeKeyAndVisible();
    }
    // Hides every window this scene showed, so none is left visible over the next case's scene.
    ~Scene() {
        for (auto& w : extraWindows)
            w->setHidden(true);
        window->setHidden(true);
    }
    // A view over the screen, added after it (so in front), at `frame` in window points.
    std::shared_ptr<View> cover(Rect frame) {
        auto view = std::make_shared<View>(frame);
        // Added last to the window, so it is drawn in front of the screen and its button.
        window->addSubview(view);
        return view;
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<View> screen;
    std::shared_ptr<Button> target;
    std::vector<std::shared_ptr<Window>> extraWindows;
};

TEST(HitTesting, OnlyWhatAPersonCouldTouchIsTouchable) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> setUp;
        Reach expected;
    };
    // An alpha of 0.005 counts as hidden while 0.05 does not, so the cutoff lies between them. A
    // frame reaching past the 320-point edge stays touchable as long as part of it is inside.
    const Case cases[] = {
        {"a plain button", [](Scene&) {}, Reach::Touchable},
        {"hidden", [](Scene& s) { s.target->setHidden(true); }, Reach::Hidden},
        {"its screen hidden", [](Scene& s) { s.screen->setHidden(true); }, Reach::Hidden},
        {"nearly transparent", [](Scene& s) { s.target->setAlpha(0.005f); }, Reach::Hidden},
        {"faint but visible", [](Scene& s) { s.target->setAlpha(0.05f); }, Reach::Touchable},
        {"its screen transparent", [](Scene& s) { s.screen->setAlpha(0); }, Reach::Hidden},
        {"its window hidden", [](Scene& s) { s.window->setHidden(true); }, Reach::Hidden},
        {"its screen takes no touches",
         [](Scene& s) { s.screen->setUserInteractionEnabled(false); }, Reach::TakesNoTouches},
        {"disabled", [](Scene& s) { s.target->setEnabled(false); }, Reach::Disabled},
        {"outside the window", [](Scene& s) { s.target->setFrame(Rect(330, 10, 100, 40)); },
         Reach::OffScreen},
        {"below the window", [](Scene& s) { s.target->setFrame(Rect(10, 470, 100, 40)); },
         Reach::OffScreen},
        {"partly outside the window", [](Scene& s) { s.target->setFrame(Rect(300, 10, 100, 40)); },
         Reach::Touchable},
        {"of no size", [](Scene& s) { s.target->setFrame(Rect(10, 10, 0, 0)); }, Reach::OffScreen},
        {"outside its superview's bounds",
         [](Scene& s) {
             // The box is 5 × 5 points at the screen's origin, and the button's frame starting at
             // (10, 10) lies wholly outside the box's bounds.
             auto box = std::make_shared<View>(Rect(0, 0, 5, 5));
             s.screen->addSubview(box);
             box->addSubview(s.target);
         },
         Reach::OffScreen},
        {"in no window",
         [](Scene& s) {
             auto loose = std::make_shared<View>(Rect(0, 0, 320, 480));
             // The button is moved into a view that no window holds.
             loose->addSubview(s.target);
         },
         Reach::OffScreen},
        {"under a screen presented over it", [](Scene& s) { s.cover(Rect(0, 20, 320, 460)); },
         Reach::Covered},
        {"under a hidden view", [](Scene& s) { s.cover(Rect(0, 20, 320, 460))->setHidden(true); },
         Reach::Touchable},
        {"under a view that lets touches through",
         [](Scene& s) { s.cover(Rect(0, 20, 320, 460))->setUserInteractionEnabled(false); },
         Reach::Touchable},
        {"under a transparent view", [](Scene& s) { s.cover(Rect(0, 20, 320, 460))->setAlpha(0); },
         Reach::Touchable},
        {"half covered", [](Scene& s) { s.cover(Rect(0, 0, 60, 480)); }, Reach::Touchable},
        {"covered in two halves",
         [](Scene& s) {
             s.cover(Rect(0, 0, 60, 480));
             s.cover(Rect(60, 0, 260, 50));
             s.cover(Rect(60, 50, 260, 430));
         },
         Reach::Covered},
        {"behind a view drawn before it",
         [](Scene& s) {
             auto under = std::make_shared<View>(Rect(0, 0, 320, 460));
             // Index 0 puts the view behind the button among the screen's subviews, so it hides
             // nothing.
             s.screen->insertSubview(under, 0);
         },
         Reach::Touchable},
        {"its own subview over all of it",
         [](Scene& s) { s.target->addSubview(std::make_shared<View>(Rect(0, 0, 100, 40))); },
         Reach::Touchable},
        {"under a window of a higher level",
         [](Scene& s) {
             // The banner covers y 0 to 100, which includes the button's y 30 to 70.
             auto banner = std::make_shared<Window>(Rect(0, 0, 320, 100));
             banner->setWindowLevel(WindowLevel::StatusBar);
             s.extraWindows.push_back(banner);
             banner->makeKeyAndVisible();
             // Making the lower window key again does not lift it above the higher level.
             s.window->makeKeyAndVisible(); // key again, still below the banner
         },
         Reach::Covered},
        {"over a window of a lower level shown later",
         [](Scene& s) {
             // The scene's window is raised first, so the window shown afterwards, at the default
             // level, stays below it.
             s.window->setWindowLevel(WindowLevel::StatusBar);
             auto low = std::make_shared<Window>(Rect(0, 0, 320, 480));
             s.extraWindows.push_back(low);
             low->makeKeyAndVisible();
         },
         Reach::Touchable},
        {"under an alert",
         [](Scene&) { std::make_shared<AlertView>("Title", "", nullptr, "OK")->show(); },
         Reach::UnderAlert},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh environment and scene, so no state from one case carries into the
        // next.
        PlatformEnvironment environment(TimeSource::System);
        Scene scene;
        c.setUp(scene);
        EXPECT_EQ(reachOf(*scene.target), c.expected) << c.name;
    }
}

// Ten rows of 60 points in a table 200 points high.
class TenRows : public TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 10; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                  IndexPath path) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
        cell->setTag(100 + path.row);
        return cell;
    }
};

TEST(HitTesting, RowsScrolledOutOfATableAreOutOfReach) {
    Scene scene;
    TenRows rows;
    // The table shows content from 0 to 200. With 60-point rows, rows 0 to 3 show at offset 0, row
    // 3 only partly (180 to 240). At offset 250 the visible content runs from 250 to 450, so row 4
    // (240 to 300) shows, while rows 0 and 3 are above it.
    auto table = std::make_shared<TableView>(Rect(0, 100, 320, 200));
    table->setRowHeight(60);
    table->setDataSource(&rows);
    table->reloadData();
    scene.screen->addSubview(table);
    struct Case {
        float offset;
        int tag;
        Reach expected;
    } cases[] = {
        {0, 100, Reach::Touchable},   {0, 103, Reach::Touchable}, // rows 0 to 3 show
        {0, 104, Reach::OffScreen},   {250, 104, Reach::Touchable},
        {250, 100, Reach::OffScreen}, {250, 103, Reach::OffScreen},
    };
    for (const auto& c : cases) {
        table->setContentOffset(c.offset);
        // The cell is looked up by the tag its data source gave it (100 + row) and dereferenced
        // unchecked; every tag in the cases names a row that exists.
        EXPECT_EQ(reachOf(*table->viewWithTag(c.tag)), c.expected)
            << "row " << c.tag - 100 << " at offset " << c.offset;
    }
}

} // namespace
