#pragma once
// The report-style list every window uses: columns the user may drag and
// resize, with their order and widths kept in the per-user registry; owner
// data (the list holds a row count and asks its owner for a row's texts only
// when it paints or measures that row); owner drawing of whole rows; index
// based focus and selection; a sort image in one column header.
//
// Painting an owner-drawn row: the list calls OnDrawItem once per row with
// Canvas() set up for that row: the painter's font is the list's font, its
// brush the list's background colour and its pen colour the font colour.
// Handlers change those before calling DrawListViewRow, which uses them.
#include "controls/ColumnLayout.h"

#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TImageList;
class TMyListView;
class TListViewModel;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// One row as the list shows it.
struct TListItem {
    int Index = -1;
    QString Caption;       // column 0
    QStringList SubItems;  // column c is SubItems[c - 1]
    int ImageIndex = -1;   // in the small-image list
    int Indent = 0;        // levels, each the width of one small image
};

// Owner-draw state of a row.
enum TOwnerDrawStateBit : unsigned {
    odSelected = 1u << 0,
    odFocused = 1u << 1,
};
using TOwnerDrawState = unsigned;

// A column of a list; its width lives in the header.
class TListColumn {
public:
    int Index() const { return index_; }
    QString Caption() const;
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    int Width() const;
    void SetWidth(int width);

private:
    friend class TMyListView;
    TListColumn(TMyListView* view, int index, TAlignment alignment)
        : view_(view), index_(index), alignment_(alignment) {}
    TMyListView* view_;
    int index_;
    TAlignment alignment_;
};

// What SetItemCount leaves as it was; the flags combine with |.
enum class TItemCountFlags : uint8_t {
    None = 0,
    NoInvalidateAll = 1u << 0, // only rows that change are repainted
    NoScroll = 1u << 1,        // the view keeps its scroll position
};
constexpr TItemCountFlags operator|(TItemCountFlags a, TItemCountFlags b)
{
    return TItemCountFlags(uint8_t(a) | uint8_t(b));
}
constexpr bool HasFlag(TItemCountFlags flags, TItemCountFlags flag)
{
    return (uint8_t(flags) & uint8_t(flag)) != 0;
}

// The part of a cell GetSubItemRect measures.
enum class TSubItemPart {
    Bounds, // the whole cell
    Icon,   // the row image of column 0
    Label,  // the text of column 0, right of the indent and the image
};

// A run of selected rows, both ends included.
struct TRowRange {
    int First = 0;
    int Last = -1;
    bool operator==(const TRowRange&) const = default;
};

// Owner-data lists skip the background erase when their rows fill the view,
// and only while FixFlashing is on.
bool SkipsBackgroundErase(bool fixFlashing, bool ownerData, int rowCount, int rowsPerPage);

class TMyListView : public QTableView {
public:
    explicit TMyListView(QWidget* parent = nullptr);
    ~TMyListView() override;

    TLVSaveSettings SaveSettings;
    // Element p is the index of the column shown at display position p;
    // empty means not read from the header yet.
    std::vector<int32_t> ColumnOrder;
    // Set by a window that drags rows inside this list.
    bool Dragging = false;
    int32_t DropRow = -1;

    // Owner data: the row count is set with SetItemCount and rows come from
    // OnData. Otherwise the list holds its rows (AddItem and the like).
    bool OwnerData() const { return ownerData_; }
    void SetOwnerData(bool ownerData);
    // Fills item.Caption, SubItems, ImageIndex and Indent of row item.Index.
    std::function<void(TListItem& item)> OnData;
    // Type-ahead in an owner-data list: the row whose text begins with
    // `text`, searching from `start`; -1 for none.
    std::function<int(const QString& text, int start)> OnDataFind;
    // Paints one whole row; without it the toolkit paints the cells.
    std::function<void(TMyListView& list, int item, const QRect& rect, TOwnerDrawState state)> OnDrawItem;

