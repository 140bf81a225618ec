/*
 * Starts four kinds of read on a model that was given no connection, and checks that each fails,
 * leaves the model idle and reports the reason in the gauge. It then checks refusals with other
 * causes: a malformed Message-ID, and a read begun while another is marked as running.
 */
#include "articles/ArticleReader.h"

#include "articles/ArticlesWindowModel.h"
#include "tests/articles/RecordingHost.h"
#include "tests/support/FakeBoxes.h"

#include <gtest/gtest.h>

namespace {

class TNullReaderHost final : public IReaderHost {
public:
    void ShowText() override {}
    void SetTitle(std::string_view) override {}
    void AddToHistory(TArticle* a) override { History.push_back(a); }
    void ShowActive() override {}
    std::vector<TArticle*> History;
};

TEST(ArticleReader, AReadThatCannotStartClearsTheFetchingStateAndSaysSo)
{
    TFakeBoxes boxes;
    TRecordingHost host;
    TArticlesWindowModel model(&host);
    TArticleView view;
    TNullReaderHost rh;
    TArticleReader reader(model, view, rh);
    TArticle a;
    a.Number = 5;
    a.SetMessageId("<a@x>");

    struct Case {
        const char* name;
        std::function<bool()> start;
    };
    // The cases share one reader and model, so a fetching state left behind by one would carry
    // over into the next.
    const Case cases[] = {
        {"article", [&] { return reader.GetArticle(&a); }},
        {"header", [&] { return reader.GetHeader(&a); }},
        {"reference", [&] { return reader.GetArtByMsgID("<b@x>"); }},
        {"search", [&] { return reader.StartXpatSearch("Subject 1- x", 10); }},
    };
    for (const Case& c : cases) {
        // Emptied so that each case has to write its own message and cannot pass on the previous
        // one's.
        host.Gauge.clear();
        EXPECT_FALSE(c.start()) << c.name;
        EXPECT_FALSE(model.Fetching()) << c.name;
        EXPECT_NE(host.Gauge.find("no connection"), std::string::npos) << c.name << ": " << host.Gauge;
    }
    EXPECT_TRUE(rh.History.empty());
    EXPECT_FALSE(reader.GetArtByMsgID("<a b@x>")) << "a Message-ID with a blank never reaches a command";
    EXPECT_FALSE(model.Fetching());

    // The state is set by hand; finding it still set shows that the refused call did not end the
    // read under way.
    model.SetFetching(true);
    EXPECT_FALSE(reader.GetArticle(&a)) << "a second read while one is under way is ignored";
    EXPECT_TRUE(model.Fetching());
}

} // namespace
