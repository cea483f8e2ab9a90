/*
 * Launches the app through AppFixture to check what startup does: the history file and its
 * template, the registered defaults, the clients each edition starts and the logging of connect
 * notifications. Tests that need a second launch call TearDown and SetUp themselves, which replace
 * the app and the platform environment but keep the temporary home, so the second launch finds the
 * files the first one left.
 */
#include "AppFixture.h"

#include "app/Preferences.h"
#include "jovex/JovexConnect.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <filesystem>

using namespace quillet;
using namespace quillet::testing;

namespace {
class Startup : public AppFixture {
protected:
    // Log lines written since `before`, each cut after its first "] ". Only kept lines can be
    // returned: with 10 kept and 3 new, the loop starts at 7, and when more were written than are
    // kept the start clamps to 0 instead of wrapping.
    std::vector<std::string> linesSince(std::uint64_t before) {
        auto lines = Log::shared().recentLines();
        auto count = Log::shared().lineCount() - before;
        std::vector<std::string> out;
        for (auto i = lines.size() - std::min<std::size_t>(count, lines.size()); i < lines.size();
             ++i)
            out.push_back(lines[i].substr(lines[i].find("] ") + 2));
        return out;
    }
};
} // namespace

TEST_F(Startup, FirstLaunchCopiesTheTemplateAndLaterOnesLeaveTheFileAlone) {
    launch();
    std::string history = documentsFile("history.plist");
    std::string templateText = readTextFile(sourceDir() + "/resources/history.plist");
    EXPECT_EQ(app->pathToUserCopyOfPlist, history);
    EXPECT_EQ(readTextFile(history), templateText);

    // A changed date makes the file differ from the template, so a second launch that copied the
    // template again would show.
    std::string kept = templateText;
    kept.replace(kept.find("2012-01-01"), 10, "2013-02-03");
    writeTextFile(history, kept);
    TearDown();
    SetUp();
    launch();
    EXPECT_EQ(readTextFile(history), kept);
}

TEST_F(Startup, AnUnreadableHistoryIsMovedAsideAndANewOneStarted) {
    launch();
    std::string history = documentsFile("history.plist");
    writeTextFile(history, "not even a property list");
    TearDown();
    SetUp();
    launch();
    // The unreadable file must survive as exactly one rescued copy holding its old text.
    auto rescued = rescuedCopies(history);
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(rescued.begin()->second, "not even a property list");
    EXPECT_EQ(readTextFile(history), readTextFile(sourceDir() + "/resources/history.plist"));
    // The new history is the template's, with its single record.
    EXPECT_EQ(screen->accessDataArray().size(), 1u);
}

