#pragma once

#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/View.h"

#include <string>

namespace quillet {

struct MakerApp;

// The info screen's panel of store links: the buttons inside it send it their actions, one per
// app of the maker (its product page) and "searchMaker:" (the store's search for the maker's
// apps). Each hands the application an address to open. Main thread only.
class FlipsideView : public View, public ActionTarget {
public:
    using View::View;
    bool bindAction(const std::string& name, Control& control) override;

    void openApp(const MakerApp& app);
    void searchMaker();

    // The store addresses the buttons open.
    static std::string productPageURL(const MakerApp& app);
    static std::string searchURL();
};

} // namespace quillet
