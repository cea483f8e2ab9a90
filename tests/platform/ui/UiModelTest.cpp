/*
 * Exercises the UI model through its public calls: sliders and switches, a table built from a data
 * source, a map's annotations and pin views, autoresizing, layer changes and animation blocks, tap
 * recognisers, modal presentation, windows and their root controllers, interface loading from
 * text, and shake-to-undo. Presentation, dismissal and their completions are queued rather than
 * done inside the call, so those tests drain the main run loop before checking the result. Tests
 * that read the application's windows, visible controller or alerts first set up a
 * PlatformEnvironment. Delegates and data sources are passed as raw pointers to objects that live
 * for the whole test.
 */
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/maps/MapView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillet;

namespace {

TEST(Slider, KeepsItsValueInsideTheRange) {
    struct Case {
        float value, expected;
    } cases[] = {{0.0f, 1.0f}, {37.516f, 37.516f}, {100.0f, 100.0f}, {250.0f, 100.0f}};
    for (const auto& c : cases) {
        Slider slider;
        slider.setMinimumValue(1);
        slider.setMaximumValue(100);
        slider.setValue(c.value);
        EXPECT_EQ(slider.value(), c.expected) << c.value;
    }
}

TEST(Slider, AContinuousSliderReportsEveryMoveAnotherOnlyTheRelease) {
    for (bool continuous : {true, false}) {
        Slider slider;
        slider.setMaximumValue(30);
        slider.setContinuous(continuous);
        int calls = 0;
        // Counts the actions the slider sends, so the test can compare continuous and
        // non-continuous sliders.
        slider.addAction([&](View*) { ++calls; });
        slider.userMoved(5, false);
        slider.userMoved(6, false);
        slider.userMoved(7, true);
        // A continuous slider reports all three moves; otherwise only the move whose second
        // argument is true is reported. The value is 7 either way.
        EXPECT_EQ(calls, continuous ? 3 : 1);
        EXPECT_EQ(slider.value(), 7);
    }
}

TEST(Switch, OnlyTheUsersChangeSendsActions) {
    Switch toggle;
    int calls = 0;
    toggle.addAction([&](View*) { ++calls; });
    // A change made in code sends no action, even though it changes the state.
    toggle.setOn(true);
    EXPECT_EQ(calls, 0);
    toggle.userSetOn(false);
    // The first call turns the switch off and sends an action; the second finds it already off and
    // sends nothing.
    toggle.userSetOn(false); // no change, no action
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(toggle.isOn());
}

// A settings-like table: section s has s + 1 rows, each a subtitle cell tagged 100s + r.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSectionsInTableView(TableView&) override { return sections; }
    int tableViewNumberOfRowsInSection(TableView&, int section) override { return section + 1; }
    std::string tableViewTitleForHeaderInSection(TableView&, int section) override {
        // Only section 0 has a header title, so the table's height includes a single header.
        return section == 0 ? "First" : "";
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  IndexPath path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        // Counts the cells that come from the reuse queue instead of being created, which the
        // reload check at the end relies on.
        if (cell) ++reused;
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
        cell->setTag(100 * path.section + path.row);
        cell->textLabel()->setText("row");
        return cell;
    }
    float tableViewHeightForRowAtIndexPath(TableView&, IndexPath) override { return 60; }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath path) override {
        selected.push_back(path);
    }
    int sections = 3;
    int reused = 0;
    std::vector<IndexPath> selected;
};

TEST(TableView, BuildsRowsFindsCellsByTagAndReusesThem) {
    Rows rows;
    TableView table(Rect(0, 0, 320, 200));
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.reloadData();
    EXPECT_EQ(table.numberOfSections(), 3);
    EXPECT_EQ(table.numberOfRowsInSection(2), 3);
    // Sections of 1, 2 and 3 rows make 6 rows of 60 points below the one header.
    EXPECT_EQ(table.contentHeight(), TableView::kHeaderHeight + 6 * 60);
    // Tag 201 is 100 × section 2 + row 1.
    auto* cell = dynamic_cast<TableViewCell*>(table.viewWithTag(201));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(table.indexPathForCell(cell), (IndexPath{2, 1}));
    // The subtitle style gives the cell a detail label.
    ASSERT_NE(cell->detailTextLabel(), nullptr);

    // 200 points show the header and the first three rows (the third one partly).
    auto visible = table.indexPathsForVisibleRows();
    // The rows shown are (0, 0), (1, 0) and (1, 1); section 1 has no title and so adds no header
    // height.
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_EQ(visible.back(), (IndexPath{1, 1}));

    // Tapping a cell selects it and passes its index path to the delegate.
    cell->tap();
    EXPECT_EQ(rows.selected, std::vector<IndexPath>{(IndexPath{2, 1})});
    EXPECT_TRUE(cell->isSelected());
    table.deselectRowAtIndexPath({2, 1}, true);
    EXPECT_FALSE(cell->isSelected());

    rows.sections = 2;
    table.reloadData();
    // The first build found an empty queue. The rebuild with 2 sections needs 1 + 2 = 3 cells, and
    // each of them comes from the queue.
    EXPECT_EQ(rows.reused, 3);
    // Section 2 no longer exists, so no cell carries tag 201.
    EXPECT_EQ(table.viewWithTag(201), nullptr);
}

