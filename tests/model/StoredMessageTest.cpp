/*
 * Stores outgoing messages with WriteStoredMessage and checks its two results side by side: the
 * header and body text, and the article record in Outgoing. Post supplies a base message that the
 * tests change field by field, while Masked and HeaderValue pick the text apart. The fixture
 * installs a fixed local clock before a test and removes it afterwards, so the record's date can
 * be compared exactly. The closing tests take the attachment text and the reserved header names on
 * their own, without storing a message.
 */
#include "model/StoredMessage.h"

#include "model/HeaderText.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Local time stands still at 9 March 2024, 21:05:07. The Date header is written from UTC instead,
// which is why the tests mask it or allow a tolerance.
class TFixedClock : public IClock {
public:
    TDateTime NowLocal() override { return Now; }
    TDateTime Now = EncodeDate(2024, 3, 9) + EncodeTime(21, 5, 7, 0);
};

class StoredMessage : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock_); }
    // The clock is a member of the fixture and dies with it, so the pointer handed out in SetUp
    // has to be withdrawn here.
    void TearDown() override { SetClock(nullptr); }

    // A follow-up that is to be posted but not mailed. Tests rely on these values in their
    // expected text, so a change here alters many of them.
    static TOutgoingMessage Post()
    {
        TOutgoingMessage m;
        m.Subject = "Re: pickled onions";
        m.References = "<a@x.org> <b@x.org>";
        m.Groups = "a.b,c.d";
        m.FollowupTo = "c.d";
        m.ServerAlias = "srv";
        m.PostTo = true;
        m.Identity.IDName = "home";
        m.Identity.Name = "Ann Example";
        m.Identity.Email = "ann@private.example";
        m.Identity.PublicEmail = "ann@public.example";
        m.Identity.Organization = "Pickles Ltd";
        m.Identity.IDToken = "ann";
        m.Identity.SigFile = "/home/ann/.sig";
        // The empty last line is trimmed when stored and the inner one is kept, which gives
        // "Lines: 3". The leading dot must come out single, since the stored text is not in wire
        // form.
        m.Lines = {"Hello,", "", ". a line with a dot", ""};
        return m;
    }

    // The stored text with the Date line's value replaced by "*".
    static std::string Masked(const TStoredMessage& s)
    {
        std::string t(s.Text());
        auto at = t.find("\r\nDate: ");
        if (at != std::string::npos) {
            // The search starts two characters on, past the CR LF that opens the match. The eight
            // characters of "\r\nDate: " are kept and the value after them is replaced.
            auto end = t.find("\r\n", at + 2);
            t.replace(at + 8, end - (at + 8), "*");
        }
        return t;
    }

    static std::string HeaderValue(const TStoredMessage& s, std::string_view name)
    {
        std::string_view t = s.Text();
        std::string key = "\r\n" + std::string(name) + ": ";
        // A CR LF is put in front so that the first header can match too. Positions found are
        // therefore two too high for the real text, and the start is corrected by 2: for Subject
        // the key has 11 characters, the match is at 0, and the value starts at 9.
        auto at = ("\r\n" + std::string(t)).find(key);
        if (at == std::string::npos)
            return "<none>";
        auto start = at + key.size() - 2;
        return std::string(t.substr(start, t.find("\r\n", start) - start));
    }

    TFixedClock clock_;
};

