/*
 * Tests the path between the screen and a browser, in both directions. JsonWriter writes numbers
 * and strings as strict JSON. SnapshotWriter writes the view trees, alerts and queued notices, and
 * per client only what changed since that client's last update. ScreenEvents::dispatch sends tap,
 * switch, slider and alert events to views found by id, outlet or tag, and simulator events to
 * Simulator, answering with an error string that is empty on success. The Fixture shows a window
 * whose button and switch count their actions, so each test can see whether an event reached the
 * app.
 */
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/LocationService.h"
#include "platform/reachability/ReachabilityService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "shell/screen/JsonWriter.h"
#include "shell/screen/NoticeQueue.h"
#include "shell/screen/ScreenEvents.h"
#include "shell/screen/Simulator.h"
#include "shell/screen/SnapshotWriter.h"
#include "shell/sensors/ReplaySource.h"
#include "shell/sensors/SimulatedField.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>

using namespace quillet;
using namespace quillet::testing;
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
    // The cases show numbers written with at most three decimals and trailing zeros dropped:
    // 0.1234 gives 0.123, and -0.0004 gives 0 without a sign. 1e301 keeps exponent form, and
    // infinity, which JSON cannot hold, is written as 0.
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
    // Parsing the output gives back the original bytes, so every escape is undone exactly.
    EXPECT_EQ(json::parse(out)["s"], "a\"b\\c\n\x01µ");
}

TEST(JsonWriter, IllFormedUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        std::string bytes;
        std::string written; // between the quotes
    } cases[] = {
        {"µT ✓ 𝄞", "µT ✓ 𝄞"}, // well formed: as it is
        {"a\xff"
         "b",
         "a" + fffd + "b"},        // a byte that starts nothing
        {"\x80\xbf", fffd + fffd}, // stray continuation bytes
        {"x\xc3", "x" + fffd},     // cut off at the end
        {"\xe2\x9c", fffd},        // cut off: one replacement
        {"\xe2\x9c"
         "A",
         fffd + "A"},                                    // cut off before ASCII
        {"\xc0\xaf", fffd + fffd},                       // overlong '/'
        {"\xe0\x80\xaf", fffd + fffd + fffd},            // overlong, three bytes
        {"\xed\xa0\x80", fffd + fffd + fffd},            // a surrogate
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd}, // past U+10FFFF
        {"\xf0\x9f\x98", fffd},                          // four-byte form cut off
        {"Magnitude = 4\xe9"
         ".1\n",
         "Magnitude = 4" + fffd + ".1\\n"},
    };
    // As the cases show, a sequence cut off early gives one U+FFFD, while overlong forms,
    // surrogates, values past U+10FFFF and stray bytes give one per byte; well-formed text stays
    // as it is.
    for (const auto& c : cases) {
        std::string out;
        JsonWriter(out).string(c.bytes);
        EXPECT_EQ(out, "\"" + c.written + "\"") << c.bytes;
        EXPECT_NO_THROW(json::parse(out)) << out; // strict: rejects ill-formed UTF-8
    }
}

// A window with a label, a button and a switch, shown by the application.
struct Fixture : ::testing::Test {
    // Each test gets a fresh window, so the views can be named every way an event may name them:
    // the label and button by outlet, the switch by tag 666, and any of them by id.
    void SetUp() override {
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        label = std::make_shared<Label>(Rect(0, 20, 100, 20));
        label->setOutletName("magnitudeLabel");
        button = std::make_shared<Button>(Rect(0, 60, 44, 44));
        button->setOutletName("stopWatch");
        button->addAction([this](View*) { ++taps; });
        toggle = std::make_shared<Switch>(Rect(0, 120, 79, 27));
        toggle->setTag(666);
        toggle->addAction([this](View*) { ++switches; });
        window->addSubview(label);
        window->addSubview(button);
        window->addSubview(toggle);
        // Showing the window puts its views on the screen, which the snapshots and the reach
        // checks of events depend on.
        window->makeKeyAndVisible();
    }
    PlatformEnvironment environment{TimeSource::System};
    std::shared_ptr<Window> window;
    std::shared_ptr<Label> label;
    std::shared_ptr<Button> button;
    std::shared_ptr<Switch> toggle;
    int taps = 0, switches = 0;
    Simulator simulator;
};