TEST(TableViewCell, TheAccessoryIsASubviewAtTheRightEdge) {
    TableViewCell cell(TableViewCellStyle::Subtitle, "Cell");
    cell.setFrame(Rect(0, 0, 320, 60));
    auto toggle = std::make_shared<Switch>(Rect(0, 0, 0, 0));
    cell.addSubview(toggle);
    // The toggle is already a subview, and setting it as the accessory must not add it a second
    // time.
    cell.setAccessoryView(toggle);
    EXPECT_EQ(toggle->superview(), &cell);
    EXPECT_EQ(std::count(cell.subviews().begin(), cell.subviews().end(), toggle), 1);
    // The accessory is moved to the right edge of the 320-point cell.
    EXPECT_GT(toggle->frame().x(), 200);
}

struct Pin : MapAnnotation {
    // Only the latitude varies, which is enough to tell pins apart in the tests.
    explicit Pin(double lat) : lat(lat) {}
    Coordinate coordinate() const override { return {lat, 0}; }
    std::string title() const override { return "pin"; }
    double lat;
};

TEST(MapView, KeepsAnnotationsOnceEachInTheOrderFirstAdded) {
    MapView map(Rect(0, 0, 320, 400));
    auto a = std::make_shared<Pin>(1), b = std::make_shared<Pin>(2), c = std::make_shared<Pin>(3);
    map.addAnnotations({a});
    map.addAnnotations({a, b});
    // Annotations already present are skipped, so three calls with overlapping lists leave a, b, c
    // once each.
    map.addAnnotations({a, b, c});
    ASSERT_EQ(map.annotations().size(), 3u);
    EXPECT_EQ(map.annotations()[0], a);
    EXPECT_EQ(map.annotations()[2], c);
    map.removeAnnotation(b.get());
    EXPECT_EQ(map.annotations().size(), 2u);
    EXPECT_EQ(map.annotations()[1], c);
    // A removed annotation that is added again goes to the end, not back to its old place.
    map.addAnnotation(b);
    EXPECT_EQ(map.annotations()[2], b);
}

struct Selections : MapViewDelegate {
    std::shared_ptr<PinAnnotationView> mapViewViewForAnnotation(MapView& map,
                                                                MapAnnotation&) override {
        auto view = map.dequeueReusableAnnotationViewWithIdentifier("AnnotationViewIdentifier");
        // Reuses a queued view with this identifier when there is one, and creates one otherwise.
        if (!view) view = std::make_shared<PinAnnotationView>(nullptr, "AnnotationViewIdentifier");
        view->setPinColor(PinColor::Purple);
        view->setCanShowCallout(true);
        return view;
    }
    void mapViewDidSelectAnnotationView(MapView&, PinAnnotationView& view) override {
        // Records the latitude of the selected view's annotation, so the test can tell which pin
        // was selected.
        latitudes.push_back(view.annotation()->coordinate().latitude);
    }
    std::vector<double> latitudes;
};

TEST(MapView, PinViewsComeFromTheDelegateAndSelectionsAreReported) {
    MapView map;
    Selections delegate;
    map.setDelegate(&delegate);
    auto a = std::make_shared<Pin>(51.5);
    map.addAnnotation(a);
    // The map asks the delegate for the view, so the purple colour set there must show up here.
    PinAnnotationView* view = map.viewForAnnotation(a.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pinColor(), PinColor::Purple);
    map.selectAnnotation(a.get(), true);
    EXPECT_TRUE(view->isSelected());
    EXPECT_EQ(delegate.latitudes, std::vector<double>{51.5});
    // The map keeps whether its last region change was animated, along with the new region.
    map.setRegion({{51.5, 0}, {0.01, 0.01}}, true);
    EXPECT_TRUE(map.lastRegionChangeAnimated());
    EXPECT_EQ(map.region().span.latitudeDelta, 0.01);
}

