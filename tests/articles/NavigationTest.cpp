/*
 * Checks how a goto command picks an article, how that pick becomes a plan for the window, and how
 * the history of visited nodes behaves. Build turns short strings of marks into articles and
 * threads and lays them out as top-level entries and rows, the two lists TNavigator works on.
 * Articles are also registered by name, so the tests can write starting points and results as
 * letters. Build appends without clearing, so each test calls it once, before any search.
 */
#include "articles/Navigation.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using A = TGotoAction;

// A list built from its top-level entries: one name is a lone article,
// several are a thread's members (or one member, when the entry is marked
// collapsed). A name is upper-case, followed by its marks: "r" read, "o"
// from the cache, "+N" score, ".N" depth, "q" queued.
class Nav : public ::testing::Test {
protected:
    // The collapsed list may be shorter than top; entries beyond its end count as expanded.
    void Build(const std::vector<std::vector<std::string>>& top, const std::vector<bool>& collapsed = {})
    {
        for (size_t i = 0; i < top.size(); ++i) {
            const auto& entry = top[i];
            // A single name marked collapsed falls through and becomes a thread with one member.
            if (entry.size() == 1 && !(i < collapsed.size() && collapsed[i])) {
                TArticle* a = Make(entry[0]);
                a->ListIndex = int32_t(TopLevel.size());
                TopLevel.push_back(a);
                continue;
            }
            auto t = std::make_unique<TAThread>();
            t->Expanded = !(i < collapsed.size() && collapsed[i]);
            for (const auto& m : entry)
                t->AddMember(Make(m));
            // Called after the members are added, so that their read marks can count towards the
            // thread's state.
            t->UpdateReadState();
            t->ListIndex = int32_t(TopLevel.size());
            TopLevel.push_back(t.get());
            threads_.push_back(std::move(t));
        }
        // Rows are numbered in display order: {A}, {B, C} gives A row 0, the thread row 1, B row 2
        // and C row 3. Members of a collapsed thread get no row here.
        for (TNode* n : TopLevel) {
            n->Row = int32_t(Rows.size());
            Rows.push_back(n);
            if (auto* t = dynamic_cast<TAThread*>(n); t && t->Expanded)
                for (TArticle* m : t->Articles) {
                    m->Row = int32_t(Rows.size());
                    Rows.push_back(m);
                }
        }
    }
    // Parses one entry, for example "Jrq" into a read, queued article named J. The article is
    // owned by articles_, and the returned pointer stays valid when that vector grows because only
    // the unique_ptr moves.
    TArticle* Make(const std::string& marks)
    {
        auto a = std::make_unique<TArticle>();
        std::string name;
        size_t i = 0;
        // The name ends at the first lower-case letter or punctuation mark; digits still belong to
        // it.
        while (i < marks.size() && std::isalnum(uint8_t(marks[i])) && !std::islower(uint8_t(marks[i])))
            name += marks[i++];
        for (; i < marks.size(); ++i) {
            char c = marks[i];
            if (c == 'r')
                a->SetRead(true);
            else if (c == 'o')
                a->SetFlag(afOld, true);
            else if (c == 'q')
                a->QueuePos = int32_t(queue_.size());
            else if (c == '+' || c == '.') {
                size_t end = i + 1;
                while (end < marks.size() && std::isdigit(uint8_t(marks[end])))
                    ++end;
                int v = std::stoi(marks.substr(i + 1, end - i - 1));
                if (c == '+')
                    a->SetScore(v);
                else
                    a->Depth = v;
                // Stops on the last digit because the loop's own increment steps past it. For
                // "H+9999", i goes from 1 to 5 and the score is 9999.
                i = end - 1;
            }
        }
        a->SetSubject(name);
        // The "q" mark set QueuePos to the queue's size, which is the index this push fills.
        // Articles without the mark are left out as long as QueuePos starts negative.
        if (a->QueuePos >= 0)
            queue_.push_back(a.get());
        byName_[name] = a.get();
        articles_.push_back(std::move(a));
        return articles_.back().get();
    }
    std::string Go(A action, const std::string& from, const std::string& viewed = {})
    {
        TNavigator nav(TopLevel, Rows);
        // The count test keeps a start such as "T1" from inserting a null entry into the map.
        TNode* start = byName_.count(from) ? static_cast<TNode*>(byName_[from]) : nullptr;
        // "T1" stands for TopLevel[1], which lets a test start from a thread's row instead of an
        // article.
        if (!start && from.rfind("T", 0) == 0)
            start = TopLevel[size_t(std::stoi(from.substr(1)))];
        TArticle* v = viewed.empty() ? nullptr : byName_[viewed];
        TArticle* found = nav.Find(action, start, v, queue_);
        return found ? std::string(found->Subject()) : "-";
    }

