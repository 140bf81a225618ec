// The poster against scripted news and mail servers: what goes on the wire
// for every attachment option, with and without MIME, cut and not cut, by
// mail and to news; and the conversation around it.
#include "net/Poster.h"

#include "PosterTestSupport.h"
#include "model/Settings.h"
#include "tests/support/FakeBoxes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>

namespace {

// Runs a real TPoster against the fake servers held by rig_. Settings is global, so SetUp keeps a
// copy before changing it and TearDown puts it back. The rig is built with the fixture, before
// SetUp, and the host and timeout are set only afterwards. Tests that build their own TPosterRig
// still depend on these Settings.
class PosterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartCodec();
        saved_ = Settings;
        Settings.SMTPHost = "127.0.0.1";
        Settings.XferTimeOut = 10000;
        Settings.FQDN.clear();
        Settings.SetReplyToInPost = false;
        SetMimeTypes(&types_);
    }
    void TearDown() override
    {
        // Frees the poster first, while the content types and the settings it was used with are
        // still in place. poster_ refers to the rig's own pointer, so this empties the rig as
        // well.
        poster_.reset();
        SetMimeTypes(nullptr);
        Settings = saved_;
    }

    bool SendAndWait(TTestMessage& m, int ms = 20000) { return rig_.SendAndWait(m, ms); }

    TSettings saved_;
    TFixedMimeTypes types_;
    TFakeBoxes boxes_;
    TPosterRig rig_;
    // These references bind to members of rig_. Members are initialised in declaration order, so
    // rig_ has to stay above them.
    TFakeNewsServer& news_ = rig_.News;
    TFakeMailServer& mail_ = rig_.Mail;
    TFakePosterHost& host_ = rig_.Host;
    std::unique_ptr<TPoster>& poster_ = rig_.Poster;
    TStatusRecorder& status_ = rig_.Status;
};

// What every captured article must hold, whatever the options.
void CheckArticle(const std::string& wire, bool mail, const std::string& privatePath)
{
    // An article can be large, so the trace shows just its first 400 bytes. A failed ASSERT in
    // this function leaves only this function, and the calling test goes on.
    SCOPED_TRACE(wire.substr(0, 400));
    // Without this guard, size() - 3 would wrap around on a shorter capture and substr would
    // throw.
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(wire.substr(wire.size() - 3), ".\r\n");
    // Dot-stuffed: the only line that is a lone "." is the last one.
    size_t lines = 0;
    for (size_t at = 0; at < wire.size();) {
        size_t end = wire.find("\r\n", at);
        // Each line must end in CR LF. A tail without it stops the walk here, before end is used
        // to compute a length.
        ASSERT_NE(end, std::string::npos);
        std::string_view line(wire.data() + at, end - at);
        at = end + 2;
        ++lines;
        // at has already moved past the line, so it equals wire.size() only for the last one. A
        // body line "." has to arrive as ".." to pass.
        if (at < wire.size()) {
            EXPECT_NE(line, ".");
        }
        // The length leaves out CR LF, so 997 is the longest line that passes.
        EXPECT_LT(line.size(), 998u);
        // The explicit length 3 keeps the NUL in the search set, since a plain literal would end
        // there. Lines are split at the CR LF pair, so a lone CR or LF is still inside a line and
        // is caught.
        EXPECT_EQ(line.find_first_of(std::string_view("\r\n\0", 3)), std::string_view::npos);
    }
    for (const char* stored : {"X-ID", "X-Status", "X-Attachments", "Lines"})
        EXPECT_EQ(WireHeaderCount(wire, stored), 0) << stored;
    EXPECT_EQ(WireHeaderCount(wire, "Date"), 1);
    EXPECT_EQ(WireHeaderCount(wire, "From"), 1);
    EXPECT_EQ(WireHeaderCount(wire, "Subject"), 1);
    EXPECT_EQ(WireHeader(wire, "User-Agent").substr(0, 6), "Dovra/");
    EXPECT_EQ(wire.find(privatePath), std::string::npos) << "a local path reached the wire";
    // The mail copy carries the private address and the recipient, the news copy the public
    // address and a Message-ID. For news the private address is searched for in the whole article,
    // not just in From.
    if (mail) {
        EXPECT_EQ(WireHeader(wire, "From"), "ann@private.example (Ann Example)");
        EXPECT_EQ(WireHeader(wire, "To"), "Bob Reader <bob@example.com>");
        EXPECT_EQ(WireHeaderCount(wire, "Message-ID"), 0);
        // Demanded of each mail copy checked here, which suits the calling test: its message has
        // both MailTo and PostTo set.
        EXPECT_EQ(WireHeader(wire, "Posted-and-Mailed"), "yes");
    } else {
        EXPECT_EQ(wire.find("ann@private.example"), std::string::npos) << "the private address reached news";
        EXPECT_EQ(WireHeader(wire, "From"), "ann@public.example (Ann Example)");
        EXPECT_EQ(WireHeaderCount(wire, "To"), 0);
        EXPECT_EQ(WireHeaderCount(wire, "Posted-and-Mailed"), 0);
        EXPECT_EQ(WireHeaderCount(wire, "Message-ID"), 1);
    }
    EXPECT_EQ(WireHeader(wire, "Newsgroups"), "dovra.test.outgoing");
    EXPECT_EQ(WireHeader(wire, "Organization"), "Dovra Tests");
}