TEST(View, AutoresizingFollowsTheSuperviewsSize) {
    struct Case {
        int mask;
        Rect expected;
    } cases[] = {
        {AutoresizingNone, Rect(10, 10, 100, 50)},
        {AutoresizingFlexibleWidth, Rect(10, 10, 200, 50)},
        {AutoresizingFlexibleLeftMargin, Rect(110, 10, 100, 50)},
        {AutoresizingFlexibleHeight | AutoresizingFlexibleTopMargin, Rect(10, 60, 100, 100)},
    };
    for (const auto& c : cases) {
        View parent(Rect(0, 0, 200, 200));
        auto child = std::make_shared<View>(Rect(10, 10, 100, 50));
        child->setAutoresizingMask(c.mask);
        parent.addSubview(child);
        parent.setFrame(Rect(0, 0, 300, 300));
        EXPECT_EQ(child->frame(), c.expected) << c.mask;
    }
}

TEST(View, LayerChangesMarkTheViewAndAnimationBlocksCarryTheirDuration) {
    View view(Rect(0, 0, 100, 100));
    auto shadow = std::make_shared<Layer>();
    auto before = view.changeCount();
    // Inserting a sublayer and changing a sublayer's colours each raise the view's change count.
    view.layer().insertSublayer(shadow, 0);
    EXPECT_GT(view.changeCount(), before);
    before = view.changeCount();
    shadow->setColors({Color::white(0, 0.5f), Color::white(0, 0)});
    EXPECT_GT(view.changeCount(), before);

    Animation::animateWithDuration(Duration(0.4), [&] { view.setAlpha(0); });
    // An animation block records its duration on the views it changes.
    EXPECT_EQ(view.animationDuration(), Duration(0.4));
    // With actions disabled in this transaction, the next block leaves the view's animation
    // duration at zero.
    LayerTransaction::begin();
    LayerTransaction::setDisableActions(true);
    Animation::animateWithDuration(Duration(0.4), [&] { shadow->setFrame(Rect(0, 5, 100, 90)); });
    LayerTransaction::commit();
    EXPECT_EQ(view.animationDuration(), Duration::zero());
}

TEST(View, TapRecognisersTakeTheTap) {
    Button button;
    int actions = 0, taps = 0;
    button.addAction([&](View*) { ++actions; });
    // With no recogniser attached, a tap sends the button's action.
    button.tap();
    EXPECT_EQ(actions, 1);
    auto recognizer = std::make_shared<TapGestureRecognizer>([&](View&) { ++taps; });
    recognizer->setNumberOfTapsRequired(2);
    button.addGestureRecognizer(recognizer);
    button.tap();
    button.tap();
    // Once a double-tap recogniser is attached, it takes both taps as one recognised tap, and the
    // button's action is not sent.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(actions, 1);
}

// Writes each lifecycle call into a vector owned by the test, so the test can check their order.
class Screen : public ViewController {
public:
    explicit Screen(std::vector<std::string>* calls) : calls_(calls) {}
    void viewDidLoad() override { calls_->push_back("load"); }
    void viewDidAppear(bool) override { calls_->push_back("appear"); }
    void viewWillDisappear(bool) override { calls_->push_back("willDisappear"); }
    void viewDidDisappear(bool) override { calls_->push_back("disappear"); }

private:
    std::vector<std::string>* calls_;
};

TEST(ViewController, ModalPresentationCompletesOnTheMainRunLoopInTheSameWindow) {
    PlatformEnvironment environment;
    std::vector<std::string> mainCalls, flipCalls;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto main = std::make_shared<Screen>(&mainCalls);
    window->addSubview(main->view());
    window->makeKeyAndVisible();
    main->setVisible(true, false);
    auto flip = std::make_shared<Screen>(&flipCalls);
    flip->setModalTransitionStyle(ModalTransitionStyle::FlipHorizontal);

    main->presentModalViewController(flip, Animated::Yes);
    // Presenting loads the new screen's view at once, but the screen appears only when the run
    // loop runs.
    EXPECT_EQ(flipCalls, std::vector<std::string>{"load"}); // not shown inside the call
    RunLoop::main().drainTasks();
    EXPECT_EQ(flipCalls, (std::vector<std::string>{"load", "appear"}));
    EXPECT_EQ(flip->view()->superview(), window.get());
    // The view is added to the presenter's own window and carries the transition style that was
    // set before presenting.
    EXPECT_EQ(flip->view()->transition(), ViewTransition::FlipHorizontal);
    EXPECT_EQ(Application::shared().visibleController(), flip.get());

    flip->dismissModalViewController(Animated::Yes);
    RunLoop::main().drainTasks();
    // Dismissing takes the view out of the window, and the presenting screen appears again.
    EXPECT_EQ(flip->view()->superview(), nullptr);
    EXPECT_EQ(flipCalls.back(), "disappear");
    EXPECT_EQ(mainCalls.back(), "appear");
    EXPECT_EQ(Application::shared().visibleController(), main.get());
}

