#pragma once

#include "platform/ui/TableView.h"

#include <memory>

namespace quillet {

// A table that draws soft shadows: a band at the top of the visible area, a thin inverse band
// above the first row and a band below the last row, each a gradient layer. The bands follow
// the table at every layout and scroll. Main thread only.
class ShadowedTableView : public TableView {
public:
    using TableView::TableView;

    // A new shadow band as wide as the table: 90 points high and darkest at its top, or, when
    // `inverse`, 10 points high and darkest at its bottom.
    std::shared_ptr<Layer> shadowAsInverse(bool inverse) const;
    void layoutSubviews() override;

    Layer* originShadow() const { return originShadow_.get(); }
    Layer* topShadow() const { return topShadow_.get(); }
    Layer* bottomShadow() const { return bottomShadow_.get(); }

private:
    // Puts `shadow` (made if absent) at the back of the cell's layer.
    void attachShadow(std::shared_ptr<Layer>& shadow, bool inverse, TableViewCell& cell);
    static void dropShadow(std::shared_ptr<Layer>& shadow);

    std::shared_ptr<Layer> originShadow_;
    std::shared_ptr<Layer> topShadow_;
    std::shared_ptr<Layer> bottomShadow_;
};

} // namespace quillet
