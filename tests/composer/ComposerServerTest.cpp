// End to end against INN and aiosmtpd, through the composer's model as the
// window drives it: a new post, a follow-up to it that is also mailed and
// carries a small attachment (read back from both servers and decoded), and
// a message saved for later, opened again and sent with Send Now once.
#include "composer/ComposeRequest.h"
#include "composer/EditWindowModel.h"
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "model/Article.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/composer/ComposerServerSupport.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Counts the close requests, which is how a test sees that a send or a save has ended. Both
// pickers return 2 and leave the result string untouched, so a group dialog never changes a
// message here.
struct TServerEditHost : IEditWindowHost {
    int Closes = 0;
    void TextReplaced() override {}
    void StateChanged() override {}
    int PickFollowupTo(const std::string&, const std::string&, std::string&) override { return 2; }
    int PickNewsgroups(const std::string&, std::string&) override { return 2; }
    void PostClose() override { ++Closes; }
};

class ComposerServer : public TComposerServerTest {
protected:
    ComposerServer() : TComposerServerTest("Ann Composer", "ann@dovra.test", "composer") {}
    std::unique_ptr<TEditWindowModel> Make()
    {
        // The model is handed edit_ and host_ from the fixture. The tests keep their models in
        // local variables, so a model is destroyed before the hosts it was given.
        auto m = std::make_unique<TEditWindowModel>(edit_, host_);
        // Set on the model's own poster before any send, so that mail goes to the port of the test
        // server.
        m->Poster().SmtpPort = uint16_t(TTestServers::SmtpPort());
        return m;
    }
    // Sends and waits for the poster's last event.
    void SendAndWait(TEditWindowModel& m)
    {
        // Read before the click, so the check below holds for a fixture that has closed a window
        // before. In the queued test bQueueClick has already made it 1, and the send must make it
        // 2.
        const int closes = edit_.Closes;
        m.bSendClick();
        // Busy straight after the click means that the checks passed and the send began. If it did
        // not, the last error box becomes the failure text; the empty test keeps back() off an
        // empty list. A failed ASSERT leaves this helper but not the calling test, so callers
        // still look at the result themselves.
        ASSERT_TRUE(m.Busy()) << (boxes_.Errors().empty() ? "" : boxes_.Errors().back());
        ASSERT_TRUE(WaitUntil([&] { return !m.Busy(); }, 60000));
        ASSERT_EQ(boxes_.Errors(), std::vector<std::string>{});
        EXPECT_EQ(edit_.Closes, closes + 1);
    }

    TServerEditHost edit_;
};

} // namespace