// Collects the id of each entry in the update's "views" array; an update without that key gives an
// empty list.
std::vector<std::uint64_t> viewIds(const json& update) {
    std::vector<std::uint64_t> ids;
    for (const auto& v : update.value("views", json::array()))
        ids.push_back(v["id"]);
    return ids;
}

TEST_F(Fixture, AnUpdateCarriesOnlyTheViewsThatChanged) {
    // Every setting of the writer is null, zero or false here, so only the views are written; the
    // next test passes queues in the third and fourth places.
    SnapshotWriter writer({nullptr, 0, nullptr, nullptr, false, 0});
    SnapshotWriter::Client client;
    std::string out;
    // A fresh Client has seen nothing, so its first update carries the "app" part and every view,
    // the label and button among them.
    writer.writeUpdate(out, client);
    json first = json::parse(out);
    EXPECT_TRUE(first.contains("app"));
    auto all = viewIds(first);
    EXPECT_NE(std::find(all.begin(), all.end(), label->id()), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), button->id()), all.end());

    label->setText(std::string(5000, 'x')); // a long text travels once per change
    out.clear();
    // After one change only the label is sent, with all 5000 characters, and the "app" part is
    // left out.
    writer.writeUpdate(out, client);
    json second = json::parse(out);
    EXPECT_EQ(viewIds(second), std::vector<std::uint64_t>{label->id()});
    EXPECT_FALSE(second.contains("app"));
    EXPECT_EQ(second["views"][0]["text"].get<std::string>().size(), 5000u);

    // Nothing changed since the last update, so hasNews is false and another update carries an
    // empty list of views.
    EXPECT_FALSE(writer.hasNews(client));
    out.clear();
    writer.writeUpdate(out, client);
    EXPECT_TRUE(viewIds(json::parse(out)).empty());

    // A second browser starts from the whole screen.
    SnapshotWriter::Client late;
    out.clear();
    // The state of what was sent lives in each Client, so a new one gets the whole screen again
    // while the first one is unaffected.
    writer.writeUpdate(out, late);
    EXPECT_EQ(viewIds(json::parse(out)).size(), all.size());
}

TEST_F(Fixture, SoundsAndAddressesGoToEachBrowserOnceAndNotToLateOnes) {
    NoticeQueue sounds, addresses;
    // The two NoticeQueues take the third and fourth places of the writer's settings, sounds first
    // and addresses second.
    SnapshotWriter writer({nullptr, 0, &sounds, &addresses, false, 0});
    SnapshotWriter::Client early;
    std::string out;
    // This first update comes before anything is queued, so the three notices added next are news
    // to the early client.
    writer.writeUpdate(out, early);
    sounds.add("pop.wav");
    sounds.add("ding.wav");
    addresses.add("https://example.com/app");
    ASSERT_TRUE(writer.hasNews(early));
    out.clear();
    writer.writeUpdate(out, early);
    json update = json::parse(out);
    // Sounds come in the order they were added, under "sounds"; addresses come under "open".
    EXPECT_EQ(update["sounds"], json({"pop.wav", "ding.wav"}));
    EXPECT_EQ(update["open"], json({"https://example.com/app"}));
    out.clear();
    writer.writeUpdate(out, early);
    // A second update leaves "sounds" out, since each notice goes to a client only once.
    EXPECT_FALSE(json::parse(out).contains("sounds"));

    SnapshotWriter::Client late;
    out.clear();
    writer.writeUpdate(out, late);
    // A client that first asks after the notices were queued gets an empty sounds list instead of
    // the old notices.
    EXPECT_EQ(json::parse(out)["sounds"], json::array());
}

TEST_F(Fixture, TheScreenJsonHasTreesWithOutletsTagsAndAlerts) {
    // Shown alerts appear under "alerts" with their title and tag, apart from the view trees.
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
    // The "views" list is searched for the fixture's window by id rather than taken by position.
    for (const auto& w : screen["views"])
        if (w["id"] == window->id()) tree = &w;
    ASSERT_NE(tree, nullptr);
    const auto& subviews = (*tree)["subviews"];
    // Subviews keep the order they were added: the label with its outlet, the button with its
    // class, and the switch with its tag.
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
    // The cases run in order on one fixture: two accepted taps on the button, one by outlet and
    // one by id, and one switch turned on by tag. Each refused case must name its reason: an
    // unknown target, a view of the wrong kind, an unknown type, no alert, or an event that is not
    // an object.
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
    // The hidden button's tap is refused with a message, and the tap count stays at 2.
    EXPECT_NE(ScreenEvents::dispatch({{"type", "tap"}, {"outlet", "stopWatch"}}, simulator), "");
    EXPECT_EQ(taps, 2);
}

