/*
 * Connects the info panel's store buttons to their actions and builds the store addresses they
 * open. A maker app's button finds its entry by its action name, while the search button has a
 * name of its own.
 */
#include "app/FlipsideView.h"

#include "app/Editions.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace quillet {

bool FlipsideView::bindAction(const std::string& name, Control& control) {
    if (name == "searchMaker:") {
        control.addAction([this](View*) { searchMaker(); });
        return true;
    }
    auto app = std::find_if(kMakerApps.begin(), kMakerApps.end(),
                            [&](const MakerApp& a) { return a.action == name; });
    // A name that is neither the search action nor a listed app's action stays unbound, and the
    // caller sees false.
    if (app == kMakerApps.end()) return false;
    // The iterator points into an array with static storage, so the copy the lambda captures stays
    // valid for the whole program.
    control.addAction([this, app](View*) { openApp(*app); });
    return true;
}

std::string FlipsideView::productPageURL(const MakerApp& app) {
    return std::string(kStoreWebHost) +
           "/WebObjects/MZStore.woa/wa/viewSoftware?id=" + std::to_string(app.storeId) + "&mt=8";
}

std::string FlipsideView::searchURL() {
    std::string term(kMakerName);
    // Example: "Ostrel Apps" becomes the search term "Ostrel+Apps".
    std::replace(term.begin(), term.end(), ' ', '+');
    return std::string(kStoreWebHost) +
           "/WebObjects/MZSearch.woa/wa/search?media=software&submit=media&term=" + term;
}

void FlipsideView::openApp(const MakerApp& app) {
    Application::shared().openURL(productPageURL(app));
}

void FlipsideView::searchMaker() {
    logLine("This should work!");
    Application::shared().openURL(searchURL());
}

} // namespace quillet
