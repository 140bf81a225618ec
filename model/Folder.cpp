#include "model/Folder.h"

#include "platform/AtomicFile.h"
#include "platform/DurableFile.h"
#include "platform/MessageBoxes.h"

#include <algorithm>
#include <cmath>

TFolder::TAppendEvent TFolder::OnAppend;

namespace {

IStoredHeaderReader* headerReader = nullptr;

// The X-Status bits of a stored outgoing message.
constexpr int32_t kStatusMail = 1, kStatusMailed = 2, kStatusPost = 4, kStatusPosted = 8;
// The most of a message the rebuild hands to the header reader.
constexpr size_t kMaxHeaderBlock = size_t(1) << 20;

// Folder records begin with the flag word (the in-place update relies on
// it): a registry entry of any other kind is taken as a user folder.
TMailboxKind FolderKind(TMailboxKind kind)
{
    return IsMailboxKind(kind) && kind != mkCache ? kind : mkFolder;
}

// Random access to a mailbox through a window of its bytes.
class TByteWindow {
public:
    TByteWindow(TStream& Stream, int64_t Size) : stream_(Stream), size_(Size) {}

    int64_t Size() const { return size_; }
    // The bytes from Pos to the end of the window: at least Min of them,
    // fewer only at the end of the file.
    std::string_view From(int64_t Pos, size_t Min)
    {
        if (Pos < 0 || Pos >= size_)
            return {};
        const int64_t want = std::min<int64_t>(int64_t(Min), size_ - Pos);
        if (Pos < start_ || Pos + want > start_ + int64_t(buf_.size()))
            Load(Pos, std::max(Min, kWindow));
        return std::string_view(buf_).substr(size_t(Pos - start_));
    }

private:
    static constexpr size_t kWindow = 32768;
    void Load(int64_t Pos, size_t N)
    {
        const auto n = size_t(std::min<int64_t>(int64_t(N), size_ - Pos));
        buf_.resize(n);
        stream_.Seek(Pos, soBeginning);
        stream_.ReadBuffer(buf_.data(), int64_t(n));
        start_ = Pos;
    }

    TStream& stream_;
    int64_t size_;
    int64_t start_ = 0;
    std::string buf_;
};

class TMailboxScan {
public:
    explicit TMailboxScan(TByteWindow& Window) : w_(Window) {}

    // A whole separator line at Pos.
    bool SeparatorAt(int64_t Pos, int32_t& LineLength, uint32_t& RecordLength)
    {
        const std::string_view text = w_.From(Pos, kMaxSeparatorLine);
        return ParseSeparatorLine(text.substr(0, kMaxSeparatorLine), LineLength, RecordLength);
    }

    // The next separator at the start of a line, at or after From; -1 when none.
    int64_t Find(int64_t From)
    {
        const size_t need = kSeparatorStart.size();
        int64_t pos = From;
        while (pos < w_.Size()) {
            const std::string_view text = w_.From(pos, need);
            const size_t k = text.find(kSeparatorStart);
            if (k == std::string_view::npos) {
                if (text.size() < need)
                    return -1;
                pos += int64_t(text.size() - (need - 1));
                continue;
            }
            const int64_t at = pos + int64_t(k);
            int32_t lineLength;
            uint32_t recordLength;
            if ((at == 0 || w_.From(at - 1, 1)[0] == '\n') && SeparatorAt(at, lineLength, recordLength))
                return at;
            pos = at + 1;
        }
        return -1;
    }

    // Lines in [From, To): line ends, and a last line without one.
    int64_t CountLines(int64_t From, int64_t To)
    {
        int64_t lines = 0;
        char last = '\n';
        for (int64_t pos = From; pos < To;) {
            std::string_view text = w_.From(pos, 1);
            text = text.substr(0, size_t(std::min<int64_t>(int64_t(text.size()), To - pos)));
            if (text.empty())
                break;
            lines += std::count(text.begin(), text.end(), '\n');
            last = text.back();
            pos += int64_t(text.size());
        }
        return lines + (last != '\n' ? 1 : 0);
    }

private:
    TByteWindow& w_;
};

// Without a header reader: the block ends at the first empty line.
size_t HeaderBlockEnd(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        const std::string_view line = text.substr(pos, eol == std::string_view::npos ? text.npos : eol - pos);
        if (line.empty() || line == "\r")
            return eol == std::string_view::npos ? text.size() : eol + 1;
        if (eol == std::string_view::npos)
            return text.size();
        pos = eol + 1;
    }
    return text.size();
}

} // namespace

IStoredHeaderReader* StoredHeaderReader()
{
    return headerReader;
}

void SetStoredHeaderReader(IStoredHeaderReader* Reader)
{
    headerReader = Reader;
}

