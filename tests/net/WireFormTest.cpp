// The wire form on its own: the counters and formats, the exact text of
// small articles, the cutting plan, and what may and may not reach a line.
#include "net/WireForm.h"

#include "PosterTestSupport.h"
#include "model/Settings.h"
#include "tests/support/FakeBoxes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>


namespace {

// Every line that starts with Prefix keeps only the prefix.
std::string BlankAfter(std::string text, std::string_view prefix)
{
    // The walk goes from line start to line start, so a prefix in the middle of a line is not
    // touched. Text after the last CR LF is left as it is.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        if (text.compare(at, prefix.size(), prefix) == 0) {
            text.erase(at + prefix.size(), end - at - prefix.size());
            // The erase has pulled the CR LF up to just behind the prefix, so the old end is
            // stale. With "Date: abc" and the prefix "Date: ", end drops from 9 to 6 and the next
            // line is looked for at 8.
            end = at + prefix.size();
        }
        at = end + 2;
    }
    return text;
}

// Digits, a dot, ten digits, then hexadecimal digits up to the end.
bool IsDayNumberAndHex(std::string_view s)
{
    size_t dot = s.find('.');
    // Ten digits and at least one hexadecimal digit must follow the dot. With the dot at index 5
    // the shortest accepted text has 17 characters: 5 digits, the dot, 10 digits and 1 more.
    if (dot == 0 || dot == std::string_view::npos || s.size() < dot + 12)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Positions up to dot + 10 take decimal digits, later ones lowercase hexadecimal digits. A
        // second dot fails in both ranges. The casts keep bytes above 127 from reaching the
        // character functions as negative values.
        bool ok = i == dot || (i < dot + 11 ? c >= '0' && c <= '9' : std::isxdigit(uint8_t(c)) && !std::isupper(uint8_t(c)));
        if (!ok)
            return false;
    }
    return true;
}

// Takes a test message through the two stages of sending: Plan() turns its stored form into a plan
// in wire_, and WriteAll() drains that plan into article texts. WriteAll() depends on a Plan()
// that succeeded, and a test may plan again to reuse the same wire_. Normalized() then hides the
// values that differ from run to run.
class WireFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartCodec();
        // Settings is shared by the whole process and some tests change it, so a copy is put back
        // in TearDown(). Without that, the outcome of a test would depend on the ones run before
        // it.
        saved_ = Settings;
        Settings.SetReplyToInPost = false;
        SetMimeTypes(&types_);
    }
    void TearDown() override
    {
        // types_ is a member of the fixture and dies with it, so the global pointer to it has to
        // be cleared first.
        SetMimeTypes(nullptr);
        Settings = saved_;
    }

    // Plans the message's stored form as the poster does.
    bool Plan(TTestMessage& m, bool mailing)
    {
        std::string_view text = m.Stored.Text();
        // Parsing works on a second view, so however far the cursor moves, the source below still
        // gets the whole stored text, headers included.
        std::string_view cursor = text;
        mime_.ParseHeaders(cursor);
        // Starts from an empty identity, because a test that plans twice would otherwise keep
        // fields of the earlier message that the new text does not set.
        id_ = TID();
        ParseIdentityText(m.Stored.Outgoing->MessageId(), id_);
        // The source borrows the text and the article from m, and mime_ and id_ from the fixture.
        // The message therefore has to stay alive and unchanged while the plan is in use.
        TWireSource s;
        s.Stored = text;
        s.Mime = &mime_;
        s.Article = m.Stored.Outgoing.get();
        s.Identity = &id_;
        std::string_view target = m.Stored.Outgoing->Newsgroups();
        // The groups follow the first colon and the follow-up group follows a "!". "x:a.b,c.d!e.f"
        // gives "a.b,c.d" and "e.f". Without a colon find() returns npos, which plus one wraps to
        // 0, so the whole text is kept.
        target = target.substr(target.find(':') + 1);
        s.Newsgroups = std::string(target.substr(0, target.find('!')));
        s.FollowupTo = target.find('!') == std::string_view::npos ? std::string()
                                                                   : std::string(target.substr(target.find('!') + 1));
        s.Mailing = mailing;
        return wire_.Plan(s);
    }

    // Every article of the plan, as the lines would go out, with CR LF.
    std::vector<std::string> WriteAll(size_t budget = 1 << 20)
    {
        std::vector<std::string> articles;
        // Lines arrive without their line end, which is added here. The lambda asks for
        // articles.back() at each call, since the vector may move its strings when a new article
        // is added.
        TWireLineOut out = [&](std::string_view line) {
            articles.back().append(line);
            articles.back() += "\r\n";
        };
        // The limit of 1000 articles turns a plan that never reports its end into a failed
        // comparison instead of a test that hangs.
        for (int guard = 0; guard < 1000; ++guard) {
            articles.emplace_back();
            wire_.BeginArticle("dovra.test", "192.0.2.1");
            TWriteStep step;
            // Write() stops with More when the budget is used up and goes on from there at the
            // next call. A small budget thus means more rounds of this loop, not a different text.
            while ((step = wire_.Write(out, budget)) == TWriteStep::More) {
            }
            // An error ends the whole run without moving to the next part. Its text is put into
            // the unfinished article, where a test can search for it.
            if (step == TWriteStep::Error) {
                articles.back() += "<error: " + wire_.ErrorText + ">";
                break;
            }
            if (wire_.NextPart())
                break;
        }
        return articles;
    }

    // Generated values replaced by names, so that the text can be compared.
    static std::string Normalized(std::string text, const TWireForm& w)
    {
        auto replaceAll = [&](const std::string& what, const std::string& with) {
            // An empty text is found at any position, so the loop below would go on inserting the
            // replacement without end.
            if (what.empty())
                return;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
                text.replace(at, what.size(), with);
        };
        replaceAll(w.Boundary, "BOUNDARY");
        replaceAll(w.SetId, "SETID");
        // Blanking drops the rest of the line, the closing ">" of the Message-ID included. The two
        // replacements below then put a fixed word behind the bare prefix, so "Message-ID: <"
        // becomes "Message-ID: <ID>".
        text = BlankAfter(BlankAfter(text, "Date: "), "Message-ID: <");
        replaceAll("Date: \r\n", "Date: DATE\r\n");
        replaceAll("Message-ID: <\r\n", "Message-ID: <ID>\r\n");
        return text;
    }

    TSettings saved_;
    TFixedMimeTypes types_;
    TFakeBoxes boxes_;
    TMime mime_{true};
    TID id_;
    TWireForm wire_;
};

