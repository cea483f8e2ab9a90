/*
 * Drives the sandbox's ad server over real HTTPS requests and checks what it answers, serves and
 * records. The fixture makes a Sandbox in a temporary directory, trusts its certificate, and maps
 * the ad and store host names onto the server's local port, so requests go through the normal
 * networking stack. Tests choose the server's behaviour with setModes before posting, then read
 * back the server's records, one per request it saw. Small helpers pull links out of fetch answers
 * and resolve the relative addresses found in served pages. Mode parsing and the drawn pictures
 * are checked on their own at the end.
 */
#include "sandbox/PavoServer.h"

#include "platform/net/NetTestSupport.h"
#include "platform/net/URLError.h"
#include "sandbox/AdCreatives.h"
#include "sandbox/PavoProfileFixture.h"
#include "sandbox/PngDecoder.h"
#include "sandbox/Sandbox.h"
#include "sandbox/SandboxTestSupport.h"
#include "support/TempDirectory.h"
#include "json/BCFCJSONDeserializer.h"

#include <gtest/gtest.h>
#include <regex>

namespace quillet::testing {

using namespace sandbox;

namespace {

constexpr const char* kPavoAppId = "4f2a9c1e7b3d8a6f0c5e2b9d";
// Path prefix for the only app id the configuration registers. A request under any other id gets a
// 404.
const std::string kApp = std::string("/api/v4/mobile_apps/") + kPavoAppId;

using Modes = std::vector<std::pair<std::string, std::string>>;

// Gives nullopt when the text is not valid JSON; the not-json case relies on this.
std::optional<Value> parseJSON(const std::string& text) {
    return BCFCJSONDeserializer::deserializer().deserializeError(
        std::make_shared<const Bytes>(text.begin(), text.end()), nullptr);
}

// The links of a fetch answer as "rel" → "href" pairs, in order.
std::vector<std::pair<std::string, std::string>> links(const Value& answer,
                                                       std::string_view member) {
    // Most fetch answers hold one ad under the member. For banners the member holds an array, and
    // only its first ad is read.
    const Value* ad = answer.find(member);
    if (ad && ad->isArray()) ad = &ad->asArray().front();
    std::vector<std::pair<std::string, std::string>> pairs;
    // An answer without the member or without links gives an empty list.
    if (!ad || !ad->find("links")) return pairs;
    for (const Value& link : ad->find("links")->asArray())
        pairs.emplace_back(link.find("rel")->asString(), link.find("href")->asString());
    return pairs;
}

std::vector<std::string> rels(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> names;
    for (const auto& pair : pairs)
        names.push_back(pair.first);
    return names;
}

// Gives the first href whose rel matches, or an empty string when none does.
std::string href(const std::vector<std::pair<std::string, std::string>>& pairs,
                 std::string_view rel) {
    for (const auto& [name, value] : pairs)
        if (name == rel) return value;
    return {};
}

// `relative` ("icon.png", "../close.png") resolved against the page address `page`.
std::string resolve(std::string page, std::string relative) {
    // Keeps only the page's directory: for example, /a/b/page.html becomes /a/b/.
    page.erase(page.rfind('/') + 1);
    while (relative.starts_with("../")) {
        relative.erase(0, 3);
        // Each ../ removes one directory. Searching from size()-2 skips the trailing slash, so
        // /a/b/ becomes /a/, and ../close.png resolves to /a/close.png.
        page.erase(page.rfind('/', page.size() - 2) + 1);
    }
    return page + relative;
}

class PavoServerTest : public NetTest {
protected:
    // Puts the sandbox in its own folder under the test's temporary directory, lists the TLS names
    // its certificate must cover, and registers kPavoAppId as the only app.
    static SandboxConfiguration configuration(const std::string& directory) {
        SandboxConfiguration configuration;
        configuration.directory = directory + "/Sandbox";
        configuration.tlsHostNames = {"www.pavo.example", "store.example"};
        configuration.pavoAppIds = {kPavoAppId};
        return configuration;
    }

