// The report list: stored layouts, owner data with a million rows, focus and
// selection by index, the sub-item geometry and the shared row painter.
#include "controls/ColorFont.h"
#include "controls/ImageList.h"
#include "controls/MyListView.h"
#include "model/Settings.h"
#include "platform/Registry.h"

#include "tests/controls/WidgetTestUtil.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// A four-column owner-data list, widths 100, 20, 60, 150, painted by the
// shared painter, its rows "row N" / "aN" / "bN" / "cN".
struct TListFixture {
    TMyListView lv;
    int dataCalls = 0;
    // The key is stored here and nothing is read yet, so a test can prepare the registry first,
    // build the list and then call LoadColumns itself.
    explicit TListFixture(const std::string& key = {})
    {
        lv.SaveSettings.RegistryKey = key;
        lv.AddColumn(QStringLiteral("Subject"), 100);
        lv.AddColumn(QStringLiteral("Q"), 20);
        lv.AddColumn(QStringLiteral("Lines"), 60, TAlignment::taRightJustify);
        lv.AddColumn(QStringLiteral("From"), 150);
        lv.SetOwnerData(true);
        lv.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The handler captures this, so the fixture must stay where it was built and not be
        // copied. Caption fills column 0 and SubItems[0] fills column 1: row 5 shows "row 5",
        // "a5", "b5", "c5". Each call raises dataCalls, which tells a test how many rows the list
        // asked for.
        lv.OnData = [this](TListItem& item) {
            ++dataCalls;
            item.Caption = QStringLiteral("row %1").arg(item.Index);
            item.SubItems = {QStringLiteral("a%1").arg(item.Index), QStringLiteral("b%1").arg(item.Index),
                             QStringLiteral("c%1").arg(item.Index)};
        };
        // Some paint tests replace this handler with one that prepares the canvas and then calls
        // the same painter.
        lv.OnDrawItem = DrawListViewRow;
        // The columns add up to 330 pixels, so a 400 pixel list keeps a blank strip on the right,
        // which the paint tests sample.
        lv.resize(400, 300);
    }
};

// Reads through its own registry object, so it sees what SaveColumns really wrote and not what the
// list holds in memory. The default text tells a value that was not written from one that was.
std::string Stored(const std::string& key, const char* name)
{
    TRegistry reg;
    return reg.ReadString(key, name, "(missing)");
}

// Walks the screen positions from left to right and notes the column index at each, the same form
// as the stored "Order". With column 3 dragged to the front the result is 3, 0, 1, 2.
std::vector<int> VisualOrder(const TMyListView& lv)
{
    std::vector<int> order;
    for (int p = 0; p < lv.horizontalHeader()->count(); ++p)
        order.push_back(lv.horizontalHeader()->logicalIndex(p));
    return order;
}

// Goes by column index and not by screen position, so moving a column does not change the result.
std::vector<int> Widths(TMyListView& lv)
{
    std::vector<int> w;
    for (int i = 0; i < lv.ColumnCount(); ++i)
        w.push_back(lv.ColumnAt(i)->Width());
    return w;
}

TEST(ListViewLayout, SavesOrderAndWidthsInIndexOrder)
{
    // Each layout test uses a key of its own, so the values stored by one cannot turn up in
    // another.
    const std::string key = "Software\\Dovra\\Test\\Save\\Columns";
    TListFixture f(key);
    EXPECT_TRUE(f.lv.SaveColumns());
    EXPECT_EQ(Stored(key, "Order"), "0,1,2,3");
    EXPECT_EQ(Stored(key, "Sizes"), "100,20,60,150");

    // The user drags column 3 to the front: the cache is cleared and read
    // again when the layout is stored.
    f.lv.ReadColumnOrder();
    // The order was read just before this move, so the empty cache checked next is the work of the
    // move itself.
    f.lv.horizontalHeader()->moveSection(3, 0);
    EXPECT_TRUE(f.lv.ColumnOrder.empty());
    f.lv.SaveColumns();
    // "Order" lists column indexes by position, while "Sizes" lists widths by column index. The
    // move therefore changes the first and leaves the second as it was.
    EXPECT_EQ(Stored(key, "Order"), "3,0,1,2");
    EXPECT_EQ(Stored(key, "Sizes"), "100,20,60,150");
}

