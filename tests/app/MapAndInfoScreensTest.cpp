/*
 * Exercises the map screen and the info (flipside) screen of a launched app, checking what they
 * show, log and open. The MapScreen helpers write a history array to the user's plist copy before
 * the map is opened, because the map controller reads that file when it appears. open and close
 * let a tenth of a second of run-loop time pass so that presentation and dismissal finish before
 * the checks run. InfoScreen presents the flipside controller through showInfo and reaches it as
 * the main screen's presented controller. The tests cover pins, region, stepping between records,
 * map type, bundle version, scrolling, dismissal and store links.
 */
#include "AppFixture.h"

#include "app/Editions.h"
#include "app/FlipsideView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <filesystem>

using namespace quillet;
using namespace quillet::testing;

namespace {
// Builds one history entry with a fixed time. Magnitude and date are strings, while latitude and
// longitude are doubles.
Value record(const char* date, const char* magnitude, double lat, double lon) {
    return Dictionary{{"Magnitude", Value(magnitude)},
                      {"Time", Value("12:00:00")},
                      {"Date", Value(date)},
                      {"Lat", Value(lat)},
                      {"Lon", Value(lon)}};
}

class MapScreen : public AppFixture {
protected:
    // Replaces the whole history file, so it must run before open(). An ASSERT inside a void
    // helper returns only from the helper, not from the test.
    void writeHistory(const Array& records) {
        ASSERT_TRUE(PropertyList::writeFile(app->pathToUserCopyOfPlist, Value(records)));
    }
    // Shows the map from the main screen, waits 0.1 s for the transition, and hands back the
    // controller found through the main screen.
    MapViewController& open() {
        screen->map();
        advance(0.1);
        MapViewController* map = screen->mapViewController();
        EXPECT_TRUE(map && map->isVisible());
        return *map;
    }
    // Dismisses through the controller's own done action, so the next open() is a fresh appearance
    // that reads the file again.
    void close() {
        screen->mapViewController()->done();
        advance(0.1);
    }
    MapView& mapView() { return *screen->mapViewController()->mapView; }
    // True when any recent log line ends with the given text. Suffix matching ignores whatever
    // prefix the log puts before each line, and a line shorter than the text never matches.
    bool logged(const std::string& line) {
        auto lines = Log::shared().recentLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.size() >= line.size() &&
                   l.compare(l.size() - line.size(), line.size(), line) == 0;
        });
    }
    // The centre of the shown region, which the controller moves to the current record.
    Coordinate centre() { return mapView().region().center; }
};
} // namespace

// Three records give three pins, and the current id starts at the last index, 2. Callout titles
// and subtitles carry "Date = " and "Magnitude = " prefixes.
TEST_F(MapScreen, OnePinPerRecordCentredOnTheLast) {
    launch();
    writeHistory({record("2012-01-01", "0.0", 51.476852, -0.0005),
                  record("2026-12-05", "48.3", 48.8566, 2.3522),
                  record("2026-12-06", "52.1", 40.4168, -3.7038)});
    MapViewController& map = open();
    EXPECT_TRUE(logged("Size of array = 3"));
    ASSERT_EQ(mapView().annotations().size(), 3u);
    EXPECT_EQ(MapViewController::currentId(), 2);
    EXPECT_EQ(mapView().annotations()[1]->title(), "Date = 2026-12-05");
    EXPECT_EQ(mapView().annotations()[1]->subtitle(), "Magnitude = 48.3");
    EXPECT_EQ(map.date(), "Date = 2026-12-06");
    EXPECT_EQ(map.mag(), "Magnitude = 52.1");
    // Positions are read as 32-bit floats.
    EXPECT_EQ(mapView().annotations()[1]->coordinate(),
              (Coordinate{static_cast<double>(48.8566f), static_cast<double>(2.3522f)}));
    // The map centres on the last record with a fixed 0.01 span and an animated change. User
    // tracking stays off when there are records.
    EXPECT_EQ(centre(), mapView().annotations()[2]->coordinate());
    EXPECT_EQ(mapView().region().span, (CoordinateSpan{0.01, 0.01}));
    EXPECT_TRUE(mapView().lastRegionChangeAnimated());
    EXPECT_EQ(mapView().userTrackingMode(), UserTrackingMode::None);

    // The pin view of the last record has the identifier, colour, drop animation and callout
    // checked below, with an image view as its left accessory.
    PinAnnotationView* pin = mapView().viewForAnnotation(mapView().annotations()[2].get());
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->reuseIdentifier(), "AnnotationViewIdentifier");
    EXPECT_EQ(pin->pinColor(), PinColor::Purple);
    EXPECT_TRUE(pin->animatesDrop());
    EXPECT_TRUE(pin->canShowCallout());
    auto* icon = dynamic_cast<ImageView*>(pin->leftCalloutAccessoryView());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->image(), "Icon.png");
    EXPECT_EQ(icon->frame(), Rect(-20, -20, 35, 35));
}