    void SetUp() override {
        NetTest::SetUp();
        // Without trusting the sandbox certificate, every HTTPS request below would fail before it
        // reached the server.
        ASSERT_TRUE(HTTPSettings::shared().addTrustedCertificateFile(box.certificatePath()));
        // Port 443 on both host names is sent to the loopback address at the sandbox's web port.
        // The URLs reach the local server but keep their names for the TLS checks.
        for (const char* host : {"www.pavo.example", "store.example"})
            HTTPSettings::shared().mapHost(host, 443, "127.0.0.1", pavo().webPort());
    }

    PavoServer& pavo() { return box.pavo(); }

    // Starts from the default modes and sets `modes`.
    void setModes(const Modes& modes) {
        // Uses a fresh SandboxModes each time, so modes set for one case never carry into the
        // next.
        SandboxModes all;
        for (const auto& [name, value] : modes)
            all.set(name, value);
        box.setModes(all);
    }

    // POSTs `body` to the ad server as the ad client does.
    Answer post(const std::string& path, const std::string& body = jsonText(goodProfile()),
                Duration timeout = std::chrono::seconds(5)) {
        // The content type is set explicitly; the mismatched-profile test shows the platform would
        // otherwise send a form type.
        URLRequest request(pavo().adURL(path));
        request.setHTTPMethod("POST");
        request.setValueForHTTPHeaderField("application/json", "content-type");
        request.setHTTPBody(body);
        request.setTimeoutInterval(timeout);
        return send(request);
    }
    Answer get(const std::string& url) { return send(URLRequest(url)); }