TFolder::TFolder(const TFolderInfo& Info) : TMailbox(Info.FileName, FolderKind(Info.Kind))
{
    FolderInfo = &Info;
    SaveNothing = false;
    if (!FileExists(Path))
        return;
    int32_t magic = 0, storedSize = 0;
    const std::string index = IndexFileName();
    if (FileExists(index)) {
        try {
            TFileStream f(index, fmOpenRead | fmShareDenyNone);
            char head[12];
            if (f.Read(head, 12) == 12) {
                magic = GetInt32(head);
                storedSize = GetInt32(head + kIndexMailboxSizeAt);
            }
        } catch (const EFileError&) {
            // An index that is there but cannot be read is not stale: a
            // rebuild would lose every flag it holds (sent, read, deleted).
            // Loading, appending and saving each report it.
            SetIndexUnreadable(true);
            return;
        }
    }
    if (int64_t(storedSize) != MailboxSize() || magic != kIndexMagicBase + Kind)
        RebuildIndex();
}

bool TFolder::LoadIndex(TArticleList& List, TArenaPtr Arena)
{
    if (!Arena)
        Arena = TArenaPtr::Create();
    auto onHeader = [this](const TIndexHeader& h) { HasDeadSpace = (h.Flags & kIndexDeadSpace) != 0; };
    auto onRecord = [&](const TIndexRecord& r, int64_t pos) {
        if (r.Flags & (1 << afDeleted))
            return;
        auto a = std::make_unique<TArticle>(Arena);
        SetArticleFields(*a, r);
        a->IndexPos = pos;
        a->SetFlag(afOld, false).SetFlag(afKept, false).SetFlag(afForceTop, false);
        if (Kind == mkQueue) {
            a->Number = r.Number;
            a->QueuePos = r.BatchPos;
        }
        List.push_back(std::move(a));
    };
    return ReadIndex(List, true, onHeader, onRecord);
}

bool TFolder::AddIndexRecord(const TArticle& Node, std::string_view Target, int64_t MailboxSize,
                             int64_t& RecordPos)
{
    const std::string index = IndexFileName();
    TIndexRecord r = RecordOf(Node, Node.BodyOffset);
    r.Strings[isNewsgroups] = Target;
    if (Kind == mkQueue) {
        r.BatchPos = -1;
        r.Reserved = -1;
    }
    std::string record;
    ::AppendIndexRecord(record, Kind, r);
    const int32_t size32 = int32_t(std::min<int64_t>(MailboxSize, kMaxMailboxSize));

    if (!FileExists(index)) {
        TIndexHeader h;
        h.Magic = kIndexMagicBase + Kind;
        h.Count = 1;
        h.MailboxSize = size32;
        h.ExpiryDays = PurgeDays;
        h.Flags = HasDeadSpace ? kIndexDeadSpace : 0;
        std::string data(size_t(kIndexHeaderSize), '\0');
        EncodeIndexHeader(h, data.data());
        data += record;
        try {
            WriteFileAtomic(index, data);
        } catch (const EFileError& e) {
            ShowError(e.Message());
            return false;
        }
        RecordPos = kIndexHeaderSize;
        return true;
    }

    const auto f = OpenOrReport(index, fmOpenReadWrite | fmShareDenyWrite);
    if (!f)
        return false;
    int64_t size = -1;
    try {
        const int64_t fileSize = f->Size();
        char head[8];
        f->Seek(0, soBeginning);
        if (fileSize < kIndexHeaderSize || f->Read(head, 8) != 8 || GetInt32(head + 4) < 0 ||
            GetInt32(head + 4) == INT32_MAX) {
            CorruptWarning(index);
            return false;
        }
        size = fileSize;
        f->Seek(size, soBeginning);
        f->WriteBuffer(record);
        // The record is on disk before the count that takes it in, and the
        // count before the append is reported done.
        const bool sync = SyncsAppends();
        if (sync) {
            f->Sync();
            Stage("record-synced");
        }
        char words[8];
        PutInt32(words, GetInt32(head + 4) + 1);
        PutInt32(words + 4, size32);
        f->Seek(kIndexCountAt, soBeginning);
        f->Write(words, 8);
        if (sync) {
            f->Sync();
            Stage("count-synced");
        }
        f->Close();
    } catch (const EFileError& e) {
        if (size >= kIndexHeaderSize) {
            try {
                TruncateFile(index, size);
            } catch (const EFileError&) {
            }
        }
        ShowError(e.Message());
        return false;
    }
    RecordPos = size;
    return true;
}

bool TFolder::AppendMessage(TArticle& Node, TStream* Text, int32_t Length, std::string_view Target)
{
    // The stored record is unread and not deleted; the caller's stays as it is.
    const uint16_t saved = Node.Flags;
    struct TRestore {
        TArticle& node;
        uint16_t flags;
        ~TRestore() { node.Flags = flags; }
    } restore{Node, saved};
    Node.SetFlag(afRead, false).SetFlag(afDeleted, false);

    int64_t offset = -1;
    if (Text) {
        if (!AppendToMailbox(Node, *Text, Length, offset, true))
            return false;
    } else {
        try {
            CreateFileIfMissing(Path);
            TFileStream f(Path, fmOpenReadWrite | fmShareDenyWrite);
        } catch (const EFileError& e) {
            ShowError(e.Message());
            return false;
        }
        Node.BodyOffset = -1;
    }
    int64_t recordPos = -1;
    if (!AddIndexRecord(Node, Target, MailboxSize(), recordPos)) {
        if (offset >= 0) {
            try {
                TruncateFile(Path, offset); // the text without a record is taken back
            } catch (const EFileError&) {
            }
        }
        return false;
    }
    Dirty = true;
    if (OnAppend && FolderInfo) {
        try {
            OnAppend(*FolderInfo, Node, offset, recordPos, Target);
        } catch (...) {
            // A listener's failure does not undo the append.
        }
    }
    return true;
}

