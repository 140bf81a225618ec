/*
 * Reads, appends to and rewrites a pair of files: message texts in one, records that point at them
 * in the other. Loading goes through ReadIndex, which hands each record to its caller's callbacks.
 * Saving syncs appended texts first, then writes a temporary index and renames it over the old
 * one. Compact writes both files anew and notes them in a journal before renaming, and
 * RecoverPending finishes such a journal from the constructor or from SaveIndex. The stage hook
 * and the append-sync switch are shared by all stores in the process.
 */
#include "model/Mailbox.h"

#include "model/BufStream.h"
#include "model/HeaderText.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/AtomicFile.h"
#include "platform/DurableFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One hook for the whole process rather than one for each store; while it is null, Stage does
// nothing.
TMailboxStageHook stageHook = nullptr;
bool appendSync = true;

// A dot counts only behind the last slash, so a dotted folder name is not cut: "mail/in.mbx" with
// ".hdr" gives "mail/in.hdr", while "a.b/box" has no extension and gives "a.b/box.hdr".
std::string ChangeExtension(const std::string& path, std::string_view ext)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + std::string(ext);
    return path.substr(0, dot) + std::string(ext);
}

// Saturates instead of wrapping, since the index header holds sizes in 32 bits: 3000000000 becomes
// 2147483647.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// "<name>.tmp" and the hexadecimal digits that CreateTempFileBeside (eight)
// or TAtomicFile (six) append.
bool IsTempOf(const std::string& name, const std::string& target)
{
    const std::string prefix = target + ".tmp";
    // For a name shorter than the prefix this subtraction wraps to a huge value; the size test
    // that stands first in the condition rejects such a name.
    const size_t digits = name.size() - prefix.size();
    if (name.size() <= prefix.size() || (digits != 8 && digits != 6) ||
        name.compare(0, prefix.size(), prefix) != 0)
        return false;
    // Upper-case digits fail too. With target "in.hdr", "in.hdr.tmp0a1b2c3d" passes, while
    // "in.hdr.tmpbackup" has the right length but fails on its "k".
    return std::all_of(name.begin() + ptrdiff_t(prefix.size()), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

} // namespace

void SetMailboxStageHook(TMailboxStageHook Hook)
{
    stageHook = Hook;
}

void TMailbox::Stage(std::string_view Name)
{
    if (stageHook)
        stageHook(Name);
}

void SetMailboxAppendSync(bool On)
{
    appendSync = On;
}

bool TMailbox::SyncsAppends()
{
    return appendSync;
}

// Swallows whatever the box throws, so a catch handler can call it without a second exception
// leaving that handler.
void ShowCorruptedWarning(const std::string& FileName, bool Bang)
{
    try {
        Boxes().ShowWarning(NameOfPath(FileName) + (Bang ? " may be corrupted!" : " may be corrupted"));
    } catch (...) {
        // Nothing is left to report to.
    }
}

// Number and BatchPos are not taken over here; a loader that needs them reads them from the
// record. Call it before the next ReadRecord, which may overwrite the buffer that the record's
// strings point into.
void SetArticleFields(TArticle& a, const TIndexRecord& r)
{
    a.SetFlagWord(r.Flags);
    a.BodyOffset = r.Offset;
    a.Bytes = r.Bytes;
    a.Lines = r.Lines;
    // A date that is not a number would make the age comparison in Expires false on every save, so
    // such an article would never expire.
    a.Date = std::isfinite(r.Date) ? r.Date : 0;
    a.SetMessageId(r.Strings[isMessageId]);
    a.SetSubject(r.Strings[isSubject]);
    a.SetFromName(r.Strings[isFromName]);
    a.SetFromAddress(r.Strings[isFromAddress]);
    SetArticleReferences(a, r.Strings[isReferences]);
    a.SetNewsgroups(r.Strings[isNewsgroups]);
}

void SetArticleReferences(TArticle& a, std::string_view References)
{
    std::string_view refs = References;
    const std::string_view parent = LastReference(refs);
    a.SetReferences(refs);
    if (parent.empty())
        return;
    const std::string_view stored = a.References();
    // The parent was found in the caller's text, which may not outlive the load. Its distance from
    // the start of refs is the same in the stored text, so a parent 30 bytes into refs is taken 30
    // bytes into stored.
    a.SetParentId(stored.substr(size_t(parent.data() - refs.data()), parent.size()));
}

// Reads the separator line at At and leaves the stream behind it; false when
// none starts there.
bool SkipSeparator(TStream& f, int64_t At)
{
    f.Seek(At, soBeginning);
    char buf[kMaxSeparatorLine];
    const int64_t got = f.Read(buf, SeparatorLength());
    // A sample cut short by the end of the file will do as long as the start marker is complete.
    if (got < int64_t(kSeparatorStart.size()) ||
        std::memcmp(buf, kSeparatorStart.data(), kSeparatorStart.size()) != 0)
        return false;
    if (const void* lf = std::memchr(buf, '\n', size_t(got))) {
        // The sample may reach into the message text, so the stream goes back to the byte behind
        // the line feed: with the line at 1000 and the line feed at index 45, it ends at 1046.
        f.Seek(At + (static_cast<const char*>(lf) - buf) + 1, soBeginning);
        return true;
    }
    // Day or month names longer than the sample make a longer line.
    for (int64_t n = got; n < kMaxSeparatorLine; ++n) {
        char c;
        if (f.Read(&c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
    }
    return false;
}

// ---- TMailbox

TMailbox::TMailbox(std::string Path_, TMailboxKind Kind_) : Kind(Kind_), Path(std::move(Path_))
{
    // Pending renames have to be done before the first ReadIndex, or an old index could be read
    // against an already replaced mailbox.
    RecoverPending();
}

void TMailbox::IndexFileName(std::string& Name) const
{
    Name = ChangeExtension(Path, Kind == mkQueue ? ".qdr" : ".hdr");
}

std::string TMailbox::IndexFileName() const
{
    std::string name;
    IndexFileName(name);
    return name;
}

int64_t TMailbox::MailboxSize() const
{
    return std::max<int64_t>(GetFileSizeByName(Path), 0);
}

std::unique_ptr<TFileStream> TMailbox::OpenOrReport(const std::string& FileName, uint16_t Mode)
{
    try {
        return std::make_unique<TFileStream>(FileName, Mode);
    } catch (const EFileError& e) {
        ShowError(e.Message());
        return nullptr;
    }
}

bool TMailbox::ReadIndex(TArticleList& List, bool Bang,
                         const std::function<void(const TIndexHeader&)>& OnHeader,
                         const std::function<void(const TIndexRecord&, int64_t)>& OnRecord)
{
    ClearObjectList(&List);
    const std::string index = IndexFileName();
    if (!FileExists(index)) {
        indexUnreadable_ = false; // nothing there to lose
        return false;
    }
    const auto f = OpenOrReport(index, fmOpenRead | fmShareDenyWrite);
    if (!f) {
        // Its records are not in List: saving List now would drop them.
        indexUnreadable_ = true;
        return false;
    }
    indexUnreadable_ = false;
    try {
        const int64_t fileSize = f->Size();
        TIndexReader reader(*f, fileSize);
        TIndexHeader h;
        if (!reader.ReadHeader(h) || h.Count < 0) {
            CorruptWarning(index, Bang);
            return false;
        }
        // Never more room than the file can fill.
        const int64_t fit = (fileSize - kIndexHeaderSize) / MinRecordSize(Kind);
        List.reserve(size_t(std::min<int64_t>(h.Count, fit)));
        OnHeader(h);
        TIndexRecord r;
        // The loop follows the header's count, not the room reserved: a count larger than the file
        // can hold makes ReadRecord fail at the first missing record and so brings up the warning.
        for (int32_t i = 0; i < h.Count; ++i) {
            const int64_t pos = reader.Position();
            if (!reader.ReadRecord(Kind, r)) {
                CorruptWarning(index, Bang);
                return false;
            }
            // The strings in r are views into the reader's buffer, valid until the next
            // ReadRecord; pos is where this record begins, taken before the read moved on.
            OnRecord(r, pos);
        }
    } catch (const EFileError&) {
        CorruptWarning(index, Bang);
        return false;
    }
    // Reached only behind the last record, so a load that broke off leaves Dirty as it was.
    Dirty = false;
    return true;
}

void TMailbox::CorruptWarning(const std::string& FileName, bool Bang) const
{
    ShowCorruptedWarning(FileName, Bang);
}

// Completes a compaction rather than undoing it. A journal line holds a kind, a blank and a file
// name without folder, such as "index in.hdr.tmp0a1b2c3d". A line whose temporary file is gone has
// been carried out already and is skipped, so the journal can be run again after another crash.
void TMailbox::RecoverPending()
{
    const std::string folder = FolderOfPath(Path);
    const std::string journal = CompactJournal();
    const std::string index = IndexFileName();
    std::string text;
    if (ReadWholeFile(journal, text)) {
        // Both temporary files were complete when the journal was written:
        // what is left of the renames is done now.
        bool done = true;
        size_t at = 0;
        while (at < text.size()) {
            size_t eol = text.find('\n', at);
            if (eol == std::string::npos)
                eol = text.size();
            const std::string_view line(text.data() + at, eol - at);
            // For a last line without a line feed this becomes one more than the text size, which
            // ends the loop.
            at = eol + 1;
            const size_t blank = line.find(' ');
            if (blank == std::string_view::npos)
                continue;
            const std::string_view what = line.substr(0, blank);
            const std::string name(line.substr(blank + 1));
            const std::string target = what == "mailbox" ? Path : what == "index" ? index : std::string();
            // The name must have the form of a temporary file of this very target, so a damaged
            // journal line does not move an unrelated file over the store.
            if (target.empty() || !IsTempOf(name, NameOfPath(target)) || !FileExists(folder + name))
                continue;
            try {
                RenameDurably(folder + name, target);
            } catch (const EFileError&) {
                done = false;
            }
        }
        // Leaving here also skips the cleanup below, which would delete the temporary files that
        // the journal still names.
        if (!done)
            return; // tried again at the next open
        DeleteFileQuietly(journal);
        SyncFolderOf(journal);
    }
    // Temporary files of a rewrite that never finished.
    for (const std::string& target : {NameOfPath(Path), NameOfPath(index), NameOfPath(journal)})
        for (const std::string& name : FilesStartingWith(folder, target + ".tmp"))
            if (IsTempOf(name, target))
                DeleteFileQuietly(folder + name);
}

void TMailbox::Purge()
{
    // The index goes first: an interruption between the two deletions leaves texts without records
    // rather than records without texts.
    DeleteFileQuietly(IndexFileName());
    DeleteFileQuietly(Path);
    HasDeadSpace = false;
    BodiesStored = false;
    SaveNothing = true;
    Dirty = false;
}

// A mailbox of 1000 bytes with 605 live gives (121000 + 1000) / 2000 = 61 percent live and so 39
// dead. WriteIndexFile counts text bytes alone as live, so separator lines add to the dead share.
// An empty mailbox gives 0.
int64_t TMailbox::DeadPercent(int64_t LiveBytes, int64_t MailboxSize)
{
    if (MailboxSize <= 0)
        return 0;
    // Live share rounded to the nearest percent, half up.
    const int64_t live = (LiveBytes * 200 + MailboxSize) / (2 * MailboxSize);
    return 100 - live;
}

bool TMailbox::Expires(const TArticle& Article, TDateTime Now) const
{
    return Kind == mkCache && PurgeDays > 0 && Now - Article.Date > double(PurgeDays);
}

// Has to agree with the loop in WriteIndexFile. Compact uses it to choose the texts to copy before
// the index is written with the same Now; if the two differed, a kept record could be written with
// offset -1 and lose its text.
bool TMailbox::KeepsRecord(const TArticle& Article, TDateTime Now) const
{
    const bool deleted = Article.IsDeleted() || Expires(Article, Now);
    return !deleted || Article.IsKept();
}

TIndexRecord TMailbox::RecordOf(const TArticle& a, int64_t Offset) const
{
    TIndexRecord r;
    r.Number = a.Number;
    r.Flags = a.GetFlagWord();
    // -1 marks a record without a stored text; an offset outside the allowed range is turned into
    // that too.
    r.Offset = Offset >= 0 && Offset <= kMaxMailboxSize ? int32_t(Offset) : -1;
    r.BatchPos = a.QueuePos;
    r.Reserved = r.Flags;
    r.Bytes = a.Bytes;
    r.Lines = a.Lines;
    r.Date = a.Date;
    r.Strings[isMessageId] = a.MessageId();
    r.Strings[isSubject] = a.Subject();
    r.Strings[isFromName] = a.FromName();
    r.Strings[isFromAddress] = a.FromAddress();
    r.Strings[isReferences] = a.References();
    r.Strings[isNewsgroups] = a.Newsgroups();
    return r;
}

// Changes List as it goes: expired articles get the deleted mark and kept ones lose it. These
// marks stay even if the caller's rename fails afterwards.
std::string TMailbox::WriteIndexFile(TArticleList& List, const std::vector<int64_t>* Offsets,
                                     int64_t MailboxSize, bool DeadSpace, TDateTime Now,
                                     std::vector<int64_t>& Positions, int64_t& Live)
{
    const std::string temp = CreateTempFileBeside(IndexFileName());
    try {
        TBufStream s(temp, fmCreate, 32768);
        TIndexHeader h;
        h.Magic = kIndexMagicBase + Kind;
        h.MailboxSize = Clamp32(MailboxSize);
        h.ExpiryDays = PurgeDays;
        h.Flags = (BodiesStored ? kIndexBodiesStored : 0) | (DeadSpace ? kIndexDeadSpace : 0);
        if (Group) {
            h.Low = Group->Low;
            h.High = Group->High;
        }
        char head[kIndexHeaderSize];
        EncodeIndexHeader(h, head);
        // This first header holds the place. The count is known only after the loop has dropped
        // articles, so the header is encoded again and written over this one at the end.
        s.Write(head, kIndexHeaderSize);

        Positions.assign(List.size(), -1);
        Live = 0;
        constexpr size_t kChunk = size_t(1) << 18;
        std::string buf;
        buf.reserve(kChunk + 4096);
        int64_t pos = kIndexHeaderSize;
        int32_t count = 0;
        for (size_t i = 0; i < List.size(); ++i) {
            TArticle& a = *List[i];
            if (Expires(a, Now))
                a.SetDeleted(true);
            if (a.IsDeleted()) {
                if (!a.IsKept())
                    continue;
                a.SetDeleted(false);
            }
            const int64_t offset = Offsets ? (*Offsets)[i] : a.BodyOffset;
            const size_t before = buf.size();
            AppendIndexRecord(buf, Kind, RecordOf(a, offset));
            Positions[i] = pos;
            // Counted from the growth of buf, so it stays right across flushes: a buffer growing
            // from 500 to 640 bytes moves pos on by 140.
            pos += int64_t(buf.size() - before);
            ++count;
            if (offset >= 0)
                Live += a.Bytes;
            // Records are gathered into pieces of at least 262144 bytes before they are written;
            // the remainder follows behind the loop.
            if (buf.size() >= kChunk) {
                s.WriteBuffer(buf);
                buf.clear();
            }
        }
        s.WriteBuffer(buf);
        h.Count = count;
        EncodeIndexHeader(h, head);
        s.SeekTo(0);
        s.Write(head, kIndexHeaderSize);
        // The contents must be on disk before the caller renames the file, or a crash could leave
        // the index name on an incomplete file.
        s.Sync();
        s.Close();
    } catch (...) {
        // The caller has not received the name yet, so the file has to be removed here.
        DeleteFileQuietly(temp);
        throw;
    }
    Stage("index-written");
    return temp;
}

void TMailbox::ApplyPositions(TArticleList& List, const std::vector<int64_t>& Positions)
{
    if (Kind == mkCache)
        return;
    // Dropped articles receive -1, as they no longer have a record.
    for (size_t i = 0; i < List.size() && i < Positions.size(); ++i)
        List[i]->IndexPos = Positions[i];
}

bool TMailbox::MayReplaceIndex() const
{
    if (!indexUnreadable_)
        return true;
    ShowError("Cannot save \"" + NameOfPath(IndexFileName()) +
              "\": it could not be read, and saving now would lose what it holds.");
    return false;
}

// The result speaks of the index alone: a compaction that fails afterwards does not turn it into
// false.
bool TMailbox::SaveIndex(TArticleList& List, bool CompactAfter)
{
    if (!Dirty)
        return false;
    if (!MayReplaceIndex())
        return false;
    // Otherwise the next open would rename the older index named in the journal over the one
    // written below.
    if (FileExists(CompactJournal()))
        RecoverPending(); // a compaction that could not finish its renames
    if (!SyncAppendedTexts())
        return false;
    const int64_t mailboxSize = MailboxSize();
    const TDateTime now = NowLocal();
    std::vector<int64_t> positions;
    int64_t live = 0;
    std::string temp;
    try {
        temp = WriteIndexFile(List, nullptr, mailboxSize, HasDeadSpace, now, positions, live);
        RenameDurably(temp, IndexFileName());
        Stage("index-renamed");
    } catch (const EFileError& e) {
        if (!temp.empty())
            DeleteFileQuietly(temp);
        ShowError(e.Message());
        return false;
    }
    // The positions describe the new file, so the articles learn them only once it bears the index
    // name.
    ApplyPositions(List, positions);
    Dirty = false;
    // Only after the index is safely written: a compaction moves texts under it.
    const bool mayCompact = !(Kind == mkCache && (SaveNothing || !BodiesStored));
    // The comparison is strict: a dead share of 39 percent starts a compaction when CompactPercent
    // is 38, but not when it is 39.
    if (CompactAfter && mayCompact && mailboxSize > 0 &&
        DeadPercent(live, mailboxSize) > Settings.CompactPercent)
        Compact(List);
    return true;
}

// Writes the new mailbox, then its index, then the journal, and only then renames. Up to the first
// rename a failure discards the temporary files and the old pair stays in use; after it the work
// can only go forward.
bool TMailbox::Compact(TArticleList& List)
{
    if (!FileExists(Path) || !MayReplaceIndex())
        return false;
    const std::string index = IndexFileName();
    const std::string journal = CompactJournal();
    std::string tempBox, tempIndex;
    auto discard = [&] {
        if (!tempBox.empty())
            DeleteFileQuietly(tempBox);
        if (!tempIndex.empty())
            DeleteFileQuietly(tempIndex);
    };
    const TDateTime now = NowLocal();
    // One entry for each article in List; -1 stays for those whose text is not copied.
    std::vector<int64_t> offsets(List.size(), -1);
    int64_t newSize = 0;

    // The texts of the records the index keeps, in list order.
    enum { kCopied, kNoSeparator, kDamaged } outcome = kCopied;
    try {
        TFileStream old(Path, fmOpenRead | fmShareDenyWrite);
        const int64_t oldSize = old.Size();
        tempBox = CreateTempFileBeside(Path);
        TBufStream out(tempBox, fmCreate, 32768);
        for (size_t i = 0; i < List.size() && outcome == kCopied; ++i) {
            const TArticle& a = *List[i];
            if (a.BodyOffset < 0 || !KeepsRecord(a, now))
                continue;
            // SkipSeparator leaves the old mailbox at the first byte of the text. The length check
            // below and CopyFrom both depend on that position.
            if (a.BodyOffset >= oldSize || !SkipSeparator(old, a.BodyOffset)) {
                outcome = kNoSeparator;
                break;
            }
            if (a.Bytes < 0 || a.Bytes > oldSize - old.Position()) {
                outcome = kDamaged;
                break;
            }
            const int64_t at = out.Position();
            // Built anew from the article's length and date instead of being copied, so a
            // separator of another length in the old file does not matter.
            const std::string separator = MakeSeparatorLine(a.Bytes, a.Date);
            // The sum is taken in 64 bits, and the exception ends in the handler below, which
            // discards the temporary file and shows the message.
            if (at + int64_t(separator.size()) + a.Bytes > kMaxMailboxSize)
                throw EFileError("Cannot compact \"" + NameOfPath(Path) +
                                 "\": the new mailbox would grow beyond 2 GB.");
            out.WriteBuffer(separator);
            if (a.Bytes > 0)
                out.CopyFrom(old, a.Bytes);
            offsets[i] = at;
        }
        if (outcome == kCopied) {
            newSize = out.Position();
            out.Sync();
            out.Close();
        }
    } catch (const EFileError& e) {
        discard();
        ShowError(e.Message());
        return false;
    }
    if (outcome != kCopied) {
        discard();
        if (outcome == kDamaged)
            CorruptWarning(Path);
        return false;
    }
    Stage("mailbox-written");

    std::vector<int64_t> positions;
    int64_t live = 0;
    try {
        // The new offsets are handed over separately because the articles must go on pointing into
        // the old mailbox until it has been replaced.
        tempIndex = WriteIndexFile(List, &offsets, newSize, false, now, positions, live);
        // Both temporary files are synced and closed by now. Once the journal exists, a crash
        // leads to the new pair instead of the old one.
        WriteFileAtomic(journal, "mailbox " + NameOfPath(tempBox) + "\nindex " + NameOfPath(tempIndex) + "\n");
        Stage("journal-written");
    } catch (const EFileError& e) {
        discard();
        ShowError(e.Message());
        return false;
    }

    bool boxRenamed = false;
    try {
        RenameDurably(tempBox, Path);
        boxRenamed = true;
        // An emptied name means that the file is no longer temporary; discard and the check on
        // tempIndex below rely on this.
        tempBox.clear();
        Stage("mailbox-renamed");
        RenameDurably(tempIndex, index);
        tempIndex.clear();
        Stage("index-renamed");
        DeleteFileQuietly(journal);
        SyncFolderOf(journal);
    } catch (const EFileError& e) {
        ShowError(e.Message());
        if (!boxRenamed) {
            discard();
            DeleteFileQuietly(journal);
            return false;
        }
        // The new mailbox is in place and the journal still names its index:
        // the next save or open puts that index in place.
    }
    // Done even when renaming the index failed, since the new mailbox already stands under Path
    // and the old offsets no longer fit it.
    for (size_t i = 0; i < List.size(); ++i)
        if (offsets[i] >= 0)
            List[i]->BodyOffset = offsets[i];
    HasDeadSpace = false;
    // The index is still waiting under its temporary name. Dirty makes the next SaveIndex go
    // ahead, and that calls RecoverPending before it writes.
    if (!tempIndex.empty()) {
        Dirty = true;
        return false;
    }
    ApplyPositions(List, positions);
    Dirty = false;
    return true;
}

bool TMailbox::AppendToMailbox(TArticle& Node, TStream& Text, int32_t Length, int64_t& Offset,
                               bool Durable)
{
    if (Length < 0) {
        ShowError("Cannot store a message of negative length in \"" + NameOfPath(Path) + "\".");
        return false;
    }
    // Stays -1 until the append is about to write, so a failure to open the mailbox does not lead
    // to a truncation.
    int64_t end = -1;
    try {
        // Asked before the file is created: a new file also needs its folder synced, or its name
        // could be lost in a crash although its contents are on disk.
        const bool created = !FileExists(Path);
        CreateFileIfMissing(Path);
        TBufStream f(Path, fmOpenReadWrite | fmShareDenyWrite, 32768);
        const int64_t size = f.Seek(0, soEnd);
        const std::string separator = MakeSeparatorLine(Length, Node.Date);
        if (size + int64_t(separator.size()) + Length > kMaxMailboxSize) {
            ShowError("Cannot store the message: \"" + NameOfPath(Path) +
                      "\" would grow beyond 2 GB. Compact it or use another folder.");
            return false;
        }
        end = size;
        f.WriteBuffer(separator);
        if (Length > 0) {
            // The copy starts at the beginning of Text, wherever the caller left its position.
            Text.SetPosition(0);
            f.CopyFrom(Text, Length);
        }
        if (Durable && appendSync) {
            f.Sync();
            if (created)
                SyncFolderOf(Path);
            Stage("text-synced");
        } else {
            textsUnsynced_ = true;
        }
        f.Close();
    } catch (const EFileError& e) {
        // Unwinding has destroyed f before this handler runs, so the file is cut back after the
        // stream is gone.
        if (end >= 0) {
            try {
                TruncateFile(Path, end); // nothing of a failed append stays
            } catch (const EFileError&) {
            }
        }
        ShowError(e.Message());
        return false;
    }
    // Node is changed only after the file has been closed without an error, so a failed append
    // leaves its old text reference intact.
    Node.Bytes = Length;
    Node.BodyOffset = end;
    Offset = end;
    return true;
}

bool TMailbox::SyncAppendedTexts()
{
    // With syncing switched off this reports success and leaves the flag set, so the texts still
    // count as unsynced if it is switched on again.
    if (!textsUnsynced_ || !appendSync)
        return true;
    try {
        if (FileExists(Path)) {
            TFileStream f(Path, fmOpenRead | fmShareDenyNone);
            f.Sync();
            f.Close();
            SyncFolderOf(Path); // a mailbox made by the appends
        }
    } catch (const EFileError& e) {
        ShowError(e.Message());
        return false;
    }
    // Cleared only on success; after an error the next save tries the sync again before it writes
    // an index.
    textsUnsynced_ = false;
    Stage("texts-synced");
    return true;
}

bool TMailbox::AppendBody(TArticle& Node, TStream& Text, int32_t Length)
{
    // A cache takes many texts between index writes: they are synced once,
    // before the index that points at them.
    int64_t offset = -1;
    if (!AppendToMailbox(Node, Text, Length, offset, false))
        return false;
    // A new text revives the article: with the deleted mark left on, ReadBody would refuse it in a
    // cache and the next save would drop its record unless it is kept.
    Node.SetDeleted(false);
    Dirty = true;
    return true;
}

bool TMailbox::ReadBody(const TArticle& Node, TMemoryStream& Text)
{
    // These cases mean that there is no text to show, so they return without a message to the
    // user.
    if (Node.BodyOffset < 0 || (Kind == mkCache && Node.IsDeleted()) || !FileExists(Path))
        return false;
    const auto f = OpenOrReport(Path, fmOpenRead | fmShareDenyNone);
    if (!f)
        return false;
    try {
        const int64_t size = f->Size();
        // SkipSeparator has to come before the length check, which measures what is left behind
        // the separator.
        if (Node.BodyOffset >= size || !SkipSeparator(*f, Node.BodyOffset) || Node.Bytes < 0 ||
            Node.Bytes > size - f->Position()) {
            CorruptWarning(IndexFileName());
            return false;
        }
        Text.Clear();
        if (Node.Bytes > 0)
            Text.CopyFrom(*f, Node.Bytes);
        // The stream ends up one byte longer than the text, so an empty message still gives a
        // stream of one byte.
        const char zero = 0;
        Text.Write(&zero, 1);
        Text.SetPosition(0);
        return true;
    } catch (const EFileError&) {
        CorruptWarning(IndexFileName());
        return false;
    }
}
