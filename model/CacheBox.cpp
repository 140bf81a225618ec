#include "model/CacheBox.h"

#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/AtomicFile.h"
#include "platform/DurableFile.h"
#include "platform/NameCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The longest name made beside a mailbox: the compaction journal's own
// temporary file ("<mailbox>.pending.tmp" and eight hexadecimal digits).
// Every file of a cache must fit in one name of the file system.
constexpr size_t kNameMax = 255;
constexpr size_t kLongestSuffix = std::string_view(".pending.tmp00000000").size();
constexpr size_t kMaxCacheName = kNameMax - kLongestSuffix;

uint32_t NameHash(std::string_view s)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

} // namespace

std::string CacheFileName(std::string_view Host, std::string_view Group)
{
    std::string stem = "[";
    stem.append(Host).append("] ").append(Group);
    const std::string whole = stem + ".mbx";
    std::string safe = SafePathComponent(whole, "untitled.mbx", kMaxCacheName);
    if (safe != whole) {
        // Names that had to change or be cut would meet ("a/b", "a\b" and
        // "a_b"): a hash of the name as given keeps them apart. Names that
        // needed nothing keep their old file, so existing caches are found.
        char tag[16];
        std::snprintf(tag, sizeof tag, "~%08x", NameHash(whole));
        safe = SafePathComponent(stem, "untitled", kMaxCacheName - std::strlen(tag) - 4) + tag + ".mbx";
    }
    return DataDir + "data/" + safe;
}

TCacheBox::TCacheBox(std::string Path_, TGrpInfo* Group_) : TMailbox(std::move(Path_), mkCache)
{
    Group = Group_;
    const std::string index = IndexFileName();
    const bool hadIndex = FileExists(index);
    SaveNothing = !hadIndex;
    if (!hadIndex) {
        // Texts that no index points to.
        DeleteFileQuietly(Path);
    } else {
        // Only a magic number actually read says the file is not ours.
        try {
            TFileStream f(index, fmOpenRead | fmShareDenyNone);
            char magic[4];
            if (f.Read(magic, 4) == 4 && GetInt32(magic) != kIndexMagicBase + mkCache) {
                DeleteFileQuietly(index);
                DeleteFileQuietly(Path);
            }
        } catch (const EFileError&) {
        }
    }
    BodiesStored = hadIndex && FileExists(Path);
}

TCacheBox::~TCacheBox()
{
    if (SaveNothing)
        Purge();
    else if (!BodiesStored)
        DeleteFileQuietly(Path);
}

bool TCacheBox::HasIndex() const
{
    return FileExists(IndexFileName());
}

void TCacheBox::SetNoIndex(bool Value)
{
    if (Value == SaveNothing)
        return;
    SaveNothing = Value;
    if (Value)
        DeleteFileQuietly(IndexFileName());
}

namespace {

// Collects consecutive bits and sets each run at once: a group's numbers
// mostly come in long runs.
class TRunSetter {
public:
    explicit TRunSetter(TBitSet& Set) : set_(Set) {}
    ~TRunSetter() { Flush(); }
    void Add(int64_t Bit)
    {
        if (Bit == last_ + 1 && first_ >= 0) {
            last_ = Bit;
            return;
        }
        Flush();
        first_ = last_ = Bit;
    }
    void Flush()
    {
        if (first_ >= 0)
            set_.SetRange(first_, last_);
        first_ = -1;
    }

private:
    TBitSet& set_;
    int64_t first_ = -1, last_ = -1;
};

} // namespace

bool TCacheBox::LoadIndex(TArticleList& List, TGrpInfo& Grp, TBitSet& PresentSet, TBitSet& ReadSet,
                          TBitSet& KeptSet, TBitSet& KilledSet, bool Rescore, IArticleScorer* Scorer,
                          int32_t& MaxNumber, TArenaPtr Arena)
{
    if (!Arena)
        Arena = TArenaPtr::Create();
    int64_t low = 0, high = -1;
    bool mailboxExists = false;
    TRunSetter present(PresentSet), read(ReadSet), kept(KeptSet);
    auto onHeader = [&](const TIndexHeader& h) {
        PurgeDays = h.ExpiryDays;
        BodiesStored = (h.Flags & kIndexBodiesStored) != 0;
        HasDeadSpace = (h.Flags & kIndexDeadSpace) != 0;
        if (Grp.Low < 0) {
            Grp.Low = h.Low;
            Grp.High = h.High;
            const int64_t bits = int64_t(Grp.High) - int64_t(Grp.Low) + 1;
            for (TBitSet* set : {&PresentSet, &ReadSet, &KeptSet, &KilledSet})
                if (bits > 0 && set->Size() < bits)
                    set->SetSize(bits);
        }
        low = Grp.Low;
        high = Grp.High;
        mailboxExists = BodiesStored && FileExists(Path);
    };
    auto onRecord = [&](const TIndexRecord& r, int64_t) {
        if (r.Number < low || r.Number > high) {
            if (mailboxExists)
                HasDeadSpace = true; // its text is left behind
            return;
        }
        auto a = std::make_unique<TArticle>(Arena);
        SetArticleFields(*a, r);
        a->Number = r.Number;
        a->SetFlag(afOld, true);
        if (!BodiesStored)
            a->BodyOffset = -1;
        const int64_t bit = int64_t(r.Number) - low;
        present.Add(bit);
        if (a->IsRead())
            read.Add(bit);
        if (a->IsKept())
            kept.Add(bit);
        if (r.Number > MaxNumber)
            MaxNumber = r.Number;
        if (Rescore && Scorer)
            a->SetScore(Scorer->Score(*a));
        List.push_back(std::move(a));
    };
    const bool ok = ReadIndex(List, false, onHeader, onRecord);
    present.Flush();
    read.Flush();
    kept.Flush();
    return ok;
}
