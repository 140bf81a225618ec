// End to end: a message with three attachments, cut into a message/partial
// set, posted to INN and mailed through aiosmtpd, read back from both and
// decoded to the original bytes by the program's own parser and, on its own,
// by Python's email package.
#include "net/Poster.h"

#include "NntpDriver.h"
#include "PosterTestSupport.h"
#include "model/Settings.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// One name for each line, in file order. A last line without a line break still counts, and an
// empty text gives an empty list.
std::vector<std::string> NameLines(const std::string& path)
{
    std::vector<std::string> names;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        names.push_back(line);
    return names;
}

// Runs the independent decoder over the files and checks what it found.
void CheckWithPython(const TTempDir& work, const std::string& prefix, const std::vector<std::string>& files,
                     const TTestMessage& m)
{
    // The script gets the work folder, a prefix for its results and then the articles in order.
    // Its results are read back below as prefix.names, prefix-0.bin and so on, and prefix.text.
    std::string cmd = std::string(kPython) + " '" + SourceDir() + "/tests/net/poster_readback.py' '" +
                      work.Path() + "' " + prefix;
    for (const auto& f : files)
        cmd += " '" + f + "'";
    std::string output;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(RunCommand(cmd + " 2>&1", output)) << output;
    EXPECT_EQ(NameLines(work.File(prefix + ".names")), m.FileNames);
    for (size_t i = 0; i < m.FileBytes.size(); ++i)
        EXPECT_EQ(ReadFile(work.File(prefix + "-" + std::to_string(i) + ".bin")), m.FileBytes[i])
            << m.FileNames[i];
    EXPECT_EQ(ReadFile(work.File(prefix + ".text")),
              "Here they are.\n.\n.hidden\nBye"); // the line break before a boundary is the boundary's
}

