/*
 * Implements a table view that either holds its rows or, as owner data, holds a count and asks
 * OnData for a row when it is needed. The view calls into TListViewModel for counts, texts and
 * images, and the model calls back into the list through GetItem, keeping the last row in a cache
 * that must be dropped whenever rows may have changed. Painting goes to the toolkit or, with
 * OnDrawItem set, row by row to a handler such as DrawListViewRow. ColumnOrder caches the header's
 * display order; it is empty when stale, and its users refill it first.
 */
#include "controls/MyListView.h"

#include "controls/ColorFont.h"
#include "controls/ImageList.h"
#include "model/Settings.h"
#include "platform/Registry.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QPainter>

#include <algorithm>
#include <chrono>

// The list's rows and columns as the toolkit's view sees them. Owner data
// holds only a count; texts are asked for when a cell is painted, and the
// last row asked for is kept for the other cells of that row.
class TListViewModel : public QAbstractTableModel {
public:
    explicit TListViewModel(TMyListView& view) : view_(view) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : view_.ItemCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : view_.ColumnCount();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        int col = index.column();
        switch (role) {
        case Qt::DisplayRole: {
            const TListItem& item = Row(index.row());
            if (col == 0)
                return item.Caption;
            // Column 0 is the caption, so column 1 reads SubItems[0]; a row with too few texts
            // shows empty cells.
            return col - 1 < item.SubItems.size() ? item.SubItems[col - 1] : QString();
        }
        case Qt::DecorationRole: {
            const TImageList* images = view_.SmallImages();
            if (col != 0 || !images)
                return {};
            int image = Row(index.row()).ImageIndex;
            if (image < 0 || image >= images->Count())
                return {};
            return images->Image(image);
        }
        case Qt::TextAlignmentRole:
            return int(AlignmentOf(col) | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(captions_.size()))
            return {};
        if (role == Qt::DisplayRole)
            return captions_[size_t(section)];
        if (role == Qt::TextAlignmentRole)
            return int((headersLeft_ ? Qt::AlignLeft : AlignmentOf(section)) | Qt::AlignVCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void AddColumn(const QString& caption)
    {
        int n = int(captions_.size());
        beginInsertColumns({}, n, n);
        captions_.push_back(caption);
        endInsertColumns();
    }
    void SetCaption(int column, const QString& caption)
    {
        captions_[size_t(column)] = caption;
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    }
    void SetHeadersLeft()
    {
        headersLeft_ = true;
        if (!captions_.empty())
            Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(captions_.size()) - 1);
    }

    // Owner data: grows or shrinks at the end, so that every row below the
    // smaller count keeps its selection.
    int Count() const { return count_; }
    // Announces just the rows at the end: going from 10 to 7 removes rows 7 to 9, going from 7 to
    // 10 inserts them. An equal count only drops the cache, as the texts may still be new.
    void SetCount(int count)
    {
        DropCache();
        if (count > count_) {
            beginInsertRows({}, count_, count - 1);
            count_ = count;
            endInsertRows();
        } else if (count < count_) {
            beginRemoveRows({}, count, count_ - 1);
            count_ = count;
            endRemoveRows();
        }
    }

    template <class F>
    void InsertRows(int first, int last, F&& change)
    {
        DropCache();
        beginInsertRows({}, first, last);
        // Runs between the two calls because Qt expects the old row count before them and the new
        // one after; ItemCount reads the container that change alters.
        change();
        endInsertRows();
    }
    template <class F>
    void RemoveRows(int first, int last, F&& change)
    {
        DropCache();
        beginRemoveRows({}, first, last);
        change();
        endRemoveRows();
    }
    template <class F>
    void Reset(F&& change)
    {
        DropCache();
        beginResetModel();
        change();
        endResetModel();
    }
    void RowChanged(int row)
    {
        DropCache();
        Q_EMIT dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    }
    void DropCache() const { cachedRow_ = -1; }

private:
    Qt::Alignment AlignmentOf(int col) const
    {
        const TListColumn* c = view_.ColumnAt(col);
        if (!c)
            return Qt::AlignLeft;
        switch (c->Alignment()) {
        case TAlignment::taRightJustify:
            return Qt::AlignRight;
        case TAlignment::taCenter:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
        }
    }
    // Fetches a row once for all its cells, so five columns painted in turn cost one GetItem call.
    // The reference is overwritten when another row is asked for.
    const TListItem& Row(int row) const
    {
        if (row != cachedRow_) {
            cached_ = view_.GetItem(row);
            cachedRow_ = row;
        }
        return cached_;
    }

    TMyListView& view_;
    std::vector<QString> captions_;
    bool headersLeft_ = false;
    int count_ = 0;
    mutable int cachedRow_ = -1;
    mutable TListItem cached_;
};

namespace {

// The column header: draws the sort image right of the caption.
class TListHeader : public QHeaderView {
public:
    explicit TListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    const TImageList* Images = nullptr;
    int SortColumn = -1;
    int SortImage = -1;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (logicalIndex != SortColumn || !Images || SortImage < 0 || SortImage >= Images->Count())
            return;
        QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
        int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        // Reckons from the left edge, which fits because SetSortIndicator turns the captions left:
        // a section at 100 with a margin of 4 and a caption 50 wide puts the image at 158.
        int x = rect.left() + 2 * margin + fontMetrics().horizontalAdvance(caption);
        int y = rect.top() + (rect.height() - Images->Height()) / 2;
        painter->save();
        // Keeps the image from running into the next section when the column is narrow.
        painter->setClipRect(rect);
        Images->Draw(*painter, x, y, SortImage);
        painter->restore();
    }
};

TListHeader* Header(const TMyListView& view)
{
    // Holds because the constructor installs a TListHeader; another header set later would make
    // this cast invalid.
    return static_cast<TListHeader*>(view.horizontalHeader());
}

void DrawFocusRect(QPainter& p, const QRect& r)
{
    p.save();
    // XOR with white inverts what is below, so the dots show on black and on white alike.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's size, hence
    // the smaller rectangle.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

qint64 NowMs()
{
    using namespace std::chrono;
    // A steady clock, so that setting the system time does not disturb the search interval.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool SkipsBackgroundErase(bool fixFlashing, bool ownerData, int rowCount, int rowsPerPage)
{
    // Skipping needs rows that fill the page: with 20 rows to a page, 19 rows leave a strip that
    // still has to be erased.
    return fixFlashing && ownerData && rowCount >= rowsPerPage;
}

// ---- TListColumn

QString TListColumn::Caption() const
{
    return view_->model_->headerData(index_, Qt::Horizontal, Qt::DisplayRole).toString();
}

void TListColumn::SetCaption(const QString& caption)
{
    view_->model_->SetCaption(index_, caption);
}

void TListColumn::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    Q_EMIT view_->model_->headerDataChanged(Qt::Horizontal, index_, index_);
    view_->viewport()->update();
}

int TListColumn::Width() const
{
    // index_ is the logical index, so it still names this column after the user has dragged it
    // elsewhere.
    return view_->horizontalHeader()->sectionSize(index_);
}

void TListColumn::SetWidth(int width)
{
    view_->horizontalHeader()->resizeSection(index_, std::max(0, width));
}

// ---- TMyListView

TMyListView::TMyListView(QWidget* parent) : QTableView(parent), model_(std::make_unique<TListViewModel>(*this))
{
    auto* header = new TListHeader(this);
    setHorizontalHeader(header);
    setModel(model_.get());
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    UpdateRowHeight();

    // After a column drag the order cache is stale; the painter and the
    // layout saver read it again when they need it.
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        ColumnOrder.clear();
        viewport()->update();
    });
    // Owner-drawn rows follow the new widths.
    connect(header, &QHeaderView::sectionResized, this, [this] { viewport()->update(); });
}

