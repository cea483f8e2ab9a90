/*
 * Builds the app's starting objects. It registers the custom view classes by name so that
 * interface files naming them can create them, then makes the delegate with a screen-sized window
 * and the main controller.
 */
#include "app/MainInterface.h"

#include "app/CorvaneViewController.h"
#include "app/FlipsideView.h"
#include "app/GradientView.h"
#include "app/GraphView.h"
#include "app/ShadowedTableView.h"
#include "platform/maps/MapView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Screen.h"

namespace quillet {

std::shared_ptr<AppDelegate> loadMainInterface() {
    // Registration comes first, because a view loaded later that names one of these classes needs
    // its factory already in place.
    InterfaceLoader::registerClass("GraphView", [] { return std::make_shared<GraphView>(); });
    InterfaceLoader::registerClass("GradientView", [] { return std::make_shared<GradientView>(); });
    InterfaceLoader::registerClass("ShadowedTableView",
                                   [] { return std::make_shared<ShadowedTableView>(); });
    InterfaceLoader::registerClass("FlipsideView", [] { return std::make_shared<FlipsideView>(); });
    registerMapViewClass();
    auto delegate = std::make_shared<AppDelegate>();
    delegate->window = std::make_shared<Window>(Screen::mainBounds());
    delegate->window->setBackgroundColor(Color::white(0));
    delegate->viewController = std::make_shared<CorvaneViewController>();
    return delegate;
}

} // namespace quillet