TEST(ListViewLayout, LoadsStoredLayout)
{
    const std::string key = "Software\\Dovra\\Test\\Load\\Columns";
    {
        // The inner block ends the life of this registry object before the list reads the key.
        TRegistry reg;
        reg.WriteString(key, "Order", "2,0,3,1");
        // Three entries for four columns, one of them not a number. The unreadable entry and the
        // absent fourth both give width 0. Entries go by column index and not by stored order: 40
        // belongs to column 2, though that column is shown first.
        reg.WriteString(key, "Sizes", "80,x,40");
    }
    TListFixture f(key);
    EXPECT_TRUE(f.lv.LoadColumns());
    EXPECT_EQ(VisualOrder(f.lv), (std::vector<int>{2, 0, 3, 1}));
    EXPECT_EQ(f.lv.ColumnOrder, (std::vector<int32_t>{2, 0, 3, 1}));
    EXPECT_EQ(Widths(f.lv), (std::vector<int>{80, 0, 40, 0}));
}

TEST(ListViewLayout, IgnoresOrderThatIsNotAPermutation)
{
    const std::string key = "Software\\Dovra\\Test\\BadOrder\\Columns";
    {
        TRegistry reg;
        // Four entries, all in range, but 3 comes twice and 2 is absent. Such an order is dropped
        // as a whole, and LoadColumns still returns true.
        reg.WriteString(key, "Order", "3,3,0,1");
    }
    TListFixture f(key);
    // The list starts from an order other than 0,1,2,3, so that "left alone" can be told from
    // "reset to identity" after the load.
    f.lv.horizontalHeader()->moveSection(1, 0); // 1,0,2,3
    EXPECT_TRUE(f.lv.LoadColumns());
    EXPECT_EQ(VisualOrder(f.lv), (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(f.lv.ColumnOrder, (std::vector<int32_t>{1, 0, 2, 3})); // the cache follows the header
    EXPECT_EQ(Widths(f.lv), (std::vector<int>{100, 20, 60, 150}));   // no "Sizes": widths stay
}

TEST(ListViewLayout, MissingOrderIsIdentityAndFlagsAreHonoured)
{
    const std::string key = "Software\\Dovra\\Test\\NoOrder\\Columns";
    {
        TRegistry reg;
        reg.WriteString(key, "Sizes", "11,12,13,14");
    }
    TListFixture f(key);
    // Without this move the identity order expected below would prove nothing: the load has to
    // bring 3,0,1,2 back to 0,1,2,3 because no "Order" is stored.
    f.lv.horizontalHeader()->moveSection(3, 0);
    // With the flag off the stored 11,12,13,14 are not applied, and the widths given by AddColumn
    // remain.
    f.lv.SaveSettings.SaveColumnSizes = false;
    f.lv.LoadColumns();
    EXPECT_EQ(VisualOrder(f.lv), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Widths(f.lv), (std::vector<int>{100, 20, 60, 150}));

    // The flags now swap roles. The widths are loaded, while the moved order survives even though
    // no "Order" is stored, which would otherwise reset it.
    f.lv.SaveSettings.SaveColumnSizes = true;
    f.lv.SaveSettings.SaveColumnOrder = false;
    f.lv.horizontalHeader()->moveSection(3, 0);
    f.lv.LoadColumns();
    EXPECT_EQ(VisualOrder(f.lv), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(Widths(f.lv), (std::vector<int>{11, 12, 13, 14}));
    // The flag holds for saving as well: no "Order" is written, so the read gives its default.
    f.lv.SaveColumns();
    EXPECT_EQ(Stored(key, "Order"), "(missing)");
}

TEST(ListViewRows, SetItemCountFocusesFirstRowAndKeepsSelectionByIndex)
{
    TListFixture f;
    // A model reset makes a Qt item view drop its selection and current row. The count is expected
    // to stay 0 through all the changes below, so SetItemCount must grow and shrink the model by
    // other means.
    int resets = 0;
    QObject::connect(f.lv.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    f.lv.SetItemCount(0);
    EXPECT_EQ(f.lv.FocusedIndex(), -1);
    EXPECT_EQ(f.lv.SelCount(), 0);

    // Going from no rows to ten gives row 0 both the focus and the selection. Other tests clear
    // that selection first when they need a known state.
    f.lv.SetItemCount(10);
    EXPECT_EQ(f.lv.FocusedIndex(), 0);
    EXPECT_TRUE(f.lv.IsSelected(0));

    f.lv.SetSelected(0, false);
    f.lv.SetSelected(2, true);
    f.lv.SetSelected(5, true);
    f.lv.SetSelected(8, true);
    f.lv.SetItemCount(6); // row 8 goes; 2 and 5 keep their selection
    EXPECT_EQ(f.lv.SelectedRanges(), (std::vector<TRowRange>{{2, 2}, {5, 5}}));
    // Growing past index 8 again does not bring its selection back: what was selected on a removed
    // row is forgotten.
    f.lv.SetItemCount(20);
    EXPECT_EQ(f.lv.SelectedRanges(), (std::vector<TRowRange>{{2, 2}, {5, 5}}));
    EXPECT_FALSE(f.lv.IsSelected(8));
    // Changing the selection with SetSelected does not move the focus, so it is still on row 0.
    EXPECT_EQ(f.lv.FocusedIndex(), 0);

    // The focused row going away leaves no focus; row 0 then takes it.
    f.lv.FocusItem(15);
    // The last index is now 11, so the focused row 15 no longer exists.
    f.lv.SetItemCount(12);
    EXPECT_EQ(f.lv.FocusedIndex(), 0);
    EXPECT_EQ(resets, 0);
}

TEST(ListViewRows, FocusItemMovesFocusAndSelection)
{
    TListFixture f;
    f.lv.SetItemCount(200);
    f.lv.show();
    // SetItemCount selected row 0 along with the focus. Clearing it leaves rows 2 and 5 as the
    // only ones to follow.
    f.lv.SetSelected(0, false);
    f.lv.SetSelected(2, true);
    // Row 2 was selected without the focus and keeps its selection when row 5 receives both.
    f.lv.FocusItem(5);
    ASSERT_TRUE(f.lv.IsSelected(2));
    ASSERT_TRUE(f.lv.IsSelected(5));

    // Only the row that loses the focus is deselected, here row 5. Row 2 was selected on its own
    // and stays so, which means FocusItem is not the same as selecting a single row.
    EXPECT_TRUE(f.lv.FocusItem(150));
    EXPECT_TRUE(f.lv.IsSelected(2));
    EXPECT_FALSE(f.lv.IsSelected(5));
    EXPECT_TRUE(f.lv.IsSelected(150));
    EXPECT_EQ(f.lv.FocusedIndex(), 150);
    // The rectangle is relative to the viewport. Row 150 can lie inside it only if FocusItem
    // scrolled the list.
    QRect r = f.lv.ItemRect(150);
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.bottom(), f.lv.viewport()->height());

    // 200 is one past the last row and -1 lies before the first. Both are refused, and the focus
    // stays where it was.
    EXPECT_FALSE(f.lv.FocusItem(200));
    EXPECT_FALSE(f.lv.FocusItem(-1));
    EXPECT_EQ(f.lv.FocusedIndex(), 150);
}

TEST(ListViewRows, SelectedRangesAreMergedAndSorted)
{
    TListFixture f;
    f.lv.SetItemCount(50);
    f.lv.SetSelected(0, false);
    // The rows are selected one at a time and out of order, with 7 first. The ranges still come
    // back sorted, with 1, 2, 3 and 4 joined into one range whose two ends both count.
    for (int i : {7, 1, 2, 3, 4, 20, 21, 40})
        f.lv.SetSelected(i, true);
    // Cuts the run 20..21 down to 20..20. The count is then 4 + 1 + 1 + 1 = 7 rows in four ranges.
    f.lv.SetSelected(21, false);
    EXPECT_EQ(f.lv.SelectedRanges(), (std::vector<TRowRange>{{1, 4}, {7, 7}, {20, 20}, {40, 40}}));
    EXPECT_EQ(f.lv.SelCount(), 7);
    f.lv.selectAll();
    EXPECT_EQ(f.lv.SelectedRanges(), (std::vector<TRowRange>{{0, 49}}));
}

TEST(ListViewRows, MillionRowsAskOnlyForPaintedRows)
{
    TListFixture f;
    f.lv.SetItemCount(1000000);
    f.lv.show();
    QApplication::processEvents();
    // The first display has asked for its own rows by now. Clearing the counter here leaves only
    // the calls made by the scroll and the repaint below.
    f.dataCalls = 0;
    // The scroll bar counts in rows and not in pixels: value 500000 makes row 500000 the top one,
    // as TopIndex confirms.
    f.lv.verticalScrollBar()->setValue(500000);
    // repaint draws at once, so the counter can be read on the next line without running the event
    // loop.
    f.lv.viewport()->repaint();
    EXPECT_GT(f.dataCalls, 0);
    // Two calls above a full page are allowed. The bound also rules out asking once per cell,
    // since four columns would take about four times as many calls.
    EXPECT_LE(f.dataCalls, f.lv.RowsPerPage() + 2);
    EXPECT_EQ(f.lv.TopIndex(), 500000);
    f.lv.selectAll();
    EXPECT_EQ(f.lv.SelCount(), 1000000);
}

TEST(ListViewRows, AGrowingListKeepsItsPlace)
{
    TListFixture f;
    f.lv.SetItemCount(1000);
    f.lv.show();
    QApplication::processEvents();
    f.lv.verticalScrollBar()->setValue(500);
    // Row 0 has held the focus since the first SetItemCount and is far out of view at this point.
    // With these flags the longer list must neither jump back to it nor change the top row.
    f.lv.SetItemCount(2000, TItemCountFlags::NoInvalidateAll | TItemCountFlags::NoScroll);
    EXPECT_EQ(f.lv.ItemCount(), 2000);
    EXPECT_EQ(f.lv.TopIndex(), 500);
}

TEST(ListViewRows, TypeAheadAsksTheOwner)
{
    TListFixture f;
    f.lv.SetItemCount(100);
    std::vector<std::pair<QString, int>> asked;
    // The answer is 42 whatever the text is, so the checks show that the list takes the owner's
    // row as given. The calls are recorded to see which text and which starting row the owner
    // receives.
    f.lv.OnDataFind = [&](const QString& text, int start) {
        asked.emplace_back(text, start);
        return 42;
    };
    f.lv.keyboardSearch(QStringLiteral("r"));
    f.lv.keyboardSearch(QStringLiteral("o"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, QStringLiteral("r"));
    EXPECT_EQ(asked[1].first, QStringLiteral("ro"));
    // The second search starts at the focused row 42 itself and not at the row after it, so a
    // longer text can stay on the row already found.
    EXPECT_EQ(asked[1].second, 42);
    EXPECT_EQ(f.lv.FocusedIndex(), 42);
    // Row 0, selected when the count was set, has lost its selection: a found row becomes the only
    // selected one.
    EXPECT_EQ(f.lv.SelectedRanges(), (std::vector<TRowRange>{{42, 42}}));
}

TEST(ListViewRows, HeldItemsWithoutOwnerData)
{
    TMyListView lv;
    lv.AddColumn(QStringLiteral("Name"), 100);
    lv.AddColumn(QStringLiteral("File"), 100);
    // The index passed in is -1 and does not matter: GetItem reports the position in the list, as
    // the check for row 1 shows.
    lv.AddItem({-1, QStringLiteral("one"), {QStringLiteral("1.mbx")}});
    lv.AddItem({-1, QStringLiteral("two"), {}});
    EXPECT_EQ(lv.ItemCount(), 2);
    EXPECT_EQ(lv.GetItem(1).Caption, QStringLiteral("two"));
    EXPECT_EQ(lv.GetItem(1).Index, 1);
    EXPECT_EQ(lv.model()->data(lv.model()->index(0, 1)).toString(), QStringLiteral("1.mbx"));
    // "two" was added without sub-items, so its second cell reads as an empty string.
    EXPECT_EQ(lv.model()->data(lv.model()->index(1, 1)).toString(), QString());
    // Later items move up by one, so "two" is found at index 0 afterwards.
    lv.DeleteItem(0);
    EXPECT_EQ(lv.GetItem(0).Caption, QStringLiteral("two"));
    // The list has columns 0 and 1. An index past the last gives a null pointer, which callers
    // have to check.
    EXPECT_EQ(lv.ColumnAt(2), nullptr);
    EXPECT_EQ(lv.ColumnAt(1)->Caption(), QStringLiteral("File"));
}

TEST(ListViewGeometry, SubItemRectsAndImageHit)
{
    TListFixture f;
    TImageList images(16, 16);
    QPixmap pm(16, 16);
    pm.fill(Qt::blue);
    images.Add(pm);
    f.lv.SetSmallImages(&images);
    // Replaces the fixture's handler. Only row 1 is indented, and one level is as wide as a small
    // image: 2 * 16 = 32 pixels.
    f.lv.OnData = [](TListItem& item) {
        item.Caption = QStringLiteral("x");
        item.Indent = item.Index == 1 ? 2 : 0;
    };
    f.lv.SetItemCount(5);
    struct Case {
        int item, subItem;
        TSubItemPart part;
        int left, width; // left -1: no such cell
    };
    // In row 1 the 100 pixels of column 0 split into indent 0..31, icon 32..47 and label 48..99.
    // Row 0 has no indent, so its label starts at 16. Column 2 starts at 100 + 20 = 120. The last
    // two cases lie one past the last row and one past the last column.
    const Case cases[] = {
        {1, 0, TSubItemPart::Bounds, 0, 100},
        {1, 0, TSubItemPart::Icon, 16 * 2, 16}, // behind two levels of indent
        {1, 0, TSubItemPart::Label, 16 * 2 + 16, 100 - 48},
        {0, 0, TSubItemPart::Label, 16, 100 - 16},
        {1, 2, TSubItemPart::Label, 120, 60}, // other columns: the whole cell
        {1, 2, TSubItemPart::Icon, 120, 60},
        {5, 0, TSubItemPart::Label, -1, 0},
        {0, 4, TSubItemPart::Bounds, -1, 0},
    };
    for (const auto& c : cases) {
        QRect r;
        bool found = TMyListView::GetSubItemRect(f.lv, c.item, c.subItem, c.part, r);
        // A wrong answer ends the test here, and the rectangle is compared only when a cell was
        // found.
        ASSERT_EQ(found, c.left >= 0) << c.item << "/" << c.subItem << "/" << int(c.part);
        if (found) {
            EXPECT_EQ(r.left(), c.left) << c.item << "/" << c.subItem << "/" << int(c.part);
            EXPECT_EQ(r.width(), c.width) << c.item << "/" << c.subItem << "/" << int(c.part);
        }
    }

    // The arguments are x and the row. The icon of row 1 covers 32..47, yet 48 still hits and 49
    // does not, so the right limit is left + width with both ends counted.
    EXPECT_FALSE(TMyListView::SubItemHit(f.lv, 31, 1));
    EXPECT_TRUE(TMyListView::SubItemHit(f.lv, 32, 1));
    EXPECT_TRUE(TMyListView::SubItemHit(f.lv, 48, 1));
    EXPECT_FALSE(TMyListView::SubItemHit(f.lv, 49, 1));
    // Row 0 has no indent, so its icon begins at x 0.
    EXPECT_TRUE(TMyListView::SubItemHit(f.lv, 0, 0));
    // Row 9 is beyond the five rows, and the answer is no hit.
    EXPECT_FALSE(TMyListView::SubItemHit(f.lv, 0, 9));
}

TEST(ListViewHeader, SortIndicatorMakesEveryHeaderLeftAligned)
{
    TListFixture f;
    auto align = [&](int c) {
        // The role also carries the vertical alignment. The mask keeps the horizontal part, so the
        // comparisons do not depend on the rest.
        return Qt::Alignment(f.lv.model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(align(2), Qt::AlignRight);
    // The indicator goes to column 1, yet column 2, which was right-aligned a line earlier,
    // changes as well.
    f.lv.SetSortIndicator(1, 0);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(align(c), Qt::AlignLeft) << c;
}

TEST(ListViewHeader, SortImageRightOfTheCaptionOfOneColumn)
{
    TListFixture f;
    TImageList arrows(8, 8);
    QPixmap blue(8, 8);
    // Pure blue serves as a marker: the test finds the image by counting pixels of exactly this
    // colour.
    blue.fill(QColor(0, 0, 255));
    arrows.Add(blue);
    f.lv.SetHeaderImages(&arrows);
    f.lv.show();
    // Takes a new picture of the header on each call and looks at x0 up to but not including x1.
    // Gives the number of blue pixels and the leftmost x among them, or -1 when there are none.
    auto bluePixels = [&](int x0, int x1) {
        QImage img = f.lv.horizontalHeader()->grab().toImage();
        int n = 0, first = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (img.pixelColor(x, y) == QColor(0, 0, 255)) {
                    ++n;
                    // The scan goes row by row, so the first hit need not be the leftmost one and
                    // the smallest x has to be kept.
                    if (first < 0 || x < first)
                        first = x;
                }
        return std::make_pair(n, first);
    };
    // Setting the images draws nothing until a column carries the indicator.
    EXPECT_EQ(bluePixels(0, 330).first, 0);
    f.lv.SetSortIndicator(3, 0); // "From", x 180..329
    auto [n, first] = bluePixels(180, 330);
    // 8 * 8 = 64 pixels: the image is drawn once, whole and at its own size.
    EXPECT_EQ(n, 64);
    EXPECT_GT(first, 180 + f.lv.horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("From")));
    EXPECT_EQ(bluePixels(0, 180).first, 0);
    // Only one column carries the image, so giving it to column 0 must also clear it from column
    // 3.
    f.lv.SetSortIndicator(0, 0);
    EXPECT_EQ(bluePixels(180, 330).first, 0);
    EXPECT_EQ(bluePixels(0, 100).first, 64);
}

TEST(ListViewHeader, BackgroundEraseFollowsFixFlashing)
{
    TListFixture f;
    f.lv.SetItemCount(100);
    f.lv.show();
    QApplication::processEvents();
    // WA_OpaquePaintEvent tells Qt that the widget fills all its pixels, so Qt skips erasing the
    // background. The list brings the attribute in line with this global setting when it paints,
    // hence the repaint after each change.
    Settings.FixFlashing = true;
    f.lv.viewport()->repaint();
    EXPECT_TRUE(f.lv.viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    Settings.FixFlashing = false;
    f.lv.viewport()->repaint();
    EXPECT_FALSE(f.lv.viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    // The setting is on again before the count drops, so the false expected below comes from the
    // two rows alone. They leave part of the view uncovered, and without erasing old pixels could
    // remain there.
    Settings.FixFlashing = true;
    f.lv.SetItemCount(2); // rows no longer fill the view
    EXPECT_FALSE(f.lv.viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
}

// ---- The shared row painter

class ListPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These colour numbers keep red in the lowest byte: 0x00FFFF is red 255 and green 255, and
        // 0x0000FF is pure red. The tests compare with QColor(255, 255, 0) and QColor(255, 0, 0).
        Settings.HighLightColor = 0x00FFFF;     // yellow
        Settings.HighLightTextColor = 0x0000FF; // red
        f.lv.SetColor(clWhite);
        QPalette pal = f.lv.palette();
        // Fixes the ink colour, so the tests do not depend on the palette of the desktop.
        pal.setColor(QPalette::Text, Qt::black);
        f.lv.setPalette(pal);
        f.lv.SetItemCount(30);
    }
    void TearDown() override
    {
        // Settings outlives the fixture, so the system colours go back for the tests that follow.
        Settings.HighLightColor = clHighlight;
        Settings.HighLightTextColor = clHighlightText;
    }
    // The picture covers the viewport without the header, so its coordinates match those of
    // ItemRect.
    QImage Shot() { return f.lv.viewport()->grab().toImage(); }
    // Pixel colours in a row's cell, besides the fill at the cell's centre left.
    bool HasColor(const QImage& img, QRect area, QColor c)
    {
        // Clipping keeps pixelColor inside the picture. If nothing is left the loops do not run
        // and the answer is false. The right and bottom of a QRect belong to it, hence the <= in
        // the loops.
        area = area.intersected(img.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    }
    // Whether the pixel of the area farthest from the background (the core
    // of a glyph) is close to the ink colour.
    bool InkNear(const QImage& img, QRect area, QColor background, QColor ink)
    {
        // Sum of the differences in red, green and blue: 0 for equal colours, 765 between black
        // and white.
        auto dist = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        area = area.intersected(img.rect());
        QColor best = background;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (dist(img.pixelColor(x, y), background) > dist(best, background))
                    best = img.pixelColor(x, y);
        // Glyph edges are blends of ink and background, so only the farthest pixel is judged, with
        // some slack. For red ink on yellow, (255,60,0) is 60 away and passes, while (255,100,0)
        // does not. An area without ink leaves best at the background and fails.
        return best != background && dist(best, ink) < 90;
    }
    // Rightmost x in the area whose pixel is not the given background.
    int RightmostInk(const QImage& img, QRect area, QColor background)
    {
        // Stays -1 when the whole area has the background colour.
        int right = -1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (img.pixelColor(x, y) != background)
                    right = std::max(right, x);
        return right;
    }
    TListFixture f;
};

TEST_F(ListPaint, SelectedRowUsesHighlightColoursOnlyWithFocus)
{
    f.lv.FocusItem(1);
    ASSERT_TRUE(GiveFocus(&f.lv));
    QImage img = Shot();
    QRect row = f.lv.ItemRect(1);
    // Near the end of the Subject column, past the caption.
    EXPECT_EQ(img.pixelColor(row.left() + 98, row.center().y()), QColor(255, 255, 0));
    // The row is 330 pixels wide. Taking 300 off the right leaves the start of the caption in the
    // first column.
    EXPECT_TRUE(InkNear(img, row.adjusted(1, 2, -300, -2), QColor(255, 255, 0), QColor(255, 0, 0)));
    // Right of the last column the row keeps the list colour.
    EXPECT_EQ(img.pixelColor(row.right() + 20, row.center().y()), QColor(Qt::white));
    // An unselected row.
    QRect other = f.lv.ItemRect(3);
    EXPECT_EQ(img.pixelColor(other.left() + 98, other.center().y()), QColor(Qt::white));

    f.lv.clearFocus();
    f.lv.window()->activateWindow();
    QWidget elsewhere;
    // The row stays selected while another window has the focus, so only its colours may change.
    ASSERT_TRUE(GiveFocus(&elsewhere));
    img = Shot();
    EXPECT_EQ(img.pixelColor(row.left() + 98, row.center().y()), ToQColor(clBtnFace));
    EXPECT_TRUE(InkNear(img, row.adjusted(1, 2, -300, -2), ToQColor(clBtnFace), ToQColor(clBtnText)));
    // The search covers the whole row, so none of its cells may keep the highlight colour.
    EXPECT_FALSE(HasColor(img, row, QColor(255, 255, 0)));
}

TEST_F(ListPaint, RightAlignedColumnKeepsTwoPixelMargin)
{
    f.lv.show();
    QImage img = Shot();
    QRect row = f.lv.ItemRect(5);
    // "Lines" spans x 120..179; its text ends before x 178.
    int ink = RightmostInk(img, QRect(120, row.top() + 1, 60, row.height() - 2), Qt::white);
    // Without this lower limit, left-aligned text would pass as well. The upper limit leaves x 178
    // and 179 free as the margin.
    EXPECT_GE(ink, 170);
    EXPECT_LE(ink, 177);
    // "From" is left-aligned: ink starts 2 pixels in.
    int firstInk = -1;
    // Goes column by column from the left edge of "From" and stops at the first pixel that is not
    // white, so firstInk is the leftmost ink.
    for (int x = 180; x < 200 && firstInk < 0; ++x)
        for (int y = row.top(); y < row.bottom() && firstInk < 0; ++y)
            if (img.pixelColor(x, y) != QColor(Qt::white))
                firstInk = x;
    // The margin takes x 180 and 181. The small range above it allows for the blank part that a
    // glyph may have on its left.
    EXPECT_GE(firstInk, 182);
    EXPECT_LE(firstInk, 184);
}

TEST_F(ListPaint, PainterFollowsColumnOrderAndFont)
{
    f.lv.show();
    // In this picture x 130..149 belongs to "Lines", whose short right-aligned text leaves that
    // stretch white.
    QImage before = Shot();
    f.lv.horizontalHeader()->moveSection(3, 0); // "From" first, 150 wide
    QApplication::processEvents();
    QImage after = Shot();
    QRect row = f.lv.ItemRect(4);
    // Before the move, x 100..120 is the narrow Q column; after, it lies in "From".
    EXPECT_FALSE(InkNear(before, QRect(130, row.top(), 20, row.height()), Qt::white, Qt::black));
    EXPECT_TRUE(InkNear(after, QRect(0, row.top(), 60, row.height()), Qt::white, Qt::black));

    // A handler changes the canvas before painting: the painter uses it.
    f.lv.OnDrawItem = [](TMyListView& lv, int item, const QRect& rect, TOwnerDrawState state) {
        // The painter takes the text colour from the pen. The handler must set pen and font before
        // it calls DrawListViewRow, since the row is drawn during that call.
        lv.Canvas()->setPen(QColor(0, 128, 0));
        QFont bold = lv.Canvas()->font();
        bold.setBold(true);
        lv.Canvas()->setFont(bold);
        DrawListViewRow(lv, item, rect, state);
    };
    QImage green = Shot();
    EXPECT_TRUE(InkNear(green, row.adjusted(0, 0, -300, 0), Qt::white, QColor(0, 128, 0)));
}

TEST_F(ListPaint, FocusAndDropTargetFrames)
{
    f.lv.show();
    QRect row = f.lv.ItemRect(6);
    // Looks from 300 pixels in, well to the right of the short text in "From", which starts near x
    // 180. Black found there can therefore only come from the frame.
    auto framed = [&](const QImage& img) {
        // The dotted frame inverts pixels on the row's top line.
        return HasColor(img, QRect(row.left() + 300, row.top(), 90, 1), Qt::black);
    };
    EXPECT_FALSE(framed(Shot()));
    f.lv.Dragging = true;
    f.lv.DropRow = 6;
    EXPECT_TRUE(framed(Shot()));
    // DropRow still names row 6, so the frame goes away because of Dragging alone.
    f.lv.Dragging = false;
    EXPECT_FALSE(framed(Shot()));
}

TEST_F(ListPaint, BrushOfTheRowFillsAroundTheRows)
{
    // SetUp gave the list 30 rows. Three leave a blank area at the bottom for the first check.
    f.lv.SetItemCount(3);
    f.lv.OnDrawItem = [](TMyListView& lv, int item, const QRect& rect, TOwnerDrawState state) {
        // The painter fills with the brush it finds on the canvas. The same brush then colours the
        // space below the last row and to the right of the last column, not just the cells.
        lv.Canvas()->setBrush(QColor(0, 128, 0));
        DrawListViewRow(lv, item, rect, state);
    };
    f.lv.show();
    QImage img = Shot();
    EXPECT_EQ(img.pixelColor(10, img.height() - 3), QColor(0, 128, 0));   // below the last row
    EXPECT_EQ(img.pixelColor(img.width() - 3, f.lv.ItemRect(1).center().y()), QColor(0, 128, 0));
    EXPECT_EQ(img.pixelColor(98, f.lv.ItemRect(1).center().y()), QColor(0, 128, 0));
}

} // namespace
