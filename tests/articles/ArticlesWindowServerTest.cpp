// The whole road against INN: a group posted with threads, replies, a reply
// to the user's own post, a killed poster, an excessive cross-post, a scored
// subject and a three-part binary is downloaded, killed, scored, threaded,
// marked and committed; a second open fetches only the new articles.
#include "model/Ranges.h"
#include "model/Startup.h"
#include "scoring/Plonker.h"
#include "scoring/ScoreFile.h"
#include "tests/articles/WindowFixture.h"
#include "tests/servers/InnPoster.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The group goes into two lists: AllGroups owns the object, while Subscribed holds only a bare
// pointer to it. That pointer has to be taken before the move, since g is empty afterwards.
// SubscribedChanged comes last, when both lists already hold the group.
TGrpInfo* Subscribe(TGroupsModel& groups, const std::string& name)
{
    auto g = std::make_unique<TGrpInfo>();
    g->Name = name;
    g->SetSubState(gsSubscribed);
    TGrpInfo* raw = g.get();
    groups.AllGroups.push_back(std::move(g));
    groups.Subscribed.push_back(raw);
    groups.SubscribedChanged();
    return raw;
}

TEST(ArticlesWindowServer, DownloadKillScoreThreadMarkCommitAndReopen)
{
    REQUIRE_NNTP();
    EnsureStartup();
    const std::string name = TTestServers::NewGroup("dovra.test.mainroad");
    const std::string other1 = TTestServers::NewGroup("dovra.test.mainroad.x");
    const std::string other2 = TTestServers::NewGroup("dovra.test.mainroad.y");
    ASSERT_FALSE(name.empty());
    ASSERT_FALSE(other1.empty());
    ASSERT_FALSE(other2.empty());

    // The tag is the part of the group name after the last dot, so a name ending in ".abc" gives
    // "abc". Every Message-ID below carries it, because a news server refuses an id it has already
    // seen.
    const std::string tag = name.substr(name.rfind('.') + 1);
    auto id = [&](const std::string& local) { return "<" + local + "." + tag + "@mainroad.dovra.test>"; };
    // The middle piece "dvtok1" is the same text that profile.ID.IDToken gets further down. The
    // checks on article e rely on it: a reply to this id has to count as a reply to the user.
    const std::string ownId = "<7f3e.dvtok1." + tag + "@mainroad.dovra.test>";
    TInnPoster inn;
    struct {
        std::string groups, from, subject, id, refs;
    } posts[] = {
        {name, "Alice <alice@a.example>", "Road works", id("a"), ""},
        {name, "Bob <bob@b.example>", "Re: Road works", id("b"), id("a")},
        {name, "Carol <carol@c.example>", "Re: Road works", id("c"), id("a") + " " + id("b")},
        {name, "Me <me@m.example>", "My question", ownId, ""},
        {name, "Dan <dan@d.example>", "Re: My question", id("e"), ownId},
        {name, "Spammer <spam@s.example>", "Buy now", id("s"), ""},
        {name + "," + other1 + "," + other2, "Xavier <x@x.example>", "Everywhere", id("x3"), ""},
        {name + "," + other1, "Yan <y@y.example>", "Two places", id("x2"), ""},
        {name, "Eve <eve@e.example>", "Something important", id("i"), ""},
        {name, "Bin <bin@b.example>", "pics.zip (1/3)", id("p1"), ""},
        {name, "Bin <bin@b.example>", "pics.zip (2/3)", id("p2"), ""},
        {name, "Bin <bin@b.example>", "pics.zip (3/3)", id("p3"), ""},
    };
    for (const auto& p : posts)
        ASSERT_TRUE(inn.Post(p.groups, p.from, p.subject, p.id, p.refs)) << p.subject;
    // Posting and filing are separate steps on the server, so the test waits until all twelve can
    // be counted. All of them name this group, including the two cross-posts.
    ASSERT_TRUE(WaitUntil([&] { return inn.Count(name) >= 12; }, 20000));

    TTempDir dir;
    DataDir = dir.Path();
    std::filesystem::create_directories(dir.Path() + "data");
    Settings = TSettings();
    Settings.StorageExp = 0;
    // The limit counts as soon as it is reached: x3 names three groups and must be killed, x2
    // names two and must stay.
    Settings.MaxXPostKill = 3;
    Settings.MultiPartThreading = true;
    Settings.ReplyNotify = 1;
    dir.Write("ding.wav", "RIFF");
    Settings.GotReplySound = dir.File("ding.wav");
    // The section header is a pattern for group names that begin with "dovra.test.". The doubled
    // backslashes reach the file as single ones and make the dots literal.
    dir.Write("score.ini", "[^dovra\\.test\\.]\r\nScore: 100\r\nSubject: important\r\n");
    TScoreSectionList sections;
    ASSERT_TRUE(LoadScoreFile(sections, dir.File("score.ini")));
    TPlonker plonker(dir.File("plonker.ini"));
    plonker.Add("Spammer", "spam@s.example", 0, false);
    TFakeBoxes boxes;
    TRecordingSound sound;

    TProfile profile;
    profile.Alias = "inn";
    profile.Host = TTestServers::NntpHost();
    profile.Port = TTestServers::NntpPort();
    profile.ID.IDToken = "dvtok1";
    TGroupsModel groups(nullptr);
    TServerNewsrcLink newsrc;
    TServerNewsrcAttachment attached(newsrc, groups);
    TGrpInfo* group = Subscribe(groups, name);
    group->SetStorageMode(smHeaders);
    TGrpInfo* x1 = Subscribe(groups, other1);
    // No window is opened on other1, so its article range is filled in by hand. Its ReadRanges are
    // checked once x2 has been marked read from the main group.
    x1->Low = 1;
    x1->High = 100;
    TConnectionPool pool;
    TRecordingHost host;

    // Each call builds a fresh window model and hands it the pool, score sections and plonker
    // before doConnect starts the download. The result is true once the connection has been given
    // back within the time limit.
    auto open = [&](std::unique_ptr<TArticlesWindowModel>& m) {
        m = std::make_unique<TArticlesWindowModel>(&host);
        m->SetPool(&pool);
        m->SetScoreSections(&sections);
        m->SetPlonker(&plonker);
        m->doConnect(&newsrc, profile, *group, omNew);
        return WaitUntil([&] { return !m->ConnectionHeld(); }, 20000);
    };
    auto byId = [](TArticlesWindowModel& m, const std::string& messageId) -> TArticle* {
        for (auto& a : m.Lists().Articles)
            if (a->MessageId() == messageId)
                return a.get();
        return nullptr;
    };

    // Declared after everything it points to, the model is destroyed first, even when a failed
    // ASSERT leaves the test early.
    std::unique_ptr<TArticlesWindowModel> model;
    ASSERT_TRUE(open(model));
    EXPECT_TRUE(boxes.Errors().empty());
    // Received counts the killed articles too: twelve arrive, s and x3 are killed, ten reach the
    // list.
    EXPECT_EQ(model->Download().Received(), 12);
    EXPECT_EQ(model->Download().KilledCount(), 2);
    EXPECT_EQ(model->Lists().Articles.size(), 10u);
    EXPECT_EQ(byId(*model, id("s")), nullptr);
    EXPECT_EQ(byId(*model, id("x3")), nullptr);
    ASSERT_NE(byId(*model, id("x2")), nullptr);
    // For a cross-post the text begins with the other group, a colon and the article's number
    // there. The number is cut out of it further down.
    EXPECT_EQ(byId(*model, id("x2"))->Newsgroups().substr(0, other1.size() + 1), other1 + ":");
    EXPECT_EQ(byId(*model, id("i"))->Score(), 100);
    EXPECT_TRUE(byId(*model, id("e"))->HasFlag(afForceTop));
    EXPECT_TRUE(model->Download().ReplyToMeSeen());
    EXPECT_EQ(sound.Played.size(), 1u);

    // Threads: the discussion of three, the question and its reply, the
    // complete set of three parts.
    TArticle* a = byId(*model, id("a"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->Thread, nullptr);
    EXPECT_EQ(a->Thread->Articles.size(), 3u);
    // Depth starts at 1 for the root: a is 1, its reply b is 2, and c, which answers b, is 3.
    EXPECT_EQ(byId(*model, id("c"))->Depth, 3);
    ASSERT_NE(byId(*model, id("p2"))->Thread, nullptr);
    EXPECT_EQ(byId(*model, id("p2"))->Thread->Articles.size(), 3u);
    EXPECT_EQ(model->Lists().AllStats.SetCount, 1);
    EXPECT_EQ(model->Lists().AllStats.CompleteSets, 1);
    EXPECT_EQ(byId(*model, id("e"))->Thread, byId(*model, ownId)->Thread);

    // Marks and the commit.
    TArticle* x2 = byId(*model, id("x2"));
    model->MarkRead(a, true, true);
    model->MarkRead(x2, true, true);
    std::string x2Number(x2->Newsgroups().substr(other1.size() + 1));
    // Reading the cross-post here also marks it in the other subscribed group. If x2 is number 1
    // there, the result is "0,1".
    EXPECT_EQ(x1->ReadRanges, "0," + x2Number);
    std::vector<int32_t> killed;
    // Bit 0 of KilledSet stands for the article numbered Low, so n is looked up at n - Low.
    for (int32_t n = model->PrepareState().GroupCopy->Low; n <= model->PrepareState().GroupCopy->High; ++n)
        if (model->PrepareState().KilledSet.Get(int64_t(n) - model->PrepareState().GroupCopy->Low))
            killed.push_back(n);
    ASSERT_EQ(killed.size(), 2u);
    std::vector<int32_t> read = {a->Number, x2->Number};
    // The list lambda takes the last element as the upper end of the range, so the numbers must
    // ascend. The killed ones already do, coming from a rising loop.
    std::sort(read.begin(), read.end());
    model->Close();
    auto list = [](const std::vector<int32_t>& v) {
        TBitSet bits;
        // Bit 0 stands for article 1 here, to match the lower bound passed to FormatReadRanges.
        for (int32_t n : v)
            bits.Set(n - 1);
        return FormatReadRanges(bits, 1, v.back(), true);
    };
    // Close writes the read numbers, then a 0, then the killed ones. With the posts numbered 1 to
    // 12 in order, a and x2 are 1 and 8, and s and x3 are 6 and 7.
    EXPECT_EQ(group->ReadRanges, list(read) + ",0," + list(killed));
    EXPECT_TRUE(groups.NewsrcDirty);

    // New articles; the second open takes the rest from the cache.
    ASSERT_TRUE(inn.Post(name, "Alice <alice@a.example>", "Re: Road works", id("f"), id("a") + " " + id("c")));
    ASSERT_TRUE(inn.Post(name, "Gil <gil@g.example>", "Fresh topic", id("g")));
    ASSERT_TRUE(WaitUntil([&] { return inn.Count(name) >= 14; }, 20000));
    ASSERT_TRUE(open(model));
    EXPECT_EQ(model->Download().Received(), 2);
    // Ten kept articles plus two new ones; the two killed before do not come back.
    EXPECT_EQ(model->Lists().Articles.size(), 12u);
    ASSERT_NE(byId(*model, id("f")), nullptr);
    EXPECT_FALSE(byId(*model, id("f"))->HasFlag(afOld));
    EXPECT_TRUE(byId(*model, id("a"))->HasFlag(afOld));
    EXPECT_TRUE(byId(*model, id("a"))->IsRead());
    // f refers to a and c, so it joins the thread of three that came from the cache.
    EXPECT_EQ(byId(*model, id("a"))->Thread->Articles.size(), 4u);
    model->Close();
    model.reset();
    EXPECT_TRUE(boxes.Errors().empty());
}

} // namespace
