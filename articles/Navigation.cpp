#include "articles/Navigation.h"

#include <algorithm>
#include <climits>

TAThread* TNavigator::PlacedThread(const TArticle* A) const
{
    TAThread* t = A ? A->Thread : nullptr;
    if (!t || t->ListIndex < 0 || size_t(t->ListIndex) >= top_.size() || top_[size_t(t->ListIndex)] != t)
        return nullptr;
    return t;
}

TNavPosition TNavigator::AtNode(TNode* Node) const
{
    TNavPosition p;
    if (auto* t = dynamic_cast<TAThread*>(Node)) {
        p.T = t;
    } else if (auto* a = dynamic_cast<TArticle*>(Node)) {
        p.A = a;
        p.T = PlacedThread(a);
    }
    return p;
}

void TNavigator::StepTop(TNavPosition& P, int D, bool First) const
{
    TNode* from = P.T ? static_cast<TNode*>(P.T) : static_cast<TNode*>(P.A);
    int64_t i = (from ? int64_t(from->ListIndex) : -1) + D;
    P = {};
    if (!from || i < 0 || i >= int64_t(top_.size()))
        return;
    TNode* n = top_[size_t(i)];
    if (auto* t = dynamic_cast<TAThread*>(n)) {
        P.T = t;
        if (!t->Articles.empty())
            P.A = First ? t->Articles.front() : t->Articles.back();
        if (!P.A) // an empty thread: stepping goes on past it
            StepTop(P, D, First);
    } else {
        P.A = static_cast<TArticle*>(n);
    }
}

void TNavigator::Step(TNavPosition& P, int D) const
{
    if (!P.A) {
        if (!P.T) {
            return;
        } else if (D < 0) {
            StepTop(P, -1, false);
        } else if (!P.T->Articles.empty()) {
            P.A = P.T->Articles.front();
        } else {
            StepTop(P, D, true);
        }
        return;
    }
    if (!P.T) {
        StepTop(P, D, D > 0);
        return;
    }
    int64_t i = int64_t(P.A->ListIndex) + D;
    if (i >= 0 && i < int64_t(P.T->Articles.size()) && P.T->Articles[size_t(i)] != P.A)
        P.A = P.T->Articles[size_t(i)];
    else
        StepTop(P, D, D > 0);
}

TArticle* TNavigator::Find(TGotoAction Action, TNode* Start, const TArticle* Viewed,
                           const std::vector<TArticle*>& Queue) const
{
    TNavPosition p = AtNode(Start);
    const bool back =
        Action == TGotoAction::Prev || Action == TGotoAction::PrevUnread || Action == TGotoAction::PrevThread;
    const int d = back ? -1 : 1;
    const int32_t depth = Viewed ? Viewed->Depth : INT32_MAX;
    // Each step moves to another article or ends; the bound only guards
    // against a damaged list.
    const size_t bound = 4 * (rows_.size() + top_.size()) + 16;

    auto stepUntil = [&](auto skip) -> TArticle* {
        for (size_t n = 0; n < bound; ++n) {
            Step(p, d);
            if (!p.A)
                return nullptr;
            if (!skip(*p.A))
                return p.A;
        }
        return nullptr;
    };
    auto firstUnreadInThread = [&]() -> TArticle* {
        for (TArticle* m : p.T->Articles)
            if (m && !m->IsRead())
                return m;
        return nullptr;
    };

    switch (Action) {
    case TGotoAction::Forward:
    case TGotoAction::Back: return nullptr;
    case TGotoAction::Next:
    case TGotoAction::Prev: return stepUntil([](const TArticle&) { return false; });
    case TGotoAction::NextUnread:
    case TGotoAction::PrevUnread: return stepUntil([](const TArticle& a) { return a.IsRead(); });
    case TGotoAction::NextNew:
        return stepUntil([](const TArticle& a) { return a.IsRead() || a.HasFlag(afOld); });
    case TGotoAction::NextThread:
    case TGotoAction::PrevThread:
        for (size_t n = 0; n < bound; ++n) {
            StepTop(p, d, true);
            if (!p.A)
                return nullptr;
            if (!p.T) {
                if (!p.A->IsRead())
                    return p.A;
            } else if (!p.T->IsRead()) {
                if (TArticle* a = firstUnreadInThread())
                    return a;
            }
        }
        return nullptr;
    case TGotoAction::NextQueue: {
        std::vector<TArticle*> q(Queue);
        std::stable_sort(q.begin(), q.end(),
                         [](const TArticle* x, const TArticle* y) { return x->QueuePos < y->QueuePos; });
        for (TArticle* a : q)
            if (a && a->Row >= 0 && !a->IsRead())
                return a;
        return nullptr;
    }
    case TGotoAction::SkipDown:
        return stepUntil([&](const TArticle& a) { return a.IsRead() || (a.Depth > 1 && a.Depth > depth); });
    case TGotoAction::SkipDownOut:
        return stepUntil([&](const TArticle& a) { return a.IsRead() || (a.Depth != 0 && a.Depth >= depth); });
    case TGotoAction::NextHiScore:
        return stepUntil([](const TArticle& a) { return a.IsRead() || a.EffectiveScore() < kTopScore; });
    case TGotoAction::NextScore:
        return stepUntil([](const TArticle& a) { return a.IsRead() || a.EffectiveScore() < 1; });
    case TGotoAction::ScanScore: {
        auto low = [](const TArticle& a) { return a.EffectiveScore() < 1; };
        if (p.T && !p.A) {
            // From a thread row: the next row's article is examined first.
            int32_t row = Start ? Start->Row : -1;
            if (row < 0 || size_t(row) + 1 >= rows_.size())
                return nullptr;
            p = AtNode(rows_[size_t(row) + 1]);
            if (p.T && !p.A && !p.T->Articles.empty())
                p.A = p.T->Articles.front();
            if (!p.A)
                return nullptr;
            if (!low(*p.A))
                return p.A;
        }
        return stepUntil(low);
    }
    }
    return nullptr;
}