TMyListView::~TMyListView()
{
    // The view lets go of its model before the model goes.
    setModel(nullptr);
}

void TMyListView::SetOwnerData(bool ownerData)
{
    if (ownerData == ownerData_)
        return;
    // ItemCount takes its number from another source once the flag changes, so a list with rows
    // makes the switch inside a model reset, which also drops the selection.
    if (ItemCount() == 0)
        ownerData_ = ownerData; // no rows change: the header keeps its layout
    else
        model_->Reset([&] {
            ownerData_ = ownerData;
            items_.clear();
        });
    UpdateEraseMode();
}

void TMyListView::SetSmallImages(const TImageList* images)
{
    // The picture list is borrowed: it has to outlive this list or be replaced by nullptr before
    // it goes.
    smallImages_ = images;
    UpdateRowHeight();
    viewport()->update();
}

void TMyListView::SetHeaderImages(const TImageList* images)
{
    Header(*this)->Images = images;
    horizontalHeader()->viewport()->update();
}

void TMyListView::SetColor(uint32_t color)
{
    ApplyColor(*this, color);
    viewport()->update();
}

TListColumn* TMyListView::AddColumn(const QString& caption, int width, TAlignment alignment)
{
    int index = int(columns_.size());
    // Columns are held by pointer, so the pointer returned here stays valid when the vector grows.
    columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(this, index, alignment)));
    model_->AddColumn(caption);
    horizontalHeader()->resizeSection(index, std::max(0, width));
    // The cached order lacks the new column, so it is read again on next use.
    ColumnOrder.clear();
    return columns_.back().get();
}

