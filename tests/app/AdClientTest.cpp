#include "AppFixture.h"

#include "pavo/PavoLog.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

using namespace quillet;
using namespace quillet::testing;

namespace {

class AdClient : public AppFixture {
protected:
    // Developer-log lines containing `text`, among the kept ones.
    static int lines(const std::string& text) {
        int count = 0;
        for (const auto& line : Log::shared().recentLines())
            count += line.find(text) != std::string::npos;
        return count;
    }
};

TEST_F(AdClient, TheMainScreenLogsTheAdClientsFailures) {
    launch();
    auto before = Log::shared().lineCount();
    screen->pavoAdDidFailWithError(pavoClientError("Invalid fetch URL"));
    auto kept = Log::shared().recentLines();
    ASSERT_EQ(Log::shared().lineCount(), before + 1);
    std::string line = kept.back().substr(kept.back().find("] ") + 2);
    EXPECT_EQ(line, "[Pavo Sample App] Ad failed: Error Domain=Invalid fetch URL Code=-1 \"The "
                    "operation couldn’t be completed. (Invalid fetch URL error -1.)\"");
}

TEST_F(AdClient, MoreGamesOpensAnAdLinkOfTheEditionsSession) {
    struct Case {
        const char* bundleIdentifier;
        const char* outcome; // in the ad link's failure line
    } cases[] = {
        // The ad server's .example host is not mapped here: the fetch fails without traffic.
        {"com.ostrelapps.quillet",
         "/api/v4/mobile_apps/4f2a9c1e7b3d8a6f0c5e2b9d/anchors/fetch.json"},
        // The paid edition starts no ad session, so the link has no fetch URL.
        {"com.ostrelapps.quilletpro", "Invalid fetch URL error -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleIdentifier);
        launch(c.bundleIdentifier);
        int failures = lines("[Pavo] Fail with error:");
        screen->moreGamesOutlet->tap();
        ASSERT_TRUE(
            RunLoop::main().waitFor([&] { return lines("[Pavo] Fail with error:") > failures; }));
        EXPECT_GE(lines(c.outcome), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(AdClient, TheMainScreenHidesTheBannerWhenItDisappears) {
    launch();
    int hidden = lines("[Pavo] Banner hid.");
    screen->setVisible(false, false);
    EXPECT_EQ(lines("[Pavo] Banner hid."), hidden + 1);
}

} // namespace
