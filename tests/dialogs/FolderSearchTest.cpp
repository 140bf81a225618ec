// The search in folders as a run of steps: the order it visits the ticked
// folders, the hits it makes, the options, and its end on patterns that
// match empty text.
#include "dialogs/FolderSearch.h"

#include "frame/FolderList.h"
#include "model/Article.h"
#include "model/Folder.h"
#include "model/Startup.h"
#include "platform/Stream.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct TMessage {
    std::string Subject;
    std::string Body;
    int32_t Lines = 1;
};

class FolderSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataDir = dir_.Path();
        std::filesystem::create_directories(dir_.Path() + "folders");
        ResetFolderList();
    }
    void TearDown() override { ResetFolderList(); }

    // Appends a folder to the registry holding the messages.
    void AddFolder(const std::string& name, const std::vector<TMessage>& messages)
    {
        auto info = std::make_unique<TFolderInfo>();
        info->Name = name;
        info->FileName = dir_.File("folders/" + name + ".mbx");
        info->Kind = mkFolder;
        Fill(*info, messages);
        FolderList.emplace_back(name, std::move(info));
    }
    static void Fill(const TFolderInfo& info, const std::vector<TMessage>& messages)
    {
        TFolder folder(info);
        for (const TMessage& m : messages) {
            TArticle a;
            a.SetSubject(m.Subject);
            a.SetFromName("");
            a.SetFromAddress("someone@example.com");
            a.Lines = m.Lines;
            const std::string text = "Subject: " + m.Subject + "\r\n\r\n" + m.Body;
            TMemoryStream s;
            s.WriteBuffer(text.data(), int64_t(text.size()));
            ASSERT_TRUE(folder.AppendMessage(a, &s, int32_t(text.size()), ""));
        }
    }
    void TickAll(TFolderSearch& search) { search.Ticked.assign(FolderList.size(), true); }
    // Steps to the end; the number of steps, capped.
    static int Run(TFolderSearch& search, int cap = 100000)
    {
        int steps = 0;
        while (search.Step() && ++steps < cap) {
        }
        return steps;
    }
    static std::vector<std::string> Folders(const TFolderSearch& search)
    {
        std::vector<std::string> out;
        for (const TSearchHit& h : search.Hits())
            if (out.empty() || out.back() != h.Folder)
                out.push_back(h.Folder);
        return out;
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
};

TEST_F(FolderSearchTest, VisitsTickedFoldersFromTheThirdAndWraps)
{
    Fill(*FolderList[0].second, {{"out", "needle in outbox"}});
    Fill(*FolderList[1].second, {{"sent", "needle in sent"}});
    AddFolder("Keep", {{"keep", "needle kept"}});
    AddFolder("Other", {{"other", "no match here"}, {"other 2", "a needle"}});
    TFolderSearch search;
    TickAll(search);
    search.Ticked[3] = false;
    ASSERT_EQ(search.Start("needle", {}), "");
    Run(search);
    EXPECT_TRUE(search.Finished());
    EXPECT_EQ(Folders(search), (std::vector<std::string>{"Keep", "Outbox", "Sent"}));
    EXPECT_EQ(search.GaugeText(), "3 hits found.");
    EXPECT_EQ(search.FolderCaption(), "");
    // The hit's place is 1-based in the stored text.
    const TSearchHit& h = search.Hits()[0];
    EXPECT_EQ(h.Subject, "keep");
    EXPECT_EQ(h.From, "someone@example.com");
    EXPECT_EQ(h.Pos, int32_t(std::string("Subject: keep\r\n\r\n").size() + 1));
    EXPECT_EQ(h.Length, 6);
    EXPECT_GE(h.Offset, 0);
}

TEST_F(FolderSearchTest, NothingTickedEndsAtOnce)
{
    AddFolder("Keep", {{"keep", "needle"}});
    TFolderSearch search;
    search.Ticked.assign(FolderList.size(), false);
    ASSERT_EQ(search.Start("needle", {}), "");
    EXPECT_FALSE(search.Running());
    EXPECT_EQ(search.GaugeText(), "0 hits found.");
}

