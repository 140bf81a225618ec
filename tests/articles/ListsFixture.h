#pragma once
// Shared pieces of the header-list tests: a host that records what the
// lists ask of the window, a builder of articles, and the settings the
// lists read, put back after each test.
#include "articles/ArticleLists.h"
#include "model/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TFakeHost : public IArticleListHost {
public:
    void SetItemCount(int32_t Count, bool KeepScroll) override { ItemCount = Count; }
    void SetSortIndicator(int32_t Column, TSortIndicator Indicator) override
    {
        SortIndicator = {Column, Indicator};
    }
    void FocusRow(int32_t Row) override
    {
        Focused = Row;
        Log.push_back("focus " + std::to_string(Row));
    }
    int32_t FocusedRow() override { return Focused; }
    void SetGauge(std::string_view Text, int32_t Position) override { Gauge = std::string(Text); }
    void ShowPanel1(std::string_view Text) override { Panel1 = std::string(Text); }
    void ShowPanel2(std::string_view Text) override { Panel2 = std::string(Text); }
    void SetFilterBoxText(std::string_view Text) override { FilterBox = std::string(Text); }
    void FilterBoxEntered(bool Threaded) override { Log.push_back(Threaded ? "enter threaded" : "enter"); }
    bool GotoArticle(TGotoKind Kind) override
    {
        static const char* names[] = {"hiscore", "score", "new"};
        Log.push_back(std::string("goto ") + names[int(Kind)]);
        if (GotoAnswers.empty())
            return false;
        const bool r = GotoAnswers.front();
        GotoAnswers.pop_front();
        return r;
    }
    void ScrollToArt(TArticle* Article) override { Log.push_back("scroll"); }
    void CheckAutoCollapse(TNode* Node) override
    {
        if (OnAutoCollapse)
            OnAutoCollapse();
    }
    TArticle* ReconstructTarget() override { return Target; }
    bool ReconstructingThread() override { return Reconstructing; }
    const TArticle* BatchCurrentArticle() override { return BatchCurrent; }
    TFilterDialogResult RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled, bool CumulativeEnabled) override
    {
        DialogRemoveEnabled = RemoveEnabled;
        if (EditCriteria)
            EditCriteria(Criteria);
        return DialogResult;
    }

    int32_t ItemCount = -1;
    std::pair<int32_t, TSortIndicator> SortIndicator{-1, TSortIndicator::Ascending};
    int32_t Focused = -1;
    std::string Gauge, Panel1, Panel2, FilterBox = "unset";
    std::vector<std::string> Log;
    std::deque<bool> GotoAnswers;
    std::function<void()> OnAutoCollapse;
    TArticle* Target = nullptr;
    bool Reconstructing = false;
    const TArticle* BatchCurrent = nullptr;
    std::function<void(TFilterCriteria&)> EditCriteria;
    TFilterDialogResult DialogResult = TFilterDialogResult::Cancel;
    bool DialogRemoveEnabled = false;
};

// One article as a test describes it.
struct TArt {
    TArt(std::string subject, std::string messageId = {}, std::string parentId = {},
         std::string from = "Poster", int32_t lines = 1000, double date = 0, int32_t score = 0,
         uint16_t flags = 0)
        : Subject(std::move(subject)), MessageId(std::move(messageId)), ParentId(std::move(parentId)),
          From(std::move(from)), Lines(lines), Date(date), Score(score), Flags(flags)
    {
    }
    std::string Subject;
    std::string MessageId;
    std::string ParentId;
    std::string From;
    int32_t Lines;
    double Date; // 0: the article's place in the list
    int32_t Score;
    uint16_t Flags;
};

constexpr uint16_t Flag(TArticleFlag f)
{
    return uint16_t(1u << f);
}

class ListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Settings;
        Settings.NewSubjectNewThread = false;
        Settings.IgnoreReWhenSorting = true;
        Settings.ThreadScoreOpt = 0;
        Settings.KeptScore = 8888;
        Lists.SortColumn = -1;
    }
    void TearDown() override { Settings = saved_; }

    // Appends an article; its date is its index unless given.
    TArticle* Add(const TArt& d)
    {
        auto a = Lists.NewArticle();
        a->SetSubject(d.Subject);
        a->SetMessageId(d.MessageId);
        a->SetParentId(d.ParentId);
        a->SetReferences(d.ParentId);
        a->SetFromName(d.From);
        a->Lines = d.Lines;
        a->Date = d.Date != 0 ? d.Date : double(Lists.Articles.size() + 1);
        a->Number = int32_t(Lists.Articles.size() + 1);
        a->Flags = d.Flags;
        a->SetScore(d.Score);
        Lists.Articles.push_back(std::move(a));
        return Lists.Articles.back().get();
    }

    void Thread(bool threaded = true, TFilterKind kind = fkNone)
    {
        Lists.ThreadArticles(false, threaded, false, kind);
    }

    // The rows as text: subject per row, members indented by depth, "+"
    // before a collapsed thread.
    std::vector<std::string> RowTexts() const
    {
        std::vector<std::string> out;
        for (const TNode* n : Lists.Rows) {
            const TAThread* t = AsThread(n);
            std::string s(size_t(n->Depth) * 2, ' ');
            if (t)
                s += t->Expanded ? "T " : "+ ";
            s += n->Subject();
            out.push_back(s);
        }
        return out;
    }

    TFakeHost Host;
    TArticleLists Lists{&Host};

private:
    TSettings saved_;
};