TListColumn* TMyListView::ColumnAt(int i)
{
    return i >= 0 && i < ColumnCount() ? columns_[size_t(i)].get() : nullptr;
}

int TMyListView::AddItem(TListItem item)
{
    int row = int(items_.size());
    model_->InsertRows(row, row, [&] { items_.push_back(std::move(item)); });
    return row;
}

void TMyListView::DeleteItem(int index)
{
    // Checked against the stored items rather than ItemCount, because only those can be erased
    // here.
    if (index < 0 || index >= int(items_.size()))
        return;
    model_->RemoveRows(index, index, [&] { items_.erase(items_.begin() + index); });
}

void TMyListView::ClearItems()
{
    if (ownerData_) {
        SetItemCount(0);
        return;
    }
    model_->Reset([&] { items_.clear(); });
}

void TMyListView::SetItem(int index, TListItem item)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    items_[size_t(index)] = std::move(item);
    model_->RowChanged(index);
}

int TMyListView::ItemCount() const
{
    return ownerData_ ? model_->Count() : int(items_.size());
}

TListItem TMyListView::GetItem(int index) const
{
    TListItem item;
    if (ownerData_) {
        // Index is set before the call because it tells the handler which row to fill; without a
        // handler or outside the range the item stays blank.
        item.Index = index;
        if (OnData && index >= 0 && index < ItemCount())
            OnData(item);
        item.Index = index;
        return item;
    }
    if (index >= 0 && index < int(items_.size()))
        item = items_[size_t(index)];
    item.Index = index;
    return item;
}

void TMyListView::SetItemCount(int count, TItemCountFlags flags)
{
    count = std::max(0, count);
    int scroll = verticalScrollBar()->value();
    if (ownerData_) {
        // A focused row that goes away leaves no focus behind (rather than
        // moving it to a neighbour).
        QModelIndex current = currentIndex();
        if (current.isValid() && current.row() >= count)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        model_->SetCount(count);
    }
    // Changing the rows can move the scroll bar, so the old position is put back; the bar itself
    // limits it to the new range.
    if (HasFlag(flags, TItemCountFlags::NoScroll))
        verticalScrollBar()->setValue(scroll);
    if (!HasFlag(flags, TItemCountFlags::NoInvalidateAll))
        viewport()->update();
    UpdateEraseMode();
    // A list with rows gets a focused row: with the focus on row 8 of 10 and a new count of 5, the
    // focus is cleared above, rows 5 to 9 go, and row 0 is focused and selected.
    if (ItemCount() > 0 && FocusedIndex() < 0)
        FocusItem(0);
}