std::vector<std::string> Subjects(const std::vector<std::string>& wires)
{
    std::vector<std::string> s;
    for (const auto& w : wires)
        s.push_back(WireHeader(w, "Subject"));
    return s;
}

// Sends 16 messages, eight cases with and without MIME, each by mail and to news. The headers are
// checked on the captured text, then the project's parser has to give back the same names, bytes
// and body lines.
TEST_F(PosterTest, WireFormForEveryOptionMimeCutAndServer)
{
    struct Case {
        int32_t option;
        bool cut;
        std::vector<std::string> subjects; // news, with or without MIME
    };
    const std::string s = "Holiday pictures";
    // Option 0 puts text and files into one numbered set. Option 1 sends the text as "File 0 of 3"
    // and then each file. Option 2 sends the text once, as part 0 of the first file. Option 3
    // repeats it as part 0 of each file, so a file cut in two gives (0/2), (1/2), (2/2).
    const Case cases[] = {
        {0, false, {s + " - 3 attachments"}},
        {0, true, {s + " - 3 attachments (1/4)", s + " - 3 attachments (2/4)", s + " - 3 attachments (3/4)",
                   s + " - 3 attachments (4/4)"}},
        {1, false, {s + " - File 0 of 3", s + " - File 1 of 3 - one.bin (1/1)", s + " - File 2 of 3 - two pics.jpg (1/1)",
                    s + " - File 3 of 3 - three.dat (1/1)"}},
        {1, true, {s + " - File 0 of 3", s + " - File 1 of 3 - one.bin (1/1)", s + " - File 2 of 3 - two pics.jpg (1/2)",
                   s + " - File 2 of 3 - two pics.jpg (2/2)", s + " - File 3 of 3 - three.dat (1/1)"}},
        {2, false, {s + " - File 1 of 3 - one.bin (0/1)", s + " - File 1 of 3 - one.bin (1/1)",
                    s + " - File 2 of 3 - two pics.jpg (1/1)", s + " - File 3 of 3 - three.dat (1/1)"}},
        {2, true, {s + " - File 1 of 3 - one.bin (0/1)", s + " - File 1 of 3 - one.bin (1/1)",
                   s + " - File 2 of 3 - two pics.jpg (1/2)", s + " - File 2 of 3 - two pics.jpg (2/2)",
                   s + " - File 3 of 3 - three.dat (1/1)"}},
        {3, false, {s + " - File 1 of 3 - one.bin (0/1)", s + " - File 1 of 3 - one.bin (1/1)",
                    s + " - File 2 of 3 - two pics.jpg (0/1)", s + " - File 2 of 3 - two pics.jpg (1/1)",
                    s + " - File 3 of 3 - three.dat (0/1)", s + " - File 3 of 3 - three.dat (1/1)"}},
        {3, true, {s + " - File 1 of 3 - one.bin (0/1)", s + " - File 1 of 3 - one.bin (1/1)",
                   s + " - File 2 of 3 - two pics.jpg (0/2)", s + " - File 2 of 3 - two pics.jpg (1/2)",
                   s + " - File 2 of 3 - two pics.jpg (2/2)", s + " - File 3 of 3 - three.dat (0/1)",
                   s + " - File 3 of 3 - three.dat (1/1)"}},
    };
    // The same lines as the TTestMessage constructor sets. "." and ".hidden" need dot-stuffing on
    // the wire and must come back without the extra dot.
    const std::vector<std::string> text = {"Here they are.", ".", ".hidden", "Bye"};
    for (const Case& c : cases) {
        for (bool mime : {true, false}) {
            SCOPED_TRACE("option " + std::to_string(c.option) + (c.cut ? " cut" : "") + (mime ? " MIME" : " uuencode"));
            // Servers and recorder serve all the rounds. Ended() looks through every status seen,
            // so a peDone left from the round before would end the next wait at once.
            news_.Articles.clear();
            mail_.Mails.clear();
            status_.Seen.clear();
            TTestMessage m;
            // 23, 100 and 45 encoded lines with 4 body lines.
            m.AddFiles({{"one.bin", 1000}, {"two pics.jpg", 4500}, {"three.dat", 2000}});
            m.Desc.MailTo = true;
            m.Desc.PostTo = true;
            m.Desc.AttachOption = c.option;
            m.Desc.UseMime = mime;
            m.Desc.ShowFileCount = true;
            // The limit counts encoded lines. At 45 bytes a line, 1000, 4500 and 2000 bytes make
            // 23, 100 and 45 lines. Option 0 cuts the total of 172 with the body into 4 articles
            // at 50 lines each. The other options cut each file alone, so only the 100-line one
            // becomes two. With 8000 nothing is cut.
            m.Desc.CutSize = c.cut ? 50 : 8000;
            m.Write();
            ASSERT_TRUE(SendAndWait(m));
            // SendAndWait also returns true after an error or a stop, so the kind of the last
            // status has to be checked separately.
            ASSERT_EQ(status_.Last()->Kind, peDone) << status_.LastText();

            // Mail: always one MIME message with every file, never cut.
            ASSERT_EQ(mail_.Mails.size(), 1u);
            CheckArticle(mail_.Mails[0], true, m.Dir.Path());
            EXPECT_EQ(WireHeader(mail_.Mails[0], "Subject"), s + " - 3 attachments");
            EXPECT_EQ(WireHeader(mail_.Mails[0], "Mime-Version"), "1.0");
            EXPECT_EQ(WireHeader(mail_.Mails[0], "Content-Type").substr(0, 26), "multipart/mixed; boundary=");
            TDecoded mailed = DecodeArticles(mail_.Mails);
            ASSERT_EQ(mailed.Parts.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(mailed.Parts[i].first, m.FileNames[i]);
                EXPECT_EQ(mailed.Parts[i].second, m.FileBytes[i]) << m.FileNames[i];
            }
            EXPECT_EQ(mailed.Text, text);

            // News.
            EXPECT_EQ(Subjects(news_.Articles), c.subjects);
            std::set<std::string> ids;
            for (const auto& a : news_.Articles) {
                CheckArticle(a, false, m.Dir.Path());
                ids.insert(WireHeader(a, "Message-ID"));
                std::string subject = WireHeader(a, "Subject");
                // Part 0 and "File 0 of 3" hold only the body text, and such an article goes out
                // without a Mime-Version even when MIME is on.
                bool textOnly = subject.find("(0/") != std::string::npos || subject.ends_with("File 0 of 3");
                EXPECT_EQ(WireHeaderCount(a, "Mime-Version") > 0, mime && !textOnly) << subject;
            }
            // The set drops duplicates, so a repeated Message-ID makes it smaller than the list of
            // articles.
            EXPECT_EQ(ids.size(), news_.Articles.size()) << "each article has its own Message-ID";
            // Only one whole message cut under MIME goes out as message/partial. Its articles must
            // be numbered from 1 and share one id, by which a reader joins them.
            if (c.option == 0 && c.cut && mime) {
                std::string id;
                for (size_t i = 0; i < news_.Articles.size(); ++i) {
                    std::string ct = WireHeader(news_.Articles[i], "Content-Type");
                    // The tab is the start of a folded line: WireHeaders joins folded lines
                    // without removing their leading white space.
                    std::string want = "message/partial; number=" + std::to_string(i + 1) + "; total=4;\tid=\"";
                    EXPECT_EQ(ct.substr(0, want.size()), want);
                    if (i == 0)
                        id = ct.substr(want.size());
                    EXPECT_EQ(ct.substr(want.size()), id) << "one set id";
                }
            }
            // The articles go through one parser in order, so the two halves of "two pics.jpg"
            // come back as a single part. Three parts are expected however many articles were
            // sent.
            TDecoded posted = DecodeArticles(news_.Articles);
            ASSERT_EQ(posted.Parts.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(posted.Parts[i].first, m.FileNames[i]);
                EXPECT_EQ(posted.Parts[i].second, m.FileBytes[i]) << m.FileNames[i];
            }
            std::vector<std::string> wantText;
            // Option 3 repeats the text with each of the three files, which gives 12 lines instead
            // of 4.
            for (int copies = c.option == 3 ? 3 : 1; copies > 0; --copies)
                wantText.insert(wantText.end(), text.begin(), text.end());
            EXPECT_EQ(posted.Text, wantText);
        }
    }
}