// Records the index each delegate call receives, so a test can see that each of the two calls
// happened exactly once.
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
    // While the alert is up, a tap on the button behind it is refused.
    EXPECT_NE(ScreenEvents::dispatch({{"type", "tap"}, {"outlet", "stopWatch"}}, simulator), "");
    // The alert was given two buttons, so index 2 is refused and index 1 is pressed; that one
    // press reaches both delegate calls and removes the alert.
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
        {{{"type", "rotate"}, {"orientation", 0}}, false},
        {{{"type", "mail"}, {"on", false}}, true},
        {{{"type", "mail"}, {"on", "no"}}, false},
        {{{"type", "network"}, {"mode", "offline"}}, true},
        {{{"type", "network"}, {"mode", "auto"}}, true},
        {{{"type", "network"}, {"mode", "5g"}}, false},
        {{{"type", "position"}, {"lat", 95}, {"lon", 0}}, false},
        {{{"type", "sensor"}, {"source", "replay"}, {"path", "/nonexistent.csv"}}, false},
    };
    // An event must either return no error and change the simulator's version, or do neither. The
    // refused cases are orientations 9 and 0, mail "on" given as text, network "5g", latitude 95,
    // and a replay of a missing file, refused at once.
    for (const auto& c : cases) {
        auto before = simulator.version();
        std::string error = ScreenEvents::dispatch(c.event, simulator);
        EXPECT_EQ(error.empty(), c.applied) << c.event.dump() << ": " << error;
        EXPECT_EQ(simulator.version() != before, c.applied) << c.event.dump();
    }
    // The applied mail event turned the account off; turning it back on is checked next.
    EXPECT_FALSE(simulator.mailAccount());
    EXPECT_EQ(ScreenEvents::dispatch({{"type", "mail"}, {"on", true}}, simulator), "");
    EXPECT_TRUE(simulator.mailAccount());
    // Orientation 3 from the first case is now the application's device orientation, and "auto"
    // left no network override.
    EXPECT_EQ(Application::shared().deviceOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(ReachabilityService::networkOverride(), NetworkOverride::None);

    // The panel's state names what the events chose.
    for (const auto& [mode, expected] : {std::pair{"wifi", NetworkOverride::WiFi},
                                         std::pair{"cellular", NetworkOverride::Cellular},
                                         std::pair{"offline", NetworkOverride::Offline}}) {
        // For each mode, the override and the panel state written by writeState agree, and
        // orientation 3 stays as it was set.
        ASSERT_EQ(ScreenEvents::dispatch({{"type", "network"}, {"mode", mode}}, simulator), "");
        EXPECT_EQ(ReachabilityService::networkOverride(), expected);
        std::string out;
        JsonWriter writer(out);
        simulator.writeState(writer);
        json state = json::parse(out);
        EXPECT_EQ(state["network"], mode);
        EXPECT_EQ(state["orientation"], 3);
    }
    // Only the simulator's own types reach it.
    std::string error;
    // apply takes only the simulator's own event types; a tap is refused with this message, and no
    // tap reaches the button.
    EXPECT_FALSE(simulator.apply({{"type", "tap"}, {"outlet", "stopWatch"}}, error));
    EXPECT_EQ(error, "Unknown event type \"tap\".");
    EXPECT_EQ(taps, 0);
}

} // namespace

