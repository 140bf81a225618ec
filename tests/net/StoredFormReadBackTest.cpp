// The stored form of an outgoing message read back by the message parser,
// as the poster and the queued-message edit read it.
#include "model/StoredMessage.h"

#include "MimeTestSupport.h"
#include "PosterTestSupport.h"
#include "model/Folder.h"
#include "model/HeaderText.h"
#include "net/Mime.h"
#include "net/MimeHeaderReader.h"
#include "tests/support/FakeBoxes.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// Everything the sender needs later travels in the headers of the stored text, so each field set
// here is compared after a trip through WriteStoredMessage and ParseHeaders.
TEST(StoredFormReadBack, ParserFindsEveryField)
{
    StartCodec();
    TOutgoingMessage m;
    // The encoded word holds =E9 in ISO-8859-1, which the parser must turn into the single byte
    // \xe9 expected below.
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
    // The line with a leading dot is stored as it is. Doubling dots belongs to sending, so the
    // body compared below still has one.
    m.Lines = {"First line", "", ".dotted", "last"};

    // With aoSeparately, -1 writes the whole message with its text and both files, while 1 writes
    // just the second file without the text.
    for (int32_t part : {-1, 1}) {
        SCOPED_TRACE(part);
        TStoredMessage s;
        WriteStoredMessage(m, part, s);
        TMime mime(true);
        // ParseHeaders moves the cursor past the blank line, so afterwards it views exactly the
        // body.
        std::string_view cursor = s.Text();
        mime.ParseHeaders(cursor);
        const THeaders& h = mime.Headers;
        EXPECT_TRUE(h.EndOfHeaders);
        EXPECT_EQ(h.Subject, "Re: caf\xe9 plans");
        EXPECT_EQ(h.References, "<a@x.org> <b@x.org>");
        EXPECT_EQ(h.LastReference, "<b@x.org>");
        EXPECT_EQ(h.ToName, "Bob Smith");
        EXPECT_EQ(h.ToAddress, "bob@example.com");
        // The server alias is stored in front of the groups with a colon, so one header carries
        // both.
        EXPECT_EQ(h.Newsgroups, "srv:a.b,c.d");
        EXPECT_EQ(h.FollowupTo, "c.d");
        EXPECT_EQ(h.XID, IdentityText(m.Identity));
        // The three delivery choices come back as bits of one number.
        EXPECT_EQ(h.XStatus, xsMail | xsPost | xsKeepCopy);
        EXPECT_TRUE(h.XNoArchive);
        // The four body lines count only for the whole message; the separate part has no text.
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
            // -1 says that no single file was picked, so both paths are listed.
            EXPECT_EQ(list.FileNo, -1);
            EXPECT_EQ(list.Paths, m.Attachments);
        } else {
            // FileNo counts from 1 while the part number counts from 0: part 1 is file 2 of 2, and
            // only its own path is stored.
            EXPECT_EQ(list.FileNo, 2);
            EXPECT_EQ(list.FileCount, 2);
            EXPECT_EQ(list.Paths, std::vector<std::string>{"/home/ann/c.bin"});
        }
        // The headers the parser does not keep itself, in order.
        ASSERT_TRUE(mime.HeaderList);
        std::vector<std::pair<std::string, std::string>> listed;
        for (const THeader& x : *mime.HeaderList)
            listed.emplace_back(x.Name, x.Value);
        // Custom headers come first, then the manual ones, whose text is split at the colon.
        // Reply-To is in this list and is also parsed into ReplyToAddress.
        EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"X-Face", "abc def"},
                                                                             {"Reply-To", "Ann <ann@reply.example>"},
                                                                             {"X-Manual", "one"},
                                                                             {"X-Second", "two"}}));
        EXPECT_EQ(h.ReplyToAddress, "ann@reply.example");
        // The body follows the blank line.
        EXPECT_EQ(cursor, part < 1 ? "First line\r\n\r\n.dotted\r\nlast\r\n" : "");
        // The identity is packed into a single header value, so it is unpacked again to show that
        // its fields come apart as they went in.
        TID back;
        ParseIdentityText(h.XID, back);
        EXPECT_EQ(back.Organization, "Org");
        EXPECT_EQ(back.IDToken, "tok");
    }
}