    // Declared before box because box's initializer calls directory.path(), and members are built
    // in declaration order.
    TempDirectory directory;
    Sandbox box{configuration(directory.path())};
};

// Each case sets modes, posts to a path, and checks the transport error, the status, the answer
// name the server recorded, and the body in the way member says.
TEST_F(PavoServerTest, EveryEndpointAnswersAsItsModeSays) {
    Dictionary withoutAds = goodProfile();
    withoutAds.append("testing", Value(Dictionary{{"response", Value("without_ads")}}));
    // The defaults describe a plain success: status 200, recorded answer "200", no transport
    // error, a 5 second timeout and the good profile as the body.
    struct Case {
        Modes modes;
        std::string path;
        int status = 200;
        std::string answer = "200";
        // The ad's member; "{}" for a report's empty object; else the exact text when not
        // empty, or a JSON error for 4xx and 5xx answers.
        std::string member = "";
        // Set only where the request should fail in transport; the status then stays 0 and the
        // body empty.
        std::optional<std::int64_t> errorCode = std::nullopt;
        double timeoutSeconds = 5;
        std::string body = jsonText(goodProfile());
    };
    const std::string kFetch = "/fullscreens/fetch.json";
    const std::string kPlaced = kApp + "/placements/";
    // With pavo.delay 3 and a 0.3 second timeout the client gives up, so those cases expect
    // URLErrorTimedOut; with 0.05 they succeed. A placement name such as 404 or drop picks the
    // answer itself, and an html placement still answers 200 while pavo.fetch is 204. A profile
    // carrying testing.response without_ads gets 204 with no mode set.
    const Case cases[] = {
        {{}, kApp + "/sessions.json", 200, "200", "{}"},
        {{{"pavo.session", "500"}}, kApp + "/sessions.json", 500, "500"},
        {{{"pavo.session", "drop"}},
         kApp + "/sessions.json",
         0,
         "drop",
         "",
         URLErrorNetworkConnectionLost},
        {{}, kApp + "/install.json", 200, "200", "{}"},
        {{{"pavo.install", "202"}}, kApp + "/install.json", 202, "202", "{}"},
        {{{"pavo.install", "204"}}, kApp + "/install.json", 204, "204"},
        {{{"pavo.install", "201"}}, kApp + "/install.json", 201, "201", "{}"},
        {{{"pavo.install", "400"}}, kApp + "/install.json", 400, "400"},
        {{{"pavo.install", "slow"}, {"pavo.delay", "0.05"}},
         kApp + "/install.json",
         200,
         "slow",
         "{}"},
        {{{"pavo.install", "slow"}, {"pavo.delay", "3"}},
         kApp + "/install.json",
         0,
         "slow",
         "",
         URLErrorTimedOut,
         0.3},
        {{}, kApp + "/anchors/fetch.json", 200, "200", "anchor"},
        {{}, kApp + "/banners/fetch.json", 200, "200", "banners"},
        {{}, kApp + "/fullscreens/fetch.json", 200, "200", "fullscreen"},
        {{}, kApp + "/pop_ups/fetch.json", 200, "200", "pop_up"},
        {{}, kPlaced + "main/anchors/fetch.json", 200, "200", "anchor"},
        {{}, kPlaced + "main/banners/fetch.json", 200, "200", "banners"},
        {{}, kPlaced + "main/fullscreens/fetch.json", 200, "200", "fullscreen"},
        {{}, kPlaced + "main/pop_ups/fetch.json", 200, "200", "pop_up"},
        {{}, kPlaced + "204" + kFetch, 204, "204"},
        {{}, kPlaced + "404" + kFetch, 404, "404"},
        {{}, kPlaced + "409" + kFetch, 409, "409"},
        {{}, kPlaced + "422" + kFetch, 422, "422"},
        {{}, kPlaced + "500" + kFetch, 500, "500"},
        {{}, kPlaced + "not-json" + kFetch, 200, "not-json"},
        {{{"pavo.delay", "0.05"}}, kPlaced + "slow" + kFetch, 200, "slow", "fullscreen"},
        {{{"pavo.delay", "3"}}, kPlaced + "slow" + kFetch, 0, "slow", "", URLErrorTimedOut, 0.3},
        {{}, kPlaced + "drop" + kFetch, 0, "drop", "", URLErrorNetworkConnectionLost},
        {{{"pavo.fetch", "204"}}, kApp + kFetch, 204, "204"},
        {{{"pavo.fetch", "204"}}, kPlaced + "html" + kFetch, 200, "200", "fullscreen"},
        {{}, kApp + kFetch, 204, "204", "", std::nullopt, 5, jsonText(withoutAds)},
        {{}, "/api/v4/mobile_apps/000000000000000000000000/anchors/fetch.json", 404, "404"},
        {{}, kApp + "/videos/fetch.json", 404, "404", "not found\n"},
    };
    for (const Case& c : cases) {
        // Labels failures with the path and the first mode's value.
        SCOPED_TRACE(c.path + (c.modes.empty() ? "" : " " + c.modes.front().second));
        setModes(c.modes);
        Answer answer = post(c.path, c.body, Duration(c.timeoutSeconds));
        // Compares the error codes as optionals, so a case without errorCode also asserts that no
        // error happened.
        EXPECT_EQ(answer.error ? std::optional(answer.error->code) : std::nullopt, c.errorCode);
        EXPECT_EQ(answer.status, c.status);
        // The newest record belongs to this case's request.
        EXPECT_EQ(pavo().records().back().answer, c.answer);
        std::optional<Value> json = parseJSON(answer.body);
        // The branches are tried in order. For example, the videos case has member "not found\n":
        // the trailing newline makes it skip the second branch, it is neither 204 nor failed nor
        // not-json, and so its body is compared as exact text.
        if (c.member == "{}") {
            EXPECT_EQ(json, Value(Dictionary{}));
        } else if (!c.member.empty() && c.member.back() != '\n') {
            ASSERT_TRUE(json && json->isDictionary()) << answer.body;
            // at(0) is the first top-level member, so the ad must come first in the answer.
            EXPECT_EQ(json->asDictionary().at(0).first, c.member);
        } else if (c.status == 204 || c.errorCode) {
            EXPECT_EQ(answer.body, "");
        } else if (c.answer == "not-json") {
            EXPECT_FALSE(json) << answer.body;
        } else if (!c.member.empty()) {
            EXPECT_EQ(answer.body, c.member);
        } else {
            ASSERT_TRUE(json && json->find("error")) << answer.body; // 4xx and 5xx explain
        }
    }
    // Every one was recorded, with the profile it carried (a request dropped on a kept-alive
    // connection may be sent again by the client, and recorded twice).
    std::vector<SandboxRecord> records = pavo().records();
    // There is at least one record per case; a resent dropped request can add more, so the count
    // is not exact.
    ASSERT_GE(records.size(), std::size(cases));
    EXPECT_EQ(records.front().body, Value(goodProfile()));
    EXPECT_EQ(records.front().profileMatches, true);
    // size()-2 is the unknown-app case, because only the videos case comes after it.
    EXPECT_EQ(records[records.size() - 2].problems,
              std::vector<std::string>{"unknown app id 000000000000000000000000"});
}

// For each unit and kind, checks the rels in order and the store links, then fetches every image
// and html part that the links name.
TEST_F(PavoServerTest, AdsLinkTheirPartsAndThePartsAreServed) {
    struct Case {
        std::string segment;
        std::string kind;
        std::string member;
        std::vector<std::string> rels;
    };
    const Case cases[] = {
        {"anchors", "picture", "anchor", {"clicks", "market_id", "market_url"}},
        {"anchors", "no-clicks", "anchor", {"market_id", "market_url"}},
        {"pop_ups", "picture", "pop_up", {"clicks", "market_id", "market_url"}},
        {"pop_ups", "no-market-id", "pop_up", {"clicks", "market_url"}},
        {"fullscreens",
         "picture",
         "fullscreen",
         {"clicks", "image", "close_button", "market_id", "market_url"}},
        {"fullscreens", "html", "fullscreen", {"clicks", "html", "market_id", "market_url"}},
        {"banners", "picture", "banners", {"clicks", "image", "market_id", "market_url"}},
        {"banners", "html", "banners", {"clicks", "html", "market_id", "market_url"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment + " " + c.kind);
        // The product mode pins the advertised product, so market_id and market_url are fixed.
        setModes({{"pavo.fetch", c.kind}, {"pavo.product", "ostrel-tides"}});
        Answer answer = post(kApp + "/" + c.segment + "/fetch.json");
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "application/json");
        std::optional<Value> json = parseJSON(answer.body);
        ASSERT_TRUE(json);
        auto pairs = links(*json, c.member);
        EXPECT_EQ(rels(pairs), c.rels);
        // The no-market-id kind leaves that link out.
        if (c.kind != "no-market-id") {
            EXPECT_EQ(href(pairs, "market_id"), "604318531");
        }
        EXPECT_EQ(href(pairs, "market_url"), "https://store.example/app/ostrel-tides/id604318531");
        if (c.member == "pop_up") {
            EXPECT_EQ(json->find("pop_up")->find("message")->asString(),
                      "Ostrel Tides: Tide tables for 4000 harbours. Get it free?");
        }
        if (c.member == "banners") {
            // Banners answer with an array, and exactly one banner is expected in it.
            EXPECT_EQ(json->find("banners")->asArray().size(), 1u);
        }

        // The pictures are PNG files of the unit's size; the pages carry the ad's controls
        // and pictures that are served beside them.
        for (const auto& [rel, url] : pairs) {
            if (rel == "image" || rel == "close_button") {
                Answer picture = get(url);
                EXPECT_EQ(picture.contentType, "image/png");
                std::optional<PngImage> image = decodePng(picture.body);
                ASSERT_TRUE(image) << url;
                // Close buttons are 40 by 40. Other pictures are 320 wide; banners are 50 high and
                // the rest 480.
                bool close = rel == "close_button", banner = c.segment == "banners";
                EXPECT_EQ(image->width(), close ? 40 : 320);
                EXPECT_EQ(image->height(), close ? 40 : banner ? 50 : 480);
            } else if (rel == "html") {
                Answer page = get(url);
                EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
                EXPECT_NE(page.body.find("href=\"#click\""), std::string::npos);
                // Only fullscreen pages carry a close control.
                EXPECT_EQ(page.body.find("href=\"#close\"") != std::string::npos,
                          c.segment == "fullscreens");
                // Each src attribute names a picture relative to the page. Each one is resolved
                // against the page's URL, fetched, and must decode as a PNG.
                std::regex source("src=\"([^\"]+)\"");
                int pictures = 0;
                for (std::sregex_iterator it(page.body.begin(), page.body.end(), source), end;
                     it != end; ++it, ++pictures)
                    EXPECT_TRUE(decodePng(get(resolve(url, (*it)[1])).body)) << (*it)[1];
                // Fullscreen pages show two pictures, the other pages one.
                EXPECT_EQ(pictures, c.segment == "fullscreens" ? 2 : 1);
            }
        }
    }
}

// Follows a click through the server's two redirects to the store page, and checks the records
// left along the way.
TEST_F(PavoServerTest, ClickRedirectsTwiceThenToTheStoreAddress) {
    setModes({{"pavo.product", "604318530"}});
    auto pairs = links(*parseJSON(post(kApp + "/anchors/fetch.json").body), "anchor");
    std::string click = href(pairs, "clicks");
    // The product mode pins the anchor to one product, whose click path is fixed.
    ASSERT_EQ(click, pavo().adURL("/clicks/anchors/ostrel-level"));

    // The store click: a POST with an empty body, its redirects followed hop by hop.
    URLRequest request(click);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("application/json", "content-type");
    auto delegate = load(request, pavo().adURL(""));
    // The events show the client's view: the POST becomes a GET after the first 302, and a second
    // 302 leads to the store host, which answers with a 200 page.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{
                  "willSend POST /clicks/anchors/ostrel-level",
                  "willSend GET /clicks/anchors/ostrel-level/redirect after 302",
                  "willSend GET https://store.example/app/ostrel-level/id604318530 after 302",
                  "response 200", "data", "finish"}));
    // The third request sent is the store address the fetch advertised as market_url.
    EXPECT_EQ(delegate->requests.at(2).url(), href(pairs, "market_url"));
    EXPECT_NE(delegate->bodyText().find("<h1>Ostrel Level</h1>"), std::string::npos);

    std::vector<SandboxRecord> records = pavo().records();
    // Four records are expected: the fetch, the click, the redirect hop and the store page.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].path, "/clicks/anchors/ostrel-level");
    EXPECT_TRUE(records[1].verified());
    EXPECT_EQ(records[2].answer, "302");
    EXPECT_EQ(records[3].server, "store");
    EXPECT_EQ(records[3].answer, "200");

    // A click with a body, as the client never sends it, is still redirected but recorded.
    URLRequest withBody = request;
    // This copy differs from the first click only in its body.
    withBody.setHTTPBody("{}");
    EXPECT_EQ(load(withBody, "")->response->statusCode(), 200);
    // The click with a body is the fifth record, index 4. It is still answered, but it carries the
    // problem.
    EXPECT_EQ(pavo().records().at(4).problems, std::vector<std::string>{"click body is not empty"});
}

