// Local folders: validation and rebuild, loading, appending messages, the
// in-place flag update, saving and compaction.
#include "model/Folder.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/DurableFile.h"

#include "tests/model/MailboxTestSupport.h"
#include "tests/platform/UnreadableFile.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace mbtest;

namespace {

// A TDateTime counts days, so kDate + i is the same time of day i days later. Fill dates message i
// that way, which lets a test tell from its date which message it got back.
const TDateTime kDate = EncodeDate(2001, 3, 4) + EncodeTime(5, 6, 7, 0);

// A temporary directory with one mailbox, f.mbx, and the index that goes with it. The constructor
// creates neither file, so a test starts from an empty store. dir must stay declared before info:
// info's file name is made from it, and members are initialised in the order of their declaration.
struct TFolderFiles {
    TTempDir dir;
    TFolderInfo info;
    explicit TFolderFiles(TMailboxKind kind = mkFolder) : info{"Test", dir.File("f.mbx"), kind} {}
    // Worked out from info.Kind at each call, so it follows a test that changes the kind after
    // construction. A queue keeps its index in f.qdr, the other kinds in f.hdr.
    std::string IndexName() const { return info.Kind == mkQueue ? "f.qdr" : "f.hdr"; }
    std::string Box() const { return dir.Read("f.mbx"); }
    std::string Index() const { return dir.Read(IndexName()); }
    // Names whatever lies beside the mailbox and its index. An empty result shows that a save or
    // compaction, whether it worked or failed, left no temporary file behind.
    std::vector<std::string> Others() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = e.path().filename().string();
            if (name != "f.mbx" && name != IndexName())
                out.push_back(name);
        }
        return out;
    }
};

// A folder of Count messages appended one by one.
void Fill(TFolderFiles& f, int count)
{
    TArenaPtr arena = TArenaPtr::Create();
    TFolder folder(f.info);
    for (int i = 0; i < count; ++i) {
        // The subject carries the number, so message i can still be recognised after records have
        // been dropped or moved.
        auto a = MakeArticle(arena, 0, "message " + std::to_string(i), kDate + i);
        TMemoryStream text;
        text.WriteBuffer(MessageText(i));
        // A failed ASSERT leaves this function but not the test that called it, so the caller goes
        // on with fewer messages than it asked for.
        ASSERT_TRUE(folder.AppendMessage(*a, &text, int32_t(text.Size()), "srv:alt.test"));
    }
}

std::string Text(TMailbox& box, const TArticle& a)
{
    TMemoryStream out;
    if (!box.ReadBody(a, out))
        return "<none>";
    return std::string(out.Bytes().substr(0, out.Bytes().size() - 1));
}

// The bytes the mailbox holds for one message: the separator line, then the text with nothing
// after it. The length in the separator counts the text alone, without the separator itself.
std::string Stored(const std::string& message, TDateTime date = kDate)
{
    return MakeSeparatorLine(int32_t(message.size()), date) + message;
}

