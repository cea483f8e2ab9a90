#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"
#include "shell/screen/JsonWriter.h"
#include "shell/screen/NoticeQueue.h"
#include "shell/screen/ScreenEvents.h"
#include "shell/screen/Simulator.h"
#include "shell/screen/SnapshotWriter.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace quillet;
using nlohmann::json;

namespace {

TEST(JsonWriter, NumbersAndStrings) {
    struct Case {
        double value;
        const char* text;
    } numbers[] = {{0, "0"},          {12, "12"},
                   {-3.5, "-3.5"},    {0.1234, "0.123"},
                   {49.85, "49.85"},  {-0.0004, "0"},
                   {1e301, "1e+301"}, {std::numeric_limits<double>::infinity(), "0"}};
    for (const auto& c : numbers) {
        std::string out;
        JsonWriter(out).number(c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("s");
    w.string("a\"b\\c\n\x01µ");
    w.key("list");
    w.beginArray();
    w.integer(-7);
    w.boolean(true);
    w.null();
    w.endArray();
    w.endObject();
    EXPECT_EQ(out, R"({"s":"a\"b\\c\n\u0001µ","list":[-7,true,null]})");
    EXPECT_EQ(json::parse(out)["s"], "a\"b\\c\n\x01µ");
}

// A window with a label, a button and a switch, shown by the application.
struct Fixture : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        label = std::make_shared<Label>(Rect(0, 20, 100, 20));
        label->setOutletName("magnitudeLabel");
        button = std::make_shared<Button>(Rect(0, 60, 44, 44));
        button->setOutletName("stopWatch");
        button->addAction([this](View*) { ++taps; });
        toggle = std::make_shared<Switch>();
        toggle->setTag(666);
        toggle->addAction([this](View*) { ++switches; });
        window->addSubview(label);
        window->addSubview(button);
        window->addSubview(toggle);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        while (!Application::shared().visibleAlerts().empty())
            Application::shared().visibleAlerts().back()->dismissWithClickedButtonIndex(0);
        window->setHidden(true);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Label> label;
    std::shared_ptr<Button> button;
    std::shared_ptr<Switch> toggle;
    int taps = 0, switches = 0;
    Simulator simulator;
};

std::vector<std::uint64_t> viewIds(const json& update) {
    std::vector<std::uint64_t> ids;
    for (const auto& v : update.value("views", json::array()))
        ids.push_back(v["id"]);
    return ids;
}

TEST_F(Fixture, AnUpdateCarriesOnlyTheViewsThatChanged) {
    SnapshotWriter writer({nullptr, 0, nullptr, nullptr, false, 0});
    SnapshotWriter::Client client;
    std::string out;
    writer.writeUpdate(out, client);
    json first = json::parse(out);
    EXPECT_TRUE(first.contains("app"));
    auto all = viewIds(first);
    EXPECT_NE(std::find(all.begin(), all.end(), label->id()), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), button->id()), all.end());

    label->setText(std::string(5000, 'x')); // a long text travels once per change
    out.clear();
    writer.writeUpdate(out, client);
    json second = json::parse(out);
    EXPECT_EQ(viewIds(second), std::vector<std::uint64_t>{label->id()});
    EXPECT_FALSE(second.contains("app"));
    EXPECT_EQ(second["views"][0]["text"].get<std::string>().size(), 5000u);

    EXPECT_FALSE(writer.hasNews(client));
    out.clear();
    writer.writeUpdate(out, client);
    EXPECT_TRUE(viewIds(json::parse(out)).empty());

    // A second browser starts from the whole screen.
    SnapshotWriter::Client late;
    out.clear();
    writer.writeUpdate(out, late);
    EXPECT_EQ(viewIds(json::parse(out)).size(), all.size());
}

TEST_F(Fixture, SoundsAndAddressesGoToEachBrowserOnceAndNotToLateOnes) {
    NoticeQueue sounds, addresses;
    SnapshotWriter writer({nullptr, 0, &sounds, &addresses, false, 0});
    SnapshotWriter::Client early;
    std::string out;
    writer.writeUpdate(out, early);
    sounds.add("pop.wav");
    sounds.add("ding.wav");
    addresses.add("https://example.com/app");
    ASSERT_TRUE(writer.hasNews(early));
    out.clear();
    writer.writeUpdate(out, early);
    json update = json::parse(out);
    EXPECT_EQ(update["sounds"], json({"pop.wav", "ding.wav"}));
    EXPECT_EQ(update["open"], json({"https://example.com/app"}));
    out.clear();
    writer.writeUpdate(out, early);
    EXPECT_FALSE(json::parse(out).contains("sounds"));

    SnapshotWriter::Client late;
    out.clear();
    writer.writeUpdate(out, late);
    EXPECT_EQ(json::parse(out)["sounds"], json::array());
}

