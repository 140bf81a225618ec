// Reading against INN: an article by number, shown and marked read, kept
// in the cache and shown from there the next time; a reference by
// Message-ID; a free XPAT search on a subject; a thread reconstruction.
#include "articles/ArticleReader.h"
#include "articles/ArticlesWindowModel.h"
#include "model/CacheBox.h"
#include "model/Startup.h"
#include "tests/articles/InnGroup.h"
#include "tests/articles/WindowFixture.h"
#include "tests/servers/InnPoster.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class TReaderHost final : public IReaderHost {
public:
    void ShowText() override
    {
        for (auto& r : View->TakeRuns())
            Text += r.Text;
    }
    void SetTitle(std::string_view t) override { Title = std::string(t); }
    void AddToHistory(TArticle* a) override { History.push_back(a); }
    void ShowActive() override { ++Highlighted; }

    TArticleView* View = nullptr;
    std::string Text, Title;
    std::vector<TArticle*> History;
    int Highlighted = 0;
};

TEST(ReaderServer, ReadByNumberAndMessageIdAndSearch)
{
    REQUIRE_NNTP();
    EnsureStartup();
    const std::string name = TTestServers::NewGroup("dovra.test.reader");
    ASSERT_FALSE(name.empty());
    const std::string tag = name.substr(name.rfind('.') + 1);
    auto id = [&](const std::string& local) { return "<" + local + "." + tag + "@reader.dovra.test>"; };

    TInnPoster inn;
    const std::string ann = "Ann <ann@example.com>";
    ASSERT_TRUE(inn.Post(name, ann, "Root " + tag, id("r"), "", "The root.\r\n"));
    ASSERT_TRUE(inn.Post(name, ann, "Re: Root " + tag, id("q"), id("r"),
                         "Ann wrote:\r\n> The root.\r\n..and dot-stuffed\r\n-- \r\nsig\r\n"));

    TTempDir dir;
    DataDir = dir.Path();
    std::filesystem::create_directories(dir.Path() + "data");
    Settings = TSettings();
    Settings.StorageExp = 0;
    Settings.VisibleHeaderList = {"subject", "from"};
    TFakeBoxes boxes;
    TInnGroup subscribed(name);
    TProfile& profile = subscribed.profile;
    TServerNewsrcLink& newsrc = subscribed.newsrc;
    TGrpInfo* group = subscribed.group;
    group->SetStorageMode(smBodies);
    TConnectionPool pool;
    TRecordingHost host;

    TArticlesWindowModel model(&host);
    model.SetPool(&pool);
    model.doConnect(&newsrc, profile, *group, omNew);
    ASSERT_TRUE(WaitUntil([&] { return !model.ConnectionHeld(); }, 20000));
    ASSERT_EQ(model.Lists().Articles.size(), 2u);

    TArticleView view;
    TReaderHost rh;
    rh.View = &view;
    TArticleReader reader(model, view, rh);
    host.OnJobData = [&](TNNTP& c) { reader.JobData(c); };
    auto byId = [&](const std::string& messageId) -> TArticle* {
        for (auto& a : model.Lists().Articles)
            if (a->MessageId() == messageId)
                return a.get();
        return nullptr;
    };

    // By number: shown, marked read, kept in the cache.
    TArticle* q = byId(id("q"));
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(reader.GetArticle(q));
    ASSERT_TRUE(WaitUntil([&] { return !model.Fetching(); }, 20000));
    EXPECT_NE(rh.Text.find("> The root.\n.and dot-stuffed\n-- \nsig\n"), std::string::npos) << rh.Text;
    EXPECT_TRUE(q->IsRead());
    EXPECT_EQ(rh.History, std::vector<TArticle*>{q});
    EXPECT_TRUE(view.StorableInCache());
    EXPECT_GE(q->BodyOffset, 0) << "the whole article went to the cache";

    // From the cache: no server needed.
    rh.Text.clear();
    ASSERT_TRUE(reader.GetArticle(q));
    EXPECT_FALSE(model.ConnectionHeld());
    EXPECT_NE(rh.Text.find("dot-stuffed"), std::string::npos);

    // By Message-ID: the reference is the article of that id in the list.
    rh.Text.clear();
    ASSERT_TRUE(reader.GetArtByMsgID(id("r")));
    ASSERT_TRUE(WaitUntil([&] { return !model.Fetching(); }, 20000));
    EXPECT_NE(rh.Text.find("The root."), std::string::npos);
    EXPECT_EQ(model.ViewedArticle(), byId(id("r")));
    EXPECT_EQ(rh.Highlighted, 1);

    // A missing Message-ID: the model hears of it, nothing stays fetching.
    ASSERT_TRUE(reader.GetArtByMsgID("<none." + tag + "@reader.dovra.test>"));
    ASSERT_TRUE(WaitUntil([&] { return !model.Fetching(); }, 20000));
    EXPECT_EQ(host.Missing.size(), 1u);

    // XPAT on the posted subject: both are present, so they are rescored.
    std::string cmd = XpatFreeCommand("Subject", "1-", "*root " + tag + "*", false);
    ASSERT_TRUE(reader.StartXpatSearch(cmd, 777));
    ASSERT_TRUE(WaitUntil([&] { return !model.Fetching(); }, 20000));
    EXPECT_TRUE(reader.Xpat().HitsFound);
    EXPECT_TRUE(reader.Xpat().Hits.empty());
    EXPECT_EQ(byId(id("r"))->Score(), 777);
    EXPECT_EQ(byId(id("q"))->Score(), 777);

    // Reconstruction of a wholly present thread finds nothing new.
    ASSERT_TRUE(reader.ReconstructThread(q));
    ASSERT_TRUE(WaitUntil([&] { return !model.Fetching(); }, 20000));
    EXPECT_FALSE(reader.Xpat().HitsFound);
    model.Close();
}

} // namespace
