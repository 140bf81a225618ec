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
        host_.AddProfile("news", "127.0.0.1", news_.Port());
        poster_ = std::make_unique<TPoster>(host_);
        poster_->SmtpPort = uint16_t(mail_.Port());
        status_.Attach(*poster_);
    }
    void TearDown() override
    {
        poster_.reset();
        SetMimeTypes(nullptr);
        Settings = saved_;
    }

    bool SendAndWait(TTestMessage& m, int ms = 20000)
    {
        m.Hand(*poster_);
        status_.Record = m.Stored.Outgoing.get();
        poster_->Send();
        return WaitUntil([&] { return status_.Ended(); }, ms);
    }

    TSettings saved_;
    TFixedMimeTypes types_;
    TFakeBoxes boxes_;
    TFakeNewsServer news_;
    TFakeMailServer mail_;
    TFakePosterHost host_;
    std::unique_ptr<TPoster> poster_;
    TStatusRecorder status_;
};

// What every captured article must hold, whatever the options.
void CheckArticle(const std::string& wire, bool mail, const std::string& privatePath)
{
    SCOPED_TRACE(wire.substr(0, 400));
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(wire.substr(wire.size() - 3), ".\r\n");
    // Dot-stuffed: the only line that is a lone "." is the last one.
    size_t lines = 0;
    for (size_t at = 0; at < wire.size();) {
        size_t end = wire.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string_view line(wire.data() + at, end - at);
        at = end + 2;
        ++lines;
        if (at < wire.size()) {
            EXPECT_NE(line, ".");
        }
        EXPECT_LT(line.size(), 998u);
        EXPECT_EQ(line.find_first_of(std::string_view("\r\n\0", 3)), std::string_view::npos);
    }
    for (const char* stored : {"X-ID", "X-Status", "X-Attachments", "Lines"})
        EXPECT_EQ(WireHeaderCount(wire, stored), 0) << stored;
    EXPECT_EQ(WireHeaderCount(wire, "Date"), 1);
    EXPECT_EQ(WireHeaderCount(wire, "From"), 1);
    EXPECT_EQ(WireHeaderCount(wire, "Subject"), 1);
    EXPECT_EQ(WireHeader(wire, "User-Agent").substr(0, 6), "Dovra/");
    EXPECT_EQ(wire.find(privatePath), std::string::npos) << "a local path reached the wire";
    if (mail) {
        EXPECT_EQ(WireHeader(wire, "From"), "ann@private.example (Ann Example)");
        EXPECT_EQ(WireHeader(wire, "To"), "Bob Reader <bob@example.com>");
        EXPECT_EQ(WireHeaderCount(wire, "Message-ID"), 0);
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

TEST_F(PosterTest, WireFormForEveryOptionMimeCutAndServer)
{
    struct Case {
        int32_t option;
        bool cut;
        std::vector<std::string> subjects; // news, with or without MIME
    };
    const std::string s = "Holiday pictures";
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
    const std::vector<std::string> text = {"Here they are.", ".", ".hidden", "Bye"};
    for (const Case& c : cases) {
        for (bool mime : {true, false}) {
            SCOPED_TRACE("option " + std::to_string(c.option) + (c.cut ? " cut" : "") + (mime ? " MIME" : " uuencode"));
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
            m.Desc.CutSize = c.cut ? 50 : 8000;
            m.Write();
            ASSERT_TRUE(SendAndWait(m));
            if (status_.Last()->Kind != peDone)
                for (const auto& st : status_.Seen)
                    std::fprintf(stderr, "%d %s\n", int(st.Kind), st.Text.c_str());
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
                bool textOnly = subject.find("(0/") != std::string::npos || subject.ends_with("File 0 of 3");
                EXPECT_EQ(WireHeaderCount(a, "Mime-Version") > 0, mime && !textOnly) << subject;
            }
            EXPECT_EQ(ids.size(), news_.Articles.size()) << "each article has its own Message-ID";
            if (c.option == 0 && c.cut && mime) {
                std::string id;
                for (size_t i = 0; i < news_.Articles.size(); ++i) {
                    std::string ct = WireHeader(news_.Articles[i], "Content-Type");
                    std::string want = "message/partial; number=" + std::to_string(i + 1) + "; total=4;\tid=\"";
                    EXPECT_EQ(ct.substr(0, want.size()), want);
                    if (i == 0)
                        id = ct.substr(want.size());
                    EXPECT_EQ(ct.substr(want.size()), id) << "one set id";
                }
            }
            TDecoded posted = DecodeArticles(news_.Articles);
            if (posted.Parts.size() != 3u)
                for (const auto& a : news_.Articles)
                    std::fprintf(stderr, "----\n%s", a.substr(0, 1200).c_str());
            ASSERT_EQ(posted.Parts.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(posted.Parts[i].first, m.FileNames[i]);
                EXPECT_EQ(posted.Parts[i].second, m.FileBytes[i]) << m.FileNames[i];
            }
            std::vector<std::string> wantText;
            for (int copies = c.option == 3 ? 3 : 1; copies > 0; --copies)
                wantText.insert(wantText.end(), text.begin(), text.end());
            EXPECT_EQ(posted.Text, wantText);
        }
    }
}

} // namespace
