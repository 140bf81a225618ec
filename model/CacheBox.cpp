#include "model/CacheBox.h"

#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/AtomicFile.h"
#include "platform/DurableFile.h"
#include "platform/NameCheck.h"

#include <cmath>

std::string CacheFileName(std::string_view Host, std::string_view Group)
{
    std::string name = "[";
    name.append(Host).append("] ").append(Group).append(".mbx");
    return DataDir + "data/" + SafePathComponent(name, "untitled.mbx", 250);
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

bool TCacheBox::LoadIndex(TArticleList& List, TGrpInfo& Grp, TBitSet& PresentSet, TBitSet& ReadSet,
                          TBitSet& KeptSet, TBitSet& KilledSet, bool Rescore, IArticleScorer* Scorer,
                          int32_t& MaxNumber, TArenaPtr Arena)
{
    ClearObjectList(&List);
    const std::string index = IndexFileName();
    if (!FileExists(index))
        return false;
    std::unique_ptr<TFileStream> f;
    int64_t fileSize = 0;
    try {
        f = std::make_unique<TFileStream>(index, fmOpenRead | fmShareDenyWrite);
        fileSize = f->Size();
    } catch (const EFileError& e) {
        ShowError(e.Message());
        return false;
    }
    if (!Arena)
        Arena = TArenaPtr::Create();
    try {
        TIndexReader reader(*f, fileSize);
        TIndexHeader h;
        if (!reader.ReadHeader(h) || h.Count < 0) {
            CorruptWarning(index, false);
            return false;
        }
        PurgeDays = h.ExpiryDays;
        BodiesStored = (h.Flags & kIndexBodiesStored) != 0;
        HasDeadSpace = (h.Flags & kIndexDeadSpace) != 0;
        // Never more records than the file can hold.
        const int64_t fit = (fileSize - kIndexHeaderSize) / MinRecordSize(mkCache);
        List.reserve(size_t(std::min<int64_t>(h.Count, fit)));
        if (Grp.Low < 0) {
            Grp.Low = h.Low;
            Grp.High = h.High;
            const int64_t bits = int64_t(Grp.High) - int64_t(Grp.Low) + 1;
            for (TBitSet* set : {&PresentSet, &ReadSet, &KeptSet, &KilledSet})
                if (bits > 0 && set->Size() < bits)
                    set->SetSize(bits);
        }
        const int64_t low = Grp.Low, high = Grp.High;
        const bool mailboxExists = BodiesStored && FileExists(Path);
        TIndexRecord r;
        for (int32_t i = 0; i < h.Count; ++i) {
            if (!reader.ReadRecord(mkCache, r)) {
                CorruptWarning(index, false);
                return false;
            }
            if (r.Number < low || r.Number > high) {
                if (mailboxExists)
                    HasDeadSpace = true;
                continue;
            }
            auto a = std::make_unique<TArticle>(Arena);
            a->Number = r.Number;
            a->SetFlagWord(r.Flags);
            a->SetFlag(afOld, true);
            a->BodyOffset = BodiesStored ? r.Offset : -1;
            a->Bytes = r.Bytes;
            a->Lines = r.Lines;
            a->Date = std::isfinite(r.Date) ? r.Date : 0;
            a->SetMessageId(r.Strings[isMessageId]);
            a->SetSubject(r.Strings[isSubject]);
            a->SetFromName(r.Strings[isFromName]);
            a->SetFromAddress(r.Strings[isFromAddress]);
            SetArticleReferences(*a, r.Strings[isReferences]);
            a->SetNewsgroups(r.Strings[isNewsgroups]);
            const int64_t bit = int64_t(r.Number) - low;
            PresentSet.Set(bit);
            if (a->IsRead())
                ReadSet.Set(bit);
            if (a->IsKept())
                KeptSet.Set(bit);
            if (r.Number > MaxNumber)
                MaxNumber = r.Number;
            if (Rescore && Scorer)
                a->SetScore(Scorer->Score(*a));
            List.push_back(std::move(a));
        }
    } catch (const EFileError&) {
        CorruptWarning(index, false);
        return false;
    }
    Dirty = false;
    return true;
}