// Pins down the whole sequence of statuses: the mail is finished and reported before the news
// server is contacted. KeepCopy turns the final peDone into peDoneKeepCopy.
TEST_F(PosterTest, MailThenPostStatusesInOrder)
{
    TTestMessage m;
    m.Desc.MailTo = true;
    m.Desc.PostTo = true;
    m.Desc.KeepCopy = true;
    m.Write();
    ASSERT_TRUE(SendAndWait(m));
    std::vector<std::pair<TPosterEvent, std::string>> seen;
    for (const auto& st : status_.Seen)
        seen.emplace_back(st.Kind, st.Text);
    // The first "Done. Waiting for confirmation" belongs to the mail although its kind is
    // pePosting; the second follows the article.
    const std::vector<std::pair<TPosterEvent, std::string>> want = {
        {peMailing, "Mailing"},
        {peMailing, "Connecting to SMTP host..."},
        {peMailing, "HELO"},
        {peMailing, "MAIL FROM <ann@private.example>"},
        {peMailing, "RCPT TO <bob@example.com>"},
        {peMailing, "DATA"},
        {peMailing, "Sending mail"},
        {pePosting, "Done. Waiting for confirmation"},
        {peMailDone, ""},
        {pePosting, "Posting"},
        {peConnecting, "Connecting to 127.0.0.1"},
        {pePosting, "Done. Waiting for confirmation"},
        {peDoneKeepCopy, ""},
    };
    EXPECT_EQ(seen, want);
    // Only the command word is compared, which leaves the name sent after HELO open.
    EXPECT_EQ(mail_.Commands[0].substr(0, 5), "HELO ");
    EXPECT_EQ(std::vector<std::string>(mail_.Commands.begin() + 1, mail_.Commands.end()),
              (std::vector<std::string>{"MAIL FROM:<ann@private.example>", "RCPT TO:<bob@example.com>", "DATA", "QUIT"}));
    EXPECT_EQ(mail_.Mails.size(), 1u);
    EXPECT_EQ(news_.Articles.size(), 1u);
    // The flags are set by TStatusRecorder when it sees peMailDone and the final status, so these
    // checks show that the statuses reach the owner with the right record.
    EXPECT_TRUE(m.Stored.Outgoing->HasFlag(afMailed));
    EXPECT_TRUE(m.Stored.Outgoing->HasFlag(afPosted));
    EXPECT_FALSE(poster_->Busy());
}

