// The message parser's header values reach the folder index rebuild.
#include "net/MimeHeaderReader.h"

#include "platform/AtomicFile.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Lines: 2 matches the two body lines, the Subject carries one encoded word and the X-ID value
// holds a TAB that has to survive the parsing.
const std::string kStored =
    "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n"
    "References: <a@x> <b@x>\r\n"
    "Date: Tue, 05 Jan 1999 17:03:09 GMT\r\n"
    "Lines: 2\r\n"
    "To: Ann Other <ann@example.org>\r\n"
    "Newsgroups: srv:alt.test\r\n"
    "Followup-To: alt.other\r\n"
    "X-ID: id\tfields\r\n"
    "X-Status: 5\r\n"
    "\r\n"
    "first\r\n"
    "second\r\n";

TEST(MimeHeaderReader, GivesTheStoredHeaders)
{
    TMimeHeaderReader reader;
    TStoredHeaders h;
    const size_t taken = reader.ReadHeaders(kStored, h);
    EXPECT_EQ(kStored.substr(taken), "first\r\nsecond\r\n");
    // The literal is split because \xDF followed by e would be read as one longer hex escape. The
    // decoded bytes stay ISO-8859-1.
    EXPECT_EQ(h.Subject, "Gr\xFC\xDF" "e");
    EXPECT_EQ(h.References.substr(0, 6), "<a@x> ");
    EXPECT_EQ(h.Lines, 2);
    EXPECT_EQ(h.ToName, "Ann Other");
    EXPECT_EQ(h.ToAddress, "ann@example.org");
    EXPECT_EQ(h.Newsgroups, "srv:alt.test");
    EXPECT_EQ(h.FollowupTo, "alt.other");
    EXPECT_EQ(h.XID, "id\tfields");
    EXPECT_EQ(h.XStatus, 5);
    EXPECT_GT(h.Date, 36000.0);
}

TEST(MimeHeaderReader, RebuildsAnOutboxIndex)
{
    TFakeBoxes boxes;
    TTempDir dir;
    TMimeHeaderReader reader;
    // The reader is registered by address for the whole program, so it must be taken out again
    // before it goes out of scope.
    SetStoredHeaderReader(&reader);
    WriteFileAtomic(dir.File("Outbox.mbx"), MakeSeparatorLine(int32_t(kStored.size()), 36000) + kStored);
    TFolderInfo info{"Outbox", dir.File("Outbox.mbx"), mkOutbox};
    TFolder folder(info);
    TArticleList list;
    ASSERT_TRUE(folder.LoadIndex(list));
    SetStoredHeaderReader(nullptr);
    ASSERT_EQ(list.size(), 1u);
    const TArticle& a = *list[0];
    // In an outbox the name is the recipient's, the id is the X-ID value and Followup-To is joined
    // to the groups behind a "!"; the parent is the last reference.
    EXPECT_EQ(a.FromName(), "Ann Other");
    EXPECT_EQ(a.MessageId(), "id\tfields");
    EXPECT_EQ(a.Newsgroups(), "srv:alt.test!alt.other");
    EXPECT_EQ(a.ParentId(), "<b@x>");
    EXPECT_TRUE(a.HasFlag(afMail));
    EXPECT_TRUE(a.HasFlag(afPost));
    EXPECT_FALSE(a.IsRead());
    EXPECT_TRUE(boxes.Shown.empty());
}

} // namespace