// Without a product mode, each fetch advertises the next product. The loop runs once more than
// there are products, so the last id must repeat the first.
TEST_F(PavoServerTest, ProductsComeInTurnUnlessOneIsChosen) {
    auto advertised = [&] {
        auto pairs = links(*parseJSON(post(kApp + "/anchors/fetch.json").body), "anchor");
        return href(pairs, "market_id");
    };
    std::vector<std::string> shown;
    for (std::size_t i = 0; i <= sandboxProducts().size(); ++i)
        shown.push_back(advertised());
    EXPECT_EQ(shown, (std::vector<std::string>{"604318530", "604318531", "604318523", "611202417",
                                               "604318530"}));
    // Naming a product stops the rotation: two fetches in a row both advertise it.
    setModes({{"pavo.product", "brindle-chess"}});
    EXPECT_EQ(advertised(), "611202417");
    EXPECT_EQ(advertised(), "611202417");
}

// Each case sends the same body to a session and to a fetch. In refuse mode a mismatched or
// unparsable profile gets a 500; in record mode the mismatch is only noted.
TEST_F(PavoServerTest, MismatchedProfilesAreRecordedAndRefusedOnlyWhenAsked) {
    Dictionary mismatched = goodProfile();
    // Removing device.locale is the mismatch the log is later expected to explain.
    mismatched.find("device")->asDictionary().erase("locale");
    struct Case {
        std::string profileMode;
        std::string body;
        int status;
        bool matches;
    };
    const Case cases[] = {
        {"record", jsonText(goodProfile()), 200, true},
        {"record", jsonText(mismatched), 200, false},
        {"refuse", jsonText(goodProfile()), 200, true},
        {"refuse", jsonText(mismatched), 500, false},
        {"refuse", "not json", 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profileMode + " " + c.body);
        setModes({{"pavo.profile", c.profileMode}});
        EXPECT_EQ(post(kApp + "/sessions.json", c.body).status, c.status);
        EXPECT_EQ(post(kApp + "/banners/fetch.json", c.body).status, c.status);
        EXPECT_EQ(pavo().records().back().profileMatches, c.matches);
    }
    // The request log says whether each body matched, and why not.
    std::string log = readTextFile(box.logPath());
    // second is where the third line starts, just past the second newline. The first case wrote
    // two lines, so this line is the second case's session post, which carried the mismatched
    // profile.
    std::size_t second = log.find('\n', log.find('\n') + 1) + 1;
    std::string line = log.substr(second, log.find('\n', second) - second);
    EXPECT_NE(line.find("\"profile_matches\":false"), std::string::npos) << line;
    EXPECT_NE(line.find("\"problems\":[\"missing device.locale\"]"), std::string::npos) << line;
    EXPECT_NE(line.find("\"body\":{\"sdk\":"), std::string::npos) << line;
    EXPECT_NE(line.find("\"verified\":false"), std::string::npos) << line;

    // A fetch with another content type (the platform's default for a body) is recorded so.
    URLRequest form(pavo().adURL(kApp + "/anchors/fetch.json"));
    // No content-type header is set, so the platform's default form type goes out. The profile
    // still matches, but the type is listed as a problem.
    form.setHTTPMethod("POST");
    form.setHTTPBody(jsonText(goodProfile()));
    send(form);
    SandboxRecord record = pavo().records().back();
    EXPECT_EQ(record.profileMatches, true);
    EXPECT_EQ(record.problems,
              std::vector<std::string>{
                  "content-type \"application/x-www-form-urlencoded\", not application/json"});
}