TEST_F(StoredMessage, WholeMessageByteForByte)
{
    TOutgoingMessage m = Post();
    m.To = "Bob Smith <bob@example.com>";
    m.XNoArchive = true;
    m.KeepCopy = true;
    // Just the first of these is written: X-Off is switched off and X-Empty has no value. The
    // blank manual header below is dropped too, as it would otherwise end the header block early.
    m.CustomHeaders = {{"X-Face", "abc", true}, {"X-Off", "unused", false}, {"X-Empty", "", true}};
    m.ManualHeaders = {"X-Manual: one", "", "X-Second: two"};
    m.Attachments = {"/tmp/a.bin", "/tmp/b c.jpg"};
    m.AttachOption = aoTogether;
    m.UseMime = true;
    m.ShowFileCount = true;
    m.CutSize = 200;
    m.AttachTotal = 81234;
    TStoredMessage s;
    // Part -1 stores the message with its whole attachment list. The X-Attachments line then has
    // -1 for both file number and file count, and its flags are 3, from MIME (1) plus the file
    // count display (2).
    WriteStoredMessage(m, -1, s);
    EXPECT_EQ(Masked(s), "Subject: Re: pickled onions\r\n"
                         "References: <a@x.org> <b@x.org>\r\n"
                         "Date: *\r\n"
                         "Lines: 3\r\n"
                         "X-No-Archive: yes\r\n"
                         "To: Bob Smith <bob@example.com>\r\n"
                         "Newsgroups: srv:a.b,c.d\r\n"
                         "Followup-To: c.d\r\n"
                         "X-ID: home\tAnn Example\tann@private.example\tann@public.example\tPickles Ltd\tann\t/home/ann/.sig\r\n"
                         "X-Status: 20\r\n"
                         "X-Attachments: 0;3;200;81234;-1;-1\t/tmp/a.bin\t/tmp/b c.jpg\r\n"
                         "X-Face: abc\r\n"
                         "X-Manual: one\r\n"
                         "X-Second: two\r\n"
                         "\r\n"
                         "Hello,\r\n"
                         "\r\n"
                         ". a line with a dot\r\n");
    // The terminator follows in the buffer only.
    ASSERT_EQ(s.Stream->Size(), int64_t(s.Text().size()) + 1);
    EXPECT_EQ(s.Stream->Bytes().back(), '\0');

    // The record reuses article fields for other data: Newsgroups joins the alias, the groups and,
    // after "!", the follow-up group; MessageId holds the identity text; and the From fields hold
    // the recipient.
    const TArticle& r = *s.Outgoing;
    EXPECT_EQ(r.Subject(), "Re: pickled onions");
    EXPECT_EQ(r.Newsgroups(), "srv:a.b,c.d!c.d");
    EXPECT_EQ(r.MessageId(), "home\tAnn Example\tann@private.example\tann@public.example\tPickles Ltd\tann\t/home/ann/.sig");
    EXPECT_EQ(r.FromName(), "Bob Smith");
    EXPECT_EQ(r.FromAddress(), "bob@example.com");
    EXPECT_EQ(r.References(), "<a@x.org> <b@x.org>");
    EXPECT_EQ(r.Lines, 3);
    EXPECT_EQ(r.Date, clock_.Now);
    EXPECT_TRUE(r.HasFlag(afPost));
    EXPECT_FALSE(r.HasFlag(afMail));
    EXPECT_FALSE(r.HasFlag(afMailed));
    EXPECT_FALSE(r.HasFlag(afPosted));
    EXPECT_TRUE(r.HasFlag(afHasAttachments));
    EXPECT_FALSE(r.HasFlag(afRead));
}

TEST_F(StoredMessage, DateIsTheUtcClockInEnglish)
{
    TStoredMessage s;
    // Taken before the write, so the stored time can differ from it by the run time of the write
    // and the dropped fraction of a second.
    TDateTime before = NowUtc();
    WriteStoredMessage(Post(), -1, s);
    std::string date = HeaderValue(s, "Date");
    // "Tue, 05 Jan 1999 17:03:09 GMT" has 29 characters. The check stops the test before the
    // subtraction below could wrap around on a short string.
    ASSERT_GE(date.size(), 29u);
    EXPECT_EQ(date.substr(date.size() - 4), " GMT");
    // Whole seconds: the written value is at most a second behind the clock.
    EXPECT_NEAR(ParseArticleDate(date), before, 2.0 / 86400);
    EXPECT_EQ(FormatGmtDate(EncodeDate(1999, 1, 5) + EncodeTime(17, 3, 9, 0)), "Tue, 05 Jan 1999 17:03:09 GMT");
}