int TMyListView::FocusedIndex() const
{
    QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool TMyListView::FocusItem(int index)
{
    if (index < 0 || index >= ItemCount())
        return false;
    QModelIndex old = currentIndex();
    // Takes the selection off the old focus row only, so other selected rows stay selected in a
    // multiple selection.
    if (old.isValid())
        selectionModel()->select(old, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QModelIndex target = model_->index(index, 0);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    scrollTo(target, QAbstractItemView::EnsureVisible);
    return true;
}

bool TMyListView::IsSelected(int index) const
{
    if (index < 0 || index >= ItemCount() || ColumnCount() == 0)
        return false;
    return selectionModel()->isSelected(model_->index(index, 0));
}

void TMyListView::SetSelected(int index, bool selected)
{
    if (index < 0 || index >= ItemCount() || ColumnCount() == 0)
        return;
    selectionModel()->select(model_->index(index, 0),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

// Returns the selected rows as ascending ranges that neither overlap nor touch: 5-7, 0-2 and 3-4
// are sorted and then joined into 0-7. Callers can add up the lengths without counting a row
// twice.
std::vector<TRowRange> TMyListView::SelectedRanges() const
{
    std::vector<TRowRange> ranges;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& r : selection)
        if (r.isValid())
            ranges.push_back({r.top(), r.bottom()});
    std::sort(ranges.begin(), ranges.end(), [](const TRowRange& a, const TRowRange& b) { return a.First < b.First; });
    std::vector<TRowRange> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && r.First <= merged.back().Last + 1)
            merged.back().Last = std::max(merged.back().Last, r.Last);
        else
            merged.push_back(r);
    }
    return merged;
}

int TMyListView::SelCount() const
{
    int n = 0;
    for (const auto& r : SelectedRanges())
        n += r.Last - r.First + 1;
    return n;
}

void TMyListView::SetSortIndicator(int column, int imageIndex)
{
    // Captions go left for good, since the image's place is worked out from the left edge; passing
    // -1 later removes just the image.
    model_->SetHeadersLeft();
    TListHeader* header = Header(*this);
    header->SortColumn = column;
    header->SortImage = imageIndex;
    header->viewport()->update();
}

// Gives a cell's rectangle in viewport coordinates, so it moves with scrolling and may lie outside
// the visible part. Icon and Label differ from Bounds in column 0 alone. With x 0, width 200,
// indent 2 and images 16 wide, the icon starts at 32 and the label at 48 with a width of 152.
// False means no such cell, and r is then unchanged.
bool TMyListView::GetSubItemRect(const TMyListView& list, int item, int subItem, TSubItemPart part, QRect& r)
{
    if (item < 0 || item >= list.ItemCount() || subItem < 0 || subItem >= list.ColumnCount())
        return false;
    int x = list.columnViewportPosition(subItem);
    int w = list.columnWidth(subItem);
    int y = list.rowViewportPosition(item);
    int h = list.rowHeight(item);
    if (subItem != 0 || part == TSubItemPart::Bounds) {
        r = QRect(x, y, w, h);
        return true;
    }
    int left = x;
    const TImageList* images = list.SmallImages();
    if (images) {
        left += list.GetItem(item).Indent * images->Width();
        if (part == TSubItemPart::Icon) {
            r = QRect(left, y, images->Width(), h);
            return true;
        }
        left += images->Width();
    } else if (part == TSubItemPart::Icon) {
        r = QRect(x, y, 0, h);
        return true;
    }
    r = QRect(left, y, std::max(0, x + w - left), h);
    return true;
}

bool TMyListView::SubItemHit(const TMyListView& list, int x, int item)
{
    QRect label;
    if (!GetSubItemRect(list, item, 0, TSubItemPart::Label, label))
        return false;
    int imageWidth = list.SmallImages() ? list.SmallImages()->Width() : 0;
    // Accepts the image and the label's first pixel: with the label at 48 and images 16 wide, x
    // from 32 to 48. The vertical position is left to the caller, who passes the row.
    return x >= label.left() - imageWidth && x <= label.left();
}

void TMyListView::ReadColumnOrder()
{
    QHeaderView* header = horizontalHeader();
    ColumnOrder.resize(size_t(ColumnCount()));
    // Slot p receives the logical column shown at position p, so dragging the last of three
    // columns to the front gives 2,0,1.
    for (int p = 0; p < ColumnCount(); ++p)
        ColumnOrder[size_t(p)] = header->logicalIndex(p);
}

// Settles the positions from left to right, so a later move does not disturb an earlier one. From
// 0,1,2 to 2,0,1 the first step moves section 2 to the front and the rest already fits. order must
// be a permutation of the columns and not ColumnOrder itself, which the sectionMoved handler
// clears during the loop.
void TMyListView::ApplyColumnOrder(const std::vector<int32_t>& order)
{
    QHeaderView* header = horizontalHeader();
    for (int p = 0; p < int(order.size()); ++p) {
        int from = header->visualIndex(order[size_t(p)]);
        if (from != p)
            header->moveSection(from, p);
    }
    // Stored after the loop, because each move has cleared it through sectionMoved.
    ColumnOrder = order;
}

bool TMyListView::LoadColumns()
{
    // Needed before the load: a stored order that is too short is completed from these positions.
    if (ColumnOrder.empty())
        ReadColumnOrder();
    size_t n = size_t(ColumnCount());
    const TLVSaveSettings& s = SaveSettings;
    if ((!s.SaveColumnOrder && !s.SaveColumnSizes) || n == 0 || s.RegistryKey.empty())
        return true;
    TRegistry reg;
    auto stored = [&](std::string_view name) -> std::optional<std::string> {
        if (!reg.ValueExists(s.RegistryKey, name))
            return std::nullopt;
        return reg.ReadString(s.RegistryKey, name);
    };
    if (s.SaveColumnOrder) {
        if (auto order = StoredColumnOrder(stored("Order"), ColumnOrder))
            ApplyColumnOrder(*order);
        else
            ReadColumnOrder();
    }
    // Widths are stored by column index, so the order applied above does not shift them.
    if (s.SaveColumnSizes) {
        if (auto widths = StoredColumnWidths(stored("Sizes"), n))
            for (size_t i = 0; i < n; ++i)
                horizontalHeader()->resizeSection(int(i), (*widths)[i]);
    }
    return true;
}

bool TMyListView::SaveColumns()
{
    if (ColumnOrder.empty())
        ReadColumnOrder();
    const TLVSaveSettings& s = SaveSettings;
    if ((!s.SaveColumnOrder && !s.SaveColumnSizes) || ColumnCount() == 0 || s.RegistryKey.empty())
        return true;
    TRegistry reg;
    if (s.SaveColumnOrder)
        reg.WriteString(s.RegistryKey, "Order", JoinNumbers(ColumnOrder));
    if (s.SaveColumnSizes) {
        std::vector<int32_t> widths;
        for (int i = 0; i < ColumnCount(); ++i)
            widths.push_back(horizontalHeader()->sectionSize(i));
        reg.WriteString(s.RegistryKey, "Sizes", JoinNumbers(widths));
    }
    reg.Flush();
    return true;
}

QRect TMyListView::ItemRect(int index) const
{
    // Starts at the column displayed first, so the left edge goes negative when scrolled sideways,
    // and the width is the sum of the columns, not that of the viewport.
    int left = ColumnCount() > 0 ? columnViewportPosition(horizontalHeader()->logicalIndex(0)) : 0;
    return QRect(left, rowViewportPosition(index), horizontalHeader()->length(), rowHeight(index));
}

int TMyListView::TopIndex() const
{
    int row = rowAt(0);
    return row < 0 ? 0 : row;
}

int TMyListView::RowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

int TMyListView::RowsPerPage() const
{
    int h = RowHeight();
    // Counts whole rows: 205 pixels at 20 a row give 10.
    return h > 0 ? viewport()->height() / h : 0;
}

void TMyListView::InvalidateRows(int first, int last)
{
    model_->DropCache();
    int top = TopIndex();
    first = std::max(first, top);
    // Limits the work to what can be seen. With the top at row 100 and 10 rows a page, a change of
    // rows 0 to 100000 becomes 100 to 111, which includes a row cut off at the bottom.
    last = std::min({last, ItemCount() - 1, top + RowsPerPage() + 1});
    if (first > last)
        return;
    int y0 = rowViewportPosition(first);
    int y1 = rowViewportPosition(last) + rowHeight(last);
    viewport()->update(QRect(0, y0, viewport()->width(), y1 - y0));
}

void TMyListView::UpdateRowHeight()
{
    // A font 15 high gives 18; images 24 high raise that to 26, leaving the pixel above and below
    // that DrawListViewRow counts on.
    int h = fontMetrics().height() + 3;
    if (smallImages_)
        h = std::max(h, smallImages_->Height() + 2);
    if (h != verticalHeader()->defaultSectionSize())
        verticalHeader()->setDefaultSectionSize(h);
}

void TMyListView::UpdateEraseMode()
{
    // Only where whole rows are painted by the owner: the toolkit's cells
    // leave their background to the erase.
    bool skip = OnDrawItem && SkipsBackgroundErase(Settings.FixFlashing, ownerData_, ItemCount(), RowsPerPage());
    // With the attribute set, Qt does not clear the viewport first, so the handler has to cover
    // every pixel it is asked for.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, skip);
}

void TMyListView::paintEvent(QPaintEvent* event)
{
    model_->DropCache();
    UpdateEraseMode();
    if (OnDrawItem)
        PaintOwnerDrawn(event);
    else
        QTableView::paintEvent(event);
    // Rows asked for outside a paint get fresh texts.
    model_->DropCache();
}

void TMyListView::PaintOwnerDrawn(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int n = ItemCount();
    const QColor background = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    int first = n > 0 ? rowAt(area.top()) : -1;
    if (first < 0) {
        painter.fillRect(area, background);
        return;
    }
    int last = rowAt(area.bottom());
    // The area reaches below the last row. That strip is not filled here; DrawListViewRow does it
    // when it draws the last row.
    if (last < 0)
        last = n - 1;
    const int current = FocusedIndex();
    const bool focused = hasFocus();

    // Clears canvas_ even if the handler throws, so no pointer to the local painter is left
    // behind.
    struct TCanvasScope {
        QPainter*& slot;
        ~TCanvasScope() { slot = nullptr; }
    } scope{canvas_};
    for (int row = first; row <= last; ++row) {
        TOwnerDrawState state = 0;
        if (IsSelected(row))
            state |= odSelected;
        if (focused && row == current)
            state |= odFocused;
        // The handler may change font, brush and pen; restoring them gives the next row a fresh
        // start.
        painter.save();
        painter.setFont(font());
        painter.setBrush(background);
        painter.setPen(text);
        canvas_ = &painter;
        OnDrawItem(*this, row, ItemRect(row), state);
        canvas_ = nullptr;
        painter.restore();
    }

    // Drawn after the rows, whose fills would cover the lines. A row at 40 that is 20 high gets
    // its line at 59, its last pixel row.
    if (showGrid()) {
        painter.setPen(QColor(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, this))));
        QHeaderView* header = horizontalHeader();
        int right = ItemRect(first).right();
        for (int row = first; row <= last; ++row) {
            int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.drawLine(ItemRect(row).left(), y, right, y);
        }
        int top = rowViewportPosition(first);
        int bottom = rowViewportPosition(last) + rowHeight(last) - 1;
        for (int p = 0; p < header->count(); ++p) {
            int c = header->logicalIndex(p);
            int x = columnViewportPosition(c) + columnWidth(c) - 1;
            painter.drawLine(x, top, x, bottom);
        }
    }
}

void TMyListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    UpdateEraseMode();
}

void TMyListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateRowHeight();
}

void TMyListView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    viewport()->update(); // selected rows change colour
}

void TMyListView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TMyListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The focus frame spans the whole row, not one cell.
    for (const QModelIndex& i : {previous, current})
        if (i.isValid())
            viewport()->update(QRect(0, rowViewportPosition(i.row()), viewport()->width(), rowHeight(i.row())));
}

void TMyListView::keyboardSearch(const QString& search)
{
    if (!ownerData_) {
        QTableView::keyboardSearch(search);
        return;
    }
    // Owner data: asking every row for its text would visit them all.
    if (!OnDataFind || search.isEmpty())
        return;
    qint64 now = NowMs();
    // Keys typed within the interval add up, so "a" and then "b" search for "ab"; after a longer
    // pause the search starts afresh.
    if (now - searchTime_ > QApplication::keyboardInputInterval())
        search_.clear();
    searchTime_ = now;
    search_ += search;
    // The search begins at the focused row, or row 0 without one; an answer outside the rows means
    // no match and changes nothing in the selection.
    int found = OnDataFind(search_, std::max(0, FocusedIndex()));
    if (found < 0 || found >= ItemCount() || ColumnCount() == 0)
        return;
    QModelIndex target = model_->index(found, 0);
    // Unlike FocusItem, this clears the other selected rows.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target, QAbstractItemView::EnsureVisible);
}