namespace {

// LocationService is shared by every test in the process, so the sensor source is set to simulated
// at the start and to none at the end.
TEST_F(Fixture, AFieldOfTheWrongTypeIsRefusedByName) {
    ASSERT_EQ(ScreenEvents::dispatch({{"type", "sensor"}, {"source", "simulated"}}, simulator), "");
    // The alert is shown only for cases that mention "alert" and dismissed after each, so in all
    // other cases no alert stands in front of the views.
    auto shown = std::make_shared<AlertView>("Shown", "", nullptr, "OK");
    struct Case {
        const char* event;
        const char* named; // the field the answer names
    } cases[] = {
        {R"({"type":"sensor","source":1})", "\"source\""},
        {R"({"type":"network","mode":5})", "\"mode\""},
        {R"({"type":"sensor","source":"replay","path":7})", "\"path\""},
        {R"({"type":"sensor","source":"iio","name":[]})", "\"name\""},
        {R"({"type":"sensor"})", "\"source\""},
        {R"({"type":7})", "\"type\""},
        {R"({"type":"tap","outlet":3})", "\"outlet\""},
        {R"({"type":"tap","id":"12"})", "\"id\""},
        {R"({"type":"tap","id":-1})", "\"id\""},
        {R"({"type":"tap","tag":[666]})", "\"tag\""},
        {R"({"type":"switch","tag":1e12,"on":true})", "\"tag\""},
        {R"({"type":"switch","tag":666,"on":"yes"})", "\"on\""},
        {R"({"type":"switch","tag":666})", "\"on\""},
        {R"({"type":"scroll","outlet":"magnitudeLabel","offset":null})", "\"offset\""},
        {R"({"type":"select","outlet":"magnitudeLabel","section":"a","row":0})", "not a table"},
        {R"({"type":"orientation","yaw":"north"})", "\"yaw\""},
        {R"({"type":"magnet","distance":{}})", "\"distance\""},
        {R"({"type":"position","lat":"51.5","lon":0})", "\"lat\""},
        {R"({"type":"deny","on":1})", "\"on\""},
        {R"({"type":"rotate","orientation":2.5})", "\"orientation\""},
        {R"({"type":"rotate","orientation":1e300})", "\"orientation\""},
        {R"({"type":"mail","on":null})", "\"on\""},
        {R"({"type":"alert","button":1e300})", "\"button\""},
        {R"({"type":"alert","button":"0"})", "\"button\""},
    };
    // Each case has a field of the wrong type, a missing field, or a number out of range such as a
    // negative id, a fractional orientation or 1e300. The answer must name that field and nothing
    // may throw; a select on a label is refused as not a table.
    for (const auto& c : cases) {
        // Only the alert events need an alert on screen, found by the word in the event text.
        bool alert = std::string(c.event).find("alert") != std::string::npos;
        if (alert) shown->show();
        std::string answer;
        EXPECT_NO_THROW(answer = ScreenEvents::dispatch(json::parse(c.event), simulator))
            << c.event;
        EXPECT_NE(answer.find(c.named), std::string::npos) << c.event << ": " << answer;
        if (alert) shown->dismissWithClickedButtonIndex(0);
    }
    // None of the refused events reached the button or the switch.
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(switches, 0);
    ScreenEvents::dispatch({{"type", "sensor"}, {"source", "none"}}, simulator);
}

// Settings-style rows: the tag is on the cell, the switch or slider is its accessory.
class SettingRows : public TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 2; }
    // Row 0 is tagged 666 with the switch as its accessory and row 1 is tagged 888 with the
    // slider, so an event naming a cell's tag finds that cell's control.
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                  IndexPath path) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
        if (path.row == 0) {
            cell->setTag(666);
            cell->setAccessoryView(threshold);
        } else {
            cell->setTag(888);
            cell->setAccessoryView(level);
        }
        return cell;
    }
    // The controls are members, so each cell made for a row gets the same switch or slider that
    // the test checks.
    std::shared_ptr<Switch> threshold = std::make_shared<Switch>();
    std::shared_ptr<Slider> level = std::make_shared<Slider>(Rect(0, 0, 125, 23));
};