bool TFolder::SaveFlags(const TArticle& Node)
{
    const std::string index = IndexFileName();
    if (!FileExists(index))
        return false;
    const auto f = OpenOrReport(index, fmOpenReadWrite | fmShareDenyNone);
    if (!f)
        return false;
    try {
        const int64_t size = f->Size();
        if (size < kIndexHeaderSize) {
            CorruptWarning(index);
            return false;
        }
        char word[4];
        if (Node.IndexPos >= kIndexHeaderSize && Node.IndexPos <= size - 4) {
            PutInt32(word, Node.GetFlagWord());
            f->Seek(Node.IndexPos, soBeginning);
            f->Write(word, 4);
        }
        PutInt32(word, HasDeadSpace ? kIndexDeadSpace : 0);
        f->Seek(kIndexFlagsAt, soBeginning);
        f->Write(word, 4);
        f->Close();
    } catch (const EFileError& e) {
        ShowError(e.Message());
        return false;
    }
    return true;
}

bool TFolder::RebuildIndex()
{
    if (!FileExists(Path))
        return false;
    auto f = OpenOrReport(Path, fmOpenRead | fmShareDenyWrite);
    if (!f)
        return false;
    int64_t size = 0;
    TArticleList list;
    TArenaPtr arena = TArenaPtr::Create();
    const TDateTime now = NowLocal();
    bool damaged = false;
    try {
        size = f->Size();
        TByteWindow window(*f, size);
        TMailboxScan scan(window);
        for (int64_t pos = scan.Find(0); pos >= 0;) {
            int32_t lineLength = 0;
            uint32_t recordLength = 0;
            scan.SeparatorAt(pos, lineLength, recordLength);
            const int64_t bodyStart = pos + lineLength;
            // The length the separator carries steps over the message, so
            // that text inside it never counts as a separator.
            const int64_t stated = pos + int64_t(recordLength);
            int64_t end, next;
            int32_t nl;
            uint32_t nr;
            if (int64_t(recordLength) >= lineLength && stated <= size &&
                (stated == size || scan.SeparatorAt(stated, nl, nr))) {
                end = stated;
                next = stated < size ? stated : -1;
            } else {
                damaged = true;
                next = scan.Find(bodyStart);
                end = next >= 0 ? next : size;
            }
            if (pos > kMaxMailboxSize || end - bodyStart > kMaxMailboxSize) {
                damaged = true;
                break;
            }
            auto a = std::make_unique<TArticle>(arena);
            a->BodyOffset = pos;
            a->Bytes = int32_t(end - bodyStart);
            const size_t headLength = size_t(std::min<int64_t>(a->Bytes, int64_t(kMaxHeaderBlock)));
            const std::string_view head = window.From(bodyStart, headLength).substr(0, headLength);
            TStoredHeaders h;
            const size_t taken = std::min(headerReader ? headerReader->ReadHeaders(head, h)
                                                       : HeaderBlockEnd(head),
                                          head.size());
            a->Lines = h.Lines > 0 ? h.Lines : int32_t(std::min<int64_t>(
                                                   scan.CountLines(bodyStart + int64_t(taken), end), INT32_MAX));
            a->SetSubject(h.Subject);
            a->Date = std::isfinite(h.Date) ? std::min(h.Date, now) : 0;
            a->SetFlag(afMail, h.XStatus & kStatusMail)
                .SetFlag(afMailed, h.XStatus & kStatusMailed)
                .SetFlag(afPost, h.XStatus & kStatusPost)
                .SetFlag(afPosted, h.XStatus & kStatusPosted);
            a->SetNewsgroups(h.FollowupTo.empty() ? h.Newsgroups : h.Newsgroups + "!" + h.FollowupTo);
            if (Kind == mkOutbox || Kind == mkSent) {
                a->SetFromName(h.ToName);
                a->SetFromAddress(h.ToAddress);
                a->SetMessageId(h.XID);
            } else {
                a->SetFromName(h.FromName);
                a->SetFromAddress(h.FromAddress);
                a->SetMessageId(h.MessageId);
            }
            SetArticleReferences(*a, h.References);
            list.push_back(std::move(a));
            pos = next;
        }
    } catch (const EFileError& e) {
        // A read that failed says nothing of the mailbox: an index of the
        // messages before it, and the compaction after it, would lose the
        // rest. The old index stays, and the next open tries again.
        ShowError(e.Message());
        return false;
    } catch (const Exception&) {
        damaged = true; // a header reader that failed
    }
    f.reset();
    if (damaged)
        CorruptWarning(Path);
    Dirty = true;
    return SaveIndex(list, true);
}
