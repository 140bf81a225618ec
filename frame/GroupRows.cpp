/*
 * Turns one row of the groups list into the text, image and indent of a cell, and supplies the
 * column captions. GroupCell picks between a folder row and a group row, and the small helpers
 * format ranges and counts and choose the image; nothing here changes a group.
 */
#include "frame/GroupRows.h"

namespace {

std::string RangeCell(const std::string& ranges)
{
    if (ranges.size() < kRangeCellCut)
        return ranges;
    return ranges.substr(0, kRangeCellCut) + " (...)";
}

TGroupImage ImageOf(const TGrpInfo& g)
{
    switch (g.GetSubState()) {
    case gsSubscribed:
        return TGroupImage::Subscribed;
    case gsUnsubscribed:
        return TGroupImage::Unsubscribed;
    // Any state other than the two above gets the New image.
    default:
        return TGroupImage::New;
    }
}

} // namespace

std::string CountText(int32_t Value)
{
    // A negative value shows as an empty cell, while 0 is shown as "0".
    return Value < 0 ? std::string() : std::to_string(Value);
}

TGroupCell GroupCell(const TGroupRow& Row, int32_t Column, bool ShowFolders)
{
    TGroupCell cell;
    // Folder is tested first, so a row with both pointers set is drawn as a folder; its columns
    // other than name and total stay blank.
    if (const TGrpCat* f = Row.Folder) {
        if (Column == gcName) {
            cell.Text = f->Name;
            cell.Image = f->Expanded ? TGroupImage::FolderOpen : TGroupImage::FolderShut;
        } else if (Column == gcTotal) {
            cell.Text = "[" + std::to_string(f->Groups.size()) + "]";
        }
        return cell;
    }
    const TGrpInfo* g = Row.Group;
    if (!g)
        return cell;
    switch (Column) {
    case gcName:
        cell.Text = g->Name;
        cell.Image = ImageOf(*g);
        cell.Indent = ShowFolders && g->Category ? 2 : 0;
        break;
    case gcUnread:
        cell.Text = CountText(g->UnreadCount);
        break;
    case gcTotal:
        cell.Text = CountText(g->TotalCount);
        break;
    case gcRead:
        cell.Text = RangeCell(g->ReadRanges);
        break;
    case gcFirst:
        cell.Text = CountText(g->Low);
        break;
    case gcLast:
        cell.Text = CountText(g->High);
        break;
    case gcKeep:
        cell.Text = RangeCell(g->KeptRanges);
        break;
    default:
        break;
    }
    return cell;
}

const char* GroupColumnCaption(TGroupsTab Tab, int32_t Column)
{
    // The order must follow the gc column constants, which index this array.
    static const char* const names[gcColumnCount] = {"Subscribed", "Unread", "Total", "read",
                                                     "First",      "Last",   "keep"};
    if (Column < 0 || Column >= gcColumnCount)
        return "";
    if (Column == gcName && Tab == TGroupsTab::All)
        return "All Groups";
    return names[Column];
}