TEST(Folder, AppendedMessagesLoadWithTheirPositions)
{
    TFakeBoxes boxes;
    TFolderFiles f;
    // OnAppend passes references and a view, so the strings are copied here for comparison after
    // the append has returned.
    struct TSeen {
        std::string folder, subject, target;
        int64_t offset, pos;
        uint16_t flags;
    };
    std::vector<TSeen> seen;
    TFolder::OnAppend = [&](const TFolderInfo& info, const TArticle& rec, int64_t offset, int64_t pos,
                            std::string_view target) {
        seen.push_back({info.Name, std::string(rec.Subject()), std::string(target), offset, pos, rec.Flags});
    };
    TArenaPtr arena = TArenaPtr::Create();
    TFolder folder(f.info);
    auto a = MakeArticle(arena, 0, "first", kDate);
    a->SetRead(true);
    // Read and deleted are set on purpose: the append must store a copy without them, while afPost
    // has to survive.
    a->SetDeleted(true);
    a->SetFlag(afPost, true);
    const uint16_t flags = a->Flags;
    TMemoryStream text;
    text.WriteBuffer(MessageText(1));
    ASSERT_TRUE(folder.AppendMessage(*a, &text, int32_t(text.Size()), "srv:alt.test!alt.follow"));
    EXPECT_EQ(a->Flags, flags); // the caller's record keeps its state
    // The offset is that of the separator line, not of the text behind it; the first message
    // begins the empty mailbox, hence 0. A message without text gets -1 instead.
    EXPECT_EQ(a->BodyOffset, 0);
    auto b = MakeArticle(arena, 0, "no text", kDate);
    ASSERT_TRUE(folder.AppendMessage(*b, nullptr, 0, "srv:alt.test"));
    EXPECT_EQ(b->BodyOffset, -1);
    // The hook is static and shared by all folders, while its lambda refers to the local vector.
    // Clearing it here keeps later appends from writing to a vector that is gone.
    TFolder::OnAppend = nullptr;

    // The second append had no text, so it added a record to the index and not a byte to the
    // mailbox.
    EXPECT_EQ(f.Box(), Stored(MessageText(1)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].folder, "Test");
    EXPECT_EQ(seen[0].offset, 0);
    // The index header takes 80 bytes, so the first record starts at 80. The second starts
    // wherever the strings of the first end, which is why its position is merely checked to be
    // larger.
    EXPECT_EQ(seen[0].pos, 80);
    EXPECT_EQ(seen[0].target, "srv:alt.test!alt.follow");
    EXPECT_EQ(seen[0].flags, 1u << afPost); // unread, not deleted
    EXPECT_EQ(seen[1].offset, -1);
    EXPECT_GT(seen[1].pos, 80);

    const std::string index = f.Index();
    // The header opens with three 32-bit words: the magic number with the kind added, the number
    // of records, and the size of the mailbox. Opening a folder compares the first and third with
    // the real store to decide whether the index still fits.
    EXPECT_EQ(index.substr(0, 12), I32(kIndexMagicBase + mkFolder) + I32(2) + I32(int32_t(f.Box().size())));
    // Appended records carry the flag word in the reserved words.
    EXPECT_EQ(index.substr(80, 16), I32(1 << afPost) + I32(0) + I32(1 << afPost) + I32(1 << afPost));

    TFolder again(f.info); // the index matches: no rebuild
    TArticleList list;
    ASSERT_TRUE(again.LoadIndex(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->IndexPos, seen[0].pos);
    EXPECT_EQ(list[1]->IndexPos, seen[1].pos);
    EXPECT_EQ(list[0]->Newsgroups(), "srv:alt.test!alt.follow");
    EXPECT_FALSE(list[0]->IsRead());
    EXPECT_EQ(Text(again, *list[0]), MessageText(1));
    EXPECT_EQ(Text(again, *list[1]), "<none>");
    EXPECT_TRUE(boxes.Shown.empty());
}

// A power cut must not leave a record that points at a text not yet on
// disk, nor a count that takes in a record not yet on disk: each append
// syncs the text, then the record, then the count, and the files stand so
// when each sync returns.
TEST(Folder, AppendSyncsTheTextThenTheRecordThenTheCount)
{
    TFakeBoxes boxes;
    TFolderFiles f;
    TArenaPtr arena = TArenaPtr::Create();
    TFolder folder(f.info);
    auto a = MakeArticle(arena, 0, "first", kDate);
    TMemoryStream text;
    text.WriteBuffer(MessageText(1));
    {
        TStepRecorder steps(f.info.FileName, f.dir.File(f.IndexName()));
        ASSERT_TRUE(folder.AppendMessage(*a, &text, int32_t(text.Size()), "srv:alt.test"));
        // The index is made whole, beside the store, after the text.
        ASSERT_FALSE(steps.Steps.empty());
        // A step holds the two file sizes and the count in the index at that moment. Before the
        // first index exists these are 0 and -1, which shows that the text reached the disk ahead
        // of it.
        EXPECT_EQ(steps.Steps[0], (TStep{"text-synced", int64_t(f.Box().size()), 0, -1}));
    }
    const int64_t box1 = int64_t(f.Box().size()), index1 = int64_t(f.Index().size());
    {
        TStepRecorder steps(f.info.FileName, f.dir.File(f.IndexName()));
        ASSERT_TRUE(folder.AppendMessage(*a, &text, int32_t(text.Size()), "srv:alt.test"));
        const int64_t box2 = int64_t(f.Box().size()), index2 = int64_t(f.Index().size());
        // One quantity changes per step. At the first sync the index still has its old size and a
        // count of 1; at the second it is longer but still counts 1, so a stop there leaves the
        // new record uncounted; the third raises the count to 2.
        EXPECT_EQ(steps.Steps, (std::vector<TStep>{{"text-synced", box2, index1, 1},
                                                   {"record-synced", box2, index2, 1},
                                                   {"count-synced", box2, index2, 2}}));
        EXPECT_GT(box2, box1);
    }
    {
        TStepRecorder steps(f.info.FileName, f.dir.File(f.IndexName()));
        const int64_t index2 = int64_t(f.Index().size());
        // Without a text there is nothing to sync in the mailbox, so that step drops out and the
        // mailbox keeps its size, while the count still goes up last, from 2 to 3.
        ASSERT_TRUE(folder.AppendMessage(*a, nullptr, 0, "srv:alt.test"));
        const int64_t index3 = int64_t(f.Index().size());
        const int64_t box = int64_t(f.Box().size());
        EXPECT_GT(index3, index2);
        EXPECT_EQ(steps.Steps, (std::vector<TStep>{{"record-synced", box, index3, 2},
                                                   {"count-synced", box, index3, 3}}));
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

// An outbox index that is there but cannot be read is reported and left
// alone: no rebuild (which would queue sent messages again and bring back
// deleted ones), no save and no compaction of what was read without it.
TEST(Folder, UnreadableIndexIsNeverReplaced)
{
    TFolderFiles f(mkOutbox);
    Fill(f, 3);
    const std::string indexPath = f.dir.File(f.IndexName());
    const std::string index = f.Index(), box = f.Box();
    {
        // The lock lives in this block alone, because the files have to be readable again for the
        // comparisons after it.
        TUnreadableFile locked(f.dir.Path(), indexPath, TUnreadableFile::OtherOwns);
        // The lambda returns the number of the first check that failed, or 0, so a failure outside
        // shows in rc which one it was.
        const int rc = locked.Run([&] {
            TFakeBoxes boxes;
            TFolder folder(f.info);
            if (!folder.IndexUnreadable())
                return 1;
            TArticleList list;
            if (folder.LoadIndex(list) || !list.empty())
                return 2;
            // Opening and loading together give one error, not one apiece, and it names the full
            // path of the index.
            if (boxes.Errors().size() != 1 || boxes.Errors()[0].find(indexPath) == std::string::npos)
                return 3;
            folder.Dirty = true;
            // With Dirty set there is a change waiting, yet both calls refuse. Together they bring
            // the errors from one to three.
            if (folder.SaveIndex(list, true) || folder.Compact(list))
                return 4;
            if (boxes.Errors().size() != 3 || boxes.Errors()[2].find(f.IndexName()) == std::string::npos)
                return 5;
            return 0;
        });
        EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(f.Index(), index);
    EXPECT_EQ(f.Box(), box);
    EXPECT_TRUE(f.Others().empty());
}

TEST(Folder, QueueRecordsAppendedOneAtATime)
{
    TFolderFiles f(mkQueue);
    TArenaPtr arena = TArenaPtr::Create();
    TFolder folder(f.info);
    auto a = MakeArticle(arena, 4711, "queued", kDate);
    // The 9 must not reach the index: the words checked below hold the article number 4711 and
    // then -1 for the batch position.
    a->QueuePos = 9;
    ASSERT_TRUE(folder.AppendMessage(*a, nullptr, 0, "alt.test"));
    EXPECT_FALSE(std::filesystem::exists(f.dir.File("f.hdr")));
    const std::string index = f.Index();
    // flags, offset, number, batch position -1, two reserved words -1.
    EXPECT_EQ(index.substr(80, 24), I32(0) + I32(-1) + I32(4711) + I32(-1) + I32(-1) + I32(-1));
    // With no text given, the offset word is -1 and the mailbox gets nothing.
    EXPECT_EQ(f.Box(), "");
}

TEST(Folder, AFailedAppendStoresNothing)
{
    TFakeBoxes boxes;
    TFolderFiles f;
    Fill(f, 1);
    const std::string box = f.Box();
    // 50 bytes keep the first three words, which are compared on opening, but fall short of the
    // 80-byte header. The damage therefore shows up during the append and not before it.
    f.dir.Write("f.hdr", f.Index().substr(0, 50)); // damaged
    TArenaPtr arena = TArenaPtr::Create();
    TFolder folder(f.info); // magic and size still read as matching: no rebuild
    auto a = MakeArticle(arena, 0, "x", kDate);
    TMemoryStream text;
    text.WriteBuffer(MessageText(2));
    EXPECT_FALSE(folder.AppendMessage(*a, &text, int32_t(text.Size()), "t"));
    // However far the append got, the mailbox must end with its old bytes. A text left behind
    // without a record would also make its size differ from the one in the index.
    EXPECT_EQ(f.Box(), box);
    EXPECT_EQ(boxes.Warnings(), std::vector<std::string>{"f.hdr may be corrupted!"});
    // A text shorter than its length: refused, nothing stored.
    TFolderFiles g;
    TFolder other(g.info);
    text.Clear();
    text.WriteBuffer("short");
    // The stream holds 5 bytes and 100 are announced. Since the index is made after the text, this
    // refusal leaves no index file either.
    EXPECT_FALSE(other.AppendMessage(*a, &text, 100, "t"));
    EXPECT_EQ(g.Box(), "");
    EXPECT_FALSE(std::filesystem::exists(g.dir.File("f.hdr")));
}

TEST(Folder, FlagsRewrittenInPlace)
{
    TFakeBoxes boxes;
    TFolderFiles f;
    Fill(f, 3);
    TFolder folder(f.info);
    TArticleList list;
    ASSERT_TRUE(folder.LoadIndex(list));
    const std::string before = f.Index();
    list[1]->SetRead(true);
    folder.HasDeadSpace = true;
    // SaveFlags writes two separate words: the record's first word at its IndexPos, and the
    // header's flags at byte 16, where HasDeadSpace counts as 2. Everything else, the record's
    // reserved words included, keeps its bytes.
    ASSERT_TRUE(folder.SaveFlags(*list[1]));
    std::string expected = before;
    expected.replace(size_t(list[1]->IndexPos), 4, I32(1 << afRead));
    expected.replace(16, 4, I32(2));
    EXPECT_EQ(f.Index(), expected);

    // A position beyond the end: only the header's flags.
    TArenaPtr arena = TArenaPtr::Create();
    auto stray = MakeArticle(arena, 0, "stray");
    // Two bytes before the end there is no room for a four-byte word, and writing one would
    // lengthen the file. The call still succeeds, and the header word goes from 2 back to 0.
    stray->IndexPos = int64_t(before.size()) - 2;
    stray->SetRead(true);
    folder.HasDeadSpace = false;
    ASSERT_TRUE(folder.SaveFlags(*stray));
    expected.replace(16, 4, I32(0));
    EXPECT_EQ(f.Index(), expected);
    // The first record starts at 80, so a smaller position cannot belong to a record; a write at
    // 12 would overwrite header fields.
    stray->IndexPos = 12; // inside the header: never written there
    ASSERT_TRUE(folder.SaveFlags(*stray));
    EXPECT_EQ(f.Index(), expected);

    TFolderFiles none;
    TFolder empty(none.info);
    // There is no index file here to write into. The call reports that by its result alone,
    // without a message box.
    EXPECT_FALSE(empty.SaveFlags(*stray));
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(Folder, SavingMovesRecordsAndTheirPositionsTogether)
{
    TFolderFiles f;
    Fill(f, 3);
    TFolder folder(f.info);
    TArticleList list;
    ASSERT_TRUE(folder.LoadIndex(list));
    list[0]->SetDeleted(true);
    folder.Dirty = true;
    ASSERT_TRUE(folder.SaveIndex(list, false));
    // The deleted record is not written, but its entry stays in the list, with -1 to show that it
    // has no place in the file. Message 1 moves up into the freed place at 80.
    EXPECT_EQ(list[0]->IndexPos, -1);
    EXPECT_EQ(list[1]->IndexPos, 80);
    // A flag written after the save lands in the right record.
    list[2]->SetRead(true);
    // Message 2 was the third record and is now the second. With its old IndexPos the flag would
    // land elsewhere in the rewritten file, so the save has to update the positions in memory as
    // well.
    ASSERT_TRUE(folder.SaveFlags(*list[2]));
    TArticleList again;
    ASSERT_TRUE(folder.LoadIndex(again));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->Subject(), "message 1");
    EXPECT_FALSE(again[0]->IsRead());
    EXPECT_EQ(again[1]->Subject(), "message 2");
    EXPECT_TRUE(again[1]->IsRead());
    // The date is part of the same record, so it also shows that the flag write did not spill into
    // neighbouring fields.
    EXPECT_EQ(again[1]->Date, kDate + 2);
}

TEST(Folder, CompactionKeepsExactlyTheSavedRecords)
{
    TFakeBoxes boxes;
    TFolderFiles f;
    Fill(f, 4);
    TFolder folder(f.info);
    TArticleList list;
    ASSERT_TRUE(folder.LoadIndex(list));
    // Deleted and not kept: this is the one message of the four whose record and text both go.
    list[0]->SetDeleted(true);
    // Deleted and kept: the save keeps its record, so the compaction keeps its text.
    list[2]->SetDeleted(true);
    list[2]->SetKept(true);
    ASSERT_TRUE(folder.Compact(list));
    EXPECT_FALSE(folder.Dirty);
    EXPECT_FALSE(folder.HasDeadSpace);
    // The texts move up without gaps, each with its separator, and the separators keep the
    // original dates.
    EXPECT_EQ(f.Box(), Stored(MessageText(1), kDate + 1) + Stored(MessageText(2), kDate + 2) +
                           Stored(MessageText(3), kDate + 3));
    // A second folder reads the result from disk, so the checks do not rest on what the first one
    // holds in memory.
    TFolder again(f.info);
    TArticleList loaded;
    ASSERT_TRUE(again.LoadIndex(loaded));
    ASSERT_EQ(loaded.size(), 3u);
    // Message 0 is gone, so the loaded entry i is message i + 1.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Text(again, *loaded[i]), MessageText(int(i) + 1));
    // The list in memory follows the new files.
    EXPECT_EQ(Text(again, *list[3]), MessageText(3));
    // The dropped message still fills entry 0 of the old list, so entry 3 there is entry 2 of the
    // fresh one.
    EXPECT_EQ(list[3]->IndexPos, loaded[2]->IndexPos);
    EXPECT_TRUE(f.Others().empty());
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(Folder, NoCompactionAfterAFailedIndexWrite)
{
    TFolderFiles f;
    Fill(f, 2);
    // A large dead text and a long list: the index no longer fits the limit,
    // the compacted mailbox would.
    {
        TFolder folder(f.info);
        TArenaPtr arena = TArenaPtr::Create();
        auto big = MakeArticle(arena, 0, "big", kDate);
        TMemoryStream text;
        text.WriteBuffer(std::string(6000, 'b'));
        ASSERT_TRUE(folder.AppendMessage(*big, &text, 6000, "t"));
    }
    const std::string box = f.Box();
    const std::string index = f.Index();
    // The size limit and the changed setting are confined to a child process, so they do not
    // affect the tests that follow. The result comes back as a number: 1 for a failed load, 2 for
    // a save that went through, 3 for the wrong number of errors.
    const int rc = RunInChild([&] {
        TFakeBoxes boxes;
        // A low threshold makes the 6000 dead bytes worth compacting, so it is the failed index
        // write that has to hold the compaction back.
        Settings.CompactPercent = 10;
        TFolder folder(f.info);
        TArticleList list;
        if (!folder.LoadIndex(list))
            return 1;
        list[2]->SetDeleted(true);
        TArenaPtr arena = TArenaPtr::Create();
        // A record has 32 bytes of fixed fields before its strings, so 100 records with
        // 100-character subjects need over 13,000 bytes.
        for (int i = 0; i < 100; ++i)
            list.push_back(MakeArticle(arena, 0, std::string(100, 's')));
        LimitFileSize(size_t(box.size()));
        folder.Dirty = true;
        if (folder.SaveIndex(list, true))
            return 2;
        return boxes.Errors().size() == 1 ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
    // The new index would have lacked the deleted record. Had the mailbox been compacted although
    // the old index stayed, that index would point at texts which had moved or gone.
    EXPECT_EQ(f.Box(), box);
    EXPECT_EQ(f.Index(), index);
    EXPECT_TRUE(f.Others().empty());
}

TEST(Folder, OpeningRebuildsAStaleIndex)
{
    TFakeBoxes boxes;
    TFakeHeaderReader reader;
    TFolderFiles f;
    Fill(f, 2);
    {
        TFolder folder(f.info);
        TArticleList list;
        ASSERT_TRUE(folder.LoadIndex(list));
        list[0]->SetRead(true);
        // The read flag is kept in the index and not in the mailbox, which makes it a marker: it
        // survives as long as the index is kept and is lost in a rebuild.
        ASSERT_TRUE(folder.SaveFlags(*list[0]));
    }
    // A rebuild calls the reader once for each message, so the counter tells whether one took
    // place. Appending, loading and saving flags need no call.
    EXPECT_EQ(reader.Calls, 0);
    {
        // Matching index: kept as it is.
        TFolder folder(f.info);
        TArticleList list;
        ASSERT_TRUE(folder.LoadIndex(list));
        EXPECT_TRUE(list[0]->IsRead());
        EXPECT_EQ(reader.Calls, 0);
    }
    // Another program appended a message.
    std::string box = f.Box() + Stored(MessageText(7));
    // The mailbox is now longer than the size noted in the index header, and that difference sets
    // off the rebuild.
    f.dir.Write("f.mbx", box);
    {
        TFolder folder(f.info);
        // All three messages are read again, not just the new one, and the read flag set earlier
        // is lost with the old index.
        EXPECT_EQ(reader.Calls, 3);
        TArticleList list;
        ASSERT_TRUE(folder.LoadIndex(list));
        ASSERT_EQ(list.size(), 3u);
        for (const auto& a : list)
            EXPECT_FALSE(a->IsRead());
        EXPECT_EQ(list[2]->Subject(), "message 7");
        EXPECT_EQ(Text(folder, *list[2]), MessageText(7));
    }
    // The index of another kind of store.
    std::string index = f.Index();
    // The kind is part of the magic number, so this index is refused although its mailbox size
    // still matches. Another three calls bring the counter to 6.
    index.replace(0, 4, I32(kIndexMagicBase + mkSent));
    f.dir.Write("f.hdr", index);
    {
        TFolder folder(f.info);
        EXPECT_EQ(reader.Calls, 6);
        EXPECT_EQ(f.Index().substr(0, 4), I32(kIndexMagicBase + mkFolder));
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(Folder, RebuildReadsTheStoredHeaders)
{
    TFakeHeaderReader reader;
    TFolderFiles f(mkOutbox);
    const TDateTime later = NowLocal() + 30;
    const std::string m1 =
        "Subject: to post\r\nReferences: <a@x> <b@x>\r\nDate: Sun, 04 Mar 2001 05:06:07 GMT\r\n"
        "Lines: 40\r\nTo: Ann <ann@x.org>\r\nNewsgroups: srv:alt.test\r\nFollowup-To: alt.other\r\n"
        "X-ID: id-text\r\nX-Status: 13\r\n\r\nline 1\r\nline 2\r\n";
    const std::string m2 = "Subject: counted\r\nX-Status: 2\r\n\r\none\r\ntwo\r\nthree";
    // The scan has to pass over text ahead of the first separator, and over a line that begins
    // like a separator but does not have the rest of its form.
    f.dir.Write("f.mbx", "preamble text\r\nFrom ???@ not a separator\r\n" + Stored(m1) + Stored(m2, later));
    TFolder folder(f.info);
    TArticleList list;
    ASSERT_TRUE(folder.LoadIndex(list));
    ASSERT_EQ(list.size(), 2u);
    const TArticle& a = *list[0];
    EXPECT_EQ(a.Subject(), "to post");
    // The header's 40 wins over the two lines the body really has. The second message has no such
    // header, so its lines are counted: "three" has no line end and still counts, which gives 3.
    EXPECT_EQ(a.Lines, 40);
    // In an outbox the From fields hold the recipient, taken from the To header.
    EXPECT_EQ(a.FromName(), "Ann");
    EXPECT_EQ(a.FromAddress(), "ann@x.org");
    EXPECT_EQ(a.MessageId(), "id-text");
    // The Followup-To group is joined to the target with an exclamation mark, in the form
    // AppendMessage takes. The parent is the last entry in References.
    EXPECT_EQ(a.Newsgroups(), "srv:alt.test!alt.other");
    EXPECT_EQ(a.ParentId(), "<b@x>");
    // The X-Status value 13 has three bits set, 8 + 4 + 1, and the record ends up with three
    // flags.
    EXPECT_EQ(a.GetFlagWord(), (1 << afMail) | (1 << afPost) | (1 << afPosted));
    EXPECT_EQ(a.Bytes, int32_t(m1.size()));
    EXPECT_EQ(Text(folder, a), m1);
    const TArticle& b = *list[1];
    EXPECT_EQ(b.Lines, 3);
    EXPECT_EQ(b.GetFlagWord(), 1 << afMailed);
    EXPECT_LE(b.Date, NowLocal()); // a date in the future becomes now
    EXPECT_EQ(Text(folder, b), m2);
}

TEST(Folder, RebuildStepsOverMessagesByTheirLength)
{
    TFakeBoxes boxes;
    TFakeHeaderReader reader;
    TFolderFiles f;
    // A poster quoted a whole separator line at the start of a line.
    const std::string quoted = "Subject: quoting\r\n\r\nLook:\r\n" + MakeSeparatorLine(5, kDate) +
                               "Subject: fake\r\n\r\nnot a message\r\n";
    const std::string plain = "Subject: plain\r\n\r\nbody\r\n";
    f.dir.Write("f.mbx", Stored(quoted) + Stored(plain));
    // The length in the first separator carries the rebuild over the whole quoted text to the real
    // second message. A plain search for separator lines would have stopped at the quoted one and
    // made three messages.
    TFolder folder(f.info);
    TArticleList list;
    ASSERT_TRUE(folder.LoadIndex(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Subject(), "quoting");
    EXPECT_EQ(Text(folder, *list[0]), quoted);
    EXPECT_EQ(list[1]->Subject(), "plain");
    EXPECT_TRUE(boxes.Shown.empty());

    // A separator whose length is wrong: damaged; the scan finds the next
    // separator at a line start.
    TFolderFiles g;
    std::string wrong = Stored(plain);
    // These eight characters are the length in the separator. In decimal or in hexadecimal, 10 is
    // less than the 24 bytes of the text, so the step ends in the middle of it, where no separator
    // stands.
    wrong.replace(11, 8, "00000010");
    g.dir.Write("f.mbx", wrong + Stored(plain));
    TFolder damaged(g.info);
    EXPECT_EQ(boxes.Warnings(), std::vector<std::string>{"f.mbx may be corrupted!"});
    // The list still holds the two records of the first folder. Getting two and not four shows
    // that loading replaces its contents.
    ASSERT_TRUE(damaged.LoadIndex(list));
    ASSERT_EQ(list.size(), 2u);
    // The text is complete although its separator gave too small a length: the next separator
    // found marks the end instead.
    EXPECT_EQ(Text(damaged, *list[0]), plain);
    EXPECT_EQ(Text(damaged, *list[1]), plain);
}

TEST(Folder, RebuildWithoutAHeaderReader)
{
    TFolderFiles f;
    const std::string m = "Subject: s\r\n\r\na\r\nb\r\n";
    f.dir.Write("f.mbx", Stored(m));
    TFolder folder(f.info);
    TArticleList list;
    ASSERT_TRUE(folder.LoadIndex(list));
    ASSERT_EQ(list.size(), 1u);
    // No reader is set up in this test, so the header fields stay empty. Lines and text positions
    // come from the rebuild itself and are still right.
    EXPECT_EQ(list[0]->Lines, 2);
    EXPECT_EQ(list[0]->Subject(), "");
    EXPECT_EQ(Text(folder, *list[0]), m);
}

TEST(Folder, KindsOutsideTheFolderKindsAreUserFolders)
{
    for (int kind : {0, int(mkCache), 9}) {
        TFolderFiles f;
        // The folder corrects its own Kind. An unknown kind must not reach the magic number or the
        // choice of index name.
        f.info.Kind = TMailboxKind(kind);
        TFolder folder(f.info);
        EXPECT_EQ(folder.Kind, mkFolder) << kind;
        EXPECT_EQ(folder.IndexFileName(), f.dir.File("f.hdr"));
    }
}

TEST(Folder, DamagedIndexes)
{
    const int32_t magic = kIndexMagicBase + mkFolder;
    // The fixed part of a record: six 32-bit words and a double, 32 bytes in all. The second word
    // is the offset, and -1 means no text, so the record is valid without a mailbox.
    const std::string fixed = I32(0) + I32(-1) + I32(0) + I32(0) + I32(0) + I32(0) + F64(1);
    const std::string good = fixed + Strings("<i@x>", "good", "", "", "", "");
    // loaded is the number of whole records ahead of the damage. The huge count has one record
    // behind it, so one is read before the data runs out; the string length of 64 has no bytes
    // after it, and the last case stops after 9 of the 32 fixed bytes.
    struct {
        const char* what;
        std::string bytes;
        size_t loaded;
    } cases[] = {
        {"truncated header", Header(magic, 1, 0, 0, 0, 0, 0).substr(0, 79), 0},
        {"huge count", Header(magic, 0x7FFFFFFF, 0, 0, 0, 0, 0) + good, 1},
        {"string length past the end", Header(magic, 2, 0, 0, 0, 0, 0) + good + fixed + I32(64), 1},
        {"record cut short", Header(magic, 2, 0, 0, 0, 0, 0) + good + fixed.substr(0, 9), 1},
    };
    for (const auto& c : cases) {
        TFakeBoxes boxes;
        TFolderFiles f;
        f.dir.Write("f.hdr", c.bytes);
        TFolder folder(f.info); // no mailbox: nothing to rebuild from
        TArticleList list;
        // A false result does not mean an empty list: the records read before the damage stay in
        // it. Opening and loading together warn once, and the damaged file keeps its bytes.
        EXPECT_FALSE(folder.LoadIndex(list)) << c.what;
        EXPECT_EQ(list.size(), c.loaded) << c.what;
        EXPECT_EQ(boxes.Warnings(), std::vector<std::string>{"f.hdr may be corrupted!"}) << c.what;
        EXPECT_EQ(f.Index(), c.bytes) << c.what;
    }
}

} // namespace