TEST_F(StoredMessage, StatusTargetAndRecordByKind)
{
    struct Case {
        const char* what;
        bool mail, post, mailed, posted, keep, wrap, newThread, groups;
        int32_t status;
    };
    // The status is a sum of bits: mail 1, post 4, keep 16, no wrap 32, new thread 64, while
    // mailed and posted add 10 together. The kept posting without wrap is 4 + 16 + 32 = 52, and
    // the sent copy is 1 + 4 + 10 + 16 = 31. Wrap is stored inverted, so a wrapped message adds
    // nothing.
    const Case cases[] = {
        {"reply by mail", true, false, false, false, false, true, false, false, 1},
        {"reply by mail, kept", true, false, false, false, true, true, false, false, 17},
        {"follow-up not mailed", false, true, false, false, false, true, false, true, 4},
        {"posting, no wrap, kept", false, true, false, false, true, false, false, true, 52},
        {"sent copy of mail and post", true, true, true, true, true, true, false, true, 31},
        {"new thread", false, true, false, false, false, true, true, true, 68},
    };
    for (const Case& c : cases) {
        TOutgoingMessage m = Post();
        // The address comes first here, with the name in brackets, unlike the "Name <address>"
        // form used elsewhere. The record must split both forms alike.
        m.To = "bob@example.com (Bob)";
        m.MailTo = c.mail;
        m.PostTo = c.post;
        m.Mailed = c.mailed;
        m.Posted = c.posted;
        m.KeepCopy = c.keep;
        m.Wrap = c.wrap;
        m.NewThread = c.newThread;
        // FollowupTo stays set when the groups are cleared, so these rows also show that
        // Followup-To is left out when there are no groups.
        if (!c.groups)
            m.Groups.clear();
        TStoredMessage s;
        WriteStoredMessage(m, -1, s);
        const TArticle& r = *s.Outgoing;
        EXPECT_EQ(HeaderValue(s, "X-Status"), std::to_string(c.status)) << c.what;
        // To is written whether or not the message is mailed.
        EXPECT_EQ(HeaderValue(s, "To"), "bob@example.com (Bob)") << c.what;
        EXPECT_EQ(r.FromAddress(), "bob@example.com") << c.what;
        EXPECT_EQ(r.FromName(), "Bob") << c.what;
        // References are always written; the record keeps them only with a target.
        EXPECT_EQ(HeaderValue(s, "References"), "<a@x.org> <b@x.org>") << c.what;
        if (c.groups) {
            EXPECT_EQ(HeaderValue(s, "Newsgroups"), "srv:a.b,c.d") << c.what;
            EXPECT_EQ(HeaderValue(s, "Followup-To"), "c.d") << c.what;
            EXPECT_EQ(r.Newsgroups(), "srv:a.b,c.d!c.d") << c.what;
            EXPECT_EQ(r.References(), "<a@x.org> <b@x.org>") << c.what;
        } else {
            EXPECT_EQ(HeaderValue(s, "Newsgroups"), "<none>") << c.what;
            EXPECT_EQ(HeaderValue(s, "Followup-To"), "<none>") << c.what;
            EXPECT_EQ(r.Newsgroups(), "") << c.what;
            EXPECT_EQ(r.References(), "") << c.what;
        }
        EXPECT_EQ(r.HasFlag(afMail), c.mail) << c.what;
        EXPECT_EQ(r.HasFlag(afPost), c.post) << c.what;
        EXPECT_EQ(r.HasFlag(afMailed), c.mailed) << c.what;
        EXPECT_EQ(r.HasFlag(afPosted), c.posted) << c.what;
        EXPECT_FALSE(r.HasFlag(afHasAttachments)) << c.what;
        EXPECT_EQ(HeaderValue(s, "X-Attachments"), "<none>") << c.what;
    }
}

