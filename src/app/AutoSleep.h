#pragma once

#include "platform/ui/TableView.h"

#include <memory>

namespace quillet {

// A table cell with a label and a switch for the sleep setting; it behaves as a plain cell.
// The settings table builds its rows from plain cells. Main thread only.
class AutoSleep : public TableViewCell {
public:
    using TableViewCell::TableViewCell;

    std::shared_ptr<Label> sleepLabel;
    std::shared_ptr<Switch> sleepSwitch;
};

} // namespace quillet
