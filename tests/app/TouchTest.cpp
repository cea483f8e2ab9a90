// Every control a person sees on the meter's screens is one they can touch, and nothing of a
// screen under another can be.
#include "AppFixture.h"

#include "app/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HitTesting.h"
#include "platform/ui/TableView.h"

#include <functional>

using namespace quillet;
using namespace quillet::testing;

namespace {

class Touch : public AppFixture {
protected:
    // The controls in `view`'s tree that are shown, with the reach of each.
    std::vector<std::pair<Control*, Reach>> shownControls(View& view) {
        std::vector<std::pair<Control*, Reach>> found;
        std::function<void(View&)> walk = [&](View& v) {
            if (v.isHidden() || v.alpha() <= 0.01f) return;
            if (auto* control = dynamic_cast<Control*>(&v)) found.push_back({control, reachOf(v)});
            for (const auto& child : v.subviews())
                walk(*child);
        };
        walk(view);
        return found;
    }
    static std::string name(Control* c) {
        if (!c->outletName().empty()) return c->outletName();
        if (auto* b = dynamic_cast<Button*>(c)) return b->currentTitle();
        return std::string(c->className()) + " in " + std::to_string(c->superview()->tag());
    }
    void expectAllTouchable(View& view, const char* screenName) {
        auto controls = shownControls(view);
        EXPECT_FALSE(controls.empty()) << screenName;
        for (auto [control, reach] : controls)
            EXPECT_EQ(reach, Reach::Touchable) << screenName << ": " << name(control);
    }
};

TEST_F(Touch, EveryShownControlOfEachScreenCanBeTouched) {
    launch();
    auto& defaults = UserDefaults::standardUserDefaults();
    expectAllTouchable(*screen->view(), "main screen");
    screen->showData(nullptr);
    expectAllTouchable(*screen->view(), "main screen with the log");
    screen->showData(nullptr);

    defaults.setBool(true, prefs::kThreshholdIs);
    defaults.setBool(true, prefs::kReadAutoIs);
    screen->settingsViewAction();
    advance(0.1);
    View& settings = *screen->settingView()->view();
    // Under the settings screen nothing of the main screen can be touched.
    for (auto [control, reach] : shownControls(*screen->view()))
        EXPECT_EQ(reach, Reach::Covered) << name(control);
    // The rows below the table's edge come within reach as it scrolls.
    TableView& table = *screen->settingView()->myTableView;
    ASSERT_GT(table.contentHeight(), table.frame().height());
    for (float wanted : {0.0f, table.contentHeight()}) {
        table.setContentOffset(wanted); // kept within the content
        float offset = table.contentOffset();
        for (auto [control, reach] : shownControls(settings)) {
            // Whether some of the control lies inside the table's visible part.
            auto* cell = dynamic_cast<TableViewCell*>(control->superview());
            bool shows = !cell || [&] {
                float top = cell->frame().y() + control->frame().y();
                float bottom = top + control->frame().height();
                return bottom > offset && top < offset + table.frame().height();
            }();
            EXPECT_EQ(reach, shows ? Reach::Touchable : Reach::OffScreen)
                << "settings at " << offset << ": " << name(control);
        }
    }
    screen->settingView()->done();
    advance(0.1);
    expectAllTouchable(*screen->view(), "main screen again");

    screen->map();
    advance(0.1);
    expectAllTouchable(*screen->mapViewController()->view(), "map");
    screen->mapViewController()->done();
    advance(0.1);

    screen->showInfo();
    advance(0.1);
    expectAllTouchable(*screen->presentedViewController()->view(), "info");
}

} // namespace
