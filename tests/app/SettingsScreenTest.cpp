/*
 * Exercises the settings screen through AppFixture. Each test launches the app, opens the screen
 * over the main screen, and drives its switches, sliders and table the way a user would. It then
 * checks the rows per section, the cells' texts and controls, the user defaults and the
 * preferences file on disk. Turning the threshold and auto-reading switches on adds rows to
 * sections 2 and 3, and the sliders write their value at every movement. Closing the screen
 * applies the settings to the main screen. Standalone tests cover the shadow bands of
 * ShadowedTableView, GradientView's colours and the AutoSleep cell.
 */
#include "AppFixture.h"

#include "app/AutoSleep.h"
#include "app/GradientView.h"
#include "app/Preferences.h"
#include "app/ShadowedTableView.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

using namespace quillet;
using namespace quillet::testing;

namespace {
// Every helper below goes through screen->settingView(), so open() must have run first; table()
// and detail() dereference the controller without checking it.
class SettingsScreen : public AppFixture {
protected:
    // Opens the settings screen over the main screen.
    SettingsViewController& open() {
        screen->settingsViewAction();
        // The presentation is animated, so the run loop is advanced before the controller is
        // looked up and its visibility checked.
        advance(0.1);
        SettingsViewController* settings = screen->settingView();
        EXPECT_TRUE(settings && settings->isVisible());
        return *settings;
    }
    TableView& table() { return *screen->settingView()->myTableView; }
    // One entry per section; a fresh table gives {1, 1, 1, 1, 0}, four one-row sections and an
    // empty fifth.
    std::vector<int> rowCounts() {
        std::vector<int> counts;
        for (int s = 0; s < table().numberOfSections(); ++s)
            counts.push_back(table().numberOfRowsInSection(s));
        return counts;
    }
    TableViewCell& cell(int section, int row) {
        TableViewCell* c = table().cellForRowAtIndexPath({section, row});
        // The streamed section and row tell which cell was missing when the lookup fails.
        EXPECT_NE(c, nullptr) << section << "," << row;
        return *c;
    }
    std::string detail(int section, int row) {
        return cell(section, row).detailTextLabel()->text();
    }
    UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
    // The value the preferences file holds once written.
    Value stored(const char* key) {
        // Synchronizing first writes the in-memory defaults to disk, so the file read next
        // reflects every change made so far; a missing file or key yields an empty Value.
        defaults().synchronize();
        auto file = PropertyList::readFile(preferencesFile());
        const Value* v = file ? file->find(key) : nullptr;
        return v ? *v : Value();
    }
};
} // namespace

TEST_F(SettingsScreen, FreshTableHasOneRowPerSettingAndAnEmptySpacer) {
    launch();
    open();
    // The fifth section is a spacer with no rows; the header titles are also asked for index 5,
    // past the sections the table reports, and that index gives the same blank title.
    EXPECT_EQ(rowCounts(), (std::vector<int>{1, 1, 1, 1, 0}));
    const char* headers[] = {"Sleep Mode",   "Calibration", "Threshold & Alarm Setting",
                             "Auto Reading", "  ",          "  "};
    SettingsViewController& settings = *screen->settingView();
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(settings.tableViewTitleForHeaderInSection(table(), s), headers[s]) << s;
    // Rows are 60 points tall and the table draws a tiled image behind them.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 0}).height(), 60);
    EXPECT_EQ(table().backgroundPatternImage(), "backImage.png");
}

