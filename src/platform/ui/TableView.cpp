/*
 * Builds a table's rows from its data source and keeps each row's cell, y position and height,
 * which the lookup, visibility and selection methods then read. reloadData lays rows out top to
 * bottom, stacking an optional header label and each row's height. It returns the old cells to a
 * pool keyed by reuse identifier, which dequeueReusableCellWithIdentifier draws from. Scrolling
 * clamps the offset to the content height and lays out again. The selected index path lives in
 * selected_, which reloadData clears; userSelectedRow selects and then notifies the delegate.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

namespace quillet {

const ViewClass TableView::kViewClass{
    "TableView",
    &View::kViewClass,
    {
        property<TableView>("rowHeight", &TableView::rowHeight, &TableView::setRowHeight),
        readOnlyProperty<TableView>("contentOffset", &TableView::contentOffset),
        readOnlyProperty<TableView>("contentHeight", &TableView::contentHeight),
    }};

TableView::TableView(Rect frame, TableViewStyle style) : View(frame), style_(style) {}

void TableView::reloadData() {
    // Cells of the old rows become reusable; the data source gets them back by identifier.
    for (auto& section : sections_) {
        if (section.header) section.header->removeFromSuperview();
        for (auto& row : section.rows) {
            row.cell->removeFromSuperview();
            // Cleared so that a cell handed back from the pool does not still show its old
            // selection.
            row.cell->setSelected(false);
            reusable_[row.cell->reuseIdentifier()].push_back(row.cell);
        }
    }
    sections_.clear();
    // Index paths may now name different rows, and every old cell was deselected above, so the
    // stored selection is dropped too.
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
            // With no delegate, or a negative answer such as the default -1, the row takes
            // rowHeight_ (44 unless set).
            if (height < 0) height = rowHeight_;
            auto cell = dataSource_->tableViewCellForRowAtIndexPath(*this, path);
            // A null cell is replaced by an empty default-style cell with an empty identifier, so
            // the row still takes its height.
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
    // Re-applies the clamp against the new content height: with content 300, frame height 200 and
    // old offset 250, the offset becomes 100.
    setContentOffset(contentOffset_);
    changed();
    layoutSubviews();
}

std::shared_ptr<TableViewCell>
TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty()) return nullptr;
    // Taken from the back, so the most recently pooled cell with this identifier is reused first,
    // and it leaves the pool.
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    return cell;
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[section].rows.size());
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath path) const {
    // numberOfRowsInSection gives 0 for an out-of-range section, so this one check also rejects a
    // bad section.
    if (path.row < 0 || path.row >= numberOfRowsInSection(path.section)) return nullptr;
    return sections_[path.section].rows[path.row].cell.get();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    // Linear search over every row; a cell not currently shown in the table gives nullopt.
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
            // Overlap is strict: with offset 88, a row at y 44 of height 44 ends exactly at the
            // top and is not counted.
            if (row.y < bottom && row.y + row.height > top) visible.push_back({s, r});
        }
    return visible;
}

void TableView::setContentOffset(float offset, bool) {
    // The upper bound is never negative, so content shorter than the frame pins the offset at 0.
    offset = std::clamp(offset, 0.0f, std::max(0.0f, contentHeight_ - frame().height()));
    if (contentOffset_ == offset) return;
    contentOffset_ = offset;
    changed();
    layoutSubviews();
}

void TableView::selectRowAtIndexPath(IndexPath path, bool animated) {
    TableViewCell* cell = cellForRowAtIndexPath(path);
    if (!cell) return;
    // At most one row is selected; a different previous row is deselected first.
    if (selected_ && *selected_ != path) deselectRowAtIndexPath(*selected_, animated);
    selected_ = path;
    cell->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool animated) {
    if (TableViewCell* cell = cellForRowAtIndexPath(path)) cell->setSelected(false, animated);
    // Deselecting a row that is not the selected one clears its cell's highlight but leaves
    // selected_ as it was.
    if (selected_ == path) selected_.reset();
}

void TableView::userSelectedRow(IndexPath path) {
    // Paths without a cell are ignored, so the delegate hears only of rows that exist.
    if (!cellForRowAtIndexPath(path)) return;
    selectRowAtIndexPath(path, false);
    if (delegate_) delegate_->tableViewDidSelectRowAtIndexPath(*this, path);
}

} // namespace quillet