// The current number is filled with zeros to the width of the total: 3 of 12 gives "03", 7 of 100
// gives "007". A negative number in either place of PartCounter gives no counter. In FileCounter
// the second pair replaces the first when it is set, so (1, 1, 2, 3) reads "File 2 of 3".
TEST_F(WireFormTest, Counters)
{
    EXPECT_EQ(PartCounter(3, 12), " (03/12)");
    EXPECT_EQ(PartCounter(12, 12), " (12/12)");
    EXPECT_EQ(PartCounter(1, 1), " (1/1)");
    EXPECT_EQ(PartCounter(0, 3), " (0/3)");
    EXPECT_EQ(PartCounter(-1, 0), "");
    EXPECT_EQ(PartCounter(1, -1), "");
    EXPECT_EQ(PartCounter(7, 100), " (007/100)");
    EXPECT_EQ(FileCounter(0, 3, -1, -1), " - File 0 of 3");
    EXPECT_EQ(FileCounter(2, 10, -1, -1), " - File 02 of 10");
    EXPECT_EQ(FileCounter(1, 1, 2, 3), " - File 2 of 3");
}

TEST_F(WireFormTest, GeneratedNames)
{
    std::string b = MakeBoundary();
    ASSERT_GT(b.size(), 15u);
    // A boundary is 13 fixed characters, the generated middle part and a closing "==". That is why
    // 15 is taken off its size to get at the middle.
    EXPECT_EQ(b.substr(0, 13), "==_=_====____");
    EXPECT_EQ(b.substr(b.size() - 2), "==");
    EXPECT_TRUE(IsDayNumberAndHex(b.substr(13, b.size() - 15))) << b;
    std::string id = MakeSetId("192.0.2.1");
    ASSERT_GT(id.size(), 10u);
    EXPECT_EQ(id.substr(id.size() - 10), "@192.0.2.1");
    EXPECT_TRUE(IsDayNumberAndHex(id.substr(0, id.size() - 10))) << id;
    EXPECT_NE(MakeBoundary(), MakeBoundary());
    // Characters that would break a quoted id or its line are dropped from the host name rather
    // than replaced: CR, LF, the blank, the quotes and the angle brackets go, and "abc" remains.
    std::string cleaned = MakeSetId("a\r\nb \"<c>\"");
    EXPECT_EQ(cleaned.substr(cleaned.find('@')), "@abc");
    EXPECT_EQ(ExtensionContentType(".jpg"), "image/jpeg");
    EXPECT_EQ(ExtensionContentType(".nothing"), "application/octet-stream");
    EXPECT_EQ(UserAgent().substr(0, 6), "Dovra/");
}

