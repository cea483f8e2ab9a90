/*
 * Checks how the measurement screen turns the fixture's simulated field into its x, y, z and
 * magnitude labels. It also covers how the stored calibration offset is applied, how holding the
 * display freezes output, how location and compass errors raise alerts, and what a readout
 * observer is told. Preferences are written to the standard user defaults, and the screen is
 * hidden and shown again because it reads them when it appears. showField sets the field and
 * advances 0.2 s so that readings reach the labels.
 */
#include "AppFixture.h"

#include "app/Preferences.h"
#include "app/ReadoutObserver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationService.h"
#include "platform/ui/Application.h"

#include <array>
#include <cstdio>
#include <limits>
#include <vector>

using namespace quillet;
using namespace quillet::testing;

namespace {
class Measurement : public AppFixture {
protected:
    // Sets the simulated field and lets 0.2 s pass so heading updates deliver it to the screen.
    void showField(double x, double y, double z) {
        field->field = {x, y, z};
        advance(0.2);
    }
    // Joins the four labels as "x,y,z |magnitude|" so that one comparison covers them all.
    std::string readout() const {
        return screen->xLabel->text() + "," + screen->yLabel->text() + "," +
               screen->zLabel->text() + " |" + screen->magnitudeLabel->text() + "|";
    }
};
} // namespace

// The magnitude is the vector length minus the offset. (3, 4, 12) has length 13, so an offset of
// 10 shows 3.0 and 15.5 shows -2.5. Every value is printed with one decimal.
TEST_F(Measurement, ReadoutsFollowTheFieldAndTheStoredOffset) {
    struct Case {
        double x, y, z;
        float offset;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0.0f, "0.0,0.0,0.0 |0.0|"},
        {3, 4, 12, 0.0f, "3.0,4.0,12.0 |13.0|"},
        {3, 4, 12, 10.0f, "3.0,4.0,12.0 |3.0|"},
        {3, 4, 12, 15.5f, "3.0,4.0,12.0 |-2.5|"},
        {-17.26, 0.04, 46.55, 0.0f, "-17.3,0.0,46.5 |49.6|"},
    };
    launch();
    for (const auto& c : cases) {
        UserDefaults::standardUserDefaults().setFloat(c.offset, prefs::kCalibraionOffSet);
        screen->setVisible(false, false);
        screen->setVisible(true, false); // the offset is read at each appearance
        showField(c.x, c.y, c.z);
        EXPECT_EQ(readout(), c.expected);
    }
}

// Uses a separate defaults file. The graph's latest sample holds the raw components, and
// originalMag stays 13 while the offset of 10 brings the shown magnitude to 3.
TEST_F(Measurement, GraphGetsRawComponentsWhatEverTheOffset) {
    UserDefaults::configureStandard(home.file("unused.plist"));
    launch();
    UserDefaults::standardUserDefaults().setFloat(10.0f, prefs::kCalibraionOffSet);
    screen->setVisible(false, false);
    screen->setVisible(true, false);
    showField(3, 4, 12);
    // nextIndex is where the next sample goes in a ring of 150. Adding 149 modulo 150 steps back
    // one slot, so index 0 maps to 149.
    auto last = screen->graphView->sample((screen->graphView->nextIndex() + 149) % 150);
    EXPECT_EQ(last, (std::array<double, 3>{3, 4, 12}));
    EXPECT_FLOAT_EQ(screen->originalMag(), 13.0f);
    EXPECT_FLOAT_EQ(screen->magValueFloat(), 3.0f);
}

// With calibration on, the button is shown titled "Rest". A tap at magnitude 13 stores 13 as the
// offset, both on the screen and in the defaults. A field of (3, 4, 12.5) then has length about
// 13.46 and shows 0.5. A second tap clears the offset and retitles the button "Zero".
TEST_F(Measurement, CalibrationZeroesAndResets) {
    launch();
    UserDefaults::standardUserDefaults().setBool(true, prefs::kCalibrationIs);
    screen->setVisible(false, false);
    screen->setVisible(true, false);
    EXPECT_FALSE(screen->calibrationButton->isHidden());
    EXPECT_EQ(screen->calibrationButton->title(), "Rest");

    showField(3, 4, 12);
    screen->calibrationButton->handleTap(); // zero against the field here
    EXPECT_EQ(screen->calibrationButton->title(), "Reset");
    EXPECT_FLOAT_EQ(screen->calibrationOffSet(), 13.0f);
    EXPECT_FLOAT_EQ(UserDefaults::standardUserDefaults().floatForKey(prefs::kCalibraionOffSet),
                    13.0f);
    showField(3, 4, 12.5);
    EXPECT_EQ(screen->magnitudeLabel->text(), "0.5");

    screen->calibrationButton->handleTap(); // an offset of 1.0 or more counts as calibrated
    EXPECT_EQ(screen->calibrationButton->title(), "Zero");
    EXPECT_EQ(screen->calibrationOffSet(), 0.0f);
    EXPECT_EQ(UserDefaults::standardUserDefaults().floatForKey(prefs::kCalibraionOffSet), 0.0f);
}