TEST_F(Fixture, SwitchAndSliderEventsNamingACellWorkItsControl) {
    toggle->removeFromSuperview(); // the only tag 666 here is the cell's
    SettingRows rows;
    // The maximum is raised to 100 so that the value 37.5 below lies inside the slider's range.
    rows.level->setMaximumValue(100);
    int changes = 0;
    rows.threshold->addAction([&](View*) { ++changes; });
    rows.level->addAction([&](View*) { ++changes; });
    auto table = std::make_shared<TableView>(Rect(0, 200, 320, 200));
    table->setDataSource(&rows);
    // The cells are loaded before the table joins the window, and the events below look up tags
    // 666 and 888 among them.
    table->reloadData();
    window->addSubview(table);

    // The examples the README gives.
    EXPECT_EQ(
        ScreenEvents::dispatch(json::parse(R"({"type":"switch","tag":666,"on":true})"), simulator),
        "");
    EXPECT_TRUE(rows.threshold->isOn());
    EXPECT_EQ(ScreenEvents::dispatch(json::parse(R"({"type":"slider","tag":888,"value":37.5})"),
                                     simulator),
              "");
    // The slider holds a float, hence the float comparison with 37.5.
    EXPECT_FLOAT_EQ(rows.level->value(), 37.5f);
    EXPECT_EQ(changes, 2);

    // The event kind must match the cell's accessory: the switch cell refuses a slider value and
    // the slider cell refuses a switch.
    EXPECT_NE(
        ScreenEvents::dispatch(json::parse(R"({"type":"slider","tag":666,"value":1})"), simulator)
            .find("not a slider"),
        std::string::npos);
    EXPECT_NE(
        ScreenEvents::dispatch(json::parse(R"({"type":"switch","tag":888,"on":true})"), simulator)
            .find("not a switch"),
        std::string::npos);
    rows.threshold->setEnabled(false); // the cell's control itself must be within reach
    EXPECT_EQ(
        ScreenEvents::dispatch(json::parse(R"({"type":"switch","tag":666,"on":false})"), simulator),
        "The target control is disabled.");
    // Neither the refused events nor the event on the disabled switch fired an action.
    EXPECT_EQ(changes, 2);
    // rows is a local that is destroyed when the test returns, while the window holding the table
    // lives until the fixture ends, so the table is taken out first.
    table->removeFromSuperview();
}

TEST_F(Fixture, EventsReachOnlyWhatAPersonCouldTouch) {
    const json tapButton = {{"type", "tap"}, {"outlet", "stopWatch"}};
    struct Case {
        const char* name;
        std::function<void()> setUp, undo;
        std::string answer;
    } cases[] = {
        {"a screen presented over it",
         [&] { window->addSubview(std::make_shared<View>(Rect(0, 20, 320, 460))); },
         [&] { window->subviews().back()->removeFromSuperview(); },
         "The target view is covered by what is in front of it."},
        {"disabled", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); },
         "The target control is disabled."},
        {"transparent", [&] { button->setAlpha(0); }, [&] { button->setAlpha(1); },
         "The target view is hidden."},
        {"outside the window", [&] { button->setFrame(Rect(0, 500, 44, 44)); },
         [&] { button->setFrame(Rect(0, 60, 44, 44)); }, "The target view is not on the screen."},
        {"its window takes no touches", [&] { window->setUserInteractionEnabled(false); },
         [&] { window->setUserInteractionEnabled(true); },
         "The target view does not take touches."},
    };
    // Each case changes one thing, checks the exact refusal and undoes it before the next one. The
    // changes are a view laid over the button, disabling it, alpha 0, a frame below the 480-point
    // window, and a window that takes no touches.
    for (const auto& c : cases) {
        c.setUp();
        EXPECT_EQ(ScreenEvents::dispatch(tapButton, simulator), c.answer) << c.name;
        c.undo();
    }
    EXPECT_EQ(taps, 0);
    // With every change undone, the same tap goes through and counts once.
    EXPECT_EQ(ScreenEvents::dispatch(tapButton, simulator), "");
    EXPECT_EQ(taps, 1);
}