TEST_F(SettingsScreen, RowsCarryTheirTagsTextsAndControls) {
    launch();
    open();
    // Both switches are turned on first so the slider and alarm rows exist and appear in the table
    // below.
    screen->settingView()->switchThresh()->userSetOn(true);
    screen->settingView()->switchAutoR()->userSetOn(true);
    struct Row {
        int section, row, tag;
        const char *text, *detail;
        bool slider;
        float maximum;
    };
    // Each row is identified by its tag. The two sliders both start at 1, show the stored default
    // as "10.00" with two decimals, and top out at 100 for the threshold and 30 for the interval.
    const Row rows[] = {
        {0, 0, 444, "Auto Sleep", "Auto Sleep On", false, 0},
        {1, 0, 555, "Calibration", "Enable for calibration", false, 0},
        {2, 0, 666, "Threshold", "On / Off", false, 0},
        {2, 1, 888, "Threshold", "10.00", true, 100},
        {2, 2, 777, "Audio Alarm", "Enable Alarm", false, 0},
        {3, 0, 333, "Auto Reading", "Enable for interval", false, 0},
        {3, 1, 999, "Reading Interval", "10.00", true, 30},
    };
    EXPECT_EQ(rowCounts(), (std::vector<int>{1, 1, 3, 2, 0}));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TableViewCell& c = cell(r.section, r.row);
        EXPECT_EQ(c.style(), TableViewCellStyle::Subtitle);
        EXPECT_EQ(c.reuseIdentifier(), "Cell");
        EXPECT_EQ(c.tag(), r.tag);
        EXPECT_EQ(c.textLabel()->text(), r.text);
        EXPECT_EQ(c.detailTextLabel()->text(), r.detail);
        ASSERT_NE(c.accessoryView(), nullptr);
        // The accessory control is placed inside the cell itself, not in some other view.
        EXPECT_EQ(c.accessoryView()->superview(), &c);
        // Exactly the rows marked as sliders carry a Slider; every other row must carry a Switch.
        auto* slider = dynamic_cast<Slider*>(c.accessoryView());
        EXPECT_EQ(slider != nullptr, r.slider);
        if (slider) {
            EXPECT_EQ(slider->minimumValue(), 1.0f);
            EXPECT_EQ(slider->maximumValue(), r.maximum);
            EXPECT_TRUE(slider->isContinuous());
            EXPECT_EQ(slider->frame().width(), 125);
        } else {
            EXPECT_NE(dynamic_cast<Switch*>(c.accessoryView()), nullptr);
        }
        // Every cell is styled the same way.
        auto* background = dynamic_cast<GradientView*>(c.backgroundView());
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->cornerRadius(), 5.0f);
        auto* selected = dynamic_cast<ShadowedTableView*>(c.selectedBackgroundView());
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->cornerRadius(), 5.0f);
        EXPECT_EQ(selected->alpha(), 0.2f);
        // Titles are black with a white shadow; details are dark grey (white level 1/3) on a clear
        // background so the gradient shows through.
        EXPECT_EQ(c.textLabel()->textColor(), Color::white(0));
        EXPECT_EQ(c.textLabel()->shadowColor(), Color::white(1));
        EXPECT_EQ(c.detailTextLabel()->textColor(), Color::white(1.0f / 3.0f));
        EXPECT_EQ(c.detailTextLabel()->shadowColor(), Color::white(1));
        EXPECT_EQ(c.detailTextLabel()->backgroundColor(), Color::clear());
    }
}

TEST_F(SettingsScreen, ThresholdSwitchAddsAndRemovesItsRowsAndKeepsTheirValues) {
    launch();
    SettingsViewController& settings = open();
    settings.switchThresh()->userSetOn(true);
    // Turning the threshold on adds the slider and alarm rows, giving section 2 three rows, and
    // the flag reaches the preferences file at once.
    EXPECT_EQ(rowCounts(), (std::vector<int>{1, 1, 3, 1, 0}));
    EXPECT_EQ(stored(prefs::kThreshholdIs), Value(true));
    settings.alarmSwitch()->userSetOn(true);
    EXPECT_EQ(detail(2, 2), "Disable Alarm");
    // The false flag means the drag has not ended, yet the detail already shows the value
    // formatted with two decimals.
    settings.sliderTresh()->userMoved(42.5f, false);
    EXPECT_EQ(detail(2, 1), "42.50");

    settings.switchThresh()->userSetOn(false);
    // Turning the threshold off removes the two extra rows, but the alarm flag and offset stay
    // stored and are not reset.
    EXPECT_EQ(rowCounts(), (std::vector<int>{1, 1, 1, 1, 0}));
    EXPECT_EQ(stored(prefs::kThreshholdIs), Value(false));
    EXPECT_EQ(stored(prefs::kAlarmIsOn), Value(true));
    EXPECT_EQ(stored(prefs::kOffSetForThreshhold).asFloat(), 42.5f);

    // Back on, the rows show what was left.
    settings.switchThresh()->userSetOn(true);
    // Turning the threshold back on rebuilds its rows from the stored values rather than from
    // defaults.
    EXPECT_EQ(detail(2, 1), "42.50");
    EXPECT_EQ(detail(2, 2), "Disable Alarm");
    EXPECT_TRUE(settings.alarmSwitch()->isOn());
}

