#include "AppFixture.h"

#include "app/CorvaneViewController.h"
#include "app/FlipsideViewController.h"
#include "app/MapViewController.h"
#include "app/SettingsViewController.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>

using namespace quillet;
using namespace quillet::testing;

namespace {

class InterfaceFiles : public AppFixture {};

// Every interface file of the bundle, loaded by the screen that owns it, passes the loader's
// checks: each key is a property of its view's class, each value of the property's type, each
// outlet and action bound.
TEST_F(InterfaceFiles, EveryFileOfTheBundleLoadsWithItsScreen) {
    launch();
    const std::map<std::string, std::function<std::shared_ptr<ViewController>()>> screens = {
        {"CorvaneViewController", [] { return std::make_shared<CorvaneViewController>(); }},
        {"FlipsideView", [] { return std::make_shared<FlipsideViewController>(); }},
        {"MapView", [] { return std::make_shared<MapViewController>(); }},
        {"SettingsView", [] { return std::make_shared<SettingsViewController>(); }},
    };
    std::set<std::string> files, owned;
    for (const auto& entry : std::filesystem::directory_iterator(bundlePath + "/ui"))
        if (entry.path().extension() == ".json") files.insert(entry.path().stem().string());
    for (const auto& [name, make] : screens)
        owned.insert(name);
    EXPECT_EQ(files, owned) << "each interface file needs its screen in this table";

    for (const auto& [name, make] : screens) {
        auto screen = make();
        ASSERT_EQ(screen->interfaceName(), name);
        EXPECT_NO_THROW(screen->view()) << name;
        EXPECT_TRUE(screen->isViewLoaded()) << name;
    }
}

} // namespace
