/*
 * Tests opening the store from an ad. A store handler posts to a click URL, follows the server's
 * redirects to the store page URL and then either shows the store sheet in a status-bar window or
 * passes the URL to the application's opener. SetUp puts one product in the catalogue, records the
 * URLs given to the opener and the objects that post the store-opened notification, and starts a
 * session, waiting for its two requests. adServer answers anchor fetches with a click link and,
 * optionally, a market_id link. waitForOpening counts the handler's opening log line and then
 * drains the main run loop, because the sheet is loaded and presented there.
 */
#include "PavoFixture.h"

#include "pavo/PavoAdLink.h"
#include "pavo/PavoAds.h"
#include "pavo/PavoStoreController.h"
#include "pavo/PavoStoreHandler.h"
#include "pavo/PavoWindow.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/store/StoreCatalogue.h"
#include "platform/ui/Application.h"

namespace quillet::testing {
namespace {

constexpr const char* kClickURL = "http://ads.pavo.example/click/1";
constexpr const char* kStoreURL = "http://store.pavo.example/app/604318530";
const Bytes kIcon = {0x89, 'P', 'N', 'G', 1, 2, 3};

// The ad server: the anchor names the click URL and, when given, a store item; the click URL
// redirects twice, the second time to the store's page of the app.
HttpResponse adServer(const HttpRequest& request, const std::string& marketId) {
    std::string path = request.path();
    if (path.ends_with("/anchors/fetch.json")) {
        std::string links = std::string(R"({"rel":"clicks","href":")") + kClickURL + R"("})";
        // An empty marketId leaves the market_id link out of the anchor entirely.
        if (!marketId.empty()) links += R"(,{"rel":"market_id","href":")" + marketId + R"("})";
        return HttpResponse::text(R"({"anchor":{"links":[)" + links + "]}}");
    }
    // The first redirect is relative and stays on the ad host; the second is absolute, so the
    // third request goes to store.pavo.example, which the fixture maps to the same server.
    if (path == "/click/1") return HttpResponse::redirect(302, "/hop/1");
    if (path == "/hop/1") return HttpResponse::redirect(302, kStoreURL);
    return HttpResponse::text(path == "/app/604318530" ? "store page" : "{}");
}

class PavoStoreTest : public PavoFixture {
protected:
    void SetUp() override {
        PavoFixture::SetUp();
        StoreCatalogue::shared().setProducts(
            {{"604318530", "Ostrel Level", kIcon, "https://store.example/app/ostrel-level"}});
        // Returning true tells the application the URL was opened.
        Application::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        storeOpened = NotificationCenter::defaultCenter().observe(
            kPavoStoreHandlerDidOpenStoreNotification,
            [this](const Notification& n) { notifiedBy.push_back(n.object); });
        PavoAds::startSessionWithAppID(kAppID);
        // The session's two requests are awaited here so that they do not arrive among the ones a
        // test counts later.
        ASSERT_TRUE(waitForRequests(2));
    }

    void TearDown() override {
        Application::shared().setURLOpener(nullptr);
        storeOpened.reset();
        PavoFixture::TearDown();
    }

    void serveMarketId(std::string marketId) {
        answer([marketId](const HttpRequest& request) { return adServer(request, marketId); });
    }

    // Waits until the store handler finished ("Opening iTunes.") and the platform is done
    // with what followed (the sheet's load and presentation run on the main run loop).
    bool waitForOpening(int openings = 1) {
        bool finished =
            waitFor([&] { return logLinesContaining("[Pavo] Opening iTunes.") >= openings; });
        RunLoop::main().drainTasks();
        return finished;
    }

    std::vector<std::string> requestsAfterTheSession() const {
        auto lines = requestLines();
        // Requests are dropped by suffix, which leaves the fetch, the click and its hops.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l) {
                                       return l.ends_with("/sessions.json") ||
                                              l.ends_with("/install.json");
                                   }),
                    lines.end());
        return lines;
    }

    static PavoWindow* storeWindow() {
        // The first PavoWindow among the application's windows, or null when none is left.
        for (const auto& window : Application::shared().windows())
            if (auto* pavo = dynamic_cast<PavoWindow*>(window.get())) return pavo;
        return nullptr;
    }

    std::vector<std::string> opened;
    std::vector<const void*> notifiedBy;
    ObserverToken storeOpened;
};

