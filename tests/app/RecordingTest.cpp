/*
 * Tests how the main screen records readings: the record and log-text formats of ReadingLog, the
 * threshold, sounds, the history plist, the automatic-reading timer against wall-clock changes,
 * deletion with shake-to-undo, the rate prompt, sleep mode, position labels and email. The
 * Recording fixture sets the time zone to UTC so that record times and dates come out the same
 * everywhere, and installs a SoundCounter as the system sound player for the test. setPreferences
 * writes values to the defaults and then hides and shows the screen, because preferences are read
 * when it appears. readings() leaves out the leading entry at index 0 of the history array.
 */
#include "AppFixture.h"

#include "app/Preferences.h"
#include "app/ReadingLog.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationService.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

#include <cstdlib>
#include <filesystem>
#include <map>

using namespace quillet;
using namespace quillet::testing;

namespace {
// Counts the sounds the screen is asked to play.
class SoundCounter final : public SoundPlayer {
public:
    // Counts the plays of each sound file by name.
    void play(const std::string& file) override { ++plays[file]; }
    std::map<std::string, int> plays;
};

class Recording : public AppFixture {
protected:
    // UTC is set before any record is made so that formatted times and dates do not depend on the
    // machine. The counter becomes the player after the base setup has run.
    void SetUp() override {
        AppFixture::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        SystemSound::setPlayer(sounds);
    }
    // The player is cleared before the base teardown so that sounds after this test are not
    // counted into this object.
    void TearDown() override {
        SystemSound::setPlayer(nullptr);
        AppFixture::TearDown();
    }
    // Writes each pair under its key, then hides and shows the screen so it reads them.
    void setPreferences(std::initializer_list<std::pair<const char*, Value>> values) {
        for (const auto& [key, value] : values)
            UserDefaults::standardUserDefaults().setObject(value, key);
        screen->setVisible(false, false);
        screen->setVisible(true, false);
    }
    // Puts the whole field on z, so the magnitude equals the given value.
    void showField(double magnitude) {
        field->field = {0, 0, magnitude};
        advance(0.2);
    }
    // The history array holds one leading entry plus the readings, so subtracting 1 counts only
    // the readings.
    std::size_t readings() const { return screen->accessDataArray().size() - 1; }
    // Reads the plist back from disk to check what was saved, not what is held in memory.
    Array historyOnDisk() { return PropertyList::readFile(app->pathToUserCopyOfPlist)->asArray(); }

    std::shared_ptr<SoundCounter> sounds = std::make_shared<SoundCounter>();
};
} // namespace

// makeRecord stores the magnitude string, the time and date in local time (UTC here), and the
// position. With no position, Lat is 0. text skips index 0 and prints each later record followed
// by a dashed line, with the coordinates printed in short form (48.25 and 0). An array whose only
// entry is an empty dictionary gives just the heading.
TEST(ReadingLog, RecordAndLogTextFormats) {
    setenv("TZ", "UTC", 1);
    tzset();
    Dictionary record = ReadingLog::makeRecord("48.3", Date{1796513407}, std::pair{51.5, -0.25});
    EXPECT_EQ(
        describe(Value(record)),
        R"({"Magnitude":"48.3","Time":"23:30:07","Date":"2026-12-05","Lat":51.5,"Lon":-0.25})");
    Dictionary nowhere = ReadingLog::makeRecord("0.0", Date{1796513407}, std::nullopt);
    EXPECT_EQ(nowhere.find("Lat")->asDouble(), 0.0);

    // A copy with float coordinates, showing how they are printed.
    Dictionary odd = record;
    odd.set("Lat", Value(48.25f));
    odd.set("Lon", Value(0.0f));
    Array history{Value(Dictionary{{"Magnitude", Value("lead")}}), Value(record), Value(odd)};
    EXPECT_EQ(ReadingLog::text(history), "Quillet App Readings\n\n"
                                         "Magnitude = 48.3\nTime = 23:30:07 \nDate =  2026-12-05 "
                                         "\nLatitude = 51.5 \nLongitude = -0.25\n"
                                         "----------------------\n"
                                         "Magnitude = 48.3\nTime = 23:30:07 \nDate =  2026-12-05 "
                                         "\nLatitude = 48.25 \nLongitude = 0\n"
                                         "----------------------\n");
    EXPECT_EQ(ReadingLog::shortFloat(51.476852f), "51.47685");
    EXPECT_EQ(ReadingLog::text(Array{Value(Dictionary{})}), "Quillet App Readings\n\n");
}