// Checks the network's home page, each product's store page and icon, and that a store address
// whose name and id disagree gives a 404, still recorded against the store server.
TEST_F(PavoServerTest, NetworkSiteAndStorePages) {
    Answer home = get("https://www.pavo.example/");
    EXPECT_EQ(home.status, 200);
    EXPECT_NE(home.body.find("Pavo ad network"), std::string::npos);
    for (const SandboxProduct& product : sandboxProducts()) {
        SCOPED_TRACE(product.name);
        Answer page = get(product.storeURL());
        EXPECT_EQ(page.status, 200);
        EXPECT_NE(page.body.find("<h1>" + std::string(product.name) + "</h1>"), std::string::npos);
        // The icon is served beside the store page, resolved relative to its address.
        std::optional<PngImage> icon = decodePng(get(resolve(product.storeURL(), "icon.png")).body);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width(), AdCreatives::kIconSide);
    }
    EXPECT_EQ(get("https://store.example/app/ostrel-level/id604318531").status, 404);
    EXPECT_EQ(pavo().records().back().server, "store");
}

// Reads drawn pixels back at fixed points. On the 40-pixel close button, (20,20) is the centre and
// the corner (0,0) must be fully transparent.
TEST(AdCreatives, PicturesDecodeToWhatWasDrawn) {
    std::optional<PngImage> close = decodePng(AdCreatives::closeButton());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->pixel(0, 0).a, 0);                   // transparent corners
    EXPECT_EQ(close->pixel(20, 20), Rgba::rgb(0xFFFFFF)); // the cross
    EXPECT_EQ(close->pixel(20, 8), Rgba::rgb(0x222222));  // the disc
    EXPECT_EQ(close->pixel(20, 2), Rgba::rgb(0xFFFFFF));  // the ring

    const SandboxProduct& level = *findSandboxProduct("ostrel-level");
    std::optional<PngImage> icon = decodePng(AdCreatives::icon(level));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixel(0, 0).a, 0); // rounded corners
    // The pixel at (20,57) is expected to be in the product's own colour.
    EXPECT_EQ(icon->pixel(20, 57), Rgba::rgb(level.colour));
}

