/*
 * Rewrites subjects, searches forward through the rows and works out where a keypad digit moves
 * the focus. A row's node is either a thread or an article, and a null result from AsThread means
 * an article. EditSubject changes nodes, asks the host to redraw them and marks the index dirty;
 * the other two only compute an answer for the caller to act on.
 */
#include "articles/ArticlesWindowCommands.h"

#include "articles/ArticlesWindowModel.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/TextUtils.h"

#include <algorithm>
#include <string>

bool EditSubject(TArticlesWindowModel& Window, int32_t Row, std::string_view Text)
{
    TArticleLists& lists = Window.Lists();
    if (Row < 0 || size_t(Row) >= lists.Rows.size())
        return false;
    TNode* node = lists.Rows[size_t(Row)];
    node->SetSubject(Text);
    Window.Host().RedrawRows(Row, Row);
    if (TAThread* t = AsThread(node)) {
        bool hadRe = false;
        // Editing a thread to "Re: Lunch" gives its members "Re: Lunch" too, not "Re: Re: Lunch".
        const std::string member = "Re: " + std::string(StripRe(Text, hadRe));
        for (TArticle* a : t->Articles) {
            a->SetSubject(member);
            // A negative Row means the member has no line in the list, so there is nothing to
            // redraw.
            if (a->Row >= 0)
                Window.Host().RedrawRows(a->Row, a->Row);
        }
    }
    TGroupState& state = Window.PrepareState();
    if (Window.IsNewsgroup()) {
        if (state.CacheBox)
            state.CacheBox->Dirty = true;
    } else if (state.Folder) {
        state.Folder->Dirty = true;
    }
    return true;
}

int32_t FindGotoRow(const TArticleLists& Lists, int32_t From, TGotoKind Kind)
{
    auto fits = [Kind](const TArticle& a) {
        if (a.IsRead())
            return false;
        switch (Kind) {
        case TGotoKind::NextHiScore: return a.EffectiveScore() >= 9999;
        case TGotoKind::NextScore: return a.EffectiveScore() >= 1;
        case TGotoKind::NextNew: return !a.HasFlag(afOld);
        }
        return false;
    };
    // From = -1 starts at row 0. The clamp also keeps a lower value from turning into a huge
    // index, and the search does not wrap to the top.
    for (size_t r = size_t(std::max(From + 1, 0)); r < Lists.Rows.size(); ++r) {
        const TNode* n = Lists.Rows[r];
        if (const TAThread* t = AsThread(n)) {
            // A collapsed thread stands for its members.
            if (!t->Expanded)
                for (const TArticle* a : t->Articles)
                    if (fits(*a))
                        return int32_t(r);
            continue;
        }
        if (fits(*static_cast<const TArticle*>(n)))
            return int32_t(r);
    }
    return -1;
}

TKeypadMove KeypadMove(int32_t Digit, int32_t Focused, int32_t RowCount, int32_t Visible)
{
    TKeypadMove m;
    if (RowCount <= 0 && Digit != 4 && Digit != 6)
        return m;
    const int32_t last = RowCount - 1;
    // A page move keeps one row in common: 20 visible rows move 19. The minimum of 1 still moves
    // when Visible is 0 or 1.
    const int32_t page = std::max(Visible - 1, 1);
    auto to = [&](int32_t row) {
        m.Action = TKeypadAction::FocusRow;
        m.Row = std::clamp(row, 0, std::max(last, 0));
    };
    // No focus (-1) counts as row 0, except for digit 2, which then goes to row 0 instead of row
    // 1.
    const int32_t at = std::max(Focused, 0);
    switch (Digit) {
    case 1: to(last); break;
    case 7: to(0); break;
    case 2: to(Focused < 0 ? 0 : at + 1); break;
    case 8: to(at - 1); break;
    case 3: to(at + page); break;
    case 9: to(at - page); break;
    case 4: m.Action = TKeypadAction::PrevUnread; break;
    case 6: m.Action = TKeypadAction::NextUnread; break;
    case 5:
        if (Focused >= 0 && Focused < RowCount) {
            m.Action = TKeypadAction::ToggleOrRead;
            m.Row = Focused;
        }
        break;
    default: break;
    }
    return m;
}