// Checks a cut MIME message to the last byte. Each article has its own outer header with the part
// number, while the header of the inner multipart message stands in the first article alone. The
// three article bodies joined give that inner message.
TEST_F(WireFormTest, CutMimeSetWordForWord)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.Desc.Lines = {"Text line one", ".dot"};
    m.Desc.References = "<r1@x.org> <r2@x.org>";
    m.Desc.FollowupTo = "dovra.test.follow";
    // X-Face has to appear in the header of each part. The stored Content-Type must give way,
    // because the outer header needs message/partial and the inner one multipart/mixed.
    m.Desc.CustomHeaders = {{"X-Face", "abc", true}, {"Content-Type", "text/plain; charset=us-ascii", true}};
    m.AddFiles({{"a.bin", 100}});
    m.Desc.AttachOption = aoTogether;
    m.Desc.UseMime = true;
    // The limit counts body lines, not headers or boundaries. The 100 bytes make three base64
    // lines of 45, 45 and 10 bytes, so five lines are cut into 2, 2 and 1.
    m.Desc.CutSize = 2;
    m.Write();
    ASSERT_TRUE(Plan(m, false));
    EXPECT_EQ(wire_.PartTotal, 3); // 2 body lines and 3 encoded lines
    std::vector<std::string> a = WriteAll();
    ASSERT_EQ(a.size(), 3u);
    std::string b64 = EncodeLines(m.FileBytes[0], Base64EncodeBytes);
    std::vector<std::string> l;
    for (auto v : SplitLines(b64))
        l.emplace_back(v);
    ASSERT_EQ(l.size(), 3u);
    const std::string head = "Newsgroups: dovra.test.outgoing\r\n"
                             "Subject: Holiday pictures (N/3)\r\n"
                             "From: ann@public.example (Ann Example)\r\n"
                             "Date: DATE\r\n"
                             "References: <r1@x.org> <r2@x.org>\r\n"
                             "Organization: Dovra Tests\r\n"
                             "Message-ID: <ID>\r\n"
                             "User-Agent: Dovra/00.01.00\r\n"
                             "Followup-To: dovra.test.follow\r\n"
                             "X-Face: abc\r\n"
                             "Mime-Version: 1.0\r\n"
                             "Content-Type: message/partial; number=N; total=3;\r\n"
                             "\tid=\"SETID\"\r\n"
                             "\r\n";
    // Puts the part number into the two places of the template that depend on it. The lengths 5
    // and 8 are those of "(N/3)" and "number=N".
    auto headOf = [&](int n) {
        std::string h = head;
        h.replace(h.find("(N/3)"), 5, "(" + std::to_string(n) + "/3)");
        h.replace(h.find("number=N"), 8, "number=" + std::to_string(n));
        return h;
    };
    // The stored line ".dot" goes out with its dot doubled, because a line with a single dot marks
    // the end of the article. That end mark is the last line here.
    EXPECT_EQ(Normalized(a[0], wire_), headOf(1) +
                                           "Mime-Version: 1.0\r\n"
                                           "Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n"
                                           "\r\n"
                                           "This is a MIME-encoded message.\r\n"
                                           "--BOUNDARY\r\n"
                                           "\r\n"
                                           "Text line one\r\n"
                                           "..dot\r\n"
                                           ".\r\n");
    // The file's own part starts in the second article, so its boundary and headers stand there.
    // The third article goes on with bare base64 and closes the multipart.
    EXPECT_EQ(Normalized(a[1], wire_), headOf(2) +
                                           "--BOUNDARY\r\n"
                                           "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
                                           "Content-Transfer-Encoding: base64\r\n"
                                           "\r\n" +
                                           l[0] + "\r\n" + l[1] + "\r\n" + ".\r\n");
    EXPECT_EQ(Normalized(a[2], wire_), headOf(3) + l[2] + "\r\n" + "--BOUNDARY--\r\n" + ".\r\n");
}

