#include "platform/ui/TableView.h"

#include <algorithm>

namespace quillet {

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
        float aw = a.width() > 0 ? a.width() : 79, ah = a.height() > 0 ? a.height() : 27;
        accessoryWidth = aw + 10;
        accessoryView_->setFrame(Rect(w - aw - 10, (h - ah) / 2, aw, ah));
    }
    float textWidth = std::max(0.0f, w - 20 - accessoryWidth);
    if (detailTextLabel_) {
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
        insertSubview(slot, 0);
    }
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
    auto* table = dynamic_cast<TableView*>(superview());
    if (!table) return;
    if (auto path = table->indexPathForCell(this)) table->userSelectedRow(*path);
}

TableView::TableView(Rect frame, TableViewStyle style) : View(frame), style_(style) {}

void TableView::reloadData() {
    // Cells of the old rows become reusable; the data source gets them back by identifier.
    for (auto& section : sections_) {
        if (section.header) section.header->removeFromSuperview();
        for (auto& row : section.rows) {
            row.cell->removeFromSuperview();
            row.cell->setSelected(false);
            reusable_[row.cell->reuseIdentifier()].push_back(row.cell);
        }
    }
    sections_.clear();
    selected_.reset();
    float y = 0;
    int count = dataSource_ ? dataSource_->numberOfSectionsInTableView(*this) : 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        std::string title = dataSource_->tableViewTitleForHeaderInSection(*this, s);
        if (!title.empty()) {
            section.header =
                std::make_shared<Label>(Rect(10, y, frame().width() - 20, kHeaderHeight));
            section.header->setText(title);
            section.header->setFontSize(15);
            section.header->setTextColor(Color::white(0.3f));
            addSubview(section.header);
            y += kHeaderHeight;
        }
        int rows = dataSource_->tableViewNumberOfRowsInSection(*this, s);
        for (int r = 0; r < rows; ++r) {
            IndexPath path{s, r};
            float height =
                delegate_ ? delegate_->tableViewHeightForRowAtIndexPath(*this, path) : -1;
            if (height < 0) height = rowHeight_;
            auto cell = dataSource_->tableViewCellForRowAtIndexPath(*this, path);
            if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
            // A cell the data source kept from before is no longer waiting for reuse.
            auto& pool = reusable_[cell->reuseIdentifier()];
            std::erase(pool, cell);
            cell->setFrame(Rect(0, y, frame().width(), height));
            cell->layoutSubviews();
            addSubview(cell);
            section.rows.push_back({cell, y, height});
            y += height;
        }
        sections_.push_back(std::move(section));
    }
    contentHeight_ = y;
    setContentOffset(contentOffset_);
    changed();
    layoutSubviews();
}

std::shared_ptr<TableViewCell>
TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty()) return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    return cell;
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[section].rows.size());
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath path) const {
    if (path.row < 0 || path.row >= numberOfRowsInSection(path.section)) return nullptr;
    return sections_[path.section].rows[path.row].cell.get();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (int s = 0; s < numberOfSections(); ++s)
        for (int r = 0; r < numberOfRowsInSection(s); ++r)
            if (sections_[s].rows[r].cell.get() == cell) return IndexPath{s, r};
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(IndexPath path) const {
    if (!cellForRowAtIndexPath(path)) return Rect();
    const Row& row = sections_[path.section].rows[path.row];
    return Rect(0, row.y, frame().width(), row.height);
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> visible;
    float top = contentOffset_, bottom = contentOffset_ + frame().height();
    for (int s = 0; s < numberOfSections(); ++s)
        for (int r = 0; r < numberOfRowsInSection(s); ++r) {
            const Row& row = sections_[s].rows[r];
            if (row.y < bottom && row.y + row.height > top) visible.push_back({s, r});
        }
    return visible;
}

void TableView::setContentOffset(float offset, bool) {
    offset = std::clamp(offset, 0.0f, std::max(0.0f, contentHeight_ - frame().height()));
    if (contentOffset_ == offset) return;
    contentOffset_ = offset;
    changed();
    layoutSubviews();
}

void TableView::selectRowAtIndexPath(IndexPath path, bool animated) {
    TableViewCell* cell = cellForRowAtIndexPath(path);
    if (!cell) return;
    if (selected_ && *selected_ != path) deselectRowAtIndexPath(*selected_, animated);
    selected_ = path;
    cell->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool animated) {
    if (TableViewCell* cell = cellForRowAtIndexPath(path)) cell->setSelected(false, animated);
    if (selected_ == path) selected_.reset();
}

void TableView::userSelectedRow(IndexPath path) {
    if (!cellForRowAtIndexPath(path)) return;
    selectRowAtIndexPath(path, false);
    if (delegate_) delegate_->tableViewDidSelectRowAtIndexPath(*this, path);
}

} // namespace quillet
