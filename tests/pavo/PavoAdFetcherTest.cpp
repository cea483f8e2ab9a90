/*
 * Tests the ad fetcher: the fetch address it builds for each ad unit, how HTTP statuses and bodies
 * turn into delegate calls and log lines, which links it takes from a decoded answer, and how long
 * a running request keeps its ad object alive. Each test starts with a session already running. It
 * then sets the local server's handler with answer() and drives an ad link through fetch(), which
 * turns the main run loop until the link's fetcher is gone. The helper parse decodes the answers
 * that LinksOfAnAnswer builds, and anchorWithLinks writes the body most cases answer with.
 */
#include "PavoFixture.h"

#include "pavo/PavoAdLink.h"
#include "pavo/PavoAds.h"
#include "pavo/PavoSessionManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLError.h"
#include "json/BCFCJSONDeserializer.h"

#include <future>

namespace quillet::testing {
namespace {

// The anchors path with no placement. Ad link and button units both fetch it, and the request
// checks filter the server's log by it.
const std::string kAnchors = std::string("/api/v4/mobile_apps/") + kAppID + "/anchors/fetch.json";

// Decodes through the JSON deserializer. Text that is not a JSON object fails the running case and
// shows the text, then yields an empty Dictionary so the loop can go on.
Dictionary parse(const std::string& json) {
    auto bytes = std::make_shared<const Bytes>(json.begin(), json.end());
    std::optional<Dictionary> parsed =
        BCFCJSONDeserializer::deserializer().deserializeAsDictionaryError(bytes, nullptr);
    EXPECT_TRUE(parsed) << json;
    return parsed.value_or(Dictionary{});
}

// The links text is pasted in raw: "" gives {"anchor":{"links":[]}}, and a trailing comma in it
// would make the JSON invalid.
std::string anchorWithLinks(const std::string& links) {
    return R"({"anchor":{"links":[)" + links + "]}}";
}

// An ad object that keeps its fetcher after a failure, as a fullscreen ad that failed before
// does: only the fetcher's own rule can end the fetch's hold on it.
class KeepingAd final : public PavoAdObject, public std::enable_shared_from_this<KeepingAd> {
public:
    // Counters the test owns and the ad writes through a raw pointer, so a Heard must outlive its
    // ad; each case keeps it until after the wait for the ad's release.
    struct Heard {
        int updates = 0;
        int failures = 0;
    };
    // The constructor is private so every KeepingAd is owned by a shared_ptr, which
    // shared_from_this in selfPointer needs.
    static std::shared_ptr<KeepingAd> make(std::string url, Heard* heard) {
        return std::shared_ptr<KeepingAd>(new KeepingAd(std::move(url), heard));
    }
    void update(const Dictionary&) override { ++heard_->updates; }
    void pavoAdDidFailWithError(const Error&) override { ++heard_->failures; }

protected:
    // The fetcher gets a strong pointer to the ad through this, which is how a running fetch keeps
    // the ad alive after the test drops its own pointer.
    std::shared_ptr<PavoAdObject> selfPointer() override { return shared_from_this(); }

private:
    KeepingAd(std::string url, Heard* heard) : PavoAdObject(std::move(url)), heard_(heard) {}
    Heard* heard_;
};

class PavoAdFetcherTest : public PavoFixture {
protected:
    // Starting the session sends two requests of its own. Waiting for both keeps them out of each
    // test's request counts, so a test's first fetch is the third request.
    void SetUp() override {
        PavoFixture::SetUp();
        PavoAds::startSessionWithAppID(kAppID);
        ASSERT_TRUE(waitForRequests(2));
    }

