/*
 * Tests how starting an ad session reaches the fixture's ad server: a start posts a session report
 * and, while no install has been accepted, an install registration, both with JSON bodies. Each
 * test drives the facade, the session manager, or an installer or starter directly, then waits on
 * the server's request count or the delegate's calls before checking requests, log lines and the
 * saved install flag. relaunch() stands for a later launch: it saves the user defaults, resets the
 * ad client and reloads the defaults from the same device home, so the install flag carries over
 * between launches. The waits run the main run loop in real time because the server answers on its
 * own threads.
 */
#include "PavoFixture.h"

#include "pavo/PavoAds.h"
#include "pavo/PavoSessionManager.h"
#include "pavo/PavoSessionReports.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPSettings.h"
#include "platform/reachability/ReachabilityService.h"
#include "platform/ui/Application.h"
#include "json/BCFCJSONDeserializer.h"

namespace quillet::testing {
namespace {

// The app ID sits between the fixed API prefix and the endpoint name, so both paths change with
// kAppID.
const std::string kSessionPath = std::string("/api/v4/mobile_apps/") + kAppID + "/sessions.json";
const std::string kInstallPath = std::string("/api/v4/mobile_apps/") + kAppID + "/install.json";

class PavoSessionTest : public PavoFixture {
protected:
    // The install answer is `installStatus`; the session report gets `sessionStatus`.
    void answerInstallWith(int installStatus, int sessionStatus = 200) {
        // Only a path ending in the install endpoint gets installStatus; every other request, the
        // session report included, gets "{}" with sessionStatus.
        answer([installStatus, sessionStatus](const HttpRequest& request) {
            if (request.path().ends_with("/install.json"))
                return HttpResponse::text("", installStatus);
            return HttpResponse::text("{}", sessionStatus);
        });
    }

    // Starts the session as the app does, with a delegate, and waits until the server saw the
    // session report and, when `installSent`, until the delegate heard the install's outcome.
    void startAndSettle(bool installSent) {
        PavoAds::startSessionWithAppIDDelagateTestingModeSdkNameSdkVersion(
            kAppID, delegate, PavoTestingModeOff, std::nullopt, std::nullopt);
        // The two posts may arrive in either order, so the wait is on the count alone: 2 when an
        // install goes out, 1 otherwise.
        ASSERT_TRUE(waitForRequests(installSent ? 2 : 1));
        if (installSent) {
            // The server having read the install request does not mean its answer was handled, so
            // the wait goes on until the delegate heard something.
            ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty(); }));
        }
    }

    // Whether an install registration made now would send a request: the decision is taken
    // before anything goes out.
    static bool installWouldBeSent() {
        auto installer = std::make_shared<PavoInstaller>();
        installer->registerInstallWithAppID(kAppID);
        // A non-null connection right after the call means a request was started; cancelling it
        // keeps the probe from answering for the test's own start.
        bool sent = installer->connection() != nullptr;
        if (sent) installer->connection()->cancel();
        return sent;
    }

    // Runs `poster` until its request has ended: the connection holds it until then.
    template <typename Poster> bool runToTheEnd(std::shared_ptr<Poster> poster) {
        std::weak_ptr<Poster> running = poster;
        // Without dropping the caller's pointer the object could never expire, and the wait below
        // would run until it gave up.
        poster.reset();
        return waitFor([&] { return running.expired(); });
    }

    // A later launch of the app on the same device: a fresh process reading the same home.
    void relaunch() {
        // Flushing first puts what the last launch wrote, such as the install flag, into the
        // preferences file that the reconfigured defaults read back.
        UserDefaults::standardUserDefaults().synchronize();
        resetAdClient();
        UserDefaults::configureStandard(DeviceHome::current().preferencesFile());
        // A new delegate gives each launch an empty call list to compare against.
        delegate = std::make_shared<RecordingDelegate>();
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(PavoSessionTest, StartSendsTheSessionReportAndTheInstallRegistration) {
    startAndSettle(true);
    auto requests = server->requests();
    // Sorting by path in descending order puts ".../sessions.json" before ".../install.json" ('s'
    // > 'i'), whichever post arrived first.
    std::sort(requests.begin(), requests.end(),
              [](const HttpRequest& a, const HttpRequest& b) { return a.path() > b.path(); });
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path(), kSessionPath);
    EXPECT_EQ(requests[1].path(), kInstallPath);
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(request.header("host"), "ads.pavo.example");
        auto body = std::make_shared<const Bytes>(request.body.begin(), request.body.end());
        std::optional<Dictionary> profile =
            BCFCJSONDeserializer::deserializer().deserializeAsDictionaryError(body, nullptr);
        ASSERT_TRUE(profile) << request.body;
        EXPECT_TRUE(profile->contains("sdk") && profile->contains("app") &&
                    profile->contains("device"));
    }
    // A single start line shows the start ran once.
    EXPECT_EQ(logLinesContaining("[Pavo] Starting PavoAds"), 1);
    auto& session = PavoSessionManager::sharedManager();
    EXPECT_TRUE(session.started());
    EXPECT_TRUE(session.registered());
    EXPECT_EQ(session.sdkVersion(), "4.6.2");
    EXPECT_TRUE(PavoAds::sharedObject().configured());
    EXPECT_EQ(PavoAds::sharedObject().delegate(), delegate);
}