TEST_F(WireFormTest, UuencodedFileWordForWord)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.Desc.Lines = {};
    m.Desc.Groups = "a.b,c.d";
    m.Desc.Identity.IDToken.clear();
    // With no token and no organization the two headers are left out, rather than sent with an
    // empty value. The expected text below has neither Message-ID nor Organization.
    m.Desc.Identity.Organization.clear();
    // 45 + 14 bytes: the short last line starts with "." (32 + 14).
    m.AddFiles({{"my file.bin", 59}});
    m.Desc.UseMime = false;
    m.Write();
    ASSERT_TRUE(Plan(m, false));
    std::vector<std::string> a = WriteAll();
    ASSERT_EQ(a.size(), 1u);
    std::string line1, line2;
    UUEncodeBytes(std::string_view(m.FileBytes[0]).substr(0, 45), line1);
    UUEncodeBytes(std::string_view(m.FileBytes[0]).substr(45), line2);
    // Uuencode starts a line with its byte count plus 32, and 14 + 32 is 46, the code of ".". The
    // test is about this line: it needs a second dot on the wire like a text line.
    ASSERT_EQ(line2[0], '.');
    // The line with a single backtick is the uuencoded line of length zero that comes before
    // "end".
    EXPECT_EQ(Normalized(a[0], wire_), "Newsgroups: a.b,c.d\r\n"
                                       "Subject: Holiday pictures\r\n"
                                       "From: ann@public.example (Ann Example)\r\n"
                                       "Date: DATE\r\n"
                                       "User-Agent: Dovra/00.01.00\r\n"
                                       "\r\n"
                                       "\r\n"
                                       "begin 644 \"my file.bin\"\r\n" +
                                           line1 + "\r\n." + line2 + "\r\n" +
                                           "`\r\n"
                                           "end\r\n"
                                           "\r\n"
                                           ".\r\n");
}

// Without attachments the wire form adds no MIME headers of its own, so the stored Content-Type
// and Content-Transfer-Encoding pass through. As mail it carries the private address and no
// Message-ID, and the new thread drops the stored reference.
TEST_F(WireFormTest, PlainTextMessageKeepsItsStoredHeaders)
{
    TTestMessage m;
    m.Desc.MailTo = true;
    m.Desc.PostTo = false;
    m.Desc.Groups.clear();
    m.Desc.References = "<only@x.org>";
    m.Desc.NewThread = true;
    m.Desc.CustomHeaders = {{"Content-Type", "text/plain; charset=utf-8", true}, {"Reply-To", "other@x.org", true}};
    m.Desc.ManualHeaders = {"Content-Transfer-Encoding: 8bit"};
    m.Write();
    ASSERT_TRUE(Plan(m, true));
    EXPECT_FALSE(wire_.UseMime);
    std::vector<std::string> a = WriteAll();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(Normalized(a[0], wire_), "Subject: Holiday pictures\r\n"
                                       "From: ann@private.example (Ann Example)\r\n"
                                       "Date: DATE\r\n"
                                       "Organization: Dovra Tests\r\n"
                                       "User-Agent: Dovra/00.01.00\r\n"
                                       "To: Bob Reader <bob@example.com>\r\n"
                                       "Content-Type: text/plain; charset=utf-8\r\n"
                                       "Reply-To: other@x.org\r\n"
                                       "Content-Transfer-Encoding: 8bit\r\n"
                                       "\r\n"
                                       "Here they are.\r\n"
                                       "..\r\n"
                                       "..hidden\r\n"
                                       "Bye\r\n"
                                       ".\r\n");
}