    // These hold plain pointers; the articles and threads belong to the two vectors below.
    TNodeList TopLevel, Rows;
    std::vector<std::unique_ptr<TArticle>> articles_;
    std::vector<std::unique_ptr<TAThread>> threads_;
    std::vector<TArticle*> queue_;
    std::map<std::string, TArticle*> byName_;
};

TEST_F(Nav, RulesOfTheGotoActions)
{
    // A  [B C D]  E  [F G]  H
    Build({{"A"}, {"B", "Cr.1", "D.1"}, {"Eo"}, {"Fr", "Gr.1"}, {"H+9999"}});
    struct Case {
        A action;
        const char* from;
        const char* want;
    };
    // From B the next unread is D because C is read. From D the next new one is H, since E came
    // from the cache and F and G are read. From E the next thread is H as well, past the fully
    // read F and G.
    const Case cases[] = {
        {A::Next, "A", "B"},       {A::Next, "B", "C"},        {A::Next, "D", "E"},
        {A::Next, "H", "-"},       {A::Prev, "E", "D"},        {A::Prev, "B", "A"},
        {A::Prev, "A", "-"},       {A::Next, "T1", "B"},       {A::Prev, "T1", "A"},
        {A::NextUnread, "B", "D"}, {A::NextUnread, "E", "H"},  {A::PrevUnread, "H", "E"},
        {A::NextNew, "A", "B"},    {A::NextNew, "D", "H"},     {A::NextThread, "A", "B"},
        {A::NextThread, "B", "E"}, {A::NextThread, "E", "H"},  {A::PrevThread, "H", "E"},
        {A::PrevThread, "E", "B"}, {A::NextHiScore, "A", "H"}, {A::NextScore, "A", "H"},
        {A::NextUnread, "H", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Go(c.action, c.from), c.want) << int(c.action) << " from " << c.from;
}

TEST_F(Nav, SkipDownQueueAndScoreScan)
{
    // [A B.1 C.2 D.1]  E  [-F+1 G]  H+1  Iq  Jrq  Kq
    Build({{"A", "B.1", "C.2", "D.1"}, {"E"}, {"F", "G.1"}, {"H+1"}, {"Iq"}, {"Jrq"}, {"Kq"}},
          {false, false, true});
    // B has depth 1, so SkipDown passes C at depth 2 and stops at D, again depth 1. SkipDownOut
    // also passes D and reaches E at depth 0.
    EXPECT_EQ(Go(A::SkipDown, "B", "B"), "D") << "the replies below B are skipped";
    EXPECT_EQ(Go(A::SkipDown, "A"), "B") << "no viewed article: no depth limit";
    EXPECT_EQ(Go(A::SkipDownOut, "B", "B"), "E") << "the current level and below are skipped";
    // J is queued too but already read, and K comes after I.
    EXPECT_EQ(Go(A::NextQueue, "A"), "I") << "the first unread queued article";
    EXPECT_EQ(Go(A::ScanScore, "E"), "H");
    // T2 is the collapsed thread of F and G, so the row after it is H, the only article here with
    // a score.
    EXPECT_EQ(Go(A::ScanScore, "T2"), "H") << "from a collapsed thread row the next row is examined first";
}

TEST_F(Nav, PlanAroundTheRule)
{
    Build({{"A"}, {"B", "C.1"}, {"D"}});
    TNavigator nav(TopLevel, Rows);
    TGotoContext ctx;
    // Row 0 is A, so Next should find B, the first member of the following thread.
    ctx.FocusedRow = 0;

    TGotoPlan p = PlanGoto(nav, Rows, A::Next, ctx);
    EXPECT_TRUE(p.Read && p.SwitchView && p.ScrollToFound);
    EXPECT_EQ(p.Found, byName_["B"]);

    ctx.ScrollLock = true;
    p = PlanGoto(nav, Rows, A::Next, ctx);
    EXPECT_FALSE(p.Read) << "move without reading";
    EXPECT_TRUE(p.ScrollToFound);

    // Resets the scroll lock and the focused row. With the viewer focused the search starts from
    // the viewed article, and D is the last one.
    ctx = {};
    ctx.Focus = TGotoContext::Viewer;
    ctx.Viewed = byName_["D"];
    p = PlanGoto(nav, Rows, A::NextUnread, ctx);
    EXPECT_TRUE(p.Beep && p.SwitchView) << "nothing further: a beep, and the list";

    // The viewer keeps the focus from the step above. C ends its thread, so going on to D would
    // leave the thread.
    ctx.Viewed = byName_["C"];
    ctx.FullScreen = true;
    ctx.SwitchViewAtThreadEnd = true;
    p = PlanGoto(nav, Rows, A::Next, ctx);
    EXPECT_TRUE(p.SwitchView && p.CheckAutoCollapse && !p.Result) << "the end of a thread in full screen";

    ctx.Fetching = true;
    EXPECT_FALSE(PlanGoto(nav, Rows, A::Next, ctx).Result);
}

TEST_F(Nav, History)
{
    Build({{"A"}, {"B"}, {"C"}, {"D"}});
    THistory h;
    std::vector<std::string> selected;
    // Records the nodes the history moves to, so the order of the Back steps can be checked.
    h.OnSelect = [&](TNode* n) { selected.emplace_back(n->Subject()); };
    EXPECT_FALSE(h.Back()) << "nothing to go back to";
    for (const char* n : {"A", "B", "B", "C"})
        h.Add(byName_[n]);
    EXPECT_EQ(h.Entries.size(), 3u) << "the current entry is not added again";
    EXPECT_TRUE(h.Back());
    EXPECT_TRUE(h.Back());
    EXPECT_FALSE(h.Back());
    EXPECT_EQ(selected, (std::vector<std::string>{"B", "A"}));
    // Two steps back made A the current entry, so adding D there drops B and C.
    h.Add(byName_["D"]);
    EXPECT_EQ(h.Entries, (std::vector<TNode*>{byName_["A"], byName_["D"]})) << "forward entries go";
    EXPECT_FALSE(h.CanForward());

    h.Clear();
    // Alternating the names keeps each add different from the current entry, so none is ignored as
    // a repeat. The menus still list at most ten items.
    for (int i = 0; i < 30; ++i)
        h.Add(byName_[i % 2 ? "A" : "B"]);
    EXPECT_EQ(h.BackItems().size(), 10u);
    h.Select(5);
    EXPECT_EQ(h.ForwardItems().size(), 10u);
    // With entry 5 current, the five before it are listed nearest first.
    EXPECT_EQ(h.BackItems(), (std::vector<int32_t>{4, 3, 2, 1, 0}));
}

TEST_F(Nav, HistoryForgetsFreedRecords)
{
    Build({{"A"}, {"B"}, {"C"}, {"D"}});
    THistory h;
    for (const char* n : {"A", "B", "A", "C", "D"})
        h.Add(byName_[n]);
    h.Select(3); // C
    // A B A C D without B and C leaves A A D, and the equal neighbours join into A D. The current
    // entry was C; the nearest one kept before it is the second A, now index 0.
    h.Forget({byName_["B"], byName_["C"]});
    EXPECT_EQ(h.Entries, (std::vector<TNode*>{byName_["A"], byName_["D"]}))
        << "neighbours that became equal join";
    EXPECT_EQ(h.Current, 0) << "the current entry moves to the nearest one kept before it";
    // With no entry left there is no current one, which Current shows as -1.
    h.Forget({byName_["A"], byName_["D"]});
    EXPECT_TRUE(h.Entries.empty());
    EXPECT_EQ(h.Current, -1);
    EXPECT_EQ(HistoryCaption(byName_["A"]), ":\tA");
}

} // namespace