// The records sit at latitudes 10, 20 and 30. Stepping moves only between indices 1 and 2. A press
// that moves logs exactly one line, and a press at either end changes nothing and logs nothing.
TEST_F(MapScreen, SteppingThroughThreeRecords) {
    launch();
    writeHistory({record("2012-01-01", "0.0", 10, 10), record("2026-12-05", "1.0", 20, 20),
                  record("2026-12-06", "2.0", 30, 30)});
    MapViewController& map = open();
    // One press and what should follow it: the id, the centre latitude, and the log line it
    // writes, or null for none.
    struct Step {
        void (MapViewController::*press)(View*);
        int id;
        double latitude;
        const char* line;
    };
    const Step steps[] = {
        {&MapViewController::next, 2, 30, nullptr}, // already at the last
        {&MapViewController::previous, 1, 20, "previous was pressed and the id = 1"},
        {&MapViewController::previous, 1, 20, nullptr}, // index 0 is the leading entry
        {&MapViewController::next, 2, 30, "Next was pressed and the id = 2"},
        {&MapViewController::next, 2, 30, nullptr},
    };
    for (const Step& s : steps) {
        // Taking the count before the press means the difference counts only the lines that this
        // press wrote.
        auto before = Log::shared().lineCount();
        (map.*s.press)(nullptr);
        EXPECT_EQ(MapViewController::currentId(), s.id);
        EXPECT_EQ(centre().latitude, s.latitude);
        EXPECT_EQ(Log::shared().lineCount() - before, s.line ? 1u : 0u);
        if (s.line) {
            EXPECT_TRUE(logged(s.line));
        }
    }
}

// With one record the id stays 0, and with none it is -1. In both cases next and previous leave
// the id and the region as they were.
TEST_F(MapScreen, SteppingWithOneRecordOrNoneDoesNothing) {
    launch();
    struct Case {
        Array records;
        int id;
    };
    Case cases[] = {{{record("2012-01-01", "0.0", 5, 6)}, 0}, {{}, -1}};
    for (Case& c : cases) {
        // Failures are labelled with the case's expected id.
        SCOPED_TRACE(c.id);
        writeHistory(c.records);
        MapViewController& map = open();
        EXPECT_EQ(MapViewController::currentId(), c.id);
        auto region = mapView().region();
        map.next(nullptr);
        map.previous(nullptr);
        EXPECT_EQ(MapViewController::currentId(), c.id);
        EXPECT_EQ(mapView().region(), region);
        // Closing between cases makes the next open() a new appearance that reads the rewritten
        // file.
        close();
    }
}

// With the history file removed, the log reports a size of 0, no pins are placed and the map
// follows the user.
TEST_F(MapScreen, NoRecordsFollowsTheUser) {
    launch();
    ASSERT_TRUE(FileManager::removeItem(app->pathToUserCopyOfPlist));
    open();
    EXPECT_TRUE(logged("Size of array = 0"));
    EXPECT_TRUE(mapView().annotations().empty());
    EXPECT_EQ(mapView().userTrackingMode(), UserTrackingMode::Follow);
}