// Sends much the same message under different settings and looks at the headers that depend on the
// server. News gets a Message-ID and no To, mail gets a To and no Message-ID, and
// Posted-and-Mailed tells the mail reader whether the text was posted too.
TEST_F(WireFormTest, HeaderChoicesByServer)
{
    struct Case {
        const char* what;
        bool mailing, alsoPost, replyToSetting, storedReplyTo, newThread;
        std::string references, postedAndMailed, replyTo;
        int messageIds;
    };
    const Case cases[] = {
        {"news", false, true, false, false, false, "<a@x.org>", "<none>", "<none>", 1},
        {"news, new thread", false, true, false, false, true, "<none>", "<none>", "<none>", 1},
        {"news with Reply-To setting", false, true, true, false, false, "<a@x.org>", "<none>", "ann@private.example", 1},
        {"news with a stored Reply-To", false, true, true, true, false, "<a@x.org>", "<none>", "me@x.org", 1},
        {"mail of a posted message", true, true, true, false, false, "<a@x.org>", "yes", "<none>", 0},
        {"mail only", true, false, false, false, false, "<a@x.org>", "no", "<none>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings.SetReplyToInPost = c.replyToSetting;
        TTestMessage m;
        m.Desc.MailTo = c.mailing;
        m.Desc.PostTo = c.alsoPost;
        m.Desc.References = "<a@x.org>";
        m.Desc.NewThread = c.newThread;
        if (c.storedReplyTo)
            m.Desc.CustomHeaders = {{"Reply-To", "me@x.org", true}};
        m.Write();
        ASSERT_TRUE(Plan(m, c.mailing));
        std::vector<std::string> a = WriteAll();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(WireHeader(a[0], "References"), c.references);
        EXPECT_EQ(WireHeader(a[0], "Posted-and-Mailed"), c.postedAndMailed);
        EXPECT_EQ(WireHeader(a[0], "Reply-To"), c.replyTo);
        EXPECT_EQ(WireHeaderCount(a[0], "Message-ID"), c.messageIds);
        EXPECT_EQ(WireHeaderCount(a[0], "To"), c.mailing ? 1 : 0);
        EXPECT_EQ(WireHeaderCount(a[0], "Date"), 1);
    }
}

// With attachments the wire form writes its own MIME headers, so stored ones of the same kind have
// to go, or the article would carry them twice. Header names are compared without regard to case,
// and unrelated headers such as X-Kept stay.
TEST_F(WireFormTest, AttachmentsReplaceStoredMimeHeadersAnyCase)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.Desc.ManualHeaders = {"content-TYPE: text/html", "MIME-Version: 9.9", "Content-Disposition: inline",
                            "X-Kept: yes"};
    m.AddFiles({{"a.bin", 10}, {"b.bin", 10}, {"c.bin", 10}});
    m.Desc.ShowFileCount = true;
    m.Write();
    ASSERT_TRUE(Plan(m, false));
    std::vector<std::string> a = WriteAll();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(WireHeader(a[0], "Subject"), "Holiday pictures - 3 attachments");
    EXPECT_EQ(WireHeaderCount(a[0], "Content-Type"), 1);
    EXPECT_EQ(WireHeader(a[0], "Content-Type").substr(0, 16), "multipart/mixed;");
    EXPECT_EQ(WireHeaderCount(a[0], "Mime-Version"), 1);
    EXPECT_EQ(WireHeader(a[0], "Mime-Version"), "1.0");
    EXPECT_EQ(WireHeaderCount(a[0], "Content-Disposition"), 0);
    EXPECT_EQ(WireHeader(a[0], "X-Kept"), "yes");
}

// A line break inside a header value would start a new header on the wire. The name is set before
// the message is stored and the other values afterwards in the record, so both ways into the
// header are covered.
TEST_F(WireFormTest, OutsideHeaderTextStaysOnItsLine)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.Desc.MailTo = true;
    m.Desc.Identity.Name = "Ann\r\nBcc: everyone";
    m.Write();
    // A record rebuilt from a folder carries whatever the message held.
    TArticle& r = *m.Stored.Outgoing;
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // 6 + 2 + 13 + 1 + 4 characters make 26.
    r.SetSubject(std::string("Re: hi\r\nX-Injected: 1\0tail", 26));
    r.SetReferences("<a@x.org>\r\nX-Also: 2");
    r.SetFromName("Bob \"the\" Reader, Esq.");
    for (bool mailing : {false, true}) {
        ASSERT_TRUE(Plan(m, mailing));
        std::vector<std::string> a = WriteAll();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(WireHeaderCount(a[0], "X-Injected"), 0);
        EXPECT_EQ(WireHeaderCount(a[0], "X-Also"), 0);
        EXPECT_EQ(WireHeaderCount(a[0], "Bcc"), 0);
        // CR, LF and the zero byte become one blank each, which is why two blanks stand before
        // "X-Injected".
        EXPECT_EQ(WireHeader(a[0], "Subject"), std::string("Re: hi  X-Injected: 1 tail"));
        if (mailing) {
            // The comma would separate two addresses in a To header, so the name is put in quotes
            // and its own quotes get a backslash.
            EXPECT_EQ(WireHeader(a[0], "To"), "\"Bob \\\"the\\\" Reader, Esq.\" <bob@example.com>");
        }
    }
}

