#pragma once
// One message store: a mailbox file of message texts and its index file of
// records (layouts in MailboxFormat.h). The same pair serves a group's cache
// (TCacheBox) and the local folders (TFolder). No file stays open between
// calls; everything runs on the user-interface thread.
//
// A rewritten index or a compacted mailbox goes to a temporary file that is
// flushed and renamed over the old one, so a crash leaves the old or the new
// files. A compaction replaces both files: a small journal beside the mailbox
// names the two finished temporary files while they are renamed, and the
// next open of the store completes the renames.
//
// A text is on disk before any record points at it: a folder's append syncs
// the mailbox before the index record, and the record before the count that
// makes it part of the index; a cache's appended texts are synced once, when
// the index that points at them is written.
//
// An index that exists but cannot be read (no permission, an I/O error, no
// descriptor left) is reported and never replaced by what was read without
// it: SaveIndex and Compact refuse until a load has read it.
//
// Failures reach the user as the error box (a file that cannot be opened,
// created or written, with the system's reason) or as the warning "<file>
// may be corrupted!" (a file found damaged while reading); the operation then
// returns false.
#include "model/Article.h"
#include "model/GroupRecords.h"
#include "model/MailboxFormat.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using TArticleList = std::vector<std::unique_ptr<TArticle>>;

// One entry of the folder registry.
struct TFolderInfo {
    std::string Name;     // shown to the user
    std::string FileName; // full path of the mailbox file
    TMailboxKind Kind = mkFolder;
};

class TMailbox {
public:
    TMailbox(std::string Path, TMailboxKind Kind);
    virtual ~TMailbox() = default;
    TMailbox(const TMailbox&) = delete;
    TMailbox& operator=(const TMailbox&) = delete;

    // The mailbox path with its extension replaced by ".qdr" (queue folders)
    // or ".hdr".
    void IndexFileName(std::string& Name) const;
    std::string IndexFileName() const;

    // Deletes both files and switches to saving nothing.
    void Purge();

    // Writes the index when Dirty: in a cache with PurgeDays, articles older
    // than that are marked deleted; deleted articles are dropped unless kept
    // (a kept one loses its deleted mark). Folder articles learn their new
    // record positions. With CompactAfter, a mailbox whose dead share is above
    // CompactPercent is compacted after a successful write.
    bool SaveIndex(TArticleList& List, bool CompactAfter);
    // The index exists but the last attempt to read it failed.
    bool IndexUnreadable() const { return indexUnreadable_; }
    // Copies the texts of exactly the articles that the index keeps into a
    // new mailbox, in list order, and writes the index for it. A separator
    // missing at an article's offset cancels it silently, with nothing
    // changed.
    bool Compact(TArticleList& List);
    // Appends Length bytes of Text (from its start) behind a separator line
    // and points Node at them. An append that would take the mailbox past
    // 2 GiB is refused; a failed append leaves the mailbox as it was.
    bool AppendBody(TArticle& Node, TStream& Text, int32_t Length);
    // The stored text of Node, with one NUL byte behind it.
    bool ReadBody(const TArticle& Node, TMemoryStream& Text);

    // The share of the mailbox held by live texts decides compaction: dead
    // percent = 100 - round(Live * 100 / Size).
    static int64_t DeadPercent(int64_t LiveBytes, int64_t MailboxSize);

    TMailboxKind Kind;
    bool Dirty = false;
    bool HasDeadSpace = false;
    bool SaveNothing = false;
    bool BodiesStored = false;
    std::string Path;
    int32_t PurgeDays = 0;
    TGrpInfo* Group = nullptr;              // caches; not owned
    const TFolderInfo* FolderInfo = nullptr; // folders; not owned

protected:
    // The mailbox file's size; 0 when it is missing.
    int64_t MailboxSize() const;
    // Opens a file of the store; null after the error box.
    static std::unique_ptr<TFileStream> OpenOrReport(const std::string& FileName, uint16_t Mode);
    // Empties List, then reads the index: OnHeader once, OnRecord with each
    // record and its position. False without an index, after the error box
    // when it cannot be opened, and after the warning (with or without "!")
    // when it is damaged; the records before the damage have been taken.
    bool ReadIndex(TArticleList& List, bool Bang, const std::function<void(const TIndexHeader&)>& OnHeader,
                   const std::function<void(const TIndexRecord&, int64_t)>& OnRecord);
    // Writes header and records to a new temporary file beside the index,
    // flushed and closed; returns its name. Offsets, when given, replace the
    // articles' own. Positions receives each written article's record
    // position (-1 for dropped ones), Live the bytes of the written texts.
    std::string WriteIndexFile(TArticleList& List, const std::vector<int64_t>* Offsets,
                               int64_t MailboxSize, bool DeadSpace, TDateTime Now,
                               std::vector<int64_t>& Positions, int64_t& Live);
    // The record SaveIndex writes for the article (after the expiry mark).
    bool KeepsRecord(const TArticle& Article, TDateTime Now) const;
    TIndexRecord RecordOf(const TArticle& Article, int64_t Offset) const;
    bool Expires(const TArticle& Article, TDateTime Now) const;
    // Appends the separator line and Length bytes of Text at the end of the
    // mailbox, creating it; Offset is where the separator went. False after
    // the error box, with the mailbox as it was.
    // With Durable the text is synced before this returns; otherwise it is
    // synced by the next SaveIndex, before the index that points at it.
    bool AppendToMailbox(TArticle& Node, TStream& Text, int32_t Length, int64_t& Offset,
                         bool Durable);
    // Syncs the texts appended since the last sync; false after the error box.
    bool SyncAppendedTexts();
    // Whether appends are synced in order (see above); only the benchmark
    // that shows what the syncs cost turns it off.
    static bool SyncsAppends();
    // Tells the stage hook (below) that a step of a write is done.
    static void Stage(std::string_view Name);
    void ApplyPositions(TArticleList& List, const std::vector<int64_t>& Positions);
    void CorruptWarning(const std::string& FileName, bool Bang = true) const;
    std::string CompactJournal() const { return Path + ".pending"; }
    // Completes a compaction that a crash interrupted, and removes the
    // temporary files one left behind.
    void RecoverPending();

    // SaveIndex and Compact call it first: false, after the error box, while
    // the index is unreadable.
    bool MayReplaceIndex() const;
    void SetIndexUnreadable(bool Value) { indexUnreadable_ = Value; }

private:
    bool textsUnsynced_ = false;   // appended texts not yet on disk
    bool indexUnreadable_ = false; // see IndexUnreadable
};

// The fields a record gives an article loaded from it: flag word, text
// offset, Bytes, Lines, date (0 when not a number) and the six strings.
void SetArticleFields(TArticle& Article, const TIndexRecord& Record);

// References as stored (cut behind its last ">") and the parent, the last
// Message-ID in it, as a view of the stored text.
void SetArticleReferences(TArticle& Article, std::string_view References);

// A warning for a file that reads as damaged: its name without folder, then
// " may be corrupted!" (or without "!").
void ShowCorruptedWarning(const std::string& FileName, bool Bang = true);

// The steps of a rewrite, for tests that stop the program between them. The
// hook is called with the name of each step as it completes.
using TMailboxStageHook = void (*)(std::string_view Stage);
void SetMailboxStageHook(TMailboxStageHook Hook);

// On by default. Off, appends skip the syncs that order a text before its
// record; for the benchmark that measures their cost, never for the program.
void SetMailboxAppendSync(bool On);