    // Images of column 0 and of the headers; lent, not owned.
    void SetSmallImages(const TImageList* images);
    const TImageList* SmallImages() const { return smallImages_; }
    void SetHeaderImages(const TImageList* images);
    // Background colour of the rows, in the stored colour form.
    void SetColor(uint32_t color);
    void SetGridLines(bool on) { setShowGrid(on); }

    // Columns.
    TListColumn* AddColumn(const QString& caption, int width, TAlignment alignment = TAlignment::taLeftJustify);
    int ColumnCount() const { return int(columns_.size()); }
    // Column i, or nullptr when i is not below the column count.
    TListColumn* ColumnAt(int i);

    // Rows of a list that holds them.
    int AddItem(TListItem item);
    void DeleteItem(int index);
    void ClearItems();
    // Replaces a held row's texts and repaints it.
    void SetItem(int index, TListItem item);

    // Rows of either kind.
    int ItemCount() const;
    // Row `index` as shown (asks OnData for owner data).
    TListItem GetItem(int index) const;

    // Owner data: sets the row count. Rows below the new count keep their
    // selection; when rows remain and none has the focus, row 0 gets it.
    void SetItemCount(int count, TItemCountFlags flags = TItemCountFlags::None);
    // The row with the focus, -1 when none.
    int FocusedIndex() const;
    // Moves the focus to row `index`: the row that had it loses its
    // selection (others keep theirs), `index` is focused, selected and
    // scrolled fully into view. False when `index` is not a row.
    bool FocusItem(int index);
    bool IsSelected(int index) const;
    // Selects or deselects one row only.
    void SetSelected(int index, bool selected);
    // The selected rows as sorted, merged ranges; owners walk these instead
    // of asking every row.
    std::vector<TRowRange> SelectedRanges() const;
    int SelCount() const;
    // Every header becomes left-aligned; the header of `column` shows image
    // `imageIndex` of the header images right of its caption, the others none.
    void SetSortIndicator(int column, int imageIndex);

    // The rectangle of a part of sub-item `subItem` (a column index) of row
    // `item` in viewport coordinates; columns other than 0 have only their
    // bounds. False when the row or the column does not exist.
    static bool GetSubItemRect(const TMyListView& list, int item, int subItem, TSubItemPart part, QRect& r);
    // Whether x lies in the small-image strip left of row item's label, both
    // ends included.
    static bool SubItemHit(const TMyListView& list, int x, int item);

    void ReadColumnOrder();
    // Applies the stored layout; true.
    bool LoadColumns();
    // Stores the layout; true.
    bool SaveColumns();

    // Valid while OnDrawItem runs.
    QPainter* Canvas() const { return canvas_; }
    // The rectangle OnDrawItem gets for row `index`: from the left edge of
    // the first column (scrolled) across all columns, viewport coordinates.
    QRect ItemRect(int index) const;
    int TopIndex() const;
    // Rows that fit whole in the view.
    int RowsPerPage() const;
    int RowHeight() const;
    void InvalidateRows(int first, int last);

    // Type-ahead: owner-data lists ask OnDataFind instead of every row.
    void keyboardSearch(const QString& search) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class TListColumn;
    friend class TListViewModel;
    void UpdateRowHeight();
    void UpdateEraseMode();
    void ApplyColumnOrder(const std::vector<int32_t>& order);
    void PaintOwnerDrawn(QPaintEvent* event);

    std::unique_ptr<TListViewModel> model_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
    std::vector<TListItem> items_;
    bool ownerData_ = false;
    const TImageList* smallImages_ = nullptr;
    const TImageList* headerImages_ = nullptr;
    QPainter* canvas_ = nullptr;
    QString search_;
    qint64 searchTime_ = 0;
};

// Paints row `item` of an owner-drawn report list on its Canvas(): the
// selection colours, the cells in display order with the row image and
// indent in column 0, right-aligned cells for every other alignment, the
// focus or drop-target frame and the background right of and around the
// rows.
void DrawListViewRow(TMyListView& list, int item, const QRect& rect, TOwnerDrawState state);