TEST_F(WireFormTest, PlanCountsEachFilesLines)
{
    // Three files of 46 bytes are two encoded lines each: six lines, where
    // the byte total would count four.
    TTestMessage m;
    m.Desc.PostTo = true;
    m.Desc.Lines = {};
    m.AddFiles({{"a.bin", 46}, {"b.bin", 46}, {"c.bin", 46}});
    m.Desc.CutSize = 2;
    for (bool mime : {true, false}) {
        SCOPED_TRACE(mime ? "MIME" : "uuencode");
        m.Desc.UseMime = mime;
        // The message is stored again in each round, since UseMime reaches the plan through the
        // stored form and not from the description.
        m.Write();
        ASSERT_TRUE(Plan(m, false));
        EXPECT_EQ(wire_.TotalLines, 6);
        EXPECT_EQ(wire_.PartTotal, 3);
        std::vector<std::string> a = WriteAll();
        ASSERT_EQ(a.size(), 3u);
        EXPECT_TRUE(wire_.MessageComplete());
        EXPECT_EQ(WireHeader(a[2], "Subject"), "Holiday pictures (3/3)");
        TDecoded d = DecodeArticles(a);
        ASSERT_EQ(d.Parts.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(d.Parts[i].second, m.FileBytes[i]);
        if (mime) {
            // The closing boundary has to be the last line before the end mark, even when the cut
            // falls exactly at the end of the last file.
            EXPECT_NE(a[2].find("--" + wire_.Boundary + "--\r\n.\r\n"), std::string::npos);
        }
    }
}

// Writing may be interrupted after any amount of output. The same message is written once in large
// steps and once with a budget of 1, and the articles must agree.
TEST_F(WireFormTest, SmallBudgetsGiveTheSameText)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.AddFiles({{"a.bin", 5000}, {"b.bin", 300}});
    m.Desc.CutSize = 40;
    m.Write();
    ASSERT_TRUE(Plan(m, false));
    std::vector<std::string> whole = WriteAll();
    // The second Plan() generates a new boundary, so the first one is kept here and put into the
    // second text before the two are compared.
    std::string boundary = wire_.Boundary;
    ASSERT_TRUE(Plan(m, false));
    std::vector<std::string> pieces = WriteAll(1);
    ASSERT_EQ(whole.size(), pieces.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        std::string p = pieces[i];
        for (size_t at = p.find(wire_.Boundary); at != std::string::npos; at = p.find(wire_.Boundary, at))
            p.replace(at, wire_.Boundary.size(), boundary);
        // These three lines carry values made anew for each plan or article: the date, the
        // Message-ID and the id of the message/partial set.
        auto blank = [](const std::string& t) { return BlankAfter(BlankAfter(BlankAfter(t, "Date"), "Message-ID"), "\tid"); };
        EXPECT_EQ(blank(p), blank(whole[i]));
    }
}

// A file that cannot be sent does not stop the message. Missing files, empty files and folders are
// dropped without a word, while a file that exists but cannot be opened is named in an error box.
TEST_F(WireFormTest, MissingEmptyAndUnreadableFilesAreLeftOut)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.AddFiles({{"ok.bin", 100}, {"empty.bin", 0}, {"locked.bin", 10}});
    m.Desc.Attachments.push_back(m.Dir.File("missing.bin"));
    m.Desc.Attachments.push_back(m.Dir.Path()); // a folder
    ASSERT_EQ(::chmod(m.Dir.File("locked.bin").c_str(), 0), 0);
    // The super-user reads a file whatever its mode.
    const bool locked = ::geteuid() != 0;
    m.Write();
    ASSERT_TRUE(Plan(m, false));
    // The files that remain keep the order in which they were attached.
    std::vector<std::string> want = {m.Dir.File("ok.bin")};
    if (!locked)
        want.push_back(m.Dir.File("locked.bin"));
    EXPECT_EQ(wire_.Files, want);
    ASSERT_EQ(boxes_.Errors().size(), locked ? 1u : 0u);
    if (locked) {
        EXPECT_NE(boxes_.Errors()[0].find("locked.bin"), std::string::npos);
    }
}