TEST_F(PavoSessionTest, ASecondStartOnlySetsTheTestingMode) {
    PavoAds::startSessionWithAppIDTestingMode(kAppID, PavoTestingModeWithAds);
    ASSERT_TRUE(waitForRequests(2));
    auto& session = PavoSessionManager::sharedManager();
    EXPECT_EQ(session.testingMode(), PavoTestingModeWithAds);

    int before = logLinesContaining("[Pavo]");
    // The facade keeps the first app ID and, given no mode, puts the testing mode back to Off.
    PavoAds::startSessionWithAppID("0123456789abcdef01234567"); // another valid ID
    EXPECT_EQ(logLinesContaining("[Pavo]"), before);            // starts nothing, logs nothing
    EXPECT_EQ(session.testingMode(), PavoTestingModeOff);
    EXPECT_EQ(session.appID(), kAppID);

    // Called on the manager directly, a repeated start logs "already started"; through the facade
    // it stays silent.
    PavoSessionManager::startSessionWithAppIDDelegateTestingModeSdkNameSdkVersion(
        kAppID, nullptr, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(logLinesContaining("[Pavo] PavoAds already started"), 1);
    EXPECT_EQ(logLinesContaining("[Pavo] Starting PavoAds"), 1);
}

TEST_F(PavoSessionTest, AnIDThatIsNot24CharactersLongStartsNothing) {
    // Validity counts characters, not bytes: the last ID ends in a two-byte UTF-8 character, so it
    // is 25 bytes long and still passes, while 23 or 25 characters or no ID fail.
    const std::optional<std::string> ids[] = {
        std::string(kAppID).substr(0, 23), std::string(kAppID) + "0", std::nullopt,
        std::string("4f2a9c1e7b3d8a6f0c5e2b9\xc3\xa9"), // 24 characters, 25 bytes
    };
    const bool valid[] = {false, false, false, true};
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        SCOPED_TRACE(ids[i].value_or("(absent)"));
        // Reset per ID so that each start meets an unconfigured facade.
        resetAdClient();
        int warnings =
            logLinesContaining("[Pavo] Warning: you need to set a valid AppID - collect yours at "
                               "https://www.pavo.example");
        PavoAds::startSessionWithAppID(ids[i]);
        // The facade counts as configured even after a rejected ID.
        EXPECT_TRUE(PavoAds::sharedObject().configured());
        EXPECT_EQ(PavoSessionManager::sharedManager().started(), valid[i]);
        EXPECT_EQ(logLinesContaining("[Pavo] Warning: you need to set a valid AppID - collect "
                                     "yours at https://www.pavo.example"),
                  warnings + (valid[i] ? 0 : 1));
        if (valid[i]) continue;
        // A later start with a valid ID finds the facade configured: it starts nothing.
        PavoAds::startSessionWithAppIDTestingMode(kAppID, PavoTestingModeWithoutAds);
        EXPECT_FALSE(PavoSessionManager::sharedManager().started());
        // The later start still stores its testing mode, yet with no session no ad-unit URL can be
        // built.
        EXPECT_EQ(PavoSessionManager::sharedManager().testingMode(), PavoTestingModeWithoutAds);
        EXPECT_EQ(PavoSessionManager::sharedManager().fetchURLforAdUnitWithPlacementId(
                      PavoAdUnitAdLink, std::nullopt),
                  std::nullopt);
    }
    // Only the valid ID's reports went out (its last character escaped in the URL).
    ASSERT_TRUE(waitForRequests(2));
    for (const std::string& line : requestLines())
        EXPECT_NE(line.find("/4f2a9c1e7b3d8a6f0c5e2b9%c3%a9/"), std::string::npos) << line;
}

