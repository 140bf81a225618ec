#pragma once
// The folder, archive and storage commands of an articles window, as far as
// they decide something: which commands a running batch forbids, where an
// archive goes, which copies Delete Duplicates removes, and the Q-Archive
// loop with its counts and texts.
#include "articles/Batch.h"
#include "model/GroupRecords.h"
#include "model/Mailbox.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The commands that free or reload the articles the queue points at.
enum class TStoreCommand : uint8_t { Purge, Compact, Refresh, DeleteDuplicates };
// False while a batch runs.
bool StoreCommandAllowed(const TBatch& Batch, TStoreCommand Command);

// The storage popup of a newsgroup's cache: "Compact file" and the three
// save items, one of them checked.
enum class TStorageItem : uint8_t { CompactFile, SaveNothing, SaveHeadersAndArticles, SaveHeaders };
std::string_view StorageItemCaption(TStorageItem Item);
// The group's storage mode a save item sets; smDefault for "Compact file".
TStorageMode StorageItemMode(TStorageItem Item);
// The save item of the cache as it stands.
TStorageItem CheckedStorageItem(bool SaveNothing, bool BodiesStored);

// Where ArchiveTo sends the work.
enum class TArchiveRoute : uint8_t {
    Nothing,     // the window's own folder, or nothing to work on
    ViewedOnly,  // the viewed article, by itself
    QueueRun,    // the queue (filled from the selection) as a move or copy run
    QueueFolder, // the Q-Archive loop
    Refused,     // "You can only Q-Archive to a queue folder"
};
struct TArchiveSituation {
    bool OwnFolder = false;     // Target is the window's own folder
    bool TargetIsQueue = false; // Target is a queue folder
    bool QArchive = false;      // the Q-Archive command, or a queue folder as target
    bool Newsgroup = false;     // a newsgroup window
    bool InQueueFolder = false; // the window shows a queue folder
    bool ViewerFocused = false;
    bool ListFocused = false;
    bool ViewedShown = false; // an article or a reference in the viewer
    TBatchMode Mode = bmIdle;
};
TArchiveRoute ArchiveRoute(const TArchiveSituation& S);

// Delete Duplicates of a queue folder. Articles in list order; the result
// holds the indexes to delete. An article queued or in work is never
// deleted. Profiles are the server aliases in profile-list order.
struct TDuplicateRules {
    std::string PreferredServer;
    std::vector<std::string> Profiles;
    std::function<bool(const TArticle&)> Busy; // queued or being processed
};
std::vector<size_t> FindDuplicates(const std::vector<TArticle*>& Articles, const TDuplicateRules& Rules);

// The Q-Archive loop over N articles: each stored in turn, counts and the
// gauge, and the queue afterwards.
class IQArchiveHost {
public:
    virtual ~IQArchiveHost() = default;
    // Appends A (its text, or only its index record) to the queue folder.
    virtual bool StoreInQueueFolder(TArticle& A) = 0;
    // A newsgroup window marks A read; a queue folder, moving, deletes it.
    virtual void AfterStored(TArticle& A) = 0;
    virtual void ShowGauge(std::string_view Text, int32_t Max, int32_t Position) = 0;
};
// Articles: the selected rows expanded (a thread row for all its members,
// unless member rows are selected) or the queue. Returns how many were
// stored. With Copy false the queue loses the stored ones (all: cleared).
// The batch's Finished and Done are as before when a run is active.
int32_t QArchive(TBatch& Batch, const std::vector<TArticle*>& Articles, bool FromQueue, bool Copy,
                 const std::string& TargetName, IQArchiveHost& Host);