TEST_F(Fixture, AMagnetBeyondWhatAMagnetometerReportsIsRefused) {
    ASSERT_EQ(ScreenEvents::dispatch({{"type", "sensor"}, {"source", "simulated"}}, simulator), "");
    // At distance 1 the device would see 250000 µT, inside ±10 T. At 0.001 the refusal gives
    // 2.5e+14 µT, 1000³ = 10⁹ times more, as for a field that falls off with the cube of the
    // distance.
    EXPECT_EQ(ScreenEvents::dispatch({{"type", "magnet"}, {"distance", 1}, {"strength", 2000}},
                                     simulator),
              ""); // 250000 µT
    std::string refused = ScreenEvents::dispatch(
        {{"type", "magnet"}, {"distance", 0.001}, {"strength", 2000}}, simulator);
    EXPECT_EQ(refused, "The magnet would give 2.5e+14 µT at the device; a magnetometer reports "
                       "at most ±10 T (±10000000 µT).");
    auto* field = dynamic_cast<SimulatedField*>(LocationService::shared().source());
    ASSERT_NE(field, nullptr);
    // The refused magnet left the field's distance at the 1 set by the accepted event.
    EXPECT_EQ(field->magnetDistance(), 1); // unchanged
    ScreenEvents::dispatch({{"type", "sensor"}, {"source", "none"}}, simulator);
}

// True when any of the log's recent lines contains the text anywhere.
bool logged(const std::string& text) {
    for (const auto& line : Log::shared().recentLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(SimulatorReplay, ATraceFromTheScreenIsReadAwayFromTheMainThread) {
    PlatformEnvironment environment(TimeSource::System);
    TempDirectory dir;
    writeTextFile(dir.file("trace.csv"), "0,3,4,12\n0.1,1,2,3\n");
    writeTextFile(dir.file("bad.csv"), "0,3,4,12\n0.1,1e47,2,3\n");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // Work meant for the background waits here until the test runs it.
    std::vector<std::function<void()>> background;
    // The simulator is handed a function for its background work; this one only stores the work,
    // so the test decides when it runs.
    Simulator simulator([&](std::function<void()> work) { background.push_back(std::move(work)); });
    // Runs each stored job on a thread of its own and waits for it, then drains the main run
    // loop's tasks, after which the test expects the outcome to be in place.
    auto runInBackground = [&] {
        for (auto& work : background)
            std::thread(work).join();
        background.clear();
        RunLoop::main().drainTasks();
    };
    auto replay = [&](const std::string& path) {
        return ScreenEvents::dispatch({{"type", "sensor"}, {"source", "replay"}, {"path", path}},
                                      simulator);
    };
    auto& location = LocationService::shared();
    // The test starts with no source, so any change made by a replay can be seen.
    location.setSource(nullptr);

    // Refused at once, without waiting: nothing that is not a regular file is opened for
    // reading, so a FIFO cannot hold the main thread.
    EXPECT_EQ(replay(dir.file("fifo")),
              "cannot read replay file: \"" + dir.file("fifo") + "\" is not a regular file");
    EXPECT_EQ(replay("/dev/zero"), "cannot read replay file: \"/dev/zero\" is not a regular file");
    // The refused paths queued no work at all.
    EXPECT_TRUE(background.empty());

    // Accepted; the source changes once the trace has been read, and the screen goes on
    // answering meanwhile.
    EXPECT_EQ(replay(dir.file("trace.csv")), "");
    ASSERT_EQ(background.size(), 1u);
    // Until the background read runs the source stays unset, and meanwhile a rotate event is still
    // answered.
    EXPECT_EQ(location.source(), nullptr);
    EXPECT_EQ(ScreenEvents::dispatch({{"type", "rotate"}, {"orientation", 1}}, simulator), "");
    runInBackground();
    auto* source = dynamic_cast<ReplaySource*>(location.source());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->rows().size(), 2u);
    EXPECT_TRUE(logged("Simulator: sensor source replay"));

    // A trace that cannot be used is reported in the log and changes nothing.
    EXPECT_EQ(replay(dir.file("bad.csv")), "");
    runInBackground();
    // The bad trace is refused only in the background, so dispatch returned empty; the earlier
    // source stays and the reason, with file and line, goes to the log.
    EXPECT_EQ(location.source(), source);
    EXPECT_TRUE(logged("Simulator: replay file refused: " + dir.file("bad.csv") +
                       ":2: component 1e47 µT is beyond what a magnetometer reports"));

    // Another source chosen while a trace is read wins.
    EXPECT_EQ(replay(dir.file("trace.csv")), "");
    // Choosing none after the read was queued but before it ran wins: when the read finishes, the
    // source stays null.
    EXPECT_EQ(ScreenEvents::dispatch({{"type", "sensor"}, {"source", "none"}}, simulator), "");
    runInBackground();
    EXPECT_EQ(location.source(), nullptr);
}

} // namespace