TEST_F(FolderSearchTest, StoppedRunBeginsTheSameFolderAgainAndEndsBeforeIt)
{
    AddFolder("A", {{"a", "word"}});
    AddFolder("B", {{"b1", "word"}, {"b2", "word"}, {"b3", "word"}});
    AddFolder("C", {{"c", "word"}});
    TFolderSearch search;
    TickAll(search);
    ASSERT_EQ(search.Start("word", {}), "");
    // A's message, then into B.
    while (search.CurrentFolder() != "B" || search.Hits().size() < 2)
        ASSERT_TRUE(search.Step());
    search.Stop();
    EXPECT_EQ(search.GaugeText(), "Stopped");
    EXPECT_FALSE(search.Step());
    ASSERT_EQ(search.Start("word", {}), "");
    EXPECT_TRUE(search.Hits().empty());
    Run(search);
    EXPECT_EQ(Folders(search), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(search.Hits().size(), 5u);
}

TEST_F(FolderSearchTest, Options)
{
    struct TCase {
        const char* Name;
        TSearchOptions Options;
        const char* Pattern;
        std::vector<TMessage> Messages;
        std::vector<int32_t> Positions; // of the hits, in order
    };
    const std::string head = "Subject: s\r\n\r\n";
    const int32_t base = int32_t(head.size());
    const std::vector<TCase> cases = {
        {"three matches", {}, "ab", {{"s", "ab ab ab"}}, {base + 1, base + 4, base + 7}},
        {"one per message", {true, true, false}, "ab", {{"s", "ab ab ab"}}, {base + 1}},
        {"caseless by default", {}, "AB", {{"s", "ab"}}, {base + 1}},
        {"case sensitive", {true, false, true}, "AB", {{"s", "ab AB"}}, {base + 4}},
        {"1000 lines skipped", {}, "ab", {{"s", "ab", 1000}, {"s", "ab", 999}}, {base + 1}},
        {"large searched when asked", {false, false, false}, "ab", {{"s", "ab", 1000}}, {base + 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetFolderList();
        std::filesystem::remove_all(dir_.Path() + "folders");
        std::filesystem::create_directories(dir_.Path() + "folders");
        AddFolder("F", c.Messages);
        TFolderSearch search;
        TickAll(search);
        ASSERT_EQ(search.Start(c.Pattern, c.Options), "");
        Run(search);
        std::vector<int32_t> got;
        for (const TSearchHit& h : search.Hits())
            got.push_back(h.Pos);
        EXPECT_EQ(got, c.Positions);
    }
}

TEST_F(FolderSearchTest, CaseChoiceRecompilesTheSamePattern)
{
    AddFolder("F", {{"s", "Word word"}});
    TFolderSearch search;
    TickAll(search);
    ASSERT_EQ(search.Start("word", {}), "");
    Run(search);
    EXPECT_EQ(search.Hits().size(), 2u);
    ASSERT_EQ(search.Start("word", {true, false, true}), "");
    Run(search);
    EXPECT_EQ(search.Hits().size(), 1u);
}

TEST_F(FolderSearchTest, PatternsMatchingEmptyTextEnd)
{
    AddFolder("F", {{"s", std::string(5000, 'a') + "bbb"}, {"t", ""}});
    for (const char* pattern : {"a*", "^", "", "(?=b)", "x*"}) {
        SCOPED_TRACE(pattern);
        TFolderSearch search;
        TickAll(search);
        ASSERT_EQ(search.Start(pattern, {}), "");
        const int steps = Run(search);
        EXPECT_LT(steps, 100);
        EXPECT_TRUE(search.Finished());
        EXPECT_LE(search.Hits().size(), size_t(2 * TFolderSearch::kMaxHitsPerMessage));
        EXPECT_FALSE(search.Hits().empty());
    }
}

TEST_F(FolderSearchTest, BadPatternRunsNothing)
{
    AddFolder("F", {{"s", "x"}});
    TFolderSearch search;
    TickAll(search);
    EXPECT_NE(search.Start("(", {}), "");
    EXPECT_FALSE(search.Running());
    EXPECT_FALSE(search.Step());
}

TEST_F(FolderSearchTest, FolderChangedOrGoneMeanwhile)
{
    AddFolder("A", {{"a", "word"}, {"a2", "word"}});
    AddFolder("B", {{"b", "word"}});
    TFolderSearch search;
    TickAll(search);
    ASSERT_EQ(search.Start("word", {}), "");
    ASSERT_TRUE(search.Step()); // A's first message
    ASSERT_EQ(search.CurrentFolder(), "A");
    // A message appended under the run: A's index is read again.
    Fill(*FolderList[2].second, {{"a3", "word"}});
    Run(search);
    EXPECT_TRUE(search.Finished());
    EXPECT_GE(search.Hits().size(), 3u);

    // The last folder searched was removed before the next start.
    const std::string last = search.CurrentFolder();
    ASSERT_FALSE(last.empty());
    for (size_t i = 0; i < FolderList.size(); ++i)
        if (FolderList[i].first == last) {
            FolderList.erase(FolderList.begin() + ptrdiff_t(i));
            break;
        }
    search.Ticked.assign(FolderList.size(), true);
    ASSERT_EQ(search.Start("word", {}), "");
    Run(search);
    EXPECT_TRUE(search.Finished());
    for (const TSearchHit& h : search.Hits())
        EXPECT_NE(h.Folder, last);
}

} // namespace