TEST_F(PavoStoreTest, TheClickFollowsTheRedirectsToTheThirdRequestsURL) {
    // With no sheet, the final URL goes to the opener and no store-opened notification is posted.
    StoreCatalogue::shared().setSheetAvailable(false);
    serveMarketId("604318530");
    auto handler = PavoStoreHandler::initWithClickURL(kClickURL);
    handler->setITunesItemId(604318530);
    int completions = 0;
    handler->setCompletionBlock([&] { ++completions; });
    handler->openStore();
    ASSERT_TRUE(waitForOpening());
    EXPECT_EQ(handler->iTunesURL(), kStoreURL);
    EXPECT_EQ(requestsAfterTheSession(),
              (std::vector<std::string>{"POST /click/1", "GET /hop/1", "GET /app/604318530"}));
    // The host header of the last request shows the final hop reached the store host.
    EXPECT_EQ(server->requests().back().header("host"), "store.pavo.example");
    EXPECT_EQ(opened, std::vector<std::string>{kStoreURL});
    EXPECT_TRUE(notifiedBy.empty());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(logLinesContaining("[Pavo] Loading iTunes url."), 1);
    // The click is third from last, since its two hops follow it; it goes out as a POST with an
    // empty body, and the hops go out as GETs.
    const HttpRequest click = server->requests().at(server->requests().size() - 3);
    EXPECT_EQ(click.body, "");
    EXPECT_EQ(click.header("content-type"), "application/json");
}

TEST_F(PavoStoreTest, TheStoreOpensInTheSheetOnlyWhenTheDeviceOffersItAndTheAdNamesTheApp) {
    struct Case {
        const char* name;
        bool sheetAvailable;
        const char* marketId;
        bool sheetShown;
        bool notified;
        bool urlOpened;
    } cases[] = {
        {"sheet and item", true, "604318530", true, true, false},
        {"no sheet", false, "604318530", false, false, true},
        {"no market_id", true, "", false, false, true},
        {"an item the store does not have", true, "604318599", false, true, false},
        {"a market_id that is not a number", true, "60431853O", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        notifiedBy.clear();
        StoreCatalogue::shared().setSheetAvailable(c.sheetAvailable);
        serveMarketId(c.marketId);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto link = PavoAds::sharedObject().adLink();
        link->setDelegate(delegate);
        link->openLink();
        // The opening line accumulates over the loop, so case index k waits for k + 1 lines.
        ASSERT_TRUE(waitForOpening(static_cast<int>(&c - cases) + 1));

        // Each case expects a click report, then the anchor's arrival, then a second click report.
        EXPECT_EQ(delegate->calls, (std::vector<std::string>{"clicked", "receive", "clicked"}));
        EXPECT_EQ(opened.size(), c.urlOpened ? 1u : 0u);
        if (c.notified) {
            EXPECT_EQ(notifiedBy, std::vector<const void*>{link->store()});
        }
        if (!c.notified) {
            EXPECT_TRUE(notifiedBy.empty());
        }
        PavoStoreController* controller = link->store()->storeController();
        // A controller exists exactly in the cases that post the notification.
        EXPECT_EQ(controller != nullptr, c.notified);
        PavoWindow* window = storeWindow();
        if (!c.sheetShown) {
            // Nothing on screen, and no window left holding the controller.
            EXPECT_TRUE(!window || window->isHidden());
            if (controller) {
                EXPECT_EQ(controller->window()->rootViewController(), nullptr);
            }
            EXPECT_TRUE(mainWindow->isKeyWindow());
            continue;
        }
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isHidden());
        EXPECT_TRUE(window->isKeyWindow());
        EXPECT_EQ(window->windowLevel(), WindowLevel::StatusBar);
        // The store window remembers the main window so that closing it can hand key status back.
        EXPECT_EQ(window->previousKeyWindow(), mainWindow.get());
        StoreProductViewController* sheet = controller->storeViewController();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->nameLabel->text(), "Ostrel Level");
        EXPECT_EQ(sheet->iconView->imageData(), kIcon);
        EXPECT_EQ(sheet->view()->superview(), window);

        // The user closes it: the sheet goes, the window hides, the main window is key again
        // and nothing is left alive once the ad link goes.
        std::weak_ptr<ViewController> held = controller->shared_from_this();
        sheet->closeButton->tap();
        RunLoop::main().drainTasks();
        EXPECT_TRUE(window->isHidden());
        EXPECT_TRUE(mainWindow->isKeyWindow());
        EXPECT_FALSE(sheet->isVisible());
        // The test's link is expected to be the last owner of the store chain: after it goes, the
        // controller and the store window are gone too.
        link.reset();
        EXPECT_TRUE(held.expired());
        EXPECT_EQ(storeWindow(), nullptr);
    }
}