TEST_F(ComposerServer, FollowUpWithAnAttachmentPostedAndMailed)
{
    REQUIRE_NNTP();
    REQUIRE_SMTP();
    const std::string group = TTestServers::NewGroup("dovra.test.composer");
    ASSERT_FALSE(group.empty());

    // The article to answer, posted from a new composer.
    {
        auto m = Make();
        TComposeRequest r;
        r.Profile = profile_;
        r.Newsgroups = group;
        m->Open(r);
        m->SetField(TEditField::Subject, "Original " + tag_);
        m->MemoChange("A question for the group.\nSecond line.\n");
        SendAndWait(*m);
        EXPECT_TRUE(m->Posted);
    }
    std::vector<std::string> articles;
    // The condition fills articles each time it runs, so after the wait the variable holds the
    // last reading of the group.
    ASSERT_TRUE(WaitUntil([&] { return !(articles = ReadGroup(group)).empty(); }, 10000));
    ASSERT_EQ(articles.size(), 1u);
    // Copied out, because the later wait for the follow-up overwrites articles.
    const std::string original = articles[0];
    const std::string originalId = WireHeader(original, "Message-ID");
    ASSERT_FALSE(originalId.empty());

    // The follow-up, mailed too, with a small attachment.
    const std::string bytes = RandomBytes(3000, 22);
    dir_.Write("small.bin", bytes);
    // The record gets only a subject here; the raw article text goes into the request beside it.
    TArticle record;
    record.SetSubject(WireHeader(original, "Subject"));
    auto f = Make();
    f->Open(MakeComposeRequest(TPostingAction::FollowUpMail, profile_, record, original, group));
    EXPECT_EQ(f->Subject, "Re: Original " + tag_);
    EXPECT_NE(f->Text.find(">A question for the group.\n>Second line.\n"), std::string::npos) << f->Text;
    f->SetField(TEditField::To, "Bob Reader <bob@dovra.test>");
    // MemoChange takes the whole text, not an addition, so the quote is passed back in front of
    // the answer.
    f->MemoChange(f->Text + "My answer " + tag_ + "\n");
    ASSERT_TRUE(f->AddAttachment(dir_.File("small.bin")));
    SendAndWait(*f);
    EXPECT_TRUE(f->Mailed);
    EXPECT_TRUE(f->Posted);

    ASSERT_TRUE(WaitUntil([&] { return (articles = ReadGroup(group)).size() == 2; }, 10000));
    const std::string answer = articles[1];
    // The original was a new post without references, so its own Message-ID is the entire expected
    // value.
    EXPECT_EQ(WireHeader(answer, "References"), originalId);
    EXPECT_EQ(WireHeader(answer, "Subject").rfind("Re: Original " + tag_, 0), 0u); // a file count may follow
    EXPECT_EQ(answer.find("ann.private@dovra.test"), std::string::npos) << "the private address";
    TDecoded posted = DecodeArticles({answer});
    ASSERT_EQ(posted.Parts.size(), 1u);
    EXPECT_EQ(posted.Parts[0].first, "small.bin");
    EXPECT_EQ(posted.Parts[0].second, bytes);

    std::string mail;
    // The answer line carries the tag, which ties the mail found to the message just sent. The
    // mail server is polled separately from the news server.
    ASSERT_TRUE(
        WaitUntil([&] { return !(mail = TTestServers::FindMail("My answer " + tag_)).empty(); }, 10000));
    EXPECT_EQ(WireHeader(WireForm(mail), "To"), "Bob Reader <bob@dovra.test>");
    // The mail goes through WireForm first, then through the same decoder as the article, so both
    // copies are compared with the same 3000 bytes.
    TDecoded mailed = DecodeArticles({WireForm(mail)});
    ASSERT_EQ(mailed.Parts.size(), 1u);
    EXPECT_EQ(mailed.Parts[0].second, bytes);
}

TEST_F(ComposerServer, QueuedMessageEditedAndSentIsPostedOnce)
{
    REQUIRE_NNTP();
    const std::string group = TTestServers::NewGroup("dovra.test.composer");
    ASSERT_FALSE(group.empty());
    {
        auto m = Make();
        TComposeRequest r;
        r.Profile = profile_;
        r.Newsgroups = group;
        m->Open(r);
        m->SetField(TEditField::Subject, "Later " + tag_);
        m->MemoChange("Saved for later.\n");
        m->bQueueClick();
        EXPECT_EQ(edit_.Closes, 1);
    }
    TArticleList box = Outbox();
    ASSERT_EQ(box.size(), 1u);
    // The first entry of FolderList is read as the outbox. The stored body is fetched from there
    // because the edit request is built from the index entry and the text together.
    TFolder folder(*FolderList[0].second);
    TMemoryStream text;
    ASSERT_TRUE(folder.ReadBody(*box[0], text));

    bool reload = false;
    TComposeRequest q = MakeEditQueuedRequest(*box[0], text.Bytes(), *FolderList[0].second);
    q.QueuedMessageSaved = [&](const TArticle&, bool Reload) { reload = Reload; };
    auto e = Make();
    e->Open(q);
    // The words "then edited." exist only in this second version, so finding them in the group
    // proves that the edited text was sent and not the stored one.
    e->MemoChange("Saved for later, then edited.\n");
    SendAndWait(*e);
    // The closing steps run in the order of a window: the query first, then FormClose, and only
    // then is the model destroyed. The outbox is read again after that.
    EXPECT_TRUE(e->FormCloseQuery());
    e->FormClose();
    e.reset();

    std::vector<std::string> articles;
    ASSERT_TRUE(WaitUntil([&] { return !(articles = ReadGroup(group)).empty(); }, 10000));
    ASSERT_EQ(articles.size(), 1u);
    EXPECT_NE(articles[0].find("then edited."), std::string::npos);
    // The queued copy is marked posted at once: an outbox send skips it.
    box = Outbox();
    ASSERT_EQ(box.size(), 1u);
    EXPECT_TRUE(box[0]->HasFlag(afPosted));
}