TEST_F(PosterTest, WhatIsDueDecidesTheSteps)
{
    struct Case {
        const char* what;
        bool mail, post, mailed;
        int mails, articles;
        std::vector<TPosterEvent> tail; // the last statuses
    };
    // A mail-only message still reports pePosting between peMailDone and peDone, though no article
    // goes out. A message already mailed skips the mail step even with MailTo set.
    const Case cases[] = {
        {"mail only", true, false, false, 1, 0, {peMailDone, pePosting, peDone}},
        {"already mailed", true, true, true, 0, 1, {pePosting, peDone}},
        {"post only", false, true, false, 0, 1, {pePosting, peDone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        status_.Seen.clear();
        mail_.Mails.clear();
        news_.Articles.clear();
        TTestMessage m;
        m.Desc.MailTo = c.mail;
        m.Desc.PostTo = c.post;
        m.Desc.Mailed = c.mailed;
        m.Write();
        ASSERT_TRUE(SendAndWait(m));
        EXPECT_EQ(int(mail_.Mails.size()), c.mails);
        EXPECT_EQ(int(news_.Articles.size()), c.articles);
        std::vector<TPosterEvent> kinds = status_.Kinds();
        // Keeps the iterator below from stepping back past the beginning when too few statuses
        // came.
        ASSERT_GE(kinds.size(), c.tail.size());
        EXPECT_EQ(std::vector<TPosterEvent>(kinds.end() - long(c.tail.size()), kinds.end()), c.tail);
        if (!c.mail || c.mailed) {
            EXPECT_EQ(status_.Seen.front().Text, "Posting");
        }
    }
    // Accepted counts connections over all three cases, because clearing Mails does not reset it.
    EXPECT_EQ(mail_.Server.Accepted, 1) << "only the mail-only message met the mail server";
}

// 4000 bytes make 89 encoded lines, 93 with the body, so a limit of 40 gives three articles. The
// fake host hands out a free connected client before it makes a new one. Three borrowings with a
// pool of one therefore show that the connection was given back between articles.
TEST_F(PosterTest, CutMessageBorrowsThePoolForEachArticle)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.AddFiles({{"a.bin", 4000}});
    m.Desc.CutSize = 40;
    m.Write();
    ASSERT_TRUE(SendAndWait(m));
    EXPECT_EQ(news_.Articles.size(), 3u);
    EXPECT_EQ(host_.Acquired, 3);
    EXPECT_EQ(status_.Count(peDone), 1);
    EXPECT_EQ(status_.Count(pePosting), 2) << "\"Posting\" and one \"Done. Waiting for confirmation\"";
    ASSERT_EQ(host_.Pool.size(), 1u);
    EXPECT_FALSE(host_.Pool[0]->InUse);
    EXPECT_TRUE(host_.Pool[0]->IsConnected()) << "given back still connected";
    EXPECT_EQ(poster_->Nntp, nullptr);
    EXPECT_EQ(news_.Server.Accepted, 1);
}

// The server takes the article but withholds its verdict, so the send is still open when Stop is
// called. A connection with an answer outstanding cannot serve the next borrower, so it has to be
// closed as well as given back.
TEST_F(PosterTest, StopDuringAPostClosesAndFreesTheConnection)
{
    news_.SilentAfterArticle = true;
    TTestMessage m;
    m.Desc.PostTo = true;
    m.Write();
    m.Hand(*poster_);
    poster_->Send();
    ASSERT_TRUE(WaitUntil([&] { return news_.Articles.size() == 1; }));
    poster_->Stop();
    // Checked without waiting, so Stop has to report before it returns.
    ASSERT_NE(status_.Last(), nullptr);
    EXPECT_EQ(status_.Last()->Kind, peStopped);
    EXPECT_EQ(status_.LastText(), "Stopped.");
    ASSERT_EQ(host_.Pool.size(), 1u);
    EXPECT_FALSE(host_.Pool[0]->InUse);
    EXPECT_FALSE(host_.Pool[0]->IsConnected());
    // A second stop reports nothing.
    poster_->Stop();
    EXPECT_EQ(status_.Count(peStopped), 1);
}

// After a finished send the poster must keep no hold on the pooled client. Neither Stop nor its
// destructor may close the client, release it or clear a handler that the next borrower has set.
TEST_F(PosterTest, AnotherBorrowersConnectionIsLeftAlone)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.Write();
    ASSERT_TRUE(SendAndWait(m));
    TNNTP& other = host_.AcquireNNTP(*host_.Profiles[0]);
    ASSERT_EQ(&other, host_.Pool[0].get()) << "the same pooled connection";
    int groups = 0;
    other.OnGroup = [&](TNNTP&) { ++groups; };
    poster_->Stop();
    poster_.reset();
    EXPECT_TRUE(other.InUse);
    EXPECT_TRUE(other.IsConnected());
    ASSERT_TRUE(other.OnGroup);
    other.OnGroup(other);
    EXPECT_EQ(groups, 1);
}