// A message sent as several articles is stored once per file, with the part index choosing the
// file. The text goes with the first part, or with each part under aoTextInEachZero; the other
// parts have an empty body and "Lines: 0".
TEST_F(StoredMessage, OneFileFormsAndWhichCarryTheBody)
{
    for (int32_t option : {aoSeparately, aoTextInFirstZero, aoTextInEachZero}) {
        TOutgoingMessage m = Post();
        m.Attachments = {"/f/one.bin", "/f/two.bin", "/f/three.bin"};
        m.AttachOption = option;
        m.UseMime = true;
        m.CutSize = 5000;
        m.AttachTotal = 81234;
        for (int32_t part = 0; part < 3; ++part) {
            TStoredMessage s;
            WriteStoredMessage(m, part, s);
            bool carries = part == 0 || option == aoTextInEachZero;
            // The index counts from 0 but the stored file number counts from 1, so part 1 of three
            // ends in ";2;3" and the path of the second file.
            std::string tail = ";" + std::to_string(part + 1) + ";3\t" + m.Attachments[size_t(part)];
            EXPECT_EQ(HeaderValue(s, "X-Attachments"), std::to_string(option) + ";1;5000;81234" + tail);
            EXPECT_EQ(HeaderValue(s, "Lines"), carries ? "3" : "0") << option << " " << part;
            EXPECT_EQ(s.Outgoing->Lines, carries ? 3 : 0);
            std::string_view t = s.Text();
            std::string_view body = t.substr(t.find("\r\n\r\n") + 4);
            EXPECT_EQ(body, carries ? "Hello,\r\n\r\n. a line with a dot\r\n" : "") << option << " " << part;
        }
    }
}

TEST_F(StoredMessage, EmptyTextEndsWithTheBlankLine)
{
    TOutgoingMessage m = Post();
    m.Lines = {""};
    TStoredMessage s;
    WriteStoredMessage(m, -1, s);
    std::string_view t = s.Text();
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t.substr(t.size() - 4), "\r\n\r\n");
    // The first blank line is also the end of the text, so nothing at all follows the header
    // block.
    EXPECT_EQ(t.find("\r\n\r\n"), t.size() - 4);
    EXPECT_EQ(HeaderValue(s, "Lines"), "0");
    EXPECT_EQ(s.Stream->Bytes().back(), '\0');
}

// Puts line ends, TABs and NULs into the fields and requires that the header block still has the
// expected names in the expected order, one line each.
TEST_F(StoredMessage, OutsideTextCannotBreakTheHeaderBlock)
{
    TOutgoingMessage m = Post();
    // Each CR or LF turns into one blank: the first pair leaves two blanks and the double pair
    // four. The forged X-Status thus stays inside the subject's value.
    m.Subject = "evil\r\nX-Status: 15\r\n\r\nbody";
    m.References = "<a@x.org>\n<b@x.org>";
    m.To = "Eve\r\nBcc: all <eve@x.org>";
    m.Identity.Name = "Tab\tName\nNext";
    // The length is given because construction from a plain literal would stop at the NUL.
    m.Identity.Organization = std::string("nul\0here", 8);
    // The program writes X-Status and X-ID itself, so user headers with those names are dropped,
    // whatever their case. Otherwise a reader could find two values for one name.
    m.CustomHeaders = {{"X-Custom", "one\r\ntwo", true}, {"X-Status", "15", true}, {"x-id", "forged", true}};
    m.ManualHeaders = {"   ", "  X-Indented: kept", "Subject: second subject", "x-attachments: 0;0;1;1;-1;-1\t/etc/passwd",
                       "X-Fine: yes", "\t"};
    // The stored paths are separated by TABs on one line, so a path holding a TAB or a line end
    // cannot be stored. Those two and the empty one are skipped, leaving one.
    m.Attachments = {"/ok/file.bin", "/bad\tpath", "/bad\npath", ""};
    m.Lines = {"one\r\ntwo", "three\rfour", "five\nsix"};
    TStoredMessage s;
    WriteStoredMessage(m, -1, s);
    std::string_view t = s.Text();
    // The 2 keeps the CR LF of the last header in the block, so the loop below finds an end for
    // each line. The blank line itself stays outside.
    std::string_view head = t.substr(0, t.find("\r\n\r\n") + 2);
    std::vector<std::string> names;
    for (size_t at = 0; at < head.size();) {
        size_t end = head.find("\r\n", at);
        std::string_view line = head.substr(at, end - at);
        EXPECT_EQ(line.find_first_of(std::string_view("\r\n\0", 3)), std::string_view::npos) << line;
        ASSERT_FALSE(line.empty());
        // A line that starts with a blank or TAB would be read as the continuation of the header
        // above it.
        EXPECT_NE(line.front(), ' ') << line;
        EXPECT_NE(line.front(), '\t') << line;
        names.emplace_back(line.substr(0, line.find(':')));
        at = end + 2;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Subject", "References", "Date", "Lines", "To", "Newsgroups",
                                                "Followup-To", "X-ID", "X-Status", "X-Attachments", "X-Custom",
                                                "X-Indented", "X-Fine"}));
    EXPECT_EQ(HeaderValue(s, "Subject"), "evil  X-Status: 15    body");
    EXPECT_EQ(HeaderValue(s, "X-Status"), "4");
    EXPECT_EQ(HeaderValue(s, "X-Attachments"), "0;1;8000;0;-1;-1\t/ok/file.bin");
    // Seven TAB-separated fields, whatever the identity held.
    std::string id = HeaderValue(s, "X-ID");
    EXPECT_EQ(std::count(id.begin(), id.end(), '\t'), 6);
    TID back;
    ParseIdentityText(id, back);
    EXPECT_EQ(back.Name, "Tab Name Next");
    EXPECT_EQ(back.Organization, "nul here");
    EXPECT_EQ(s.Outgoing->Subject(), "evil  X-Status: 15    body");
    // The body keeps its text, every line ended by CR LF.
    EXPECT_EQ(t.substr(head.size() + 2), "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\n");
    EXPECT_EQ(HeaderValue(s, "Lines"), "6");
}