// ---- The shared row painter

void DrawListViewRow(TMyListView& list, int item, const QRect& rect, TOwnerDrawState state)
{
    // A painter exists just while PaintOwnerDrawn calls the handler; at other times there is
    // nothing to draw on.
    QPainter* p = list.Canvas();
    if (!p)
        return;
    const TListItem row = list.GetItem(item);
    const int clientRight = list.viewport()->width();
    const int top = rect.top();
    const int bottom = rect.top() + rect.height();
    int left = rect.left();

    // 1. Selection colours, and the whole row out to the right edge.
    const QColor saved = p->brush().color();
    // The brush came in with the list's background, which is kept in saved because the selection
    // colour replaces it and the fills around the row still need it.
    if (state & odSelected) {
        if (list.hasFocus()) {
            p->setBrush(ToQColor(Settings.HighLightColor));
            p->setPen(ToQColor(Settings.HighLightTextColor));
        } else {
            p->setBrush(ToQColor(clBtnFace));
            p->setPen(ToQColor(clBtnText));
        }
    }
    p->fillRect(QRect(left, top, clientRight - left, bottom - top), p->brush().color());

    // 2. The cells in display order.
    if (list.ColumnOrder.empty())
        list.ReadColumnOrder();
    const TImageList* images = list.SmallImages();
    const QFontMetrics fm(p->font());
    // Each column begins where the one before ended, whatever its content used. For column 0 at 0,
    // 100 wide, with indent 1 and images 16 wide, the image goes to 16 and the text runs from 34
    // to 100.
    for (int32_t c : list.ColumnOrder) {
        TListColumn* column = list.ColumnAt(c);
        if (!column)
            continue;
        const int cellLeft = left;
        const int width = column->Width();
        int right = cellLeft + width;
        QString text;
        if (c == 0) {
            if (images) {
                left += images->Width() * row.Indent;
                // An invalid image index draws nothing, yet the space is kept so the captions line
                // up.
                images->Draw(*p, left, top + 1, row.ImageIndex);
                left += images->Width() + 2;
            } else {
                left += 2;
            }
            text = row.Caption;
        } else {
            left += 2;
            text = c - 1 < row.SubItems.size() ? row.SubItems[c - 1] : QString();
        }
        Qt::Alignment align = Qt::AlignLeft;
        // Any alignment other than left is drawn at the right edge with a gap of 2 pixels.
        if (column->Alignment() != TAlignment::taLeftJustify) {
            align = Qt::AlignRight;
            right -= 2;
        }
        if (right > left && !text.isEmpty()) {
            QRect r(left, top, right - left, bottom - top);
            p->drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                        fm.elidedText(text, Qt::ElideRight, r.width()));
        }
        left = cellLeft + width;
    }

    // 3. The focus frame, or the drop target while rows are dragged.
    if ((state & odFocused) || (list.Dragging && item == list.DropRow))
        DrawFocusRect(*p, rect);

    // 4. Right of the last column, and 5. above the top and below the last row.
    p->setBrush(saved);
    // Puts the background back right of the last column, where step 1 had spread the selection
    // colour.
    p->fillRect(QRect(left, top, clientRight - left, bottom - top), saved);
    const int clientBottom = list.viewport()->height();
    // Only the last row fills the space below the rows, which is needed when the viewport is not
    // erased first.
    if (item == list.ItemCount() - 1 && bottom < clientBottom)
        p->fillRect(QRect(0, bottom, clientRight, clientBottom - bottom), saved);
    if (item == list.TopIndex() && top > 0)
        p->fillRect(QRect(0, 0, clientRight, top), saved);
}
