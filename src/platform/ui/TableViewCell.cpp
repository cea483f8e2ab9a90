/*
 * Builds a cell's labels for its style and positions them, with the accessory and background
 * views, in layoutSubviews. Both background setters go through replaceBackground, which puts the
 * new view behind the other subviews, makes it non-interactive and shows the selected background
 * only while the cell is selected. A tap finds the cell's own index path in its table superview
 * and reports it as a user selection.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/TableView.h"

#include <algorithm>

namespace quillet {

const ViewClass TableViewCell::kViewClass{
    "TableViewCell",
    &View::kViewClass,
    {
        property<TableViewCell>("selected", &TableViewCell::isSelected,
                                [](TableViewCell& c, bool on) { c.setSelected(on); }),
    }};

// The 320 by 44 starting frame holds until someone sets a frame, as reloadData does for each row.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)),
      textLabel_(std::make_shared<Label>()) {
    setBackgroundColor(Color::white(1));
    textLabel_->setFontSize(17);
    addSubview(textLabel_);
    if (style_ == TableViewCellStyle::Subtitle) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFontSize(13);
        detailTextLabel_->setTextColor(Color::white(0.5f));
        addSubview(detailTextLabel_);
    }
    layoutSubviews();
}

void TableViewCell::layoutSubviews() {
    float w = frame().width(), h = frame().height();
    float accessoryWidth = 0;
    if (accessoryView_) {
        Rect a = accessoryView_->frame();
        // A zero width or height falls back to 79 or 27: in a 320 by 44 cell an unsized accessory
        // goes to x 231, y 8.5, leaving a text width of 211.
        float aw = a.width() > 0 ? a.width() : 79, ah = a.height() > 0 ? a.height() : 27;
        accessoryWidth = aw + 10;
        accessoryView_->setFrame(Rect(w - aw - 10, (h - ah) / 2, aw, ah));
    }
    float textWidth = std::max(0.0f, w - 20 - accessoryWidth);
    if (detailTextLabel_) {
        // The main label spans from h/2-21 to h/2+1 and the detail label starts right there, so
        // the pair straddles the vertical middle.
        textLabel_->setFrame(Rect(10, h / 2 - 21, textWidth, 22));
        detailTextLabel_->setFrame(Rect(10, h / 2 + 1, textWidth, 18));
    } else {
        textLabel_->setFrame(Rect(10, 0, textWidth, h));
    }
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_ == view) return;
    // Only removed if it is still this cell's subview, so a view already moved elsewhere is left
    // where it is.
    if (accessoryView_ && accessoryView_->superview() == this)
        accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_ && accessoryView_->superview() != this) addSubview(accessoryView_);
    layoutSubviews();
    changed();
}

void TableViewCell::replaceBackground(std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot == view) return;
    if (slot) slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) {
        slot->setUserInteractionEnabled(false);
        // Index 0 puts the background behind the labels and accessory.
        insertSubview(slot, 0);
    }
    // Keeps the selected background's visibility in step with selected_ whichever slot just
    // changed.
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!selected_);
    layoutSubviews();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    replaceBackground(backgroundView_, std::move(view));
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    replaceBackground(selectedBackgroundView_, std::move(view));
    // Above the normal background.
    if (selectedBackgroundView_ && backgroundView_) insertSubview(selectedBackgroundView_, 1);
}

void TableViewCell::setSelected(bool selected, bool) {
    if (selected_ == selected) return;
    selected_ = selected;
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!selected);
    changed();
}

void TableViewCell::handleTap() {
    // A cell whose direct superview is not a TableView does nothing on a tap.
    auto* table = dynamic_cast<TableView*>(superview());
    if (!table) return;
    if (auto path = table->indexPathForCell(this)) table->userSelectedRow(*path);
}

} // namespace quillet