TEST_F(Startup, WithoutAHistoryTemplateTheFirstReadingIsListedAndMailed) {
    TempDirectory bundle;
    std::filesystem::copy(sourceDir() + "/resources", bundle.path(),
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(bundle.file("history.plist"));
    bundlePath = bundle.path();
    launch();
    ASSERT_EQ(screen->accessDataArray().size(), 1u); // a leading entry all the same

    // The reading waits for the manual clock, so the field is set first and then time advanced;
    // 48.3 on z alone gives a magnitude of 48.3.
    field->field = {0, 0, 48.3};
    advance(0.2);
    screen->saveData(nullptr);
    EXPECT_NE(screen->magString().find("Magnitude = 48.3"), std::string::npos)
        << screen->magString();
    // Saving appends to the leading entry, so the file holds two records.
    EXPECT_EQ(PropertyList::readFile(app->pathToUserCopyOfPlist)->asArray().size(), 2u);
    screen->emailButton();
    // The mail composer is presented only once the clock moves on.
    advance(0.1);
    auto* composer = dynamic_cast<MailComposeViewController*>(screen->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_NE(composer->message().body.find("Magnitude = 48.3"), std::string::npos);
}

TEST_F(Startup, RegisteredDefaultsShowUntilAValueIsStored) {
    launch();
    auto& d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(d.floatForKey(prefs::kOffSetForThreshhold), 10.0f);
    EXPECT_EQ(d.floatForKey(prefs::kReadingInterval), 10.0f);
    for (const char* key : {prefs::kSleepModeIs, prefs::kCalibrationIs, prefs::kThreshholdIs,
                            prefs::kReadAutoIs, prefs::kAlarmIsOn, prefs::kDidRateIt})
        EXPECT_FALSE(d.boolForKey(key)) << key;
    d.setFloat(25.0f, prefs::kReadingInterval);
    EXPECT_EQ(d.floatForKey(prefs::kReadingInterval), 25.0f);
    // Removing the stored value brings the registered default back.
    d.removeObjectForKey(prefs::kReadingInterval);
    EXPECT_EQ(d.floatForKey(prefs::kReadingInterval), 10.0f);
}

TEST_F(Startup, EachEditionStartsItsClients) {
    struct Case {
        const char* bundleIdentifier;
        const char* jovexAppId;    // the connect client's identifier after launch
        const char* installReport; // what the install report carries; null: none expected
        bool adSession;
    };
    const Case cases[] = {
        {"com.ostrelapps.quillet", "6f1d2c3b-8a4e-4b7f-9c21-5e8d3a7b2f10", "&appid=604318522&",
         true},
        {"com.ostrelapps.quilletpro", "a3c9e2f4-1b7d-4e8a-b6f0-2d5c8e1a9b37", nullptr, false},
        {"com.ostrelapps.quilletfree", "d8b1f6a2-5c3e-4f9b-8e7a-0c4d2b6f1e95", "&appid=604318524&",
         false},
        // No client starts: the connect client keeps the previous edition's identifier.
        {"com.ostrelapps.quillet.unlisted", "d8b1f6a2-5c3e-4f9b-8e7a-0c4d2b6f1e95", nullptr, false},
    };
    for (const auto& c : cases) {
        // Counting from each launch's own start keeps one edition's lines out of the next case.
        auto before = Log::shared().lineCount();
        launch(c.bundleIdentifier);
        EXPECT_EQ(JovexConnect::getAppID(), c.jovexAppId) << c.bundleIdentifier;
        auto count = [&](const char* text) {
            auto lines = linesSince(before);
            return std::count_if(lines.begin(), lines.end(), [text](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        };
        // Only the edition whose case sets adSession logs the start of an ad session.
        EXPECT_EQ(count("[Pavo] Starting PavoAds"), c.adSession ? 1 : 0) << c.bundleIdentifier;
        if (c.installReport) {
            // The install report shows up later, so the run loop is driven until its line appears
            // once.
            EXPECT_TRUE(RunLoop::main().waitFor([&] { return count(c.installReport) == 1; }))
                << c.bundleIdentifier;
        }
        // The reset gives a fresh environment, but the connect client's identifier is not reset
        // with it, which the unlisted case relies on.
        TearDown();
        SetUp();
    }
}

TEST_F(Startup, LogsJovexOutcomesAndShowsTheMainScreen) {
    launch();
    EXPECT_TRUE(Application::shared().applicationSupportsShakeToEdit());
    EXPECT_EQ(Application::shared().keyWindow(), app->window.get());
    EXPECT_EQ(screen->view()->superview(), app->window.get());
    auto before = Log::shared().lineCount();
    // Each notification logs one line, in the order posted.
    NotificationCenter::defaultCenter().post("JXC_Connect_Success");
    NotificationCenter::defaultCenter().post("JXC_Connect_Failed");
    EXPECT_EQ(linesSince(before),
              (std::vector<std::string>{"Jovex connect Succeeded", "Jovex connect Failed"}));
}

TEST_F(Startup, AFailedTemplateCopyIsReportedAndTheAppRuns) {
    // Documents is a file, so the copy cannot succeed.
    launch();
    // The first launch made the container; after the reset it is removed and a plain file put
    // where Documents would be.
    TearDown();
    SetUp();
    ASSERT_TRUE(FileManager::removeItem(home.path() + "/Containers"));
    writeTextFile(home.path() + "/Containers/com.ostrelapps.quillet/Documents", "in the way");
    auto before = Log::shared().lineCount();
    launch();
    bool reported = false;
    for (const auto& line : linesSince(before))
        reported |= line.find("Failed to copy data with error message '") != std::string::npos;
    EXPECT_TRUE(reported);
    // The app keeps reading despite the failed copy: 3, 4 and 12 give √(9 + 16 + 144) = 13.
    field->field = {3, 4, 12};
    advance(0.2);
    EXPECT_EQ(screen->magnitudeLabel->text(), "13.0");
}