TEST(ViewController, PresentationAndDismissalRunTheirCompletionsWhenDone) {
    PlatformEnvironment environment(TimeSource::System);
    std::vector<std::string> mainCalls, sheetCalls, order;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto main = std::make_shared<Screen>(&mainCalls);
    window->addSubview(main->view());
    window->makeKeyAndVisible();
    main->setVisible(true, false);
    auto sheet = std::make_shared<Screen>(&sheetCalls);
    main->presentModalViewController(sheet, Animated::Yes, [&] {
        order.push_back(sheet->isVisible() ? "presented" : "presented too early");
    });
    // Even an animated presentation does not run its completion inside the call.
    EXPECT_TRUE(order.empty());
    RunLoop::main().drainTasks();
    sheet->dismissModalViewController(Animated::No, [&] {
        order.push_back(main->isVisible() ? "dismissed" : "dismissed too early");
    });
    // A dismissal without animation still defers its completion to the run loop.
    EXPECT_EQ(order.size(), 1u);
    RunLoop::main().drainTasks();
    EXPECT_EQ(order, (std::vector<std::string>{"presented", "dismissed"}));
    // Leaves the main screen marked as not visible when the test ends.
    main->setVisible(false, false);
}

TEST(Window, TheApplicationListsWindowsWhileTheyLiveAndFollowsTheKeyWindow) {
    PlatformEnvironment environment(TimeSource::System);
    auto& app = Application::shared();
    auto first = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto second = std::make_shared<Window>(Rect(0, 0, 320, 480));
    // The second window sits at a higher level and never becomes visible, yet it can still take
    // the key.
    second->setWindowLevel(WindowLevel::StatusBar);
    first->makeKeyAndVisible();
    second->makeKeyWindow();
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_FALSE(first->isKeyWindow());
    // Counts how many times the given window appears in the application's window list.
    auto count = [&](Window* w) {
        auto windows = app.windows();
        return std::count_if(windows.begin(), windows.end(),
                             [w](const std::shared_ptr<Window>& x) { return x.get() == w; });
    };
    EXPECT_EQ(count(first.get()), 1);
    EXPECT_EQ(count(second.get()), 1);
    second->resignKeyWindow();
    // Resigning leaves no key window at all; the key does not pass to the other window.
    EXPECT_EQ(app.keyWindow(), nullptr);
    second->makeKeyWindow();
    auto changes = app.changeCount();
    Window* gone = second.get();
    // Releasing the last reference takes the window out of the list and clears the key window, and
    // the change count rises.
    second.reset(); // the application does not keep it
    EXPECT_EQ(count(gone), 0);
    EXPECT_EQ(app.keyWindow(), nullptr);
    EXPECT_GT(app.changeCount(), changes);
    first->makeKeyWindow();
    EXPECT_TRUE(first->isKeyWindow());
}

TEST(Window, TheRootViewControllerFillsTheWindowAndHandsTheScreenBackWhenItGoes) {
    PlatformEnvironment environment(TimeSource::System);
    auto& app = Application::shared();
    std::vector<std::string> mainCalls, rootCalls;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto main = std::make_shared<Screen>(&mainCalls);
    window->addSubview(main->view());
    window->makeKeyAndVisible();
    main->setVisible(true, false);

    auto top = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto root = std::make_shared<Screen>(&rootCalls);
    top->setRootViewController(root);
    EXPECT_EQ(top->rootViewController(), root.get());
    // Setting the root controller adds its view to the window and sizes it to fill the window's
    // frame.
    EXPECT_EQ(root->view()->superview(), top.get());
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 480));
    // The most recently shown window decides which controller is visible.
    EXPECT_EQ(app.visibleController(), root.get());

    // A screen presented over the root and dismissed again leaves the root on screen.
    auto sheet = std::make_shared<Screen>(&rootCalls);
    root->presentModalViewController(sheet, Animated::No);
    RunLoop::main().drainTasks();
    EXPECT_EQ(app.visibleController(), sheet.get());
    sheet->dismissModalViewController(Animated::No);
    RunLoop::main().drainTasks();
    EXPECT_EQ(app.visibleController(), root.get());

    // Clearing the root takes its view out and marks it not visible, and the visible controller
    // falls back to the screen in the first window.
    top->setRootViewController(nullptr);
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(app.visibleController(), main.get());
    main->setVisible(false, false);
}

