#pragma once
// Shared pieces of the header-list tests: a builder of articles, and the
// settings the lists read, put back after each test.
#include "articles/ArticleLists.h"
#include "model/Settings.h"
#include "tests/articles/RecordingHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

    TRecordingHost Host;
    TArticleLists Lists{&Host};

private:
    TSettings saved_;
};