TEST_F(Recording, ThresholdRecordsOnlyAboveIt) {
    struct Case {
        double field;
        bool records;
    };
    const Case cases[] = {{10.0, false}, {9.9, false}, {10.1, true}, {50, true}};
    launch();
    setPreferences({{prefs::kThreshholdIs, Value(true)}});
    for (const auto& c : cases) {
        std::size_t before = readings();
        showField(c.field);
        screen->saveData(nullptr);
        EXPECT_EQ(readings() - before, c.records ? 1u : 0u) << c.field;
    }
    setPreferences({{prefs::kThreshholdIs, Value(false)}});
    showField(0);
    screen->saveData(nullptr);
    EXPECT_EQ(readings(), 3u);
}

// Opening the log panel plays the pop sound once, and saving plays it again. With the alarm on,
// saving plays the ding. The file then holds the leading entry and two readings, and the log text
// equals ReadingLog::text of the file's contents.
TEST_F(Recording, EachReadingIsSoundedSavedAndLogged) {
    launch();
    screen->showData(nullptr); // open the log panel
    showField(48.3);
    screen->saveData(nullptr);
    EXPECT_EQ(sounds->plays["pop.wav"], 2); // the panel and the reading
    setPreferences({{prefs::kAlarmIsOn, Value(true)}});
    screen->saveData(nullptr);
    EXPECT_EQ(sounds->plays["ding.wav"], 1);

    Array onDisk = historyOnDisk();
    ASSERT_EQ(onDisk.size(), 3u);
    EXPECT_EQ(onDisk[1].find("Magnitude")->asString(), "48.3");
    EXPECT_FLOAT_EQ(onDisk[1].find("Lat")->asFloat(), 51.476852f);
    EXPECT_EQ(onDisk[1].find("Date")->asString(), "2026-12-05");
    EXPECT_EQ(screen->logText->text(), ReadingLog::text(onDisk));
    EXPECT_TRUE(screen->logText->lastScrollAnimated());
}

// Automatic reading every 10 s. The Run button shows while the log panel is open. The first
// reading comes exactly one interval after Run: none at 9.9 s, one at 10 s. Hiding the log keeps
// the timer running, opening settings stops it, and coming back resets the button to Run.
TEST_F(Recording, TimerRecordsEveryIntervalUntilPausedOrTheScreenIsLeft) {
    launch();
    setPreferences({{prefs::kReadAutoIs, Value(true)}, {prefs::kReadingInterval, Value(10.0f)}});
    screen->showData(nullptr);
    EXPECT_FALSE(screen->stopTimerButton->isHidden());
    EXPECT_EQ(screen->stopTimerButton->title(), "Run");
    showField(20);
    screen->stopTimerButton->handleTap();
    EXPECT_EQ(screen->stopTimerButton->title(), "Pause");
    advance(9.9);
    EXPECT_EQ(readings(), 0u); // the first reading comes one interval after Run
    advance(0.1);
    EXPECT_EQ(readings(), 1u);

    screen->showData(nullptr); // hiding the log keeps recording
    EXPECT_TRUE(screen->stopTimerButton->isHidden());
    // Two more intervals add two readings while the log is hidden.
    advance(20);
    EXPECT_EQ(readings(), 3u);
    screen->showData(nullptr);
    EXPECT_EQ(screen->stopTimerButton->title(), "Pause");

    // Settings is presented over the screen, and 30 s there record nothing.
    screen->settingsViewAction(); // leaving the screen stops the timer
    advance(0.1);
    advance(30);
    EXPECT_EQ(readings(), 3u);
    screen->settingView()->done();
    advance(0.1);
    EXPECT_EQ(screen->stopTimerButton->title(), "Run");
    EXPECT_FALSE(screen->stopTimerButton->isHidden());
}

// Timers run on the monotonic clock and dates come from the wall clock: setting the wall clock
// back (by hand, or a network correction) neither stops nor stretches the reading timer, while
// each reading is dated by the wall clock.
TEST_F(Recording, SettingTheWallClockBackKeepsTheReadingTimersPeriod) {
    launch();
    setPreferences({{prefs::kReadAutoIs, Value(true)}, {prefs::kReadingInterval, Value(10.0f)}});
    screen->showData(nullptr);
    showField(20);                        // the wall clock reads 23:30:07.2
    screen->stopTimerButton->handleTap(); // Run
    advance(10);
    ASSERT_EQ(readings(), 1u);
    // The wall clock is set back an hour after the first reading. The second reading still comes
    // 10 s later on the timer, but its time is an hour earlier than the first one's plus 10 s.
    clock().setWallTime(clock().wallNow() - std::chrono::hours(1));
    advance(9.9);
    EXPECT_EQ(readings(), 1u);
    advance(0.1);
    EXPECT_EQ(readings(), 2u); // one period after the first, as if nothing had happened
    Array onDisk = historyOnDisk();
    ASSERT_EQ(onDisk.size(), 3u);
    EXPECT_EQ(onDisk[1].find("Time")->asString(), "23:30:17");
    EXPECT_EQ(onDisk[2].find("Time")->asString(), "22:30:27");
    advance(10);
    EXPECT_EQ(readings(), 3u);
}

