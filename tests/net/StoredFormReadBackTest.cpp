// The stored form of an outgoing message read back by the message parser,
// as the poster and the queued-message edit read it.
#include "model/StoredMessage.h"

#include "MimeTestSupport.h"
#include "model/HeaderText.h"
#include "net/Mime.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredFormReadBack, ParserFindsEveryField)
{
    StartCodec();
    TOutgoingMessage m;
    m.Subject = "Re: =?ISO-8859-1?Q?caf=E9?= plans";
    m.References = "<a@x.org> <b@x.org>";
    m.To = "\"Bob Smith\" <bob@example.com>";
    m.Groups = "a.b,c.d";
    m.FollowupTo = "c.d";
    m.ServerAlias = "srv";
    m.XNoArchive = true;
    m.Identity = {"home", "Ann", "ann@private.example", "Org", "ann@public.example", "/sig", "tok"};
    m.MailTo = m.PostTo = m.KeepCopy = true;
    m.CustomHeaders = {{"X-Face", "abc def", true}, {"Reply-To", "Ann <ann@reply.example>", true}};
    m.ManualHeaders = {"X-Manual: one", "X-Second: two"};
    m.Attachments = {"/home/ann/a b.jpg", "/home/ann/c.bin"};
    m.AttachOption = aoSeparately;
    m.ShowFileCount = true;
    m.CutSize = 300;
    m.AttachTotal = 1234567;
    m.Lines = {"First line", "", ".dotted", "last"};

    for (int32_t part : {-1, 1}) {
        SCOPED_TRACE(part);
        TStoredMessage s;
        WriteStoredMessage(m, part, s);
        TMime mime(true);
        std::string_view cursor = s.Text();
        mime.ParseHeaders(cursor);
        const THeaders& h = mime.Headers;
        EXPECT_TRUE(h.EndOfHeaders);
        EXPECT_EQ(h.Subject, "Re: caf\xe9 plans");
        EXPECT_EQ(h.References, "<a@x.org> <b@x.org>");
        EXPECT_EQ(h.LastReference, "<b@x.org>");
        EXPECT_EQ(h.ToName, "Bob Smith");
        EXPECT_EQ(h.ToAddress, "bob@example.com");
        EXPECT_EQ(h.Newsgroups, "srv:a.b,c.d");
        EXPECT_EQ(h.FollowupTo, "c.d");
        EXPECT_EQ(h.XID, IdentityText(m.Identity));
        EXPECT_EQ(h.XStatus, xsMail | xsPost | xsKeepCopy);
        EXPECT_TRUE(h.XNoArchive);
        EXPECT_EQ(h.Lines, part < 1 ? 4 : 0);
        // The stored date is GMT; the parser gives local time.
        EXPECT_NEAR(h.Date, UtcToLocal(NowUtc()), 2.0 / 86400);
        TStoredAttachments list;
        ASSERT_TRUE(ParseAttachmentText(h.XAttachments, list));
        EXPECT_EQ(list.Option, aoSeparately);
        EXPECT_EQ(list.Flags, kAttachMime | kAttachShowCount);
        EXPECT_EQ(list.CutSize, 300);
        EXPECT_EQ(list.Total, 1234567);
        if (part < 0) {
            EXPECT_EQ(list.FileNo, -1);
            EXPECT_EQ(list.Paths, m.Attachments);
        } else {
            EXPECT_EQ(list.FileNo, 2);
            EXPECT_EQ(list.FileCount, 2);
            EXPECT_EQ(list.Paths, std::vector<std::string>{"/home/ann/c.bin"});
        }
        // The headers the parser does not keep itself, in order.
        ASSERT_TRUE(mime.HeaderList);
        std::vector<std::pair<std::string, std::string>> listed;
        for (const THeader& x : *mime.HeaderList)
            listed.emplace_back(x.Name, x.Value);
        EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"X-Face", "abc def"},
                                                                             {"Reply-To", "Ann <ann@reply.example>"},
                                                                             {"X-Manual", "one"},
                                                                             {"X-Second", "two"}}));
        EXPECT_EQ(h.ReplyToAddress, "ann@reply.example");
        // The body follows the blank line.
        EXPECT_EQ(cursor, part < 1 ? "First line\r\n\r\n.dotted\r\nlast\r\n" : "");
        TID back;
        ParseIdentityText(h.XID, back);
        EXPECT_EQ(back.Organization, "Org");
        EXPECT_EQ(back.IDToken, "tok");
    }
}

} // namespace
