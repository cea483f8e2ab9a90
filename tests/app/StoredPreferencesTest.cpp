// What the main screen does with the preferences it finds stored, including values an edited
// or old preferences file may hold.
#include "AppFixture.h"

#include "app/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <limits>

using namespace quillet;
using namespace quillet::testing;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class StoredPreferences : public AppFixture {
protected:
    // Stores the value and lets the screen appear again, which reads the preferences.
    void store(const char* key, const Value& value) {
        UserDefaults::standardUserDefaults().setObject(value, key);
        screen->setVisible(false, false);
        screen->setVisible(true, false);
    }
    std::size_t readings() const { return screen->accessDataArray().size() - 1; }
};
} // namespace

// An interval below the slider's minimum counts as 1 s; a value that is not a number reads as
// the 10 s default.
TEST_F(StoredPreferences, ReadingIntervalIsWhatTheTimerRunsWith) {
    struct Case {
        Value stored;
        double firstReadingAfter; // seconds from Run
    };
    const Case cases[] = {
        {Value(2.5f), 2.5},
        {Value(1.0f), 1.0},
        {Value(0.0f), 1.0},
        {Value(0.5f), 1.0},
        {Value(-3.0f), 1.0},
        {Value(kNaN), 10.0},
        {Value(-kInfinity), 10.0},
        {Value(kInfinity), 10.0},
        {Value("abc"), 10.0},
        {Value("2.5"), 10.0},
        {Value(true), 10.0},
        {Value(Array{}), 10.0},
        {Value(std::int64_t{4}), 4.0},
    };
    launch();
    store(prefs::kReadAutoIs, Value(true));
    screen->showData(nullptr);
    for (const auto& c : cases) {
        store(prefs::kReadingInterval, c.stored);
        std::size_t before = readings();
        screen->stopTimerButton->handleTap(); // Run
        double waited = 0;
        while (readings() == before && waited < 30) {
            advance(0.01);
            waited += 0.01;
        }
        EXPECT_NEAR(waited, c.firstReadingAfter, 0.015) << describe(c.stored);
        EXPECT_EQ(readings(), before + 1) << describe(c.stored);
        screen->stopTimerButton->handleTap(); // Pause
    }
}

// A calibration offset that is not a finite number counts as 0.
TEST_F(StoredPreferences, CalibrationOffsetIsWhatTheMagnitudeIsReducedBy) {
    struct Case {
        Value stored;
        const char* magnitude; // for a field of 13.0
    };
    const Case cases[] = {
        {Value(2.5f), "10.5"},  {Value(-1.5f), "14.5"},        {Value(kNaN), "13.0"},
        {Value(1e300), "13.0"}, {Value(-1e300), "13.0"},       {Value(kInfinity), "13.0"},
        {Value("abc"), "13.0"}, {Value(Dictionary{}), "13.0"},
    };
    launch();
    field->field = {3, 4, 12};
    for (const auto& c : cases) {
        store(prefs::kCalibraionOffSet, c.stored);
        advance(0.2);
        EXPECT_EQ(screen->magnitudeLabel->text(), c.magnitude) << describe(c.stored);
    }
}

// The button shown with calibration on reads "Zero" for an offset of 1.0 or more (the meter
// counts as calibrated), else "Rest".
TEST_F(StoredPreferences, CalibrationButtonTitleFollowsTheStoredOffset) {
    struct Case {
        Value stored;
        const char* title;
    };
    const Case cases[] = {
        {Value(0.0f), "Rest"},  {Value(0.99f), "Rest"}, {Value(1.0f), "Zero"},
        {Value(1.01f), "Zero"}, {Value(13.0f), "Zero"}, {Value(-5.0f), "Rest"},
        {Value(kNaN), "Rest"},
    };
    launch();
    UserDefaults::standardUserDefaults().setBool(true, prefs::kCalibrationIs);
    for (const auto& c : cases) {
        store(prefs::kCalibraionOffSet, c.stored);
        EXPECT_FALSE(screen->calibrationButton->isHidden()) << describe(c.stored);
        EXPECT_EQ(screen->calibrationButton->title(), c.title) << describe(c.stored);
    }
}

// The load counter behind the rate prompt: a value that is not a finite number counts as 0.
TEST_F(StoredPreferences, LoadCounterCountsOnFromWhatIsStored) {
    struct Case {
        Value stored;
        float counter; // after this load
        bool prompt;
    };
    const Case cases[] = {
        {Value(4.0f), 5, true},       {Value(8.5f), 9.5f, false}, {Value(kNaN), 1, false},
        {Value(kInfinity), 1, false}, {Value(1e300), 1, false},   {Value("abc"), 1, false},
        {Value(1e30f), 1e30f, true},
    };
    for (const auto& c : cases) {
        launch();
        UserDefaults::standardUserDefaults().setObject(c.stored, prefs::kRateTheAppPlease);
        TearDown();
        SetUp();
        launch();
        EXPECT_EQ(screen->rateIt(), c.counter) << describe(c.stored);
        EXPECT_EQ(Application::shared().visibleAlerts().size(), c.prompt ? 1u : 0u)
            << describe(c.stored);
        TearDown();
        SetUp();
    }
}
