// The byte layouts of the index and mailbox files, written and read.
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Settings.h"

#include "tests/model/MailboxTestSupport.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mbtest;

namespace {

// A TDateTime counts days from 30 December 1899, with the time of day as a fraction. The same
// double goes to the writers and into the expected bytes, so it can be compared exactly.
const TDateTime kDate = EncodeDate(1999, 1, 5) + EncodeTime(17, 3, 9, 0);

TEST(MailboxFormat, SeparatorLine)
{
    // The hexadecimal number is the length of the text plus that of the separator line itself:
    // 1000 + 46 = 1046 = 0x416. An empty text therefore gives 46 = 0x2E, not 0.
    EXPECT_EQ(MakeSeparatorLine(1000, kDate), "From ???@0x00000416 Tue Jan 05 17:03:09 1999\r\n");
    EXPECT_EQ(SeparatorLength(), 46);
    EXPECT_EQ(MakeSeparatorLine(0, 0), "From ???@0x0000002E Sat Dec 30 00:00:00 1899\r\n");
    // Dates that cannot be shown keep the line at its length.
    for (double d : {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(MakeSeparatorLine(5, d).size(), 46u) << d;
}

TEST(MailboxFormat, SeparatorLineParsing)
{
    // line is the full length of the separator with its CR LF, and record is the hexadecimal
    // number as it stands. Dienstag and Januar are 5 and 3 letters longer than Tue and Jan, so 46
    // becomes 54.
    struct {
        std::string text;
        bool ok;
        int32_t line;
        uint32_t record;
    } cases[] = {
        {"From ???@0x00000416 Tue Jan 05 17:03:09 1999\r\nSubject: x", true, 46, 0x416},
        {"From ???@0x0000abcd Tue Jan 05 17:03:09 1999\r\n", true, 46, 0xABCD},
        {"From ???@0x00000416 Dienstag Januar 05 17:03:09 1999\r\n", true, 54, 0x416},
        {"From ???@0x00000416 Tue Jan 05 17:03:09 1999\n", false, 0, 0},   // no CR
        {"From ???@0x00000416 Tue Jan 05 17:03:09 1999", false, 0, 0},     // no line end
        {"From ???@0x0000416 Tue Jan 05 17:03:09 1999\r\n", false, 0, 0},  // seven digits
        {"From ???@0x0000041G Tue Jan 05 17:03:09 1999\r\n", false, 0, 0}, // not hexadecimal
        {"From ???@0x00000416\r\n", false, 0, 0},                          // no date
        {"From ???@0x00000416 Tue Jan 5 17:03:09 1999\r\n", false, 0, 0},  // one-digit day
        {"From ???@0x00000416 TueJan 05 17:03:09 1999\r\n", false, 0, 0},  // one name
        {"From ???@0x00000416 Tue Jan 05 17:03 1999\r\n", false, 0, 0},    // no seconds
        {"From ???@ someone wrote this\r\n", false, 0, 0},
        {"From ???@0x00000416 Tue\x01 Jan 05 17:03:09 1999\r\n", false, 0, 0},
        {"From x@0x00000416 Tue Jan 05 17:03:09 1999\r\n", false, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t line = 0;
        uint32_t record = 0;
        EXPECT_EQ(ParseSeparatorLine(c.text, line, record), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(line, c.line) << c.text;
            EXPECT_EQ(record, c.record) << c.text;
        }
    }
    std::string long_(300, 'x');
    int32_t line;
    uint32_t record;
    EXPECT_FALSE(ParseSeparatorLine("From ???@0x00000416 " + long_ + " 05 17:03:09 1999\r\n", line, record));
}

// Two articles in every kind's layout: one with a text, one without.
struct TKindFixture {
    TArenaPtr arena = TArenaPtr::Create();
    TArticleList list;
    TKindFixture()
    {
        auto a = std::make_unique<TArticle>(arena);
        a->Number = 120;
        a->SetFlagWord((1 << afRead) | (1 << afHasAttachments));
        // Offset 0 is a real position, the start of the mailbox. The second article leaves
        // BodyOffset alone, and its expected bytes show the default -1, which stands for no text.
        a->BodyOffset = 0;
        a->QueuePos = 3;
        a->Bytes = 1000;
        a->Lines = 12;
        a->Date = kDate;
        a->SetMessageId("<a@x>");
        a->SetSubject("Hello");
        a->SetFromName("Ann");
        a->SetFromAddress("ann@x.org");
        a->SetReferences("<r1@x> <r2@x>");
        a->SetNewsgroups("alt.test");
        list.push_back(std::move(a));
        auto b = std::make_unique<TArticle>(arena);
        b->Number = 121;
        b->SetSubject("No text");
        b->Date = 0.25;
        list.push_back(std::move(b));
    }
    // Repeats the flags given to the first article in the constructor. The expected bytes are
    // built from it, so both must change together.
    static constexpr int32_t kFlagsA = (1 << afRead) | (1 << afHasAttachments);
    std::string StringsA() const { return Strings("<a@x>", "Hello", "Ann", "ann@x.org", "<r1@x> <r2@x>", "alt.test"); }
    std::string StringsB() const { return Strings("", "No text", "", "", "", ""); }
};

TEST(MailboxFormat, CacheIndexBytes)
{
    TTempDir dir;
    TKindFixture fx;
    TGrpInfo group;
    group.Low = 100;
    group.High = 250;
    const std::string path = dir.File("[srv] alt.test.mbx");
    // Both files exist before the box is built on their path, and BodiesStored is then expected to
    // be true. The mailbox holds filler, as only its size of 1046 shows up in the saved header.
    dir.Write("[srv] alt.test.hdr", Header(kIndexMagicBase + 4, 0, 0, 0, 0, 0, 0));
    dir.Write("[srv] alt.test.mbx", std::string(1046, 'm'));
    TCacheBox cache(path, &group);
    ASSERT_TRUE(cache.BodiesStored);
    cache.PurgeDays = 0;
    cache.Dirty = true;
    ASSERT_TRUE(cache.SaveIndex(fx.list, false));

    // A cache record begins with the article number and has seven integers and a double, 36 bytes,
    // before its strings. The header ends with the group's Low and High. 0x1FEBE5 is 2092005,
    // three above the 2092002 of a plain folder.
    const std::string expected =
        Header(0x1FEBE5, 2, 1046, 0, 1, 100, 250) +
        I32(120) + I32(TKindFixture::kFlagsA) + I32(0) + I32(TKindFixture::kFlagsA) +
        I32(TKindFixture::kFlagsA) + I32(1000) + I32(12) + F64(kDate) + fx.StringsA() +
        I32(121) + I32(0) + I32(-1) + I32(0) + I32(0) + I32(0) + I32(0) + F64(0.25) + fx.StringsB();
    EXPECT_EQ(dir.Read("[srv] alt.test.hdr"), expected);
    EXPECT_FALSE(cache.Dirty);
}

TEST(MailboxFormat, FolderIndexBytesForEachKind)
{
    TFakeBoxes boxes;
    for (TMailboxKind kind : {mkFolder, mkOutbox, mkSent, mkQueue}) {
        TTempDir dir;
        TKindFixture fx;
        // No mailbox file is written here, so the header carries a mailbox size of 0 even though
        // the first article claims 1000 bytes.
        TFolderInfo info{"F", dir.File("f.mbx"), kind};
        TFolder folder(info);
        folder.Dirty = true;
        ASSERT_TRUE(folder.SaveIndex(fx.list, false)) << int(kind);
        const int32_t f = TKindFixture::kFlagsA;
        std::string expected = Header(kIndexMagicBase + kind, 2, 0, 0, 0, 0, 0);
        // A queue record has two integers more than the other kinds here, the article number and
        // the queue position, right after the body offset. That makes 40 fixed bytes against 32.
        if (kind == mkQueue) {
            expected += I32(f) + I32(0) + I32(120) + I32(3) + I32(f) + I32(f) + I32(1000) + I32(12) +
                        F64(kDate) + fx.StringsA();
            expected += I32(0) + I32(-1) + I32(121) + I32(-1) + I32(0) + I32(0) + I32(0) + I32(0) +
                        F64(0.25) + fx.StringsB();
        } else {
            expected += I32(f) + I32(0) + I32(f) + I32(f) + I32(1000) + I32(12) + F64(kDate) + fx.StringsA();
            expected += I32(0) + I32(-1) + I32(0) + I32(0) + I32(0) + I32(0) + F64(0.25) + fx.StringsB();
        }
        const std::string indexName = kind == mkQueue ? "f.qdr" : "f.hdr";
        EXPECT_EQ(dir.Read(indexName), expected) << int(kind);
        // Each article learned where its record lies.
        EXPECT_EQ(fx.list[0]->IndexPos, 80);
        // StringsA takes 67 bytes, six length prefixes of 4 and 43 characters, so the second
        // record starts at 80 + 32 + 67 = 179 in a folder and at 187 in a queue.
        EXPECT_EQ(fx.list[1]->IndexPos, 80 + int64_t(FixedRecordSize(kind)) + int64_t(fx.StringsA().size()));
        EXPECT_TRUE(boxes.Shown.empty());
    }
}

TEST(MailboxFormat, EmptyFolderIndexIsAHeaderOnly)
{
    TTempDir dir;
    TFolderInfo info{"F", dir.File("empty.mbx"), mkFolder};
    TFolder folder(info);
    TArticleList none;
    folder.Dirty = true;
    ASSERT_TRUE(folder.SaveIndex(none, false));
    // The header is seven integers and 52 zero bytes, 28 + 52 = 80, and it is written even when
    // there is no article.
    EXPECT_EQ(dir.Read("empty.hdr"), Header(2092002, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(dir.Read("empty.hdr").size(), 80u);
}

TEST(MailboxFormat, ReadingEachKindFromBytes)
{
    TFakeBoxes boxes;
    const int32_t f = (1 << afRead) | (1 << afKept) | (1 << afOld) | (1 << afForceTop) | (1 << afMail);
    for (TMailboxKind kind : {mkFolder, mkOutbox, mkSent, mkQueue}) {
        TTempDir dir;
        std::string records;
        if (kind == mkQueue)
            records = I32(f) + I32(0) + I32(77) + I32(5) + I32(-1) + I32(-1);
        else
            records = I32(f) + I32(0) + I32(f) + I32(f);
        records += I32(10) + I32(2) + F64(kDate) +
                   Strings("<q@x>", "Subj", "Bob", "bob@x", "<p1@x> <p2@x> trailing", "srv:alt.test");
        // A deleted record is dropped on loading.
        const std::string deleted = (kind == mkQueue ? I32(1 << afDeleted) + I32(-1) + I32(0) + I32(-1) + I32(0) + I32(0)
                                                     : I32(1 << afDeleted) + I32(-1) + I32(0) + I32(0)) +
                                    I32(0) + I32(0) + F64(0) + Strings("", "gone", "", "", "", "");
        const std::string ext = kind == mkQueue ? ".qdr" : ".hdr";
        // The separator's number covers itself and the text: 46 + 10 = 56 = 0x38.
        const std::string box = std::string("From ???@0x00000038 Tue Jan 05 17:03:09 1999\r\n") + "0123456789";
        dir.Write("f.mbx", box);
        // The deleted record goes first, so the live one's place in the file differs from its
        // place in the list. The deleted record takes 60 bytes in a folder and 68 in a queue,
        // which puts IndexPos at 140 or 148.
        dir.Write("f" + ext, Header(kIndexMagicBase + kind, 2, int32_t(box.size()), 0, 2, 0, 0) + deleted + records);
        TFolderInfo info{"F", dir.File("f.mbx"), kind};
        TFolder folder(info);
        TArticleList list;
        ASSERT_TRUE(folder.LoadIndex(list)) << int(kind);
        ASSERT_EQ(list.size(), 1u);
        const TArticle& a = *list[0];
        EXPECT_TRUE(folder.HasDeadSpace);
        EXPECT_EQ(a.IndexPos, 80 + int64_t(deleted.size()));
        EXPECT_EQ(a.GetFlagWord(), (1 << afRead) | (1 << afMail)); // old, kept and forced-top cleared
        EXPECT_EQ(a.BodyOffset, 0);
        EXPECT_EQ(a.Number, kind == mkQueue ? 77 : 0);
        EXPECT_EQ(a.QueuePos, kind == mkQueue ? 5 : -1);
        EXPECT_EQ(a.Bytes, 10);
        EXPECT_EQ(a.Lines, 2);
        EXPECT_EQ(a.Date, kDate);
        EXPECT_EQ(a.MessageId(), "<q@x>");
        EXPECT_EQ(a.Subject(), "Subj");
        EXPECT_EQ(a.FromName(), "Bob");
        EXPECT_EQ(a.FromAddress(), "bob@x");
        // Text after the last message id is dropped, and the last id that remains is the parent.
        EXPECT_EQ(a.References(), "<p1@x> <p2@x>");
        EXPECT_EQ(a.ParentId(), "<p2@x>");
        EXPECT_EQ(a.Newsgroups(), "srv:alt.test");
        // Neither dropping a deleted record nor clearing flags on loading counts as a change to be
        // saved.
        EXPECT_FALSE(folder.Dirty);
        TMemoryStream text;
        ASSERT_TRUE(folder.ReadBody(a, text));
        // ReadBody leaves out the separator line and adds a closing NUL. The explicit length 11 is
        // needed because a string built from the bare literal would stop before that NUL.
        EXPECT_EQ(text.Bytes(), std::string("0123456789\0", 11));
        EXPECT_TRUE(boxes.Shown.empty());
    }
}

TEST(MailboxFormat, IndexFileNames)
{
    // Only a dot in the last path component starts an extension, so /d/a.b/noext keeps its
    // directory and gains .hdr. Just the final extension is replaced, and the other dots of
    // comp.lang.misc stay.
    struct {
        std::string path;
        TMailboxKind kind;
        std::string index;
    } cases[] = {
        {"/d/folders/Outbox.mbx", mkOutbox, "/d/folders/Outbox.hdr"},
        {"/d/folders/q.mbx", mkQueue, "/d/folders/q.qdr"},
        {"/d/folders/noext", mkFolder, "/d/folders/noext.hdr"},
        {"/d/a.b/noext", mkFolder, "/d/a.b/noext.hdr"},
        {"/d/data/[srv] comp.lang.misc.mbx", mkCache, "/d/data/[srv] comp.lang.misc.hdr"},
    };
    for (const auto& c : cases) {
        TMailbox box(c.path, c.kind);
        std::string name;
        box.IndexFileName(name);
        EXPECT_EQ(name, c.index);
    }
}

} // namespace