// The server's reply after the text settles that the mail was accepted. A failing QUIT must then
// neither end the send with an error nor cause a second DATA.
TEST_F(PosterTest, TroubleWithQuitAfterAcceptanceDoesNotMailAgain)
{
    // Short, so that the qSilent round runs into the timeout well within the 10000 ms wait.
    Settings.XferTimeOut = 300;
    // afMailed then stays unset on the record, so the poster itself has to know that the mail has
    // gone out.
    status_.MarkRecord = false; // an owner that does not mark the record
    for (auto quit : {TFakeMailServer::qClose, TFakeMailServer::qRefuse, TFakeMailServer::qSilent}) {
        SCOPED_TRACE(int(quit));
        mail_.Quit = quit;
        mail_.Mails.clear();
        mail_.Commands.clear();
        news_.Articles.clear();
        status_.Seen.clear();
        TTestMessage m;
        m.Desc.MailTo = true;
        m.Desc.PostTo = true;
        m.Write();
        ASSERT_TRUE(SendAndWait(m, 10000));
        EXPECT_EQ(status_.Last()->Kind, peDone) << status_.LastText();
        EXPECT_EQ(mail_.Mails.size(), 1u);
        // Counts the attempts as well as the mails taken, so a second try that failed would show
        // too.
        EXPECT_EQ(mail_.DataCommands(), 1);
        EXPECT_EQ(status_.Count(peMailDone), 1);
        EXPECT_EQ(news_.Articles.size(), 1u);
    }
}