// Each case must either be accepted (empty error) or throw an error whose message starts with the
// listed text. rfind at position 0 is a prefix check, so a message may go on after that text.
TEST(SandboxModes, NamesAndValues) {
    struct Case {
        std::string name;
        std::string value;
        std::string error; // empty: accepted
    };
    const Case cases[] = {
        {"jovex.answer", "drop", ""},
        {"ar.answer", "server-error", ""},
        {"ar.answer", "500", "ar.answer must be success, server-error, time-out or drop"},
        {"jovex.delay", "0.5", ""},
        {"jovex.delay", "-1", "jovex.delay must be seconds from 0 to 3600"},
        {"pavo.install", "201", ""},
        {"pavo.install", "302", "pavo.install must be a status from 200 to 599 (not 3xx)"},
        {"pavo.install", "html", "pavo.install must be a status"},
        {"pavo.session", "drop", ""},
        {"pavo.fetch", "no-market-id", ""},
        {"pavo.fetch", "422", ""},
        {"pavo.fetch", "99", "pavo.fetch must be picture, html"},
        {"pavo.product", "604318523", ""},
        {"pavo.product", "rotate", ""},
        {"pavo.product", "604318599", "pavo.product must be rotate or one of 604318530"},
        {"pavo.profile", "refuse", ""},
        {"pavo.profile", "strict", "pavo.profile must be record or refuse"},
        {"pavo.delay", "soon", "pavo.delay must be seconds"},
        {"pavo.colour", "red", "unknown sandbox mode \"pavo.colour\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "=" + c.value);
        try {
            SandboxModes().set(c.name, c.value);
            // Both branches check that the case agrees with the outcome: a value that throws needs
            // an expected error, and one that does not throw needs none.
            EXPECT_EQ(c.error, "");
        } catch (const SandboxModeError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
            EXPECT_NE(c.error, "");
        }
    }

    SandboxModes modes;
    // JSON accepts numbers for the status and the delay, and a product given by name.
    modes.setFromJSON(R"({"pavo.install": 201, "pavo.delay": 0.25, "pavo.product": "quillet-pro",
                          "jovex.answer": "time-out", "pavo.fetch": "html"})");
    EXPECT_EQ(modes.pavo.install.status, 201);
    EXPECT_EQ(modes.pavo.delay, Duration(0.25));
    // The product given by name is stored as its id.
    EXPECT_EQ(modes.pavo.product, "604318523");
    EXPECT_EQ(modes.pavo.fetch.kind, PavoAnswer::Kind::Html);
    EXPECT_EQ(modes.jovexAnswer, SandboxAnswer::TimeOut);
    // arAnswer was never set, so it keeps its default.
    EXPECT_EQ(modes.arAnswer, SandboxAnswer::Success);
    // An array, a boolean status, a redirect status and truncated JSON must each throw.
    for (const char* bad : {"[]", "{\"pavo.install\": true}", "{\"pavo.install\": 302}", "{"})
        EXPECT_THROW(SandboxModes().setFromJSON(bad), SandboxModeError) << bad;
}

} // namespace
} // namespace quillet::testing