// In these cases statuses 200, 202 and 204 count as accepted, and 201, 400 and 500 as refused.
// After an acceptance no later launch sends an install, so any further answer is never read.
TEST_F(PavoSessionTest, InstallIsRegisteredUntilTheServerAcceptsItThenNeverAgain) {
    struct Case {
        std::vector<int> answers; // the install answer of each launch
        // What each launch logged and told the delegate; "-" when no install was sent.
        std::vector<std::string> outcomes;
    };
    // Traced for the fourth case: 201 and then 400 are refused, 200 is accepted and sets the flag,
    // and at the fourth launch nothing is sent, so its 500 never goes out.
    const Case cases[] = {
        {{200, 200}, {"install received", "-"}},
        {{202, 400}, {"install received", "-"}},
        {{204, 201}, {"install received", "-"}},
        {{201, 400, 200, 500}, {"install failed", "install failed", "install received", "-"}},
        {{500, 204, 204}, {"install failed", "install received", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front());
        // The flag survives relaunches within a case but must not carry into the next case.
        UserDefaults::standardUserDefaults().removeObjectForKey(PavoInstaller::kDidInstallKey);
        for (std::size_t launch = 0; launch < c.answers.size(); ++launch) {
            SCOPED_TRACE(launch);
            relaunch();
            // A new server per launch restarts the request count, so startAndSettle waits only for
            // this launch's requests; the host mapping is then pointed at the new port.
            server = std::make_unique<TestHttpServer>(
                [status = c.answers[launch]](const HttpRequest& request) {
                    if (request.path().ends_with("/install.json"))
                        return HttpResponse::text("", status);
                    return HttpResponse::text("{}", 500); // the session answer changes nothing
                });
            HTTPSettings::shared().mapHost("ads.pavo.example", 80, "127.0.0.1", server->port());
            int received = logLinesContaining("[Pavo] App successfully registered in Pavo servers");
            int refused = logLinesContaining("[Pavo] App can't be registered in Pavo servers");
            bool sent = c.outcomes[launch] != "-";
            // Probed before the start; the probe cancels its own request.
            EXPECT_EQ(installWouldBeSent(), sent);
            startAndSettle(sent);
            std::vector<std::string> expected;
            if (sent) expected.push_back(c.outcomes[launch]);
            EXPECT_EQ(delegate->calls, expected);
            bool accepted = c.outcomes[launch] == "install received";
            EXPECT_EQ(logLinesContaining("[Pavo] App successfully registered in Pavo servers"),
                      received + (accepted ? 1 : 0));
            EXPECT_EQ(logLinesContaining("[Pavo] App can't be registered in Pavo servers"),
                      refused + (sent && !accepted ? 1 : 0));
            // Read under its literal key: true after an acceptance, and also when nothing was
            // sent, because in these cases skipping follows an earlier acceptance.
            EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey("ZUDAdsDidInstall"),
                      accepted || !sent);
        }
    }
}

// The probe and the real start each log the missing connection, hence 1 and then 2. The session
// report still goes out, the delegate hears a failure carrying the message as its domain, and the
// flag stays unset.
TEST_F(PavoSessionTest, WithoutANetworkTheInstallIsNotSentButTheSessionReportIs) {
    ReachabilityService::setNetworkOverride(NetworkOverride::Offline);
    EXPECT_FALSE(installWouldBeSent());
    EXPECT_EQ(logLinesContaining("[Pavo] No internet connection available."), 1);
    startAndSettle(false);
    EXPECT_EQ(requestLines().front(), "POST " + kSessionPath);
    EXPECT_EQ(logLinesContaining("[Pavo] No internet connection available."), 2);
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].domain, "No internet connection available.");
    EXPECT_EQ(delegate->errors[0].code, -1);
    EXPECT_TRUE(delegate->errors[0].userInfo.empty());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("ZUDAdsDidInstall"));
}

TEST_F(PavoSessionTest, AnInstallThatGetsNoAnswerIsTriedAgainAtTheNextStart) {
    // A dropped connection gives the installer neither success nor refusal: nothing is logged, the
    // delegate hears nothing, and the next registration would send again.
    answer([](const HttpRequest&) { return dropped(); });
    auto installer = std::make_shared<PavoInstaller>();
    installer->setDelegate(delegate);
    installer->registerInstallWithAppID(kAppID);
    ASSERT_TRUE(runToTheEnd(std::move(installer)));
    EXPECT_EQ(requestLines(), std::vector<std::string>{"POST " + kInstallPath});
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(logLinesContaining("[Pavo]"), 0);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("ZUDAdsDidInstall"));
    EXPECT_TRUE(installWouldBeSent());
}

// Neither the status nor an unparseable body nor a dropped connection leads to a log line from the
// session starter.
TEST_F(PavoSessionTest, TheSessionReportsAnswerChangesNothing) {
    const int statuses[] = {200, 201, 404, 500};
    for (int status : statuses) {
        SCOPED_TRACE(status);
        answer([status](const HttpRequest&) { return HttpResponse::text("not json", status); });
        auto starter = std::make_shared<PavoSessionStarter>();
        starter->startSessionWithAppID(kAppID);
        ASSERT_TRUE(runToTheEnd(std::move(starter)));
    }
    answer([](const HttpRequest&) { return dropped(); });
    auto starter = std::make_shared<PavoSessionStarter>();
    starter->startSessionWithAppID(kAppID);
    ASSERT_TRUE(runToTheEnd(std::move(starter)));
    EXPECT_GE(server->requestCount(), 5u); // a dropped request may be tried again by the transport
    EXPECT_EQ(logLinesContaining("[Pavo]"), 0);
}

TEST_F(PavoSessionTest, TheSessionFollowsTheApplicationUntilItTerminates) {
    PavoAds::startSessionWithAppID(kAppID);
    auto& session = PavoSessionManager::sharedManager();
    // Checked right after the call without any wait, so the flag is expected to be set during the
    // start itself, not on the server's answer.
    EXPECT_TRUE(session.registered());
    Application::shared().didBecomeActive(); // observed, does nothing
    Application::shared().willTerminate();   // the observers go, the flag stays
    EXPECT_TRUE(session.registered());
}

} // namespace
} // namespace quillet::testing