TEST_F(PosterTest, RefusalsEndTheSendWithTheServersLine)
{
    struct Case {
        const char* what;
        std::function<void(TFakeMailServer&, TFakeNewsServer&)> setUp;
        std::string text;
        int mails, articles;
        bool mailed;
    };
    // "END" is the fake server's key for its reply after the final "." line. Both servers store
    // the text before they answer, so a refused mail or article still counts as one. "250 odd" has
    // a success code but is not the 354 that DATA needs. When news refuses, the mail has already
    // gone, so mailed is true.
    const Case cases[] = {
        {"recipient refused", [](TFakeMailServer& s, TFakeNewsServer&) { s.Replies["RCPT"] = "550 5.1.1 no such user"; },
         "550 5.1.1 no such user", 0, 0, false},
        {"mail refused", [](TFakeMailServer& s, TFakeNewsServer&) { s.Replies["END"] = "554 spam"; }, "554 spam", 1, 0,
         false},
        {"data refused", [](TFakeMailServer& s, TFakeNewsServer&) { s.Replies["DATA"] = "250 odd"; }, "250 odd", 0, 0,
         false},
        {"posting refused", [](TFakeMailServer&, TFakeNewsServer& n) { n.PostReply = "440 posting not allowed"; },
         "440 posting not allowed", 1, 0, true},
        {"article refused", [](TFakeMailServer&, TFakeNewsServer& n) { n.Verdict = "441 435 duplicate"; },
         "441 435 duplicate", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so that one case's scripted replies and pooled connections do
        // not carry over to the next.
        TPosterRig rig;
        c.setUp(rig.Mail, rig.News);
        TTestMessage m;
        m.Desc.MailTo = true;
        m.Desc.PostTo = true;
        m.Write();
        ASSERT_TRUE(rig.SendAndWait(m));
        EXPECT_EQ(rig.Status.Last()->Kind, peError);
        EXPECT_EQ(rig.Status.LastText(), c.text);
        EXPECT_EQ(int(rig.Mail.Mails.size()), c.mails);
        EXPECT_EQ(int(rig.News.Articles.size()), c.articles);
        EXPECT_EQ(m.Stored.Outgoing->HasFlag(afMailed), c.mailed);
        EXPECT_FALSE(m.Stored.Outgoing->HasFlag(afPosted));
        EXPECT_FALSE(rig.Poster->Busy());
        // The pool is empty when the mail was refused, because no news connection was borrowed by
        // then; the loop then has nothing to check.
        for (const auto& conn : rig.Host.Pool) {
            EXPECT_FALSE(conn->InUse);
            EXPECT_FALSE(conn->IsConnected()) << "a failed post closes its connection";
        }
    }
}

// Each case lets one server fall silent at one step and uses only that server, so the timeout can
// come from nowhere else. With the limit at 300, the 5000 ms wait leaves ample room.
TEST_F(PosterTest, SilentServersTimeOut)
{
    Settings.XferTimeOut = 300;
    struct Case {
        const char* what;
        std::function<void(TFakeMailServer&, TFakeNewsServer&)> setUp;
        bool mail;
    };
    const Case cases[] = {
        {"no verdict on the mail", [](TFakeMailServer& s, TFakeNewsServer&) { s.SilentAfterData = true; }, true},
        {"no answer to POST", [](TFakeMailServer&, TFakeNewsServer& n) { n.SilentAfterPost = true; }, false},
        {"no verdict on the article", [](TFakeMailServer&, TFakeNewsServer& n) { n.SilentAfterArticle = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPosterRig rig;
        c.setUp(rig.Mail, rig.News);
        TTestMessage m;
        m.Desc.MailTo = c.mail;
        m.Desc.PostTo = !c.mail;
        m.Write();
        ASSERT_TRUE(rig.SendAndWait(m, 5000));
        EXPECT_EQ(rig.Status.Last()->Kind, peError);
        EXPECT_EQ(rig.Status.LastText(), "Transfer timeout");
    }
}

// The alias has to be looked up before the mail step. Otherwise the mail would go out for a
// message that can never be posted.
TEST_F(PosterTest, UnknownServerAliasIsReportedAndNothingIsSent)
{
    TTestMessage m;
    m.Desc.MailTo = true;
    m.Desc.PostTo = true;
    m.Desc.ServerAlias = "gone";
    m.Write();
    ASSERT_TRUE(SendAndWait(m));
    EXPECT_EQ(status_.Last()->Kind, peError);
    EXPECT_EQ(status_.LastText(), "The server \"gone\" of this message no longer exists; the message was not sent");
    // Leaves time for a late connection to show up before the counters are read.
    Spin(50);
    EXPECT_EQ(mail_.Server.Accepted, 0);
    EXPECT_EQ(news_.Server.Accepted, 0);
    EXPECT_EQ(host_.Acquired, 0);
}

TEST_F(PosterTest, TargetAndIdentityOfAStoredMessage)
{
    host_.AddProfile("Second", "news2.example", 0);
    struct Case {
        std::string target;
        bool known;
        const char* alias;
        std::string groups, followup;
    };
    // The target reads as alias, colon, groups, "!" and follow-up group. "SECOND" finds "Second"
    // because FindProfile ignores case. Without an alias the first profile serves, even for an
    // empty target. An unknown alias gives false and no server, yet groups and follow-up are still
    // filled in.
    const Case cases[] = {
        {"news:a.b,c.d!c.d", true, "news", "a.b,c.d", "c.d"},
        {"SECOND:x.y", true, "Second", "x.y", ""},
        {"a.b", true, "news", "a.b", ""},
        {"", true, "news", "", ""},
        {"gone:a.b!c", false, nullptr, "a.b", "c"},
    };
    for (const Case& c : cases) {
        TArticle a;
        a.SetNewsgroups(c.target);
        // The stored identity is one line of fields separated by tabs. The last one, "/sig", is
        // not taken over: SigFile is expected to stay empty.
        a.SetMessageId("home\tAnn\tpriv@x.org\tpub@x.org\tOrg\ttok\t/sig");
        TID id;
        TProfile* server = nullptr;
        // Filled beforehand so that a result left untouched shows, above all where an empty one is
        // expected.
        std::string groups = "stale", followup = "stale";
        EXPECT_EQ(ParseStoredTarget(a, id, host_, server, groups, followup), c.known) << c.target;
        EXPECT_EQ(server ? server->Alias : std::string("<none>"), c.alias ? c.alias : "<none>") << c.target;
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(followup, c.followup);
        EXPECT_EQ(id.IDName, "home");
        EXPECT_EQ(id.Name, "Ann");
        EXPECT_EQ(id.Email, "priv@x.org");
        EXPECT_EQ(id.PublicEmail, "pub@x.org");
        EXPECT_EQ(id.Organization, "Org");
        EXPECT_EQ(id.IDToken, "tok");
        EXPECT_EQ(id.SigFile, "");
    }
}

TEST_F(PosterTest, NoProfileAtAllServesNoTarget)
{
    TFakePosterHost empty;
    for (const char* target : {"a.b", "", "news:a.b"}) {
        TArticle a;
        a.SetNewsgroups(target);
        TID id;
        // server starts out non-null, so the null checked below can only have been written by
        // ParseStoredTarget. The profile itself is removed before the call.
        TProfile* server = &empty.AddProfile("x", "y", 0);
        empty.Profiles.clear();
        std::string groups, followup;
        EXPECT_FALSE(ParseStoredTarget(a, id, empty, server, groups, followup)) << target;
        EXPECT_EQ(server, nullptr) << target;
    }
}

TEST_F(PosterTest, RefusedOrChangedFilesEndWithAnError)
{
    {
        TTestMessage m;
        m.Desc.PostTo = true;
        int fd = ::open(m.Dir.File("huge.bin").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length to 2147483648 bytes, exactly 2 GiB, without writing them. The shift is
        // done in 64 bits because it would overflow a 32-bit int.
        ASSERT_EQ(::ftruncate(fd, off_t(int64_t(1) << 31)), 0);
        ::close(fd);
        m.Desc.Attachments = {m.Dir.File("huge.bin")};
        m.Write();
        ASSERT_TRUE(SendAndWait(m));
        EXPECT_EQ(status_.Last()->Kind, peError);
        EXPECT_NE(status_.LastText().find("2 GiB"), std::string::npos);
        // The size is refused before a news connection is borrowed.
        EXPECT_EQ(host_.Acquired, 0);
    }
    status_.Seen.clear();
    TTestMessage m;
    m.Desc.PostTo = true;
    m.AddFiles({{"a.bin", 3000}});
    m.Write();
    // Rewrites the file once the send has begun but before the article goes out: 9 bytes now stand
    // where 3000 were announced. The poster must notice and drop the connection, since finishing
    // the article would post a damaged file.
    status_.Also = [&](TPoster&, TPosterEvent kind) {
        if (kind == peConnecting)
            m.Dir.Write("a.bin", "short now");
    };
    ASSERT_TRUE(SendAndWait(m));
    EXPECT_EQ(status_.Last()->Kind, peError);
    EXPECT_EQ(status_.LastText(), "\"" + m.Dir.File("a.bin") + "\" changed while it was being sent");
    EXPECT_EQ(status_.Count(peDone), 0);
    ASSERT_EQ(host_.Pool.size(), 1u);
    EXPECT_FALSE(host_.Pool[0]->IsConnected()) << "the half-sent article is not accepted";
    EXPECT_FALSE(host_.Pool[0]->InUse);
}

TEST_F(PosterTest, LargeMailIsStreamedNotQueuedWhole)
{
    TTestMessage m;
    m.Desc.MailTo = true;
    m.AddFiles({{"big.bin", 12 << 20}});
    m.Write();
    m.Hand(*poster_);
    poster_->Send();
    size_t most = 0;
    // Samples the unsent output at each check of the wait. Smtp can be null while no mail
    // connection exists.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (poster_->Smtp)
                most = std::max(most, poster_->Smtp->PendingOutput());
            return status_.Ended();
        },
        60000));
    ASSERT_EQ(status_.Last()->Kind, peDone) << status_.LastText();
    // The 12 MiB file grows further when encoded, so a peak below 3 MiB shows that lines are
    // produced as the connection drains.
    EXPECT_LT(most, size_t(3) << 20);
    ASSERT_EQ(mail_.Mails.size(), 1u);
    TDecoded d = DecodeArticles(mail_.Mails);
    ASSERT_EQ(d.Parts.size(), 1u);
    EXPECT_EQ(d.Parts[0].second, m.FileBytes[0]);
    // Progress every 100 lines, rising to the end.
    int last = -1;
    for (const auto& st : status_.Seen)
        if (st.Kind == peMailProgress) {
            EXPECT_EQ(st.Text, "Mailing Holiday pictures");
            EXPECT_GE(st.Percent, last);
            last = st.Percent;
        }
    // Also fails when no progress came at all, because last is then still -1.
    EXPECT_GE(last, 99);
}

// First frees the poster from inside its own status handler at four different stages. Then it
// starts the next send from the final status of the one before. After each callback the poster
// must allow for being gone or already busy again.
TEST_F(PosterTest, OwnerMayFreeThePosterOrSendAgainFromItsHandler)
{
    for (TPosterEvent when : {peMailDone, peDone, peMailing, pePostProgress}) {
        SCOPED_TRACE(int(when));
        TTestMessage m;
        m.Desc.MailTo = true;
        m.Desc.PostTo = true;
        m.AddFiles({{"a.bin", 9000}});
        m.Write();
        auto poster = std::make_unique<TPoster>(host_);
        poster->SmtpPort = uint16_t(mail_.Port());
        bool freed = false;
        poster->OnStatus = [&](TPoster&, TPosterEvent kind, const std::string&, int32_t) {
            // This handler replaces the recorder, so it has to mark the record itself.
            if (kind == peMailDone)
                m.Stored.Outgoing->SetFlag(afMailed, true);
            if (kind == when && !freed) {
                freed = true;
                poster.reset();
            }
        };
        m.Hand(*poster);
        poster->Send();
        ASSERT_TRUE(WaitUntil([&] { return freed; }));
        // Gives anything still pending for the freed poster time to run, then checks that its
        // connections went back to the pool.
        Spin(50);
        for (const auto& conn : host_.Pool)
            EXPECT_FALSE(conn->InUse);
    }

    // The outbox batch hands the next message over from the final status.
    TTestMessage first, second;
    for (TTestMessage* m : {&first, &second}) {
        m->Desc.PostTo = true;
        m->Write();
    }
    news_.Articles.clear();
    int done = 0;
    status_.Also = [&](TPoster& p, TPosterEvent kind) {
        // done rises only on peDone, so the second message's end makes it 2 and starts nothing
        // more. The wait below uses this count because Ended() is already true after the first
        // message.
        if (kind == peDone && ++done == 1) {
            second.Hand(p);
            p.Send();
        }
    };
    first.Hand(*poster_);
    poster_->Send();
    ASSERT_TRUE(WaitUntil([&] { return done == 2; }));
    EXPECT_EQ(news_.Articles.size(), 2u);
}

} // namespace