TEST_F(StoredMessage, AttachmentTextRoundTrip)
{
    TStoredAttachments a;
    a.Option = aoTextInEachZero;
    a.Flags = kAttachMime | kAttachShowCount;
    a.CutSize = 15000;
    // This is 21474836480, too large for 32 bits, so the total must keep its full 64-bit width
    // both ways.
    a.Total = int64_t(5) << 32;
    a.FileNo = 2;
    a.FileCount = 3;
    a.Paths = {"/x/y z.bin"};
    std::string text = AttachmentText(a);
    EXPECT_EQ(text, "3;3;15000;21474836480;2;3\t/x/y z.bin");
    TStoredAttachments b;
    ASSERT_TRUE(ParseAttachmentText(text, b));
    EXPECT_EQ(b.Option, a.Option);
    EXPECT_EQ(b.Flags, a.Flags);
    EXPECT_EQ(b.CutSize, a.CutSize);
    EXPECT_EQ(b.Total, a.Total);
    EXPECT_EQ(b.FileNo, 2);
    EXPECT_EQ(b.FileCount, 3);
    EXPECT_EQ(b.Paths, a.Paths);

    // The target still holds the path from the parse above, so this also shows that old paths are
    // replaced. The empty entry between the two TABs is skipped.
    ASSERT_TRUE(ParseAttachmentText("0;1;200;5;-1;-1\t/a\t\t/b", b));
    EXPECT_EQ(b.Paths, (std::vector<std::string>{"/a", "/b"}));
    // Refused are text with too few numbers, a field that is not a number, a path with no TAB
    // before it, and a cut size beyond 32 bits.
    for (const char* bad : {"", "0;1;200", "0;1;200;5;-1", "x;1;200;5;-1;-1\t/a", "0;1;200;5;-1;-1/a",
                            "0;1;99999999999;5;-1;-1"})
        EXPECT_FALSE(ParseAttachmentText(bad, b)) << bad;
}

TEST_F(StoredMessage, ReservedManualHeaderNames)
{
    // Names are compared whole and without regard to case: "x-id" is reserved, but
    // "Supersedes-Not" is not, and neither is the empty name.
    for (const char* name : {"Subject", "x-id", "X-STATUS", "Path", "Cc", "user-agent", "Date"})
        EXPECT_TRUE(IsReservedHeaderName(name)) << name;
    for (const char* name : {"X-Face", "Reply-To", "Supersedes-Not", "", "Content-Type"})
        EXPECT_FALSE(IsReservedHeaderName(name)) << name;
}

} // namespace