TEST_F(PavoStoreTest, AFailedClickOpensNothingAndSkipsTheCompletion) {
    struct Case {
        HttpResponse answer;
        const char* heard;
        int failureLines; // "Fail with error: " lines of the handler
    } cases[] = {
        {HttpResponse::text("", 204),
         "fail No Ads available for this device/country at this moment", 1},
        {dropped(), "fail NSURLErrorDomain", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        int failureLines = logLinesContaining("[Pavo] Fail with error: ");
        // Capturing c by reference holds because each iteration waits until the handler's request
        // has ended before c moves on.
        answer([&c](const HttpRequest&) { return c.answer; });
        auto delegate = std::make_shared<RecordingDelegate>();
        auto handler = PavoStoreHandler::initWithClickURL(kClickURL);
        handler->setDelegate(delegate);
        int completions = 0;
        handler->setCompletionBlock([&] { ++completions; });
        handler->openStore();
        std::weak_ptr<PavoStoreHandler> running = handler;
        handler.reset();
        ASSERT_TRUE(waitFor([&] { return running.expired(); })); // its request has ended
        EXPECT_EQ(delegate->calls, std::vector<std::string>{c.heard});
        EXPECT_EQ(logLinesContaining("[Pavo] Fail with error: "), failureLines + c.failureLines);
        EXPECT_EQ(logLinesContaining("[Pavo] Opening iTunes."), 0);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(completions, 0);
    }
}

TEST_F(PavoStoreTest, AnAdLinkOpenedBeforeItLoadedOpensTheStoreWhenTheAnswerComes) {
    StoreCatalogue::shared().setSheetAvailable(false);
    serveMarketId("");
    // The expected requests show the fetch comes first and the click with its hops follows only
    // after the fetch's answer.
    PavoAds::openAdLink(); // nobody keeps the link: its fetch and its store request do
    ASSERT_TRUE(waitForOpening());
    EXPECT_EQ(requestsAfterTheSession(),
              (std::vector<std::string>{"POST " + std::string("/api/v4/mobile_apps/") + kAppID +
                                            "/anchors/fetch.json",
                                        "POST /click/1", "GET /hop/1", "GET /app/604318530"}));
    EXPECT_EQ(opened, std::vector<std::string>{kStoreURL});
}

TEST_F(PavoStoreTest, AnAdLinkOpenedTwiceBeforeItsAnswerFetchesOnceAndOpensOnce) {
    StoreCatalogue::shared().setSheetAvailable(false);
    serveMarketId("");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto link = PavoAds::sharedObject().adLink();
    link->setDelegate(delegate);
    // The second open before the answer reports a click and logs a request line but starts no
    // second fetch.
    link->openLink();
    link->openLink();
    ASSERT_TRUE(waitForOpening());
    EXPECT_EQ(requestsAfterTheSession().size(), 4u); // one fetch, one click with its two hops
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"clicked", "clicked", "receive", "clicked"}));
    EXPECT_EQ(logLinesContaining("[Pavo] Requesting adlink data."), 2);

    // Loaded, it opens the same click URL again without fetching.
    link->openLink();
    ASSERT_TRUE(waitForOpening(2));
    EXPECT_EQ(requestsAfterTheSession().size(), 7u);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(PavoStoreTest, AnAnswerWithoutAClickLinkOpensNothingAndReportsNothing) {
    answer([](const HttpRequest&) {
        return HttpResponse::text(R"({"anchor":{"links":[{"rel":"market_id","href":"1"}]}})");
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto link = PavoAds::sharedObject().adLink();
    link->setDelegate(delegate);
    link->openLink();
    // The fetcher going away marks the end of the fetch. With no click link the link stays
    // unloaded and builds no store, yet the market_id is still read.
    ASSERT_TRUE(waitFor([&] { return !link->hasFetcher(); }));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"clicked"});
    EXPECT_FALSE(link->isLoaded());
    EXPECT_FALSE(link->shouldOpen());
    EXPECT_EQ(link->store(), nullptr);
    EXPECT_EQ(link->storeItemId(), "1");
}

TEST_F(PavoStoreTest, AStatusBarWindowRemembersTheKeyWindowItCameOver) {
    // A new window starts hidden at status-bar level with a 320 by 480 frame. Showing it twice
    // keeps the first remembered key window, and once it is released the application's windows are
    // back to the main window alone.
    auto window = std::make_shared<PavoWindow>();
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->windowLevel(), WindowLevel::StatusBar);
    EXPECT_EQ(window->frame(), Rect(0, 0, 320, 480));
    window->showWindow();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->previousKeyWindow(), mainWindow.get());
    window->showWindow(); // already key: what it remembers stays
    EXPECT_EQ(window->previousKeyWindow(), mainWindow.get());
    window->hideWindow();
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(mainWindow->isKeyWindow());

    std::weak_ptr<Window> gone = window;
    window.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(Application::shared().windows(), std::vector<std::shared_ptr<Window>>{mainWindow});
}

} // namespace
} // namespace quillet::testing