// The relaunch timer turns heading updates back on within a tenth of a second, also right after
// the wall clock was set back.
TEST_F(Recording, SettingTheWallClockBackKeepsTheRelaunchTimerGoing) {
    // Heading updates are stopped by hand and the wall clock is set back. Within 0.2 s the new
    // field of 30 is shown, so the relaunch timer turned updates back on.
    launch();
    showField(20);
    screen->locationManager()->stopUpdatingHeading();
    clock().setWallTime(clock().wallNow() - std::chrono::hours(1));
    showField(30);
    EXPECT_EQ(screen->magnitudeLabel->text(), "30.0");
}

// Run/Pause is shown only when automatic reading is on and the log panel is open. Once the panel
// is closed, the button stays hidden even after the preferences are read again.
TEST_F(Recording, RunPauseButtonShowsOnlyWithAutomaticReadingAndTheLog) {
    launch();
    screen->showData(nullptr);
    EXPECT_TRUE(screen->stopTimerButton->isHidden());
    setPreferences({{prefs::kReadAutoIs, Value(true)}});
    EXPECT_FALSE(screen->stopTimerButton->isHidden());
    screen->showData(nullptr);
    setPreferences({{prefs::kReadAutoIs, Value(true)}});
    EXPECT_TRUE(screen->stopTimerButton->isHidden());
}

// The log starts with "No Readings Saved". Two readings are saved 5 s apart, and removeONE deletes
// the last one from memory and from disk. A shake offers the undo: Cancel, at index 0, leaves the
// log unchanged, while Undo, at index 1, records a fresh reading of the current field, 33.0. After
// that, a shake offers nothing.
TEST_F(Recording, DeletingWithUndoRecordsAFreshReadingOnShake) {
    launch();
    screen->showData(nullptr);
    EXPECT_EQ(screen->logText->text(), "Quillet App Readings\n\nNo Readings Saved");
    showField(11);
    screen->saveData(nullptr);
    advance(5);
    showField(22);
    screen->saveData(nullptr);
    ASSERT_EQ(readings(), 2u);
    screen->removeONE->handleTap();
    EXPECT_EQ(readings(), 1u);
    EXPECT_EQ(historyOnDisk().size(), 2u);

    // A shake only offers the undo; "Cancel" leaves the log as it is, "Undo" records.
    showField(33);
    auto& application = Application::shared();
    application.motionShake();
    ASSERT_EQ(application.visibleAlerts().size(), 1u);
    auto offer = application.visibleAlerts().back();
    EXPECT_EQ(offer->title(), "Undo Delete");
    EXPECT_EQ(offer->buttonTitles(), (std::vector<std::string>{"Cancel", "Undo"}));
    EXPECT_EQ(offer->cancelButtonIndex(), 0);
    application.motionShake(); // a second shake while it is shown brings no second alert
    EXPECT_EQ(application.visibleAlerts().size(), 1u);
    EXPECT_EQ(readings(), 1u);
    offer->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(readings(), 1u);

    application.motionShake();
    ASSERT_EQ(application.visibleAlerts().size(), 1u);
    application.visibleAlerts().back()->dismissWithClickedButtonIndex(1);
    ASSERT_EQ(readings(), 2u);
    EXPECT_EQ(screen->accessDataArray().back().find("Magnitude")->asString(), "33.0");
    application.motionShake(); // nothing left to undo: no offer
    EXPECT_TRUE(application.visibleAlerts().empty());

    // Nothing left to delete: the text says so and the file is untouched.
    screen->removeSave();
    screen->removeSave();
    auto before = readTextFile(app->pathToUserCopyOfPlist);
    screen->removeSave();
    EXPECT_EQ(screen->logText->text(), "Quillet App Readings\n\n Deleted");
    EXPECT_EQ(readTextFile(app->pathToUserCopyOfPlist), before);
    screen->removeLastObject();
    EXPECT_EQ(screen->logText->text(),
              "Quillet App Readings\n\n All events have been Deleted\n.........");
}

// removeAllObjects keeps only the entry at index 0, unchanged, in memory and on disk. The next
// saved reading appears in the log again.
TEST_F(Recording, DeleteAllKeepsTheLeadingEntry) {
    launch();
    for (int i = 0; i < 3; ++i)
        screen->saveData(nullptr);
    Value lead = screen->accessDataArray()[0];
    screen->removeAllObjects();
    ASSERT_EQ(screen->accessDataArray().size(), 1u);
    EXPECT_EQ(screen->accessDataArray()[0], lead);
    EXPECT_EQ(historyOnDisk().size(), 1u);
    screen->saveData(nullptr); // the next reading is listed again
    EXPECT_NE(screen->logText->text().find("Magnitude = "), std::string::npos);
}

