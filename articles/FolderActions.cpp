/*
 * Decides where folder and archive commands go and which duplicate articles to drop, and runs the
 * loop that puts articles into a queue folder. The decisions are plain functions of their
 * arguments, and FindDuplicates only returns indexes, leaving the deleting to its caller. QArchive
 * is the part with side effects: it drives the host article by article, uses the batch's counters
 * for its own progress and afterwards trims the queue.
 */
#include "articles/FolderActions.h"

#include "model/TextUtils.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

bool SameText(std::string_view a, std::string_view b)
{
    // The casts are needed because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Position of the alias in the profile list; -1 when not there.
int ProfileIndex(const std::vector<std::string>& profiles, std::string_view alias)
{
    for (size_t i = 0; i < profiles.size(); ++i)
        if (SameText(profiles[i], alias))
            return int(i);
    return -1;
}

std::string_view ServerOf(const TArticle& a)
{
    std::string_view s;
    ArticleNewsgroupsHead(a, s);
    return s;
}

} // namespace

// The answer is the same for each command. A current article blocks them even when the batch is
// not running.
bool StoreCommandAllowed(const TBatch& Batch, TStoreCommand)
{
    return !Batch.Running() && !Batch.CurrentArticle;
}

// The Q-Archive branch does not look at the batch mode, because QArchive can work beside an active
// run. The ordinary routes do: a viewed article may also go out during a transfer or copy, the
// queue only when idle.
TArchiveRoute ArchiveRoute(const TArchiveSituation& S)
{
    if (S.QArchive) {
        if (S.Newsgroup && !S.TargetIsQueue)
            return TArchiveRoute::Refused;
        if (S.OwnFolder || !(S.Newsgroup || S.InQueueFolder) || !S.ListFocused)
            return TArchiveRoute::Nothing;
        return TArchiveRoute::QueueFolder;
    }
    if (S.OwnFolder)
        return TArchiveRoute::Nothing;
    if (S.ViewerFocused)
        return S.ViewedShown && (S.Mode == bmIdle || S.Mode == bmTransfer || S.Mode == bmCopy)
                   ? TArchiveRoute::ViewedOnly
                   : TArchiveRoute::Nothing;
    return S.Mode == bmIdle ? TArchiveRoute::QueueRun : TArchiveRoute::Nothing;
}

std::vector<size_t> FindDuplicates(const std::vector<TArticle*>& Articles, const TDuplicateRules& Rules)
{
    auto busy = [&](const TArticle& a) { return Rules.Busy ? Rules.Busy(a) : a.QueuePos >= 0; };
    std::unordered_map<std::string_view, size_t> seen;
    seen.reserve(Articles.size());
    std::vector<bool> gone(Articles.size(), false);
    // Walks from the end of the list, with seen holding for each Message-ID the index of the copy
    // kept so far. A is the earlier article in the list and B that kept copy.
    for (size_t i = Articles.size(); i-- > 0;) {
        TArticle& a = *Articles[i];
        auto [it, fresh] = seen.emplace(a.MessageId(), i);
        if (fresh)
            continue;
        TArticle& b = *Articles[it->second];
        const bool busyA = busy(a), busyB = busy(b);
        if (busyA && busyB)
            continue;
        const std::string_view serverA = ServerOf(a), serverB = ServerOf(b);
        const bool preferredA = !Rules.PreferredServer.empty() && SameText(serverA, Rules.PreferredServer);
        const bool preferredB = !Rules.PreferredServer.empty() && SameText(serverB, Rules.PreferredServer);
        const int posA = ProfileIndex(Rules.Profiles, serverA), posB = ProfileIndex(Rules.Profiles, serverB);
        // A goes when B is busy, has a body or comes from the preferred server, when A's server is
        // in no profile, or when B's profile is listed earlier, such as B at 0 and A at 2. If none
        // of these hold, the larger IndexPos decides, unless A is on the preferred server.
        bool deleteA = busyB || b.BodyOffset >= 0 || preferredB || posA < 0 || (posB >= 0 && posB < posA);
        if (!deleteA)
            deleteA = b.IndexPos > a.IndexPos && !preferredA;
        if (deleteA) {
            // A busy article that loses stays in the list, and B stays as well.
            if (!busyA)
                gone[i] = true;
        } else {
            gone[it->second] = true; // B is not busy here
            it->second = i;
        }
    }
    std::vector<size_t> out;
    for (size_t i = 0; i < gone.size(); ++i)
        if (gone[i])
            out.push_back(i);
    // The indexes come out in ascending order, so a caller that erases by index has to go from the
    // back.
    return out;
}

int32_t QArchive(TBatch& Batch, const std::vector<TArticle*>& Articles, bool FromQueue, bool Copy,
                 const std::string& TargetName, IQArchiveHost& Host)
{
    Host.ShowGauge("Queuing...", 0, 0);
    const bool active = Batch.Running();
    if (active)
        Copy = true; // the run's articles stay where they are
    // The loop borrows the batch's counters; those of an active run are put back at the end,
    // otherwise they end at zero.
    const int32_t finished = Batch.Finished, done = Batch.Done;
    const int32_t n = int32_t(Articles.size());
    Batch.Finished = 0;
    Batch.Done = 0;
    for (TArticle* a : Articles) {
        // The first failure ends the loop, so the stored articles are the first ones of the list.
        // The trimming below relies on that.
        if (!Host.StoreInQueueFolder(*a))
            break;
        ++Batch.Finished;
        ++Batch.Done;
        Host.AfterStored(*a);
        if (Batch.Done % 64 == 0)
            Host.ShowGauge("Queuing " + std::to_string(Batch.Done) + " of " + std::to_string(n), n, Batch.Done);
    }
    const int32_t stored = Batch.Finished;
    if (!Copy && FromQueue) {
        if (stored < n) {
            // Takes the stored articles off the front, which presumes that Articles was in queue
            // order: with 3 of 10 stored, the first 3 leave and 7 stay.
            for (int32_t i = 0; i < stored && !Batch.Queue.empty(); ++i)
                Batch.Remove(Batch.Queue.front());
            Batch.Changed();
        } else {
            Batch.Clear();
        }
    }
    Host.ShowGauge(std::to_string(stored) + (Copy ? " copied to " : " put in ") + TargetName, 1, 0);
    if (active) {
        Batch.Finished = finished;
        Batch.Done = done;
    } else {
        Batch.Finished = 0;
        Batch.Done = 0;
    }
    return stored;
}

std::string_view StorageItemCaption(TStorageItem Item)
{
    switch (Item) {
    case TStorageItem::CompactFile: return "Compact file";
    case TStorageItem::SaveNothing: return "Save &nothing";
    case TStorageItem::SaveHeadersAndArticles: return "Save headers and &articles";
    // The default item is answered after the switch, so a value outside the enumeration gets an
    // answer too.
    case TStorageItem::SaveHeaders: break;
    }
    return "Save &headers";
}

TStorageMode StorageItemMode(TStorageItem Item)
{
    switch (Item) {
    case TStorageItem::CompactFile: return smDefault;
    case TStorageItem::SaveNothing: return smNothing;
    case TStorageItem::SaveHeadersAndArticles: return smBodies;
    case TStorageItem::SaveHeaders: break;
    }
    return smHeaders;
}

// SaveNothing wins over stored bodies.
TStorageItem CheckedStorageItem(bool SaveNothing, bool BodiesStored)
{
    return SaveNothing    ? TStorageItem::SaveNothing
           : BodiesStored ? TStorageItem::SaveHeadersAndArticles
                          : TStorageItem::SaveHeaders;
}
