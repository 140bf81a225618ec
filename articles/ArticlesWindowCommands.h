#pragma once
// Routines of the articles window that work on its rows without widgets:
// Edit Subject, the forward search of the goto kinds the threading pass
// asks for, and the list moves of the numeric keypad.
#include <cstdint>
#include <string_view>

#include "articles/ArticleListHost.h"

class TArticleLists;
class TArticlesWindowModel;

// The focused row's subject becomes Text; a thread's members get
// "Re: " + Text without its own "Re:". The cache or folder index is then
// dirty. False when Row is not a row.
bool EditSubject(TArticlesWindowModel& Window, int32_t Row, std::string_view Text);

// The first row after From whose node is unread and fits the kind (a high
// score of 9999 or more, a score above 0, or not from the cache); -1 when
// none.
int32_t FindGotoRow(const TArticleLists& Lists, int32_t From, TGotoKind Kind);

// What a keypad digit does in the list.
enum class TKeypadAction : uint8_t {
    None,         // swallowed (0), or not a keypad digit
    FocusRow,     // Row is where the focus goes
    PrevUnread,   // 4: the list takes the focus, Goto Prev Unread
    NextUnread,   // 6: likewise Goto Next Unread
    ToggleOrRead, // 5: the focused row's thread toggles, or its article is read
};
struct TKeypadMove {
    TKeypadAction Action = TKeypadAction::None;
    int32_t Row = -1;
};
// Digit 0 to 9 over a list of RowCount rows with Focused focused (-1 none)
// and Visible rows on a page.
TKeypadMove KeypadMove(int32_t Digit, int32_t Focused, int32_t RowCount, int32_t Visible);