TEST_F(Fixture, TheScreenJsonHasTreesWithOutletsTagsAndAlerts) {
    auto alert = std::make_shared<AlertView>("Error 1", "message", nullptr, "OK");
    alert->setTag(7);
    alert->show();
    std::string out;
    SnapshotWriter({nullptr, 0, nullptr, nullptr, false, 0}).writeScreen(out);
    json screen = json::parse(out);
    ASSERT_EQ(screen["alerts"].size(), 1u);
    EXPECT_EQ(screen["alerts"][0]["title"], "Error 1");
    EXPECT_EQ(screen["alerts"][0]["tag"], 7);
    const json* tree = nullptr;
    for (const auto& w : screen["views"])
        if (w["id"] == window->id()) tree = &w;
    ASSERT_NE(tree, nullptr);
    const auto& subviews = (*tree)["subviews"];
    EXPECT_EQ(subviews[0]["outlet"], "magnitudeLabel");
    EXPECT_EQ(subviews[1]["class"], "Button");
    EXPECT_EQ(subviews[2]["tag"], 666);
}

TEST_F(Fixture, EventsReachTheirViewsByIdOutletOrTag) {
    struct Case {
        json event;
        std::string error; // empty: applied
    } cases[] = {
        {{{"type", "tap"}, {"outlet", "stopWatch"}}, ""},
        {{{"type", "tap"}, {"id", button->id()}}, ""},
        {{{"type", "switch"}, {"tag", 666}, {"on", true}}, ""},
        {{{"type", "tap"}, {"outlet", "nothing"}}, "Unknown target"},
        {{{"type", "tap"}, {"tag", 12345}}, "Unknown target"},
        {{{"type", "switch"}, {"outlet", "stopWatch"}, {"on", true}}, "not a switch"},
        {{{"type", "slider"}, {"tag", 666}, {"value", 1}}, "not a slider"},
        {{{"type", "warp"}}, "Unknown event type"},
        {{{"type", "alert"}, {"button", 0}}, "No alert"},
        {json::array(), "JSON object"},
    };
    for (const auto& c : cases) {
        std::string error = ScreenEvents::dispatch(c.event, simulator);
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.event.dump();
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.event.dump() << ": " << error;
        }
    }
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(switches, 1);
    EXPECT_TRUE(toggle->isOn());

    button->setHidden(true); // a person cannot tap what is not shown
    EXPECT_NE(ScreenEvents::dispatch({{"type", "tap"}, {"outlet", "stopWatch"}}, simulator), "");
    EXPECT_EQ(taps, 2);
}

struct Clicks : AlertViewDelegate {
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { clicked.push_back(index); }
    void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
        dismissed.push_back(index);
    }
    std::vector<int> clicked, dismissed;
};

TEST_F(Fixture, AlertButtonsGoToTheFrontAlertAndItsDelegate) {
    Clicks delegate;
    auto alert =
        std::make_shared<AlertView>("Rate", "?", &delegate, "No", std::vector<std::string>{"Yes"});
    alert->show();
    EXPECT_NE(ScreenEvents::dispatch({{"type", "tap"}, {"outlet", "stopWatch"}}, simulator), "");
    EXPECT_NE(ScreenEvents::dispatch({{"type", "alert"}, {"button", 2}}, simulator), "");
    EXPECT_EQ(ScreenEvents::dispatch({{"type", "alert"}, {"button", 1}}, simulator), "");
    EXPECT_EQ(delegate.clicked, std::vector<int>{1});
    EXPECT_EQ(delegate.dismissed, std::vector<int>{1});
    EXPECT_TRUE(Application::shared().visibleAlerts().empty());
}

TEST_F(Fixture, SimulatorEventsCheckTheirValues) {
    struct Case {
        json event;
        bool applied;
    } cases[] = {
        {{{"type", "rotate"}, {"orientation", 3}}, true},
        {{{"type", "rotate"}, {"orientation", 9}}, false},
        {{{"type", "mail"}, {"on", false}}, true},
        {{{"type", "mail"}, {"on", "no"}}, false},
        {{{"type", "network"}, {"mode", "offline"}}, true},
        {{{"type", "network"}, {"mode", "auto"}}, true},
        {{{"type", "network"}, {"mode", "5g"}}, false},
        {{{"type", "position"}, {"lat", 95}, {"lon", 0}}, false},
        {{{"type", "sensor"}, {"source", "replay"}, {"path", "/nonexistent.csv"}}, false},
    };
    for (const auto& c : cases) {
        auto before = simulator.version();
        std::string error = ScreenEvents::dispatch(c.event, simulator);
        EXPECT_EQ(error.empty(), c.applied) << c.event.dump() << ": " << error;
        EXPECT_EQ(simulator.version() != before, c.applied) << c.event.dump();
    }
    EXPECT_FALSE(simulator.mailAccount());
    EXPECT_EQ(ScreenEvents::dispatch({{"type", "mail"}, {"on", true}}, simulator), "");
    EXPECT_TRUE(simulator.mailAccount());
    EXPECT_EQ(Application::shared().deviceOrientation(), 3);
    Application::shared().setDeviceOrientation(1);
}

} // namespace