// Saved for later: appended to the outbox, listed from its index and from a
// rebuilt one, then sent from there as the outbox's send batch does.
TEST(StoredFormReadBack, OutboxRoundTrip)
{
    StartCodec();
    TFakeBoxes boxes;
    TFixedMimeTypes types;
    // The setters here and below take addresses of locals, so both must be cleared before those
    // objects go out of scope.
    SetMimeTypes(&types);
    TMimeHeaderReader reader;
    SetStoredHeaderReader(&reader);
    TTempDir dir;
    TFolderInfo info{"Outbox", dir.File("Outbox.mbx"), mkOutbox};

    TTestMessage m;
    m.Desc.MailTo = true;
    m.Desc.PostTo = true;
    m.Desc.FollowupTo = "dovra.test.follow";
    m.Desc.References = "<parent@x.org>";
    m.AddFiles({{"a.bin", 3000}});
    m.Write();
    {
        // The folder lives only in this block, so the passes below open the mailbox afresh from
        // disk instead of using what this object has in memory.
        TFolder outbox(info);
        const TArticle& rec = *m.Stored.Outgoing;
        // The stream's last byte is left out of the length passed on.
        ASSERT_TRUE(outbox.AppendMessage(*m.Stored.Outgoing, m.Stored.Stream.get(),
                                         int32_t(m.Stored.Stream->Size() - 1), rec.Newsgroups()));
    }
    // The first pass reads the index written by the append. The second deletes it, so LoadIndex
    // has to build the same record from the mailbox alone.
    for (bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt ? "rebuilt index" : "index");
        if (rebuilt) {
            // Opened just to learn the name of the index file.
            TFolder probe(info);
            std::filesystem::remove(probe.IndexFileName());
        }
        TFolder outbox(info);
        TArticleList list;
        ASSERT_TRUE(outbox.LoadIndex(list));
        ASSERT_EQ(list.size(), 1u);
        TArticle& a = *list[0];
        EXPECT_EQ(a.Subject(), "Holiday pictures");
        // One field holds the server alias, the groups and, after the exclamation mark, the
        // follow-up group.
        EXPECT_EQ(a.Newsgroups(), "news:dovra.test.outgoing!dovra.test.follow");
        // In an outbox record the message id field carries the packed identity instead.
        EXPECT_EQ(a.MessageId(), IdentityText(m.Desc.Identity));
        EXPECT_EQ(a.FromName(), "Bob Reader");
        EXPECT_EQ(a.FromAddress(), "bob@example.com");
        EXPECT_EQ(a.References(), "<parent@x.org>");
        EXPECT_EQ(a.Lines, 4);
        EXPECT_TRUE(a.HasFlag(afMail));
        EXPECT_TRUE(a.HasFlag(afPost));
        // This is checked in the second pass too, when the first has already sent the message, so
        // sending through the rig must leave the stored record unmarked.
        EXPECT_FALSE(a.HasFlag(afMailed));
        TMemoryStream text;
        ASSERT_TRUE(outbox.ReadBody(a, text));
        // ReadBody gives one byte more than the stored text, and it is cut off before comparing.
        EXPECT_EQ(text.Bytes().substr(0, text.Bytes().size() - 1), m.Stored.Text());

        // Sent from the outbox.
        TSettings saved = Settings;
        Settings.SMTPHost = "127.0.0.1";
        TPosterRig rig;
        ASSERT_TRUE(rig.SendAndWait(a, text, 10000));
        Settings = saved;
        EXPECT_EQ(rig.Status.Last()->Kind, peDone) << rig.Status.LastText();
        // MailTo and PostTo are both set, so one send must produce exactly one mail and one
        // article.
        ASSERT_EQ(rig.Mail.Mails.size(), 1u);
        ASSERT_EQ(rig.News.Articles.size(), 1u);
        // The follow-up group, stored behind the exclamation mark, must go out as a header of its
        // own.
        EXPECT_EQ(WireHeader(rig.News.Articles[0], "Followup-To"), "dovra.test.follow");
        EXPECT_EQ(WireHeader(rig.News.Articles[0], "References"), "<parent@x.org>");
        TDecoded d = DecodeArticles(rig.News.Articles);
        ASSERT_EQ(d.Parts.size(), 1u);
        // The decoded attachment must equal the 3000 bytes made by AddFiles, which covers storing,
        // reading back and encoding in one comparison.
        EXPECT_EQ(d.Parts[0].second, m.FileBytes[0]);
    }
    SetStoredHeaderReader(nullptr);
    SetMimeTypes(nullptr);
    EXPECT_TRUE(boxes.Errors().empty());
}

} // namespace