// An offset of exactly 1.0 counts as calibrated, so calibrating clears it. An offset of 0.5 counts
// as uncalibrated, so calibrating stores the shown magnitude, 13 - 0.5 = 12.5.
TEST_F(Measurement, OffsetOfExactlyOneCountsAsCalibratedAndSmallerOnesAddUp) {
    launch();
    UserDefaults::standardUserDefaults().setFloat(1.0f, prefs::kCalibraionOffSet);
    screen->setVisible(false, false);
    screen->setVisible(true, false);
    showField(3, 4, 12);
    screen->calibrateAction(nullptr);
    EXPECT_EQ(screen->calibrationOffSet(), 0.0f);

    UserDefaults::standardUserDefaults().setFloat(0.5f, prefs::kCalibraionOffSet);
    screen->setVisible(false, false);
    screen->setVisible(true, false);
    showField(3, 4, 12);
    screen->calibrateAction(nullptr); // takes the displayed, already reduced magnitude
    EXPECT_FLOAT_EQ(screen->calibrationOffSet(), 12.5f);
}

// resetCalibration clears the offset for this appearance only, so the screen shows 13.0. At the
// next appearance the stored 10 is read again, and the screen shows 3.0.
TEST_F(Measurement, ResetCalibrationIsForgottenAtTheNextAppearance) {
    launch();
    UserDefaults::standardUserDefaults().setFloat(10.0f, prefs::kCalibraionOffSet);
    screen->setVisible(false, false);
    screen->setVisible(true, false);
    screen->resetCalibration(nullptr);
    showField(3, 4, 12);
    EXPECT_EQ(screen->magnitudeLabel->text(), "13.0");
    screen->setVisible(false, false);
    screen->setVisible(true, false);
    showField(3, 4, 12);
    EXPECT_EQ(screen->magnitudeLabel->text(), "3.0");
}

// The first tap holds the display. Labels, the graph's next index and the magnitude value stay at
// the reading of 13. The second tap releases it, and a field of (30, 40, 120) then shows its
// length, 130.
TEST_F(Measurement, DisplayHoldFreezesEverythingUntilReleased) {
    launch();
    showField(3, 4, 12);
    auto graphIndex = screen->graphView->nextIndex();
    screen->stopWatch->handleTap();
    EXPECT_TRUE(screen->stopWatchStateOn());
    EXPECT_EQ(screen->stopWatch->image(), "countdown-off.png");
    EXPECT_EQ(screen->stopWatch->accessibilityLabel(), "Stop animating graph");
    EXPECT_EQ(screen->stopWatch->accessibilityHint(), "Toggles animation.");
    showField(30, 40, 120);
    EXPECT_EQ(screen->magnitudeLabel->text(), "13.0");
    EXPECT_EQ(screen->graphView->nextIndex(), graphIndex);
    EXPECT_FLOAT_EQ(screen->magValueFloat(), 13.0f);

    screen->stopWatch->handleTap();
    EXPECT_EQ(screen->stopWatch->image(), "countdown-on.png");
    EXPECT_EQ(screen->stopWatch->accessibilityLabel(), "Start animating graph");
    showField(30, 40, 120);
    EXPECT_EQ(screen->magnitudeLabel->text(), "130.0");
}

// Denying location raises one "Error 1" alert with a single OK button and writes instructions into
// the log text. A further second of relaunch-timer ticks adds no alert. Once access returns,
// readings resume: (6, 8, 24) shows 26.
TEST_F(Measurement, DeniedLocationAlertsOnceAndStopsHeadingUntilTheNextRelaunch) {
    launch();
    showField(3, 4, 12);
    LocationService::shared().setDenied(true);
    auto alerts = Application::shared().visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Error 1");
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"OK"});
    EXPECT_EQ(screen->logText->text(),
              "error1 Unable to read Please exit the app.. go to home screen\nSettings\nLocation "
              "Services\n Enable Loaction Service for this app.\nThank You");
    advance(1.0); // the relaunch timer keeps asking; the denial is reported once
    EXPECT_EQ(Application::shared().visibleAlerts().size(), 1u);
    alerts[0]->dismissWithClickedButtonIndex(0);
    EXPECT_TRUE(Application::shared().visibleAlerts().empty());

    LocationService::shared().setDenied(false);
    showField(6, 8, 24);
    EXPECT_EQ(screen->magnitudeLabel->text(), "26.0"); // updates resume at the next relaunch
}