// The size limit is exclusive: 2^31 - 1 bytes pass and 2^31 bytes fail. Unlike an unreadable file,
// a file that is too large refuses the whole plan.
TEST_F(WireFormTest, FilesOfTwoGigabytesAreRefused)
{
    TTestMessage m;
    m.Desc.PostTo = true;
    m.Desc.Lines = {};
    // Sparse files: the size is all that matters.
    for (const auto& [name, size] : {std::pair<std::string, int64_t>{"just-below.bin", (int64_t(1) << 31) - 1},
                                     {"two-gib.bin", int64_t(1) << 31}}) {
        int fd = ::open(m.Dir.File(name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
    }
    m.Desc.Attachments = {m.Dir.File("just-below.bin")};
    m.Desc.CutSize = 15000;
    m.Write();
    ASSERT_TRUE(Plan(m, false));
    // Rounds up to full lines of 45 bytes. The sum passes the 32-bit range, hence the 64-bit
    // arithmetic: 2147483691 / 45 gives 47721859 lines, and at 15000 lines an article that makes
    // 3182 parts.
    EXPECT_EQ(wire_.TotalLines, ((int64_t(1) << 31) - 1 + 44) / 45);
    EXPECT_EQ(wire_.PartTotal, int32_t((wire_.TotalLines + 14999) / 15000));

    m.Desc.Attachments.push_back(m.Dir.File("two-gib.bin"));
    m.Write();
    EXPECT_FALSE(Plan(m, false));
    EXPECT_NE(wire_.ErrorText.find("two-gib.bin"), std::string::npos);
    EXPECT_NE(wire_.ErrorText.find("2 GiB"), std::string::npos);
}

// The line counts and the part total are fixed by Plan(), so a file that shrinks or grows
// afterwards no longer fits them. Both directions have to end in an error and leave the message
// incomplete.
TEST_F(WireFormTest, FileChangedAfterPlanningEndsWithAnError)
{
    for (int64_t change : {-10, +10}) {
        SCOPED_TRACE(change);
        TTestMessage m;
        m.Desc.PostTo = true;
        m.AddFiles({{"a.bin", 1000}});
        m.Write();
        ASSERT_TRUE(Plan(m, false));
        // The rewrite has to come between Plan() and WriteAll(), for a later plan would simply
        // take the new size.
        m.Dir.Write("a.bin", RandomBytes(size_t(1000 + change), 3));
        std::vector<std::string> a = WriteAll();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_NE(a[0].find("<error: \"" + m.Dir.File("a.bin") + "\" changed while it was being sent>"),
                  std::string::npos);
        EXPECT_FALSE(wire_.MessageComplete());
    }
}

// Options for cutting, encoding and spreading files over articles belong to news. Mail overrides
// them: option 0, MIME on, and a part total of -1, which means the message is not cut.
TEST_F(WireFormTest, MailIsOneMimeMessageWhateverTheOptions)
{
    TTestMessage m;
    m.Desc.MailTo = true;
    m.Desc.PostTo = true;
    m.AddFiles({{"a.bin", 5000}, {"b.bin", 5000}});
    m.Desc.AttachOption = aoTextInEachZero;
    m.Desc.UseMime = false;
    m.Desc.CutSize = 10;
    m.Write();
    ASSERT_TRUE(Plan(m, true));
    EXPECT_EQ(wire_.Option, 0);
    EXPECT_TRUE(wire_.UseMime);
    EXPECT_EQ(wire_.PartTotal, -1);
    EXPECT_EQ(WriteAll().size(), 1u);
    // The same stored message planned for news gets its own options back, so the mail plan has
    // changed neither the message nor the state kept in wire_.
    ASSERT_TRUE(Plan(m, false));
    EXPECT_EQ(wire_.Option, 3);
    EXPECT_FALSE(wire_.UseMime);
}

} // namespace
