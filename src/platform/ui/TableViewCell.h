#pragma once

#include "platform/ui/Label.h"

#include <memory>
#include <string>

namespace quillet {

enum class TableViewCellStyle { Default, Subtitle };

// One row of a table: a main label (and, in the subtitle style, a detail label below it), an
// optional accessory view at the right edge, and background views for the normal and the
// selected state. Cells are made by the data source and kept by the table for reuse.
class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    Label* textLabel() const { return textLabel_.get(); }
    // Null in the default style.
    Label* detailTextLabel() const { return detailTextLabel_.get(); }
    View* accessoryView() const { return accessoryView_.get(); }
    // Places `view` at the cell's right edge (adding it as a subview when it is not one).
    void setAccessoryView(std::shared_ptr<View> view);
    View* backgroundView() const { return backgroundView_.get(); }
    void setBackgroundView(std::shared_ptr<View> view);
    View* selectedBackgroundView() const { return selectedBackgroundView_.get(); }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);

    // A tap on the row selects it in its table.
    void handleTap() override;
    // Lays the labels and the accessory out for the cell's size.
    void layoutSubviews() override;

private:
    void replaceBackground(std::shared_ptr<View>& slot, std::shared_ptr<View> view);

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
};

} // namespace quillet