// A heading failure raises "Error 2" and writes the same message, with line breaks, into the log
// text. Readings still arrive afterwards.
TEST_F(Measurement, HeadingFailureAlertsAndReadingsGoOn) {
    launch();
    advance(0.2); // heading updates are running
    LocationService::shared().reportHeadingFailure();
    ASSERT_EQ(Application::shared().visibleAlerts().size(), 1u);
    EXPECT_EQ(Application::shared().visibleAlerts()[0]->title(), "Error 2");
    EXPECT_EQ(Application::shared().visibleAlerts()[0]->message(),
              "heading could not be determined, most likely because of strong magnetic "
              "interference.");
    EXPECT_EQ(screen->logText->text(),
              "heading could not be determined,\n most likely because of strong magnetic "
              "interference.");
    showField(3, 4, 12);
    EXPECT_EQ(screen->magnitudeLabel->text(), "13.0");
}

// With no source set before launch, the screen has no location manager and shows the "No Compass!"
// alert. After a second, the magnitude label still reads 0.0.
TEST_F(Measurement, NoCompassShowsTheAlertAndNeverReads) {
    LocationService::shared().setSource(nullptr);
    launch();
    ASSERT_EQ(Application::shared().visibleAlerts().size(), 1u);
    auto alert = Application::shared().visibleAlerts()[0];
    EXPECT_EQ(alert->title(), "No Compass!");
    EXPECT_EQ(alert->message(),
              "This device does not have the ability to measure magnetic fields.");
    EXPECT_EQ(screen->locationManager(), nullptr);
    advance(1.0);
    EXPECT_EQ(screen->magnitudeLabel->text(), "0.0");
}

// For huge components, each label holds only sign, digits, point or the letters of "inf", and no
// NUL. x and y match "%.1f" exactly, and the magnitude matches its float value printed the same
// way.
TEST_F(Measurement, HugeComponentsReadInFullWithNothingElse) {
    launch();
    auto printed = [](double v) { // what "%.1f" makes of it, in a buffer that surely fits
        std::vector<char> text(400);
        // snprintf returns the length it wrote without the terminator. The largest double needs
        // 309 digits, plus a sign and ".0", which makes 312 characters and fits in 400.
        int n = std::snprintf(text.data(), text.size(), "%.1f", v);
        return std::string(text.data(), static_cast<std::size_t>(n));
    };
    const double max = std::numeric_limits<double>::max();
    for (double v : {1e46, 1e47, -1e47, 1e100, 1e300, max, -max}) {
        showField(v, -v, 0.25);
        for (const auto& label :
             {screen->xLabel, screen->yLabel, screen->zLabel, screen->magnitudeLabel}) {
            const std::string& text = label->text();
            EXPECT_EQ(text.find('\0'), std::string::npos) << v;
            EXPECT_EQ(text.find_first_not_of("-0123456789.inf"), std::string::npos) << v;
        }
        EXPECT_EQ(screen->xLabel->text(), printed(v));
        EXPECT_EQ(screen->yLabel->text(), printed(-v));
        EXPECT_EQ(screen->zLabel->text(), "0.2"); // 0.25 rounds to even, as printf does
        EXPECT_EQ(screen->magnitudeLabel->text(),
                  printed(static_cast<float>(screen->magValueFloat())));
    }
}

namespace {
// Keeps what the meter reports to its observer.
struct Readouts final : ReadoutObserver {
    // Keeps a copy of each readout in the order it arrives.
    void meterDidShowReadout(const Readout& readout) override { shown.push_back(readout); }
    std::vector<Readout> shown;
};
} // namespace

// The meter tells its observer each reading it shows, with the calibrated magnitude, and
// nothing while the display is held; an observer that went away is not called.
TEST_F(Measurement, TheObserverHearsEveryReadingTheScreenShows) {
    // With an offset of 10, (3, 4, 12) is reported with raw components and magnitude 3. After
    // release, (30, 40, 120) is reported as 130 - 10 = 120. Dropping the only shared reference
    // must expire the weak one, so the screen holds no owning reference to its observer.
    launch();
    auto observer = std::make_shared<Readouts>();
    screen->setReadoutObserver(observer);
    UserDefaults::standardUserDefaults().setFloat(10.0f, prefs::kCalibraionOffSet);
    screen->setVisible(false, false);
    screen->setVisible(true, false);
    showField(3, 4, 12);
    ASSERT_FALSE(observer->shown.empty());
    Readout last = observer->shown.back();
    EXPECT_EQ((std::array{last.x, last.y, last.z}), (std::array{3.0, 4.0, 12.0}));
    EXPECT_FLOAT_EQ(last.magnitude, 3.0f);

    screen->stopWatchButtonWasPressed(nullptr); // hold
    std::size_t held = observer->shown.size();
    showField(30, 40, 120);
    EXPECT_EQ(observer->shown.size(), held);
    screen->stopWatchButtonWasPressed(nullptr); // release
    showField(30, 40, 120);
    ASSERT_GT(observer->shown.size(), held);
    EXPECT_FLOAT_EQ(observer->shown.back().magnitude, 120.0f);

    std::weak_ptr<Readouts> gone = observer;
    observer.reset();
    showField(1, 2, 3); // nothing to call, nothing kept alive
    EXPECT_TRUE(gone.expired());
}