class Owner : public ViewController {
public:
    Owner() {
        // Registers a binding named "level" for the slider member and an action named "changed:",
        // so the loader can resolve those names in its text.
        outlet("level", level);
        action("changed:", [](View*) {});
    }
    std::shared_ptr<Slider> level;
};

TEST(InterfaceLoader, BuildsControlsAndNamesWhatItCannotBind) {
    Owner owner;
    auto root = InterfaceLoader::loadFromText(
        R"({"subviews": [{"class": "Slider", "outlet": "level", "action": "changed:",
            "minimumValue": 1, "maximumValue": 30, "value": 0}]})",
        owner, "test.json");
    ASSERT_NE(owner.level, nullptr);
    // The text's value of 0 is below the minimum of 1, so the slider holds 1.
    EXPECT_EQ(owner.level->value(), 1);

    struct Case {
        const char* json;
        const char* named;
    } cases[] = {
        {R"({"outlet": "missing"})", "outlet \"missing\""},
        {R"({"class": "Switch", "action": "nothing:"})", "action \"nothing:\""},
        {R"({"class": "Label", "outlet": "level"})", "cannot hold a Label"},
    };
    for (const auto& c : cases) {
        Owner other;
        try {
            InterfaceLoader::loadFromText(c.json, other, "test.json");
            // Reached only if the load did not throw.
            ADD_FAILURE() << c.json;
        } catch (const InterfaceLoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

// A screen that can become first responder and keeps an undo manager.
class Editor : public ViewController {
public:
    bool canBecomeFirstResponder() const override { return true; }
    // Returns the editor's own undo manager, which shake-to-undo offers while the editor is first
    // responder.
    UndoManager* undoManager() override { return &undo; }
    UndoManager undo;
};

TEST(Shake, OffersTheUndoAndUndoesOnlyOnUndo) {
    PlatformEnvironment environment(TimeSource::System);
    auto& app = Application::shared();
    auto editor = std::make_shared<Editor>();
    int undone = 0;
    editor->undo.registerUndo([&] { ++undone; });
    editor->undo.setActionName("Typing");
    ASSERT_TRUE(editor->becomeFirstResponder());

    app.setApplicationSupportsShakeToEdit(false);
    // With shake-to-edit off, a shake shows no alert even though there is something to undo.
    app.motionShake();
    EXPECT_TRUE(app.visibleAlerts().empty()); // shake-to-edit off: nothing

    app.setApplicationSupportsShakeToEdit(true);
    app.motionShake();
    ASSERT_EQ(app.visibleAlerts().size(), 1u);
    // The alert's title is "Undo" followed by the action name.
    EXPECT_EQ(app.visibleAlerts()[0]->title(), "Undo Typing");
    // Button 0 cancels, and the undo stays available.
    app.visibleAlerts()[0]->dismissWithClickedButtonIndex(0); // Cancel
    EXPECT_EQ(undone, 0);
    EXPECT_TRUE(editor->undo.canUndo());

    // The screen goes away while its offer is shown: "Undo" then does nothing.
    app.motionShake();
    ASSERT_EQ(app.visibleAlerts().size(), 1u);
    auto offer = app.visibleAlerts()[0];
    // The screen that owns the undo manager is released while its offer is still shown.
    editor.reset();
    offer->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(undone, 0);

    auto next = std::make_shared<Editor>();
    next->undo.registerUndo([&] { ++undone; });
    next->becomeFirstResponder();
    app.motionShake();
    ASSERT_EQ(app.visibleAlerts().size(), 1u);
    // An action without a name gives the bare title "Undo".
    EXPECT_EQ(app.visibleAlerts()[0]->title(), "Undo"); // an action without a name
    // Button 1 performs the undo.
    app.visibleAlerts()[0]->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(undone, 1);
    // With nothing left to undo, a shake shows no alert.
    app.motionShake(); // nothing left to undo
    EXPECT_TRUE(app.visibleAlerts().empty());
    // Resigns and turns shake-to-edit off again, so neither stays set after the test.
    next->resignFirstResponder();
    app.setApplicationSupportsShakeToEdit(false);
}

} // namespace