    // The ad link's fetch, run until its request has ended (the fetcher is gone).
    void fetch(const std::shared_ptr<PavoAdLink>& link) {
        // The weak pointer is taken just after loadAd. Its expiry means the request has ended and
        // the fetcher has been let go; if no fetcher was made, the empty pointer counts as expired
        // at once.
        link->loadAd();
        std::weak_ptr<PavoAdFetcher> fetcher = link->fetcher();
        ASSERT_TRUE(waitFor([&] { return fetcher.expired(); }));
    }
};

// Each unit maps to its own path under kBaseURL, and a placement adds "/placements/<id>" before
// the unit part. Units 0 and 6 map to no address, even with a placement. After resetAdClient there
// is no session, so even a known unit gets no address and the "not started" warning is logged
// exactly once.
TEST_F(PavoAdFetcherTest, FetchURLs) {
    struct Case {
        int unit;
        std::optional<std::string> placement;
        std::optional<std::string> tail; // after the base URL
    } cases[] = {
        {PavoAdUnitAdLink, std::nullopt, kAnchors},
        {PavoAdUnitButton, std::nullopt, kAnchors},
        {PavoAdUnitBanner, std::nullopt,
         std::string("/api/v4/mobile_apps/") + kAppID + "/banners/fetch.json"},
        {PavoAdUnitFullscreen, "abc",
         std::string("/api/v4/mobile_apps/") + kAppID + "/placements/abc/fullscreens/fetch.json"},
        {PavoAdUnitPopup, std::nullopt,
         std::string("/api/v4/mobile_apps/") + kAppID + "/pop_ups/fetch.json"},
        {PavoAdUnitAdLink, "p-1",
         std::string("/api/v4/mobile_apps/") + kAppID + "/placements/p-1/anchors/fetch.json"},
        {0, std::nullopt, std::nullopt},
        {6, "abc", std::nullopt},
    };
    auto& session = PavoSessionManager::sharedManager();
    // Counted before the loop, so the check after it sees only the lines logged while the
    // addresses were built.
    int lines = logLinesContaining("[Pavo]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        std::optional<std::string> expected;
        // A case with no tail expects nullopt.
        if (c.tail) expected = kBaseURL + *c.tail;
        EXPECT_EQ(session.fetchURLforAdUnitWithPlacementId(c.unit, c.placement), expected);
    }
    EXPECT_EQ(logLinesContaining("[Pavo]"), lines); // no unit logs anything

    resetAdClient();
    EXPECT_EQ(session.fetchURLforAdUnitWithPlacementId(PavoAdUnitAdLink, std::nullopt),
              std::nullopt);
    EXPECT_EQ(
        logLinesContaining("[Pavo] WARNING: SESSION NOT STARTED!! UNEXPECT BEHAVIOUR CAN OCCOUR!!"),
        1);
}

// Only a 200 whose body decodes to an object loads the link. Every other status, or a body that is
// not an object, ends in one failure with its own message. The cases share one server, so the
// final loop checks every anchors request made across all of them.
TEST_F(PavoAdFetcherTest, StatusesAndAnswers) {
    const std::string loadable = anchorWithLinks(R"({"rel":"clicks","href":"http://x.example/c"})");
    struct Case {
        int status;
        std::string body;
        std::vector<std::string> heard; // by the ad link's delegate
        const char* logged;
        bool loaded;
    } cases[] = {
        {200, loadable, {"receive"}, "App successfully connected with Pavo servers (200).", true},
        {200, "not json", {"fail Wrong server response."}, nullptr, false},
        {200, "[1, 2]", {"fail Wrong server response."}, nullptr, false},
        {201, "", {"fail An internet connection couldn't be established (201)."}, nullptr, false},
        {204,
         "",
         {"fail No Ads available for this device/country at this moment. Is your App ID paused? "
          "(204)."},
         nullptr,
         false},
        // A body that comes after a failure status reaches no ad object.
        {404,
         loadable,
         {"fail App not recognized due to invalid App Id or Placement Id (404)."},
         nullptr,
         false},
        {409, "{}", {"fail App not recognized due to invalid Placement Id (409)."}, nullptr, false},
        {422, "{}", {"fail Device requirements not met (422)."}, nullptr, false},
        {500,
         "{}",
         {"fail App unsuccessfully registered due to wrong JSON (500)."},
         nullptr,
         false},
        {302, "", {"fail An internet connection couldn't be established (302)."}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The handler refers to c by reference. This holds only because fetch waits for the
        // request to end before the loop moves on to the next case.
        answer([&c](const HttpRequest&) { return HttpResponse::text(c.body, c.status); });
        // A new delegate and link for each case, so no calls carry over from an earlier case.
        auto delegate = std::make_shared<RecordingDelegate>();
        auto link = PavoAds::sharedObject().adLink();
        link->setDelegate(delegate);
        fetch(link);
        EXPECT_EQ(delegate->calls, c.heard);
        EXPECT_EQ(link->isLoaded(), c.loaded);
        EXPECT_FALSE(link->loading());
        if (c.logged) {
            EXPECT_GE(logLinesContaining(std::string("[Pavo] ") + c.logged), 1);
        }
        // Each failure is logged through the error's description: for "fail Wrong server
        // response." the text after the 5-character "fail " prefix, "Wrong server response.",
        // appears in "(Wrong server response. error -1.)".
        if (!c.loaded) {
            EXPECT_GE(logLinesContaining("[Pavo] Fail with error: The operation couldn’t be "
                                         "completed. (" +
                                         c.heard.front().substr(5) + " error -1.). {}"),
                      1);
        }
        // Errors made from a status or a body carry code -1 and no user info, unlike the transport
        // failure in the next test.
        for (const Error& error : delegate->errors) {
            EXPECT_EQ(error.code, -1);
            EXPECT_TRUE(error.userInfo.empty());
        }
    }
    // The session's startup requests go to other paths and are skipped. Every anchors fetch must
    // be a JSON POST whose body names "device".
    for (const HttpRequest& request : server->requests()) {
        if (request.path() != kAnchors) continue;
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_NE(request.body.find("\"device\""), std::string::npos);
    }
}

// When the connection is dropped without an answer, the ad gets the URL error itself rather than a
// -1 error: its domain is the URL error domain and its failing URL is the full anchors address.
TEST_F(PavoAdFetcherTest, ATransportFailureReachesTheAdUnchanged) {
    answer([](const HttpRequest&) { return dropped(); });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto link = PavoAds::sharedObject().adLink();
    link->setDelegate(delegate);
    fetch(link);
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].domain, kURLErrorDomain);
    EXPECT_EQ(delegate->errors[0].userInfo.find(kURLErrorFailingURLStringKey)->asString(),
              kBaseURL + kAnchors);
}

// pavoAdLinks maps each asked-for rel to its href, and a later duplicate overwrites an earlier
// one. Items that are not objects, a rel or href that is not text, or a missing href are skipped.
// A container of the wrong type gives an empty map, and banners yield only the first banner's
// links. Ad-link cases are then fed to a real link, which loads exactly when "clicks" was found.
TEST_F(PavoAdFetcherTest, LinksOfAnAnswer) {
    struct Case {
        const char* name;
        std::string answer;
        PavoAdUnit unit;
        std::map<std::string, std::string, std::less<>> links;
    } cases[] = {
        {"two clicks links: the second wins",
         anchorWithLinks(R"({"rel":"clicks","href":"a"},{"rel":"clicks","href":"b"})"),
         PavoAdUnitAdLink,
         {{"clicks", "b"}}},
        {"market_url changes nothing",
         anchorWithLinks(R"({"rel":"clicks","href":"a"},{"rel":"market_url","href":"u"})"),
         PavoAdUnitAdLink,
         {{"clicks", "a"}}},
        {"market_id",
         anchorWithLinks(R"({"rel":"market_id","href":"604318530"},{"rel":"clicks","href":"a"})"),
         PavoAdUnitButton,
         {{"clicks", "a"}, {"market_id", "604318530"}}},
        {"links that are not objects, rel or href that are not text",
         anchorWithLinks(R"(1,"clicks",[],{"rel":7,"href":"x"},{"rel":"clicks","href":8},)"
                         R"({"rel":"clicks"},{"rel":"clicks","href":"ok"})"),
         PavoAdUnitAdLink,
         {{"clicks", "ok"}}},
        {"links that are not an array",
         R"({"anchor":{"links":{"rel":"clicks","href":"a"}}})",
         PavoAdUnitAdLink,
         {}},
        {"an anchor that is not an object", R"({"anchor":[{"links":[]}]})", PavoAdUnitAdLink, {}},
        {"no anchor",
         R"({"fullscreen":{"links":[{"rel":"clicks","href":"a"}]}})",
         PavoAdUnitAdLink,
         {}},
        {"the first banner",
         R"({"banners":[{"links":[{"rel":"image","href":"i1"}]},{"links":[{"rel":"image","href":"i2"}]}]})",
         PavoAdUnitBanner,
         {{"image", "i1"}}},
        {"banners that are not an array",
         R"({"banners":{"links":[{"rel":"image","href":"i"}]}})",
         PavoAdUnitBanner,
         {}},
        {"no banners", R"({"banners":[]})", PavoAdUnitBanner, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary answer = parse(c.answer);
        EXPECT_EQ(pavoAdLinks(answer, c.unit, {"clicks", "market_id", "image"}), c.links);
        // Only ad-link cases reach a link. The button case also has an anchor, but it is checked
        // through the map alone.
        if (c.unit != PavoAdUnitAdLink) continue;
        // The ad link keeps what it knows.
        auto link = PavoAds::sharedObject().adLink();
        link->update(answer);
        EXPECT_EQ(link->isLoaded(), c.links.count("clicks") == 1);
        if (link->isLoaded()) {
            EXPECT_EQ(*link->clickURL(), c.links.at("clicks"));
        }
    }
}

// The handler blocks the answer on a shared future, so the request stays open while the test drops
// its only pointer to the link. The fetch alone then keeps the link alive. The link must still be
// alive after the request is seen and all queued main-thread tasks have run, and it must go once
// the answer is released.
TEST_F(PavoAdFetcherTest, ARunningFetchKeepsItsAdAliveAndTheEndOfTheFetchLetsItGo) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The shared_future is captured by value, so the handler keeps its own copy of the wait.
    answer([released](const HttpRequest&) {
        released.wait();
        return HttpResponse::text(anchorWithLinks(R"({"rel":"market_id","href":"1"})"));
    });
    auto link = PavoAds::sharedObject().adLink();
    std::weak_ptr<PavoAdLink> held = link;
    link->loadAd();
    link.reset(); // the creator lets go while the fetch runs
    // Three requests means the two from the session's startup plus this fetch, so the handler is
    // now blocked.
    ASSERT_TRUE(waitForRequests(3));
    RunLoop::main().drainTasks();
    EXPECT_FALSE(held.expired());
    release.set_value();
    EXPECT_TRUE(waitFor([&] { return held.expired(); }));
}

// The ad keeps its fetcher even after a failure, and still both must be gone once the fetch ends.
// A 404 with a decodable body makes this ad hear one update and one failure, "not json" only a
// failure, and "{}" only an update.
TEST_F(PavoAdFetcherTest, AnAdThatKeepsItsFetcherIsLetGoWhenTheFetchEnds) {
    struct Case {
        int status;
        const char* body;
        int updates;
        int failures;
    } cases[] = {
        {404, R"({"anchor":{}})", 1, 1}, // failure status, then a body that decodes
        {200, "not json", 0, 1},
        {200, "{}", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        answer([&c](const HttpRequest&) { return HttpResponse::text(c.body, c.status); });
        KeepingAd::Heard heard;
        auto ad = KeepingAd::make(kBaseURL + kAnchors, &heard);
        std::weak_ptr<KeepingAd> held = ad;
        std::weak_ptr<PavoAdFetcher> fetcher = ad->fetcher();
        // Started straight on the fetcher with the ad's own fetch address, not through loadAd.
        ad->fetcher()->fetch(*ad->fetchURL());
        ad.reset();
        // Checked before the run loop turns, so nothing has ended the fetch yet.
        EXPECT_FALSE(held.expired()); // the fetch holds it
        ASSERT_TRUE(waitFor([&] { return held.expired(); }));
        EXPECT_TRUE(fetcher.expired());
        EXPECT_EQ(heard.updates, c.updates);
        EXPECT_EQ(heard.failures, c.failures);
    }
}

// The link gets its address before resetAdClient removes the session. The fetch still runs and
// succeeds, and the missing session is reported by a single warning line.
TEST_F(PavoAdFetcherTest, WithoutASessionAReleaseBuildWarnsAndFetchesAnyway) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto link = PavoAdLink::initAdLinkWithFetchURL(kBaseURL + kAnchors);
    link->setDelegate(delegate);
    resetAdClient();
    answer([](const HttpRequest&) {
        return HttpResponse::text(anchorWithLinks(R"({"rel":"clicks","href":"c"})"));
    });
    fetch(link);
    EXPECT_EQ(logLinesContaining("[Pavo] WARNING: USING ADS WITHOUT STARTING A SESSION COULD "
                                 "PRODUCE UNPREDICTED BEHAVIOUR!"),
              1);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"receive"});
}

// A link made after the session was removed has no fetch address, so openLink reports the click
// and then the failure right away. No fetcher is made and no open is left waiting for a later
// load.
TEST_F(PavoAdFetcherTest, AnAdMadeBeforeTheSessionHasNoFetchURL) {
    resetAdClient();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto link = PavoAds::sharedObject().adLink();
    link->setDelegate(delegate);
    link->openLink();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"clicked", "fail Invalid fetch URL"}));
    EXPECT_FALSE(link->shouldOpen()); // a load that failed at once leaves no opening pending
    EXPECT_FALSE(link->hasFetcher());
}

} // namespace
} // namespace quillet::testing