TEST(PosterServer, CutSetPostedAndMailedDecodesToTheOriginalBytes)
{
    REQUIRE_NNTP();
    REQUIRE_SMTP();
    StartCodec();
    TSettings saved = Settings;
    Settings.SMTPHost = TTestServers::SmtpHost();
    Settings.XferTimeOut = 30000;
    Settings.FQDN = "dovra.test";
    TFixedMimeTypes types;
    SetMimeTypes(&types);
    TFakeBoxes boxes;

    const std::string group = TTestServers::NewGroup("dovra.test.outgoing");
    ASSERT_FALSE(group.empty());
    // Sets this run's messages apart from those of earlier runs. It goes into the subject and a
    // custom header, and FindMail later searches for it.
    const std::string tag = "poster." +
                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                            "." + std::to_string(::getpid());

    TFakePosterHost host;
    host.AddProfile("inn", TTestServers::NntpHost(), TTestServers::NntpPort());
    TTestMessage m;
    m.Desc.Groups = group;
    m.Desc.ServerAlias = "inn";
    m.Desc.Subject = "Three files " + tag;
    m.Desc.To = "Bob Reader <bob@dovra.test>";
    // This address must stay out of the posted articles, which is checked on each one below.
    m.Desc.Identity.Email = "ann.private@dovra.test";
    m.Desc.MailTo = true;
    m.Desc.PostTo = true;
    m.Desc.CustomHeaders = {{"X-Dovra-Test", tag, true}};
    m.Desc.AttachOption = aoTogether;
    m.Desc.UseMime = true;
    // Counted in lines: at 45 bytes a line, 30000 bytes make 667 lines. All files and the body
    // come to 2502 lines, and 2502 / 300 is 8.34, hence nine articles with a short last one.
    m.Desc.CutSize = 300;
    // 667 + 1556 + 275 encoded lines and 4 body lines: nine articles.
    m.AddFiles({{"first.bin", 30000}, {"two pics.jpg", 70000}, {"third.dat", 12345}});
    m.Write();

    TPoster poster(host);
    poster.SmtpPort = uint16_t(TTestServers::SmtpPort());
    TStatusRecorder status;
    // Attached before Send, so that no event is missed.
    status.Attach(poster);
    status.Record = m.Stored.Outgoing.get();
    m.Hand(poster);
    poster.Send();
    ASSERT_TRUE(WaitUntil([&] { return status.Ended(); }, 60000));
    ASSERT_EQ(status.Last()->Kind, peDone) << status.LastText();
    // One connection is taken for each article, and the loop below checks that every one was given
    // back.
    EXPECT_EQ(host.Acquired, 9);
    for (const auto& conn : host.Pool)
        EXPECT_FALSE(conn->InUse);

    // Back from the news server, in posting order.
    TNntpDriver reader(TTestServers::NntpHost(), TTestServers::NntpPort());
    ASSERT_TRUE(reader.Open()) << reader.LastErrorText();
    reader.Conn.SelectGroup(group);
    ASSERT_TRUE(reader.Await([&] { return reader.Groups > 0; })) << reader.LastErrorText();
    // The group was made for this test, so its numbers from First to Last cover these nine
    // articles and nothing else.
    ASSERT_EQ(reader.Conn.Count, 9);
    TTempDir work;
    std::vector<std::string> wires, files;
    for (int32_t n = reader.Conn.First; n <= reader.Conn.Last; ++n) {
        ASSERT_TRUE(reader.Data([n](TNNTP& c) { c.ArticleByNumber(n); })) << reader.LastErrorText();
        std::string text;
        // The driver's lines come without their line ends, so these are put back before the text
        // is parsed or written.
        for (const auto& l : reader.Lines)
            text += l + "\r\n";
        wires.push_back(WireForm(text));
        files.push_back(work.File("article-" + std::to_string(n) + ".txt"));
        work.Write("article-" + std::to_string(n) + ".txt", text);
        // The article is already in files at this point, so the size is its number counted from 1:
        // the first one must end in " (1/9)".
        EXPECT_EQ(WireHeader(wires.back(), "Subject"),
                  m.Desc.Subject + " (" + std::to_string(files.size()) + "/9)");
        for (const char* stored : {"X-ID", "X-Status", "X-Attachments"})
            EXPECT_EQ(WireHeaderCount(wires.back(), stored), 0) << stored;
        // The local folder of the test message must not show up in what was posted.
        EXPECT_EQ(text.find(m.Dir.Path()), std::string::npos);
        EXPECT_EQ(text.find("ann.private@dovra.test"), std::string::npos) << "the private address";
        EXPECT_NE(WireHeader(wires.back(), "Message-ID").find("ann@dovra.test>"), std::string::npos);
    }
    // All nine go in together and in order, because an attachment runs across articles: the 667
    // lines of first.bin alone need more than two.
    TDecoded posted = DecodeArticles(wires);
    ASSERT_EQ(posted.Parts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(posted.Parts[i].first, m.FileNames[i]);
        EXPECT_EQ(posted.Parts[i].second, m.FileBytes[i]) << m.FileNames[i];
    }
    // The lines that start with a dot test the doubling of dots: sent as it is, a lone "." would
    // end the article.
    EXPECT_EQ(posted.Text, (std::vector<std::string>{"Here they are.", ".", ".hidden", "Bye"}));
    CheckWithPython(work, "news", files, m);

    // Back from the mail server: one message, not cut.
    std::string mail;
    // Delivery may lag behind peDone, so the mailbox is polled; the assignment inside the
    // condition keeps the text that was found.
    ASSERT_TRUE(WaitUntil([&] { return !(mail = TTestServers::FindMail(tag)).empty(); }, 10000));
    EXPECT_EQ(WireHeader(WireForm(mail), "To"), "Bob Reader <bob@dovra.test>");
    // Expected because both MailTo and PostTo are set.
    EXPECT_EQ(WireHeader(WireForm(mail), "Posted-and-Mailed"), "yes");
    EXPECT_EQ(WireHeaderCount(WireForm(mail), "X-Attachments"), 0);
    TDecoded mailed = DecodeArticles({WireForm(mail)});
    ASSERT_EQ(mailed.Parts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mailed.Parts[i].first, m.FileNames[i]);
        EXPECT_EQ(mailed.Parts[i].second, m.FileBytes[i]) << m.FileNames[i];
    }
    work.Write("mail.eml", mail);
    CheckWithPython(work, "mail", {work.File("mail.eml")}, m);

    // types is a local object, so the program must let go of it before the test returns.
    SetMimeTypes(nullptr);
    Settings = saved;
}

} // namespace
