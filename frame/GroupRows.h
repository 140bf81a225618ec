#pragma once
// The cells of a groups window's rows as bytes and image states; the form
// converts the text once and shows it as plain text.
#include "frame/GroupsView.h"

#include <cstdint>
#include <string>

enum TGroupColumn : int32_t {
    gcName = 0,
    gcUnread = 1,
    gcTotal = 2,
    gcRead = 3,
    gcFirst = 4,
    gcLast = 5,
    gcKeep = 6,
    gcColumnCount = 7,
};

enum class TGroupImage : uint8_t { None, Subscribed, Unsubscribed, New, FolderOpen, FolderShut };

struct TGroupCell {
    std::string Text;
    TGroupImage Image = TGroupImage::None; // the caption column only
    int32_t Indent = 0;
};

// Range fields this long or longer are cut, so that drawing a cell stays cheap.
constexpr size_t kRangeCellCut = 1000;

TGroupCell GroupCell(const TGroupRow& Row, int32_t Column, bool ShowFolders);
// The text of a count or number cell: empty while unknown (negative).
std::string CountText(int32_t Value);
// The names of the view's columns, by TGroupColumn.
const char* GroupColumnCaption(TGroupsTab Tab, int32_t Column);