// A fresh launch's history holds only its leading entry, and that entry still gets a pin. Closing
// the screen removes every pin and empties the controller's array.
TEST_F(MapScreen, ReopeningAfterANewReadingShowsItsPin) {
    launch();
    open();
    ASSERT_EQ(mapView().annotations().size(), 1u); // the history's leading entry
    close();
    EXPECT_TRUE(mapView().annotations().empty()); // pins go when the screen does
    EXPECT_TRUE(screen->mapViewController()->accessDataArray().empty());

    // A field of (0, 0, 33) has magnitude 33. After 0.2 s the screen shows it, and saveData
    // appends a record, so the reopened map has 2 pins with current id 1.
    field->field = {0, 0, 33};
    advance(0.2);
    screen->saveData(nullptr);
    open();
    ASSERT_EQ(mapView().annotations().size(), 2u);
    EXPECT_EQ(MapViewController::currentId(), 1);
    const Value& saved = screen->accessDataArray()[1];
    EXPECT_EQ(mapView().annotations()[1]->subtitle(),
              "Magnitude = " + std::string(saved.find("Magnitude")->asString()));
    // The new reading carries the device's default position, read back through 32-bit floats.
    EXPECT_EQ(centre(),
              (Coordinate{static_cast<double>(51.476852f), static_cast<double>(-0.0005f)}));
}

