/*
 * Checks that the screen snapshot follows app state: an image view's bytes are written as encoded
 * data, a released window drops out of the window list, and the simulator's storeSheet event
 * switches the store sheet on and off. Each test builds windows or a simulator and then reads the
 * snapshot back through nlohmann::json, so the checks compare parsed JSON values rather than text.
 */
#include "platform/store/StoreCatalogue.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "shell/screen/JsonWriter.h"
#include "shell/screen/ScreenEvents.h"
#include "shell/screen/Simulator.h"
#include "shell/screen/SnapshotWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quillet;
using nlohmann::json;

namespace {

// Writes the whole screen with a writer built from empty settings and parses it, so each call sees
// only the windows alive at that moment.
json screen() {
    std::string out;
    SnapshotWriter({nullptr, 0, nullptr, nullptr, false, 0}).writeScreen(out);
    return json::parse(out);
}

// True when any entry of the snapshot's "windows" array carries the window's id.
bool listed(const json& snapshot, const Window& window) {
    for (const auto& w : snapshot["windows"])
        if (w["id"] == window.id()) return true;
    return false;
}

TEST(StoreSheetScreen, PicturesTheAppHoldsGoToTheScreenAsPngData) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto icon = std::make_shared<ImageView>(Rect(20, 84, 96, 96));
    icon->setImageData({0x89, 'P', 'N', 'G'});
    window->addSubview(icon);
    window->makeKeyAndVisible();
    json snapshot = screen();
    const json* view = nullptr;
    for (const auto& w : snapshot["views"])
        if (w["id"] == window->id()) view = &w["subviews"][0];
    ASSERT_NE(view, nullptr);
    EXPECT_EQ((*view)["imageData"], "iVBORw==");
    // Only the encoded "imageData" key may be written; a record that also had an "image" key would
    // fail.
    EXPECT_FALSE(view->contains("image"));
}

TEST(StoreSheetScreen, AWindowThatWentLeavesTheScreen) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->setWindowLevel(WindowLevel::StatusBar);
    window->makeKeyAndVisible();
    const Window& shown = *window;
    EXPECT_TRUE(listed(screen(), shown));
    // The id is copied first because the window object is gone after the reset.
    std::uint64_t id = window->id();
    // Dropping the only shared owner destroys the window, after which no snapshot entry may carry
    // its id.
    window.reset();
    for (const auto& w : screen()["windows"])
        EXPECT_NE(w["id"], id);
}

TEST(StoreSheetScreen, TheSimulatorTakesTheStoreSheetAwayAndGivesItBack) {
    Simulator simulator;
    // Both values are sent in turn and each must change the version; ending on true leaves the
    // sheet on for the rejected event below.
    for (bool on : {false, true}) {
        auto before = simulator.version();
        // An empty reply means dispatch accepted the event.
        EXPECT_EQ(ScreenEvents::dispatch({{"type", "storeSheet"}, {"on", on}}, simulator), "");
        EXPECT_EQ(StoreCatalogue::shared().sheetAvailable(), on);
        EXPECT_NE(simulator.version(), before);
        std::string out;
        JsonWriter writer(out);
        simulator.writeState(writer);
        EXPECT_EQ(json::parse(out)["storeSheet"], on);
    }
    // A string for "on" is rejected with a non-empty message and leaves the sheet as the last pass
    // set it, on.
    EXPECT_NE(ScreenEvents::dispatch({{"type", "storeSheet"}, {"on", "yes"}}, simulator), "");
    EXPECT_TRUE(StoreCatalogue::shared().sheetAvailable());
}

} // namespace