TEST(MailHostTest, PortAfterTheHost)
{
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;
    };
    // A port is split off only when a single colon follows a non-empty host and the rest is a
    // number from 1 to 65535. Otherwise the whole text stays the host and the port is 0. Brackets
    // mark an IPv6 address and are removed. Without them "fe80::1:25" is ambiguous and is left
    // whole.
    const Case cases[] = {
        {"mail.example.com", "mail.example.com", 0},
        {"127.0.0.1:2525", "127.0.0.1", 2525},
        {"mail.example.com:587", "mail.example.com", 587},
        {"[::1]:2525", "::1", 2525},
        {"::1", "::1", 0},
        {"fe80::1:25", "fe80::1:25", 0},
        {"host:", "host:", 0},
        {":25", ":25", 0},
        {"host:0", "host:0", 0},
        {"host:65536", "host:65536", 0},
        {"host:123456", "host:123456", 0},
        {"host:25x", "host:25x", 0},
        {"host:65535", "host", 65535},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TMailHost at = SplitMailHost(c.text);
        EXPECT_EQ(at.Host, c.host);
        EXPECT_EQ(at.Port, c.port);
    }
}

TEST_F(PosterTest, MailHostSettingMayNameThePort)
{
    TTestMessage m;
    m.Desc.MailTo = true;
    m.Write();
    Settings.SMTPHost = "127.0.0.1:" + std::to_string(mail_.Port());
    // The rig had set the fake server's port here. With 0, only the port named in the setting can
    // lead to that server.
    poster_->SmtpPort = 0;
    ASSERT_TRUE(SendAndWait(m));
    EXPECT_EQ(mail_.Mails.size(), 1u);
    EXPECT_TRUE(m.Stored.Outgoing->HasFlag(afMailed));
}