// TearDown and SetUp keep the same home, so the next launch reads the saved history back.
TEST_F(Recording, HistoryIsReadAgainAtTheNextLaunch) {
    launch();
    showField(12.5);
    screen->saveData(nullptr);
    TearDown();
    SetUp();
    launch();
    ASSERT_EQ(readings(), 1u);
    EXPECT_EQ(screen->accessDataArray()[1].find("Magnitude")->asString(), "12.5");
}

// Each load is a full launch. The prompt appears at loads 5 and 10. Answer 0 ("Next Time") keeps
// it coming, while answer 1 opens the store page once and stops all later prompts, checked up to
// load 15.
TEST_F(Recording, RatePromptComesEveryFifthLoadUntilAccepted) {
    std::vector<std::string> opened;
    // Each load is a fresh launch on a fresh device with the same home.
    auto promptAtLoad = [&](int answer) {
        launch();
        // The opener is set after launch and before the alert is answered, so the URL opened by
        // accepting is captured.
        Application::shared().setURLOpener([&](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // Counts as shown only if the alert exists and is visible, and then it is answered before
        // teardown.
        bool shown = screen->rateItAlertView() && screen->rateItAlertView()->isVisible();
        if (shown) screen->rateItAlertView()->dismissWithClickedButtonIndex(answer);
        TearDown();
        SetUp();
        return shown;
    };
    for (int load = 1; load <= 4; ++load)
        EXPECT_FALSE(promptAtLoad(0)) << load;
    EXPECT_TRUE(promptAtLoad(0)); // 5th: "Next Time"
    for (int load = 6; load <= 9; ++load)
        EXPECT_FALSE(promptAtLoad(0)) << load;
    EXPECT_TRUE(promptAtLoad(1)); // 10th: "Ok" opens the store page
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example/app/quillet/id604318522"});
    for (int load = 11; load <= 15; ++load)
        EXPECT_FALSE(promptAtLoad(0)) << load;
}

// The sleep-mode preference sets whether the idle timer is disabled, and it is read again at each
// appearance.
TEST_F(Recording, SleepModeFollowsThePreferenceAtEachAppearance) {
    launch();
    EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
    setPreferences({{prefs::kSleepModeIs, Value(true)}});
    EXPECT_TRUE(Application::shared().isIdleTimerDisabled());
    setPreferences({{prefs::kSleepModeIs, Value(false)}});
    EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
}

// The labels print the position with six decimals and change as soon as the position does. A saved
// record stores the longitude, read back as a float.
TEST_F(Recording, PositionLabelsAndRecordsFollowTheDevice) {
    launch();
    advance(0.2);
    EXPECT_EQ(screen->latLabel->text(), "Lat: 51.476852");
    EXPECT_EQ(screen->lonLabel->text(), "Lon: -0.000500");
    LocationService::shared().setPosition(48.858, 2.2945);
    EXPECT_EQ(screen->latLabel->text(), "Lat: 48.858000");
    screen->saveData(nullptr);
    EXPECT_FLOAT_EQ(screen->accessDataArray().back().find("Lon")->asFloat(), 2.2945f);
}

// With no readings, the email button only plays the pop sound and presents nothing. After one
// reading, the composer has the subject, a body built from magString and fixed text, and one PNG
// attachment equal to the icon file's bytes. Sending dismisses the composer later on the run loop,
// so the test waits for it and then finds one entry in the Outbox.
TEST_F(Recording, EmailSendsTheLogWithTheIconAndClosesTheComposer) {
    launch();
    screen->emailButton(); // nothing recorded yet: only the pop sound
    advance(0.1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(sounds->plays["pop.wav"], 1);

    showField(48.3);
    screen->saveData(nullptr);
    screen->emailButton();
    advance(0.1);
    auto* composer = dynamic_cast<MailComposeViewController*>(screen->presentedViewController());
    ASSERT_NE(composer, nullptr);
    const MailMessage& m = composer->message();
    EXPECT_EQ(m.subject, "Quillet Readings");
    EXPECT_EQ(m.body, screen->magString() +
                          "\nThanks for using Quillet.\nBe sure to share this app\n\n"
                          "https://store.example/app/quillet/id604318522\n\nOstrel Apps");
    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments[0].mimeType, "image/png");
    EXPECT_EQ(m.attachments[0].fileName, "57IconNEW");
    std::string icon = readTextFile(sourceDir() + "/resources/images/57IconNEW.png");
    EXPECT_EQ(m.attachments[0].data, Bytes(icon.begin(), icon.end()));

    composer->send();
    ASSERT_TRUE(
        RunLoop::main().waitFor([&] { return screen->presentedViewController() == nullptr; }));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path() + "/Outbox"),
                            std::filesystem::directory_iterator()),
              1);
}
