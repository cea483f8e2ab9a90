/*
 * Checks the shared URL cache from three sides: whether a second identical request reaches the
 * test server, which delegate callbacks appear around caching, and how the cache bounds entry size
 * and evicts by recent use. Each test runs against URLCache::shared(), so the fixture installs a
 * manual clock before a test and restores the system clock and default memory capacity afterwards,
 * keeping one test's settings from leaking into the next. The table-driven test clears the cache
 * before every case and counts server hits, and that count also fixes the body text the second
 * load must see.
 */
#include "NetTestSupport.h"

#include <atomic>

namespace quillet::testing {
namespace {

using Policy = URLRequestCachePolicy;
using Events = std::vector<std::string>;

class URLCacheTest : public NetTest {
protected:
    // The manual clock lets cases move time forward by an exact amount instead of waiting for it
    // to pass.
    void SetUp() override {
        NetTest::SetUp();
        URLCache::shared().setClock(clock_);
    }
    void TearDown() override {
        URLCache::shared().setClock(std::make_shared<SystemClock>());
        // Restored because the eviction test lowers the capacity to 20,000 bytes on the shared
        // cache, which outlives this fixture.
        URLCache::shared().setMemoryCapacity(URLCache::kDefaultMemoryCapacity);
        NetTest::TearDown();
    }
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

enum class Between { Nothing, RemoveAll, Advance };

// One row of the table: the headers the server sends, the policies of the two loads, what happens
// between them, and how many server hits are expected after both.
struct CacheCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t serverHits; // after two requests
    Policy first = Policy::UseProtocolCachePolicy;
    Policy second = Policy::UseProtocolCachePolicy;
    Between between = Between::Nothing;
    // How far to move the manual clock when between is Advance; ignored otherwise.
    double advance = 0;
    // Set on the first delegate only; the matching row expects the answer then not to be stored.
    bool declineCaching = false;
    int status = 200;
    std::string method = "GET";
};

TEST_F(URLCacheTest, SecondRequestIsServedFromTheCacheOnlyWhenTheRulesAllow) {
    const std::pair<std::string, std::string> fresh{"Cache-Control", "public, max-age=60"};
    // serverHits is also the number in the second body: 1 means the cached first answer came back,
    // 2 means the server answered again. With max-age=60, advancing 59 still gives 1 while 60
    // gives 2, so freshness ends exactly at max-age. The Expires row allows 60 from Date, so 61 is
    // stale, and an Age of 60 uses up max-age=60 at once.
    const CacheCase cases[] = {
        {"fresh answer served from the cache", {fresh}, 1},
        {"removeAllCachedResponses",
         {fresh},
         2,
         Policy::UseProtocolCachePolicy,
         Policy::UseProtocolCachePolicy,
         Between::RemoveAll},
        {"willCacheResponse answers nothing",
         {fresh},
         2,
         Policy::UseProtocolCachePolicy,
         Policy::UseProtocolCachePolicy,
         Between::Nothing,
         0,
         true},
        {"second request ignores the cache",
         {fresh},
         2,
         Policy::UseProtocolCachePolicy,
         Policy::ReloadIgnoringLocalAndRemoteCacheData},
        {"answer to a reloading request is still stored",
         {fresh},
         1,
         Policy::ReloadIgnoringLocalAndRemoteCacheData},
        {"still fresh before max-age",
         {fresh},
         1,
         Policy::UseProtocolCachePolicy,
         Policy::UseProtocolCachePolicy,
         Between::Advance,
         59},
        {"stale after max-age",
         {fresh},
         2,
         Policy::UseProtocolCachePolicy,
         Policy::UseProtocolCachePolicy,
         Between::Advance,
         60},
        {"lifetime from Expires and Date",
         {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "Sun, 06 Nov 1994 08:50:37 GMT"}},
         1},
        {"Expires lifetime runs out",
         {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "Sun, 06 Nov 1994 08:50:37 GMT"}},
         2,
         Policy::UseProtocolCachePolicy,
         Policy::UseProtocolCachePolicy,
         Between::Advance,
         61},
        {"Age uses up the lifetime", {fresh, {"Age", "60"}}, 2},
        {"no lifetime given", {}, 2},
        {"no-store", {{"Cache-Control", "max-age=60, no-store"}}, 2},
        {"no-cache", {{"Cache-Control", "no-cache, max-age=60"}}, 2},
        {"Vary", {fresh, {"Vary", "Accept-Language"}}, 2},
        {"status other than 200",
         {fresh},
         2,
         Policy::UseProtocolCachePolicy,
         Policy::UseProtocolCachePolicy,
         Between::Nothing,
         0,
         false,
         203},
        {"POST",
         {fresh},
         2,
         Policy::UseProtocolCachePolicy,
         Policy::UseProtocolCachePolicy,
         Between::Nothing,
         0,
         false,
         200,
         "POST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty shared cache, since the previous case may have left an
        // entry behind.
        URLCache::shared().removeAllCachedResponses();
        // Atomic because the server's handler may run on another thread; the count goes into the
        // body text.
        std::atomic<int> hits = 0;
        TestHttpServer server([&](const HttpRequest&) {
            HttpResponse response =
                HttpResponse::text("answer " + std::to_string(++hits), c.status);
            for (const auto& [name, value] : c.headers)
                response.header(name, value);
            return response;
        });
        // Both requests are built the same way apart from the policy, so they share a cache key
        // and only the row's policies and method differ.
        auto request = [&](Policy policy) {
            URLRequest r(server.url("/r"), policy);
            r.setHTTPMethod(c.method);
            return r;
        };
        auto first = std::make_shared<RecordingDelegate>(server.url(""));
        first->declineCaching = c.declineCaching;
        // The first load gets its own delegate so that declineCaching applies to it alone.
        load(request(c.first), {}, first);
        EXPECT_EQ(first->bodyText(), "answer 1");

        if (c.between == Between::RemoveAll) URLCache::shared().removeAllCachedResponses();
        if (c.between == Between::Advance) clock_->advance(Duration(c.advance));

        auto second = load(request(c.second), server.url(""));
        EXPECT_EQ(server.requestCount(), c.serverHits);
        EXPECT_EQ(second->bodyText(), "answer " + std::to_string(c.serverHits));
        // The status check also covers answers served from the cache; in the 203 row both loads
        // reach the server.
        EXPECT_EQ(second->response->statusCode(), c.status);
    }
}

TEST_F(URLCacheTest, OnlyCacheableAnswersAreOfferedToTheDelegateAndCachedOnesAreNotOfferedAgain) {
    TestHttpServer server([](const HttpRequest& request) {
        HttpResponse response = HttpResponse::text("body");
        if (request.path() == "/cacheable") response.header("Cache-Control", "max-age=60");
        return response;
    });
    auto events = [&](const std::string& path) {
        return load(URLRequest(server.url(path)), server.url(""))->events;
    };
    // An answer without lifetime headers gets no willCache event at all.
    EXPECT_EQ(events("/plain"), (Events{"willSend GET /plain", "response 200", "data", "finish"}));
    EXPECT_EQ(events("/cacheable"),
              (Events{"willSend GET /cacheable", "response 200", "data", "willCache", "finish"}));
    // The third load is answered from the cache, so it lacks willCache and adds no server request,
    // which the count of 2 confirms.
    EXPECT_EQ(events("/cacheable"),
              (Events{"willSend GET /cacheable", "response 200", "data", "finish"}));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(URLCacheTest, BlockingRequestsShareTheCache) {
    std::atomic<int> hits = 0;
    TestHttpServer server([&](const HttpRequest&) {
        return HttpResponse::text("shared " + std::to_string(++hits))
            .header("Cache-Control", "max-age=60");
    });
    load(URLRequest(server.url("/s")), {});
    // The blocking call runs on a background thread; getting body "shared 1" proves it read the
    // entry that the earlier asynchronous load stored.
    auto data = onBackgroundThread([&] { return dataWithContentsOfURL(server.url("/s")); });
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "shared 1");
    EXPECT_EQ(server.requestCount(), 1u);
}

// Builds a cacheable 200 entry with a body of bodySize bytes, for feeding the cache directly
// without a server.
CachedURLResponse answer(const std::string& url, std::size_t bodySize) {
    HTTPHeaderFields headers;
    headers.set("Cache-Control", "max-age=60");
    return CachedURLResponse{URLResponse(url, 200, headers), Bytes(bodySize, 'b')};
}

TEST_F(URLCacheTest, LargeEntriesAreNotKeptAndTheLeastRecentlyUsedGoFirst) {
    URLCache& cache = URLCache::shared();
    cache.setMemoryCapacity(20'000);
    // At this capacity the entry limit is 1000 bytes, one twentieth of it, and an entry of exactly
    // that size is already refused, as the next lines check.
    ASSERT_EQ(cache.maximumEntrySize(), 1000u);

    cache.storeCachedResponse(answer("http://h/large", 1000), URLRequest("http://h/large"));
    EXPECT_FALSE(cache.cachedResponseForRequest(URLRequest("http://h/large")));
    EXPECT_EQ(cache.currentMemoryUsage(), 0u);

    auto url = [](int i) { return "http://h/" + std::to_string(i); };
    // Twenty-five bodies of 900 bytes total 22,500, over the 20,000 capacity, so some entries must
    // go. Reading entry 0 after entry 10 is stored makes it recently used, so entry 1 is the
    // oldest and is evicted instead, while the newest, entry 24, stays.
    for (int i = 0; i < 25; ++i) {
        cache.storeCachedResponse(answer(url(i), 900), URLRequest(url(i)));
        if (i == 10) cache.cachedResponseForRequest(URLRequest(url(0))); // 0 is used again
    }
    EXPECT_LE(cache.currentMemoryUsage(), cache.memoryCapacity());
    EXPECT_TRUE(cache.cachedResponseForRequest(URLRequest(url(0))));
    EXPECT_FALSE(cache.cachedResponseForRequest(URLRequest(url(1))));
    EXPECT_TRUE(cache.cachedResponseForRequest(URLRequest(url(24))));

    // Clearing must reset the usage count as well as drop the entries.
    cache.removeAllCachedResponses();
    EXPECT_EQ(cache.currentMemoryUsage(), 0u);
    EXPECT_FALSE(cache.cachedResponseForRequest(URLRequest(url(24))));
}

} // namespace
} // namespace quillet::testing