TGotoPlan PlanGoto(const TNavigator& Nav, const TNodeList& Rows, TGotoAction Action, const TGotoContext& Ctx)
{
    TGotoPlan plan;
    if (Ctx.Fetching)
        return plan;
    TGotoContext::TPane focus = Ctx.Focus;
    if (Ctx.Interactive && focus == TGotoContext::Filter) {
        focus = Ctx.ListShown ? TGotoContext::List : TGotoContext::Viewer;
        plan.FocusFirst = focus;
    }

    TNode* start = nullptr;
    if (focus == TGotoContext::Viewer && Ctx.Viewed) {
        start = Ctx.Viewed;
        plan.ShowActive = Ctx.Viewed->Row < 0;
    }
    if (!start && Ctx.FocusedRow >= 0 && size_t(Ctx.FocusedRow) < Rows.size())
        start = Rows[size_t(Ctx.FocusedRow)];
    if (!start)
        return plan;

    TNavPosition at = Nav.AtNode(start);
    if (Ctx.SwitchViewAtThreadEnd && at.A && at.T && Ctx.FullScreen && Ctx.ViewerShown &&
        (Action == TGotoAction::Next || Action == TGotoAction::NextUnread)) {
        bool lastRow = start->Row >= 0 && size_t(start->Row) + 1 == Rows.size();
        if (lastRow || at.T->Articles.empty() || at.T->Articles.back() == at.A) {
            plan.SwitchView = true;
            plan.CheckAutoCollapse = true;
            return plan;
        }
    }

    TArticle* found = Ctx.NothingToFind ? nullptr : Nav.Find(Action, start, Ctx.Viewed, Ctx.Queue);
    plan.Found = found;
    plan.Result = found != nullptr;
    if (Ctx.Interactive && Action != TGotoAction::ScanScore) {
        if (found) {
            plan.ScrollToFound = true;
            if (focus == TGotoContext::List && Ctx.ScrollLock) {
                if (found->Depth == 0) {
                    plan.CheckAutoCollapse = true;
                    plan.CollapseNode = found;
                }
            } else {
                plan.SwitchView = focus == TGotoContext::List;
                plan.Read = true;
            }
        } else {
            plan.Beep = true;
            plan.SwitchView = focus == TGotoContext::Viewer;
        }
    } else if (found) {
        if (found->Thread && !found->Thread->Expanded)
            plan.FocusNode = found->Thread;
        else
            plan.ScrollToFound = true;
    }
    return plan;
}

// ---- THistory

void THistory::Changed()
{
    if (OnChanged)
        OnChanged();
}

void THistory::Add(TNode* Node)
{
    if (!Node)
        return;
    if (Current >= 0 && size_t(Current) < Entries.size() && Entries[size_t(Current)] == Node)
        return;
    Entries.resize(size_t(Current + 1));
    Entries.push_back(Node);
    Current = int32_t(Entries.size()) - 1;
    Changed();
}

bool THistory::Back()
{
    if (Current <= 0)
        return false;
    --Current;
    Changed();
    if (OnSelect)
        OnSelect(Entries[size_t(Current)]);
    return true;
}

bool THistory::Forward()
{
    if (Current + 1 >= int32_t(Entries.size()))
        return false;
    ++Current;
    Changed();
    if (OnSelect)
        OnSelect(Entries[size_t(Current)]);
    return true;
}

void THistory::Reselect()
{
    if (Current >= 0 && size_t(Current) < Entries.size() && OnSelect)
        OnSelect(Entries[size_t(Current)]);
}

void THistory::Clear()
{
    Entries.clear();
    Current = -1;
    Changed();
}

void THistory::Select(int32_t Index)
{
    if (Index < 0 || size_t(Index) >= Entries.size())
        return;
    Current = Index;
    Changed();
    if (OnSelect)
        OnSelect(Entries[size_t(Current)]);
}

void THistory::Forget(const std::unordered_set<const TNode*>& Freed)
{
    if (Freed.empty() || Entries.empty())
        return;
    std::vector<TNode*> kept;
    int32_t current = -1;
    for (size_t i = 0; i < Entries.size(); ++i) {
        TNode* n = Entries[i];
        if (!Freed.count(n) && (kept.empty() || kept.back() != n))
            kept.push_back(n);
        if (int32_t(i) == Current)
            current = int32_t(kept.size()) - 1;
    }
    if (current < 0 && !kept.empty())
        current = 0;
    bool changed = kept.size() != Entries.size() || current != Current;
    Entries = std::move(kept);
    Current = current;
    if (changed)
        Changed();
}

std::vector<int32_t> THistory::BackItems() const
{
    std::vector<int32_t> r;
    for (int32_t i = Current - 1; i >= 0 && int32_t(r.size()) < kMenuItems; --i)
        r.push_back(i);
    return r;
}

std::vector<int32_t> THistory::ForwardItems() const
{
    std::vector<int32_t> r;
    for (int32_t i = Current + 1; i < int32_t(Entries.size()) && int32_t(r.size()) < kMenuItems; ++i)
        r.push_back(i);
    return r;
}

std::string HistoryCaption(const TNode* Node)
{
    std::string s;
    if (auto* a = dynamic_cast<const TArticle*>(Node)) {
        s = std::string(a->FromName().empty() ? a->FromAddress() : a->FromName());
    }
    s += ":\t";
    if (Node)
        s += Node->Subject();
    return s;
}
