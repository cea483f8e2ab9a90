#pragma once

#include "platform/ui/TableViewCell.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

struct IndexPath {
    int section = 0;
    int row = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class TableViewStyle { Plain, Grouped };

class TableView;

// Supplies a table's sections and rows. Not owned by the table.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual std::string tableViewTitleForHeaderInSection(TableView&, int) { return {}; }
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                          IndexPath path) = 0;
};

// Told of row heights and selections. Not owned by the table.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // A negative answer keeps the table's rowHeight.
    virtual float tableViewHeightForRowAtIndexPath(TableView&, IndexPath) { return -1; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) {}
};

// A vertically scrolling list of rows in sections, each section under an optional header.
// reloadData asks the data source for everything again; cells that leave the table are kept
// by reuse identifier for dequeueReusableCellWithIdentifier. Main thread only.
class TableView : public View {
public:
    explicit TableView(Rect frame = Rect(), TableViewStyle style = TableViewStyle::Plain);
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }

    TableViewStyle style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float height) { rowHeight_ = height; }
    static constexpr float kHeaderHeight = 28;

    void reloadData();
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The cell shown for `path`, or null.
    TableViewCell* cellForRowAtIndexPath(IndexPath path) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // Rows at least partly inside the visible area, in order.
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    Rect rectForRowAtIndexPath(IndexPath path) const;

    float contentHeight() const { return contentHeight_; }
    float contentOffset() const { return contentOffset_; }
    void setContentOffset(float offset, bool animated = false);

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(IndexPath path, bool animated);
    void deselectRowAtIndexPath(IndexPath path, bool animated);
    // The user tapped a row: it is selected and the delegate is told.
    void userSelectedRow(IndexPath path);

private:
    struct Row {
        std::shared_ptr<TableViewCell> cell;
        float y = 0, height = 0;
    };
    struct Section {
        std::shared_ptr<Label> header;
        std::vector<Row> rows;
    };

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    float rowHeight_ = 44;
    std::vector<Section> sections_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusable_;
    float contentHeight_ = 0;
    float contentOffset_ = 0;
    std::optional<IndexPath> selected_;
};

} // namespace quillet