// Each map-type action sets the view's type and logs its name. The last type chosen survives
// closing and reopening the screen.
TEST_F(MapScreen, MapTypesSelectionAndItsLog) {
    launch();
    MapViewController& map = open();
    struct Case {
        void (MapViewController::*press)(View*);
        MapType type;
        const char* line;
    };
    const Case cases[] = {{&MapViewController::geo, MapType::Satellite, "Satellite"},
                          {&MapViewController::hybrid, MapType::Hybrid, "hybrid"},
                          {&MapViewController::normal, MapType::Standard, "Standard"}};
    for (const Case& c : cases) {
        (map.*c.press)(nullptr);
        EXPECT_EQ(mapView().mapType(), c.type);
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
    map.geo(nullptr);
    close();
    open();
    EXPECT_EQ(mapView().mapType(), MapType::Satellite); // kept across appearances

    // Selecting a pin logs its coordinates with six decimals. Here it is the leading entry, at the
    // default position.
    mapView().selectAnnotation(mapView().annotations()[0].get(), true);
    EXPECT_TRUE(logged("Latitude: 51.476852"));
    EXPECT_TRUE(logged("Longitude: -0.000500"));
}

namespace {
class InfoScreen : public AppFixture {
protected:
    // showInfo presents the flipside controller, which after 0.1 s is found as the main screen's
    // presented controller.
    FlipsideViewController& open() {
        screen->showInfo();
        advance(0.1);
        auto* info = dynamic_cast<FlipsideViewController*>(screen->presentedViewController());
        EXPECT_TRUE(info && info->isVisible());
        return *info;
    }
};
} // namespace

// The label prefixes the bundle version with "Version: ", and the text view has rounded corners of
// radius 10.
TEST_F(InfoScreen, ShowsTheBundleVersion) {
    launch();
    FlipsideViewController& info = open();
    EXPECT_EQ(info.versionLabel->text(), "Version: 1.0.0");
    EXPECT_EQ(info.textView->cornerRadius(), 10.0f);
}

// Copies the resources into a temporary bundle and rewrites its Info.plist for each case: first
// with version 2.0, then with the key and its value removed, which yields "(null)".
TEST_F(InfoScreen, VersionFromTheInfoDictionaryOrNullWhenMissing) {
    launch();
    std::string plist = *FileManager::readFile(sourceDir() + "/resources/Info.plist");
    TempDirectory bundle;
    std::filesystem::copy(sourceDir() + "/resources", bundle.path(),
                          std::filesystem::copy_options::recursive);
    struct Case {
        std::string version;
        const char* label;
    };
    const Case cases[] = {{"<string>2.0</string>", "Version: 2.0"}, {"", "Version: (null)"}};
    for (const Case& c : cases) {
        std::string edited = plist;
        // at is where the version key starts, and end is just past the first "</string>" after it,
        // 9 being that tag's length. The replaced span therefore covers the key and its value.
        auto at = edited.find("<key>CFBundleVersion</key>");
        auto end = edited.find("</string>", at) + 9;
        edited.replace(at, end - at,
                       c.version.empty() ? "" : "<key>CFBundleVersion</key>" + c.version);
        ASSERT_TRUE(FileManager::writeAtomically(bundle.path() + "/Info.plist", edited));
        // Points the main bundle at the edited copy. A new controller is built so that loading its
        // view reads this bundle.
        Bundle::configureMain(bundle.path(), "com.ostrelapps.quillet");
        FlipsideViewController info;
        info.view();
        EXPECT_EQ(info.versionLabel->text(), c.label);
    }
    // Points the main bundle back at the source resources so later tests see the original version.
    Bundle::configureMain(sourceDir() + "/resources", "com.ostrelapps.quillet");
}

// When the text is taller than its frame, moving down scrolls with animation to the content height
// minus the frame height. Moving up brings the offset to 1 or less. With short text, moving down
// keeps the offset at 0.
TEST_F(InfoScreen, ScrollButtonsGoToTheTopAndTheBottom) {
    launch();
    FlipsideViewController& info = open();
    TextView& text = *info.textView;
    ASSERT_GT(text.contentHeight(), text.frame().height());
    info.moveTextDown();
    EXPECT_EQ(text.contentOffset(), text.contentHeight() - text.frame().height());
    EXPECT_TRUE(text.lastScrollAnimated());
    info.moveTextUp(); // the point at y 1 in sight
    EXPECT_LE(text.contentOffset(), 1);

    text.setText("Short.");
    info.moveTextDown();
    EXPECT_EQ(text.contentOffset(), 0);
}

// The info screen's delegate is the main screen, and done asks it to dismiss. After the transition
// nothing is presented and the main screen is visible again.
TEST_F(InfoScreen, DoneAsksTheMainScreenToDismissIt) {
    launch();
    FlipsideViewController& info = open();
    EXPECT_EQ(info.delegate(), screen);
    info.done();
    advance(0.1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(screen->isVisible());
}

// The URL opener records each URL instead of opening it. The expected list has one product page
// per entry of kMakerApps, in order, followed by a search page. Tapping every button of the link
// panel must open exactly that sequence, and the opener is cleared at the end.
TEST_F(InfoScreen, StoreLinksOpenTheMakersPagesAndSearch) {
    launch();
    std::vector<std::string> opened;
    Application::shared().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    FlipsideViewController& info = open();
    std::vector<std::string> expected;
    for (const MakerApp& app : kMakerApps) {
        expected.push_back("https://store.example/WebObjects/MZStore.woa/wa/viewSoftware?id=" +
                           std::to_string(app.storeId) + "&mt=8");
    }
    expected.push_back("https://store.example/WebObjects/MZSearch.woa/wa/"
                       "search?media=software&submit=media&term=Ostrel+Apps");
    // Every button of the link panel, in order.
    std::vector<Button*> buttons;
    // Only the direct subviews of each FlipsideView child are searched, so the order of the
    // buttons is the order of those subviews.
    for (const auto& v : info.view()->subviews())
        if (dynamic_cast<FlipsideView*>(v.get()))
            for (const auto& b : v->subviews())
                if (auto* button = dynamic_cast<Button*>(b.get())) buttons.push_back(button);
    ASSERT_EQ(buttons.size(), expected.size());
    for (Button* b : buttons)
        b->handleTap();
    EXPECT_EQ(opened, expected);
    EXPECT_TRUE(Log::shared().recentLines().back().ends_with("This should work!"));
    Application::shared().setURLOpener(nullptr);
}