TEST_F(SettingsScreen, AutoReadingSwitchAddsTheIntervalRow) {
    launch();
    SettingsViewController& settings = open();
    settings.switchAutoR()->userSetOn(true);
    // The auto-reading switch adds a single row, the interval slider, to section 3.
    EXPECT_EQ(rowCounts(), (std::vector<int>{1, 1, 1, 2, 0}));
    EXPECT_EQ(cell(3, 1).textLabel()->text(), "Reading Interval");
    EXPECT_EQ(stored(prefs::kReadAutoIs), Value(true));
    settings.switchAutoR()->userSetOn(false);
    EXPECT_EQ(rowCounts(), (std::vector<int>{1, 1, 1, 1, 0}));
}

// Each case moves a slider without ending the drag and checks three things. The in-memory default
// equals the float exactly, the file holds that same float widened to double, and the detail
// rounds to two places.
TEST_F(SettingsScreen, SlidersStoreTheExactValueAtEveryMovement) {
    launch();
    SettingsViewController& settings = open();
    settings.switchThresh()->userSetOn(true);
    settings.switchAutoR()->userSetOn(true);
    struct Case {
        Slider* slider;
        const char* key;
        float value;
        int section;
        const char* shown;
    };
    // The rounding cases: 37.516 shows "37.52", 99.999 rounds up to "100.00", and 1.004 shows
    // "1.00".
    const Case cases[] = {
        {settings.sliderTresh(), prefs::kOffSetForThreshhold, 37.516f, 2, "37.52"},
        {settings.sliderTresh(), prefs::kOffSetForThreshhold, 99.999f, 2, "100.00"},
        {settings.sliderInter(), prefs::kReadingInterval, 1.004f, 3, "1.00"},
        {settings.sliderInter(), prefs::kReadingInterval, 29.5f, 3, "29.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        c.slider->userMoved(c.value, false); // still moving: written already
        EXPECT_EQ(defaults().floatForKey(c.key), c.value);
        EXPECT_EQ(stored(c.key).asDouble(), static_cast<double>(c.value));
        EXPECT_EQ(detail(c.section, 1), c.shown);
    }
}

TEST_F(SettingsScreen, StoredValueOutsideTheRangeIsShownClampedAndKeptUntilMoved) {
    launch();
    // The flag and offset are stored before the screen opens, so the screen reads an offset of 0,
    // below the slider minimum of 1.
    defaults().setBool(true, prefs::kThreshholdIs);
    defaults().setFloat(0.0f, prefs::kOffSetForThreshhold);
    SettingsViewController& settings = open();
    // The slider clamps the out-of-range value to its minimum and the detail follows, but the
    // stored 0 is not overwritten just by showing it.
    EXPECT_EQ(settings.sliderTresh()->value(), 1.0f);
    EXPECT_EQ(detail(2, 1), "1.00");
    EXPECT_EQ(defaults().floatForKey(prefs::kOffSetForThreshhold), 0.0f);
    // Only a user movement writes the value back; here the drag has ended with 5.25.
    settings.sliderTresh()->userMoved(5.25f, true);
    EXPECT_EQ(defaults().floatForKey(prefs::kOffSetForThreshhold), 5.25f);
}

TEST_F(SettingsScreen, AutoSleepDisablesTheIdleTimerAtOnce) {
    launch();
    SettingsViewController& settings = open();
    EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
    // Turning the switch on disables the idle timer immediately, not on close. The detail then
    // names the action the switch would undo: "Auto Sleep Off".
    settings.switchSleep()->userSetOn(true);
    EXPECT_EQ(detail(0, 0), "Auto Sleep Off");
    EXPECT_TRUE(Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(stored(prefs::kSleepModeIs), Value(true));
    settings.switchSleep()->userSetOn(false);
    EXPECT_EQ(detail(0, 0), "Auto Sleep On");
    EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
}

TEST_F(SettingsScreen, SwitchesAreKeptAndSlidersMadeAnewAtEachReload) {
    launch();
    SettingsViewController& settings = open();
    settings.switchThresh()->userSetOn(true);
    Switch* alarm = settings.alarmSwitch();
    std::uint64_t slider = settings.sliderTresh()->id();
    // reLoad keeps the same alarm Switch object but creates a new threshold slider, which is
    // detected by its changed id.
    settings.reLoad();
    EXPECT_EQ(settings.alarmSwitch(), alarm);
    EXPECT_NE(settings.sliderTresh()->id(), slider);
    // The reused switch still sends its action once per change.
    settings.alarmSwitch()->userSetOn(true);
    EXPECT_EQ(detail(2, 2), "Disable Alarm");
    EXPECT_TRUE(defaults().boolForKey(prefs::kAlarmIsOn));
}

TEST_F(SettingsScreen, SelectingARowDeselectsIt) {
    launch();
    open();
    // A tapped row is deselected again straight away, so neither the table nor the cell keeps it
    // selected.
    table().userSelectedRow({1, 0});
    EXPECT_FALSE(table().indexPathForSelectedRow());
    EXPECT_FALSE(cell(1, 0).isSelected());
}

TEST_F(SettingsScreen, MirrorsAreReadOncePerViewLoad) {
    launch();
    SettingsViewController& settings = open();
    settings.done();
    advance(0.1);
    // The calibration flag changes while the screen is closed but its view is still loaded.
    // Reopening keeps the switch states read at load, and only after unloadView does reopening
    // read the new value.
    defaults().setBool(true, prefs::kCalibrationIs); // changed behind the screen's back
    screen->settingsViewAction();
    advance(0.1);
    EXPECT_FALSE(settings.switchCal()->isOn());
    settings.done();
    advance(0.1);
    settings.unloadView();
    screen->settingsViewAction();
    advance(0.1);
    EXPECT_TRUE(settings.switchCal()->isOn());
}

TEST_F(SettingsScreen, ClosingAppliesTheSettingsToTheMainScreen) {
    launch();
    SettingsViewController& settings = open();
    settings.switchCal()->userSetOn(true);
    // Turning calibration on does not show the main screen's calibration button yet; it only
    // appears once done() closes the settings.
    EXPECT_TRUE(screen->calibrationButton->isHidden()); // not before the screen closes
    settings.done();
    advance(0.1);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(screen->calibrationButton->isHidden());
}

TEST(ShadowedTableView, ShadowBandsAreBlackFadingToTheTableBackground) {
    ShadowedTableView table(Rect(0, 0, 300, 200));
    table.setBackgroundColor(Color::rgb(0.2f, 0.4f, 0.6f));
    // The normal band is 90 points tall and fades from half-transparent black to the table's
    // background colour at zero alpha. The inverse band is 10 points tall and runs the other way.
    // Both span the table's width.
    auto normal = table.shadowAsInverse(false);
    auto inverse = table.shadowAsInverse(true);
    EXPECT_EQ(normal->frame(), Rect(0, 0, 300, 90));
    EXPECT_EQ(inverse->frame(), Rect(0, 0, 300, 10));
    EXPECT_EQ(normal->colors(),
              (std::vector<Color>{Color::white(0, 0.5f), Color::rgb(0.2f, 0.4f, 0.6f, 0)}));
    ASSERT_EQ(inverse->colors().size(), 2u);
    EXPECT_EQ(inverse->colors()[0], Color::rgb(0.2f, 0.4f, 0.6f, 0));
    EXPECT_NEAR(inverse->colors()[1].alpha, 0.0555556f, 1e-6);
    // A table with no frame yields a band of zero width.
    EXPECT_EQ(ShadowedTableView().shadowAsInverse(false)->frame().width(), 0);
}

namespace {
// Rows for the shadow tests: `sections` sections of `rows` rows, 50 points each.
class Rows final : public TableViewDataSource {
public:
    // A minimal data source for the band tests. Every row gets a fresh Default-style cell with an
    // empty reuse identifier, and row height comes from the table.
    Rows(int sections, int rows) : sections_(sections), rows_(rows) {}
    int numberOfSectionsInTableView(TableView&) override { return sections_; }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return rows_; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath) override {
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
    }

private:
    int sections_, rows_;
};
} // namespace

TEST(ShadowedTableView, LayoutKeepsTheBandsAtTheEdges) {
    auto table = std::make_shared<ShadowedTableView>(Rect(0, 0, 300, 200));
    table->setRowHeight(50);
    // Two sections of four 50-point rows give 400 points of content in a 200-point view, so at
    // offset 0 the last row (350 to 400) is out of sight and has no bottom band.
    Rows rows(2, 4); // 400 points of rows in a 200-point view
    table->setDataSource(&rows);
    table->reloadData();

    // After a reload, the origin band is the frontmost sublayer of the table's layer, and the top
    // band hangs 10 points above the first cell.
    ASSERT_NE(table->originShadow(), nullptr);
    EXPECT_EQ(table->layer().sublayers().front().get(), table->originShadow());
    EXPECT_EQ(table->originShadow()->frame(), Rect(0, 0, 300, 90));
    TableViewCell* first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(table->topShadow(), nullptr);
    EXPECT_EQ(first->layer().sublayers().front().get(), table->topShadow());
    EXPECT_EQ(table->topShadow()->frame(), Rect(0, -10, 300, 10));
    EXPECT_EQ(table->bottomShadow(), nullptr); // the last row is out of sight

    // At offset 200 the origin band moves down with the offset to stay at the visible top. The
    // first row (0 to 50) is scrolled away, so its band is removed from its layer. The last row is
    // visible and carries a band starting at its 50-point bottom edge.
    table->setContentOffset(200);
    EXPECT_EQ(table->originShadow()->frame(), Rect(0, 200, 300, 90));
    EXPECT_EQ(table->topShadow(), nullptr);
    EXPECT_TRUE(first->layer().sublayers().empty());
    TableViewCell* last = table->cellForRowAtIndexPath({1, 3});
    ASSERT_NE(table->bottomShadow(), nullptr);
    EXPECT_EQ(last->layer().sublayers().front().get(), table->bottomShadow());
    EXPECT_EQ(table->bottomShadow()->frame(), Rect(0, 50, 300, 90));

    // Another layer put in front of the origin band: the band goes back to the front.
    table->layer().insertSublayer(std::make_shared<Layer>(), 0);
    // Any layout pass, here caused by scrolling, brings the origin band back to index 0.
    table->setContentOffset(100);
    EXPECT_EQ(table->layer().sublayers().front().get(), table->originShadow());

    Rows none(1, 0);
    table->setDataSource(&none);
    // Reloading with an empty section removes both row bands because there is no first or last
    // cell to attach them to.
    table->reloadData();
    EXPECT_EQ(table->topShadow(), nullptr);
    EXPECT_EQ(table->bottomShadow(), nullptr);
    EXPECT_EQ(table->layer().sublayers().size(), 2u);
}

TEST(GradientView, LightGreyGradientOnAClearView) {
    GradientView view(Rect(0, 0, 100, 60));
    // Two light grey stops with no explicit locations, over a clear view background.
    EXPECT_EQ(view.layer().colors(), (std::vector<Color>{Color::rgb(0.85f, 0.85f, 0.85f),
                                                         Color::rgb(0.678f, 0.678f, 0.69f)}));
    EXPECT_TRUE(view.layer().locations().empty());
    EXPECT_EQ(view.backgroundColor(), Color::clear());
}

TEST(AutoSleep, IsAPlainCellWithALabelAndASwitch) {
    // The label and switch are public members the caller fills in; the cell does not install
    // either one as its accessory view.
    AutoSleep cell(TableViewCellStyle::Default, "AutoSleep");
    cell.sleepLabel = std::make_shared<Label>();
    cell.sleepSwitch = std::make_shared<Switch>();
    EXPECT_EQ(cell.reuseIdentifier(), "AutoSleep");
    EXPECT_EQ(cell.accessoryView(), nullptr);
}
