#pragma once
// The header list of one open group or folder: articles, and the threads
// (discussions and multipart sets) that group them. An article carries its
// overview data, its local state as flag bits, and a score.
//
// A million articles is the design load, so the records are compact: their
// strings live in a string arena shared by the records of one window (pass
// it to every record), and a string field reads as a view into it.
#include "model/StringArena.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// Bits of TNode::Flags. Bits 0..13 are the article's stored state; 2 and 9
// are unused, 14 and 15 are never set.
enum TArticleFlag : uint8_t {
    afRead = 0,
    afKept = 1,    // protected from expiry; scores at least KeptScore
    afDeleted = 3, // dropped at the next index write unless kept; scores -9999
    afMail = 4,    // queued message: to be mailed
    afPost = 5,    // queued message: to be posted
    afMailed = 6,
    afPosted = 7,
    afOld = 8,     // the header came from the group's cache
    afBusy = 10,   // a body fetch or a send is under way
    afForceTop = 11, // reads 9999 whatever is stored
    afHasAttachments = 12,
    afGone = 13,   // the server no longer has the article
};

enum TMultipartState : uint8_t {
    msNone = 0,
    msSingle = 1,   // part 1 of 1
    msPart = 2,     // part of a set
    msComplete = 3, // part of a complete set
};

constexpr int32_t kKilledScore = -9999;
constexpr int32_t kTopScore = 9999;
constexpr int32_t kStoredFlagsMask = 0x3FFF; // bits 0..13

class TAThread;

// A 64-bit file position that few records have (a stored body, a folder
// index record), kept in a table beside the records so that the million
// records of a newsgroup do not carry it. Reads and writes like an int64_t;
// -1 when none is set. The record's own part is one byte.
class TSideOffset {
public:
    TSideOffset() = default;
    TSideOffset(const TSideOffset&) = delete;
    ~TSideOffset()
    {
        if (set_)
            Erase();
    }
    TSideOffset& operator=(const TSideOffset& o) { return *this = int64_t(o); }
    TSideOffset& operator=(int64_t Value);
    TSideOffset& operator+=(int64_t By) { return *this = int64_t(*this) + By; }
    operator int64_t() const { return set_ ? Lookup() : -1; }

    // Entries in the side table (for tests and the benchmarks).
    static size_t Count();

private:
    int64_t Lookup() const;
    void Erase();
    bool set_ = false;
};

class TNode {
public:
    // Strings go into arena; without one the node makes its own on first use.
    explicit TNode(const TArenaPtr& arena = {});
    virtual ~TNode();
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    // The stored score. Callers change it only through SetScore, which keeps
    // the thread score current.
    int32_t Score() const { return score_; }
    virtual void SetScore(int32_t Value) = 0;
    virtual bool IsQueued() const = 0;

    std::string_view Subject() const { return View(subject_); }
    void SetSubject(std::string_view s) { subject_ = Store(s); }

    TNode& SetFlag(uint8_t Bit, bool Value);
    bool HasFlag(uint8_t Bit) const { return Bit <= 15 && (Flags >> Bit) & 1u; }
    int32_t GetFlagWord() const { return Flags & kStoredFlagsMask; }
    void SetFlagWord(int32_t Word) { Flags = uint16_t(Word & kStoredFlagsMask); }
    bool IsRead() const { return HasFlag(afRead); }
    bool IsKept() const { return HasFlag(afKept); }
    bool IsDeleted() const { return HasFlag(afDeleted); }

    // The score everything displays, filters, sorts and sums: 9999 when
    // forced to the top, -9999 when deleted, at least KeptScore when kept
    // (and KeptScore is positive), else the stored score. A thread's reads
    // the same rules on its own flags and score.
    int32_t EffectiveScore() const;

    TArenaPtr Arena() const { return TArenaPtr(TStringArena::FromId(arena_)); }

protected:
    std::string_view View(TStrRef r) const
    {
        return r.Len ? TStringArena::FromId(arena_)->View(r) : std::string_view();
    }
    TStrRef Store(std::string_view s);

    TStrRef subject_;
    int32_t score_ = 0;

public:
    int32_t ListIndex = -1; // in the thread's members or the window's top level; -1 not placed
    int32_t Row = -1;       // in the visible list; -1 hidden
    int32_t Depth = 0;      // thread level; 0 none

protected:
    // The id of the arena (TStringArena::Id), holding one reference; 0 none.
    // Placed here so that the article's small fields pack behind Flags.
    uint32_t arena_ = 0;

public:
    uint16_t Flags = 0;
};

class TArticle final : public TNode {
public:
    explicit TArticle(const TArenaPtr& arena = {}) : TNode(arena) {}

    // Records come from blocks of many, without a heap block each.
    static void* operator new(size_t Size);
    static void operator delete(void* P) noexcept;
    // Records in use and the bytes their blocks take from the system.
    static size_t RecordsInUse();
    static size_t RecordBytes();

    void SetScore(int32_t Value) override;
    bool IsQueued() const override { return QueuePos >= 0; }

    void SetRead(bool Value);
    void SetKept(bool Value);
    void SetDeleted(bool Value);

    // For a newsgroup article the cross-post targets other than this group;
    // for a folder message the target: alias ":" newsgroups ["!" follow-ups].
    std::string_view Newsgroups() const { return View(newsgroups_); }
    // In the outbox and sent folders, the X-ID identity text.
    std::string_view MessageId() const { return View(messageId_); }
    std::string_view FromName() const { return View(fromName_); }
    std::string_view FromAddress() const { return View(fromAddress_); }
    std::string_view References() const { return View(references_); }
    // The threading parent: the last Message-ID of References.
    std::string_view ParentId() const { return View(parentId_); }

    void SetNewsgroups(std::string_view s) { newsgroups_ = Store(s); }
    void SetMessageId(std::string_view s) { messageId_ = Store(s); }
    void SetFromName(std::string_view s) { fromName_ = Store(s); }
    void SetFromAddress(std::string_view s) { fromAddress_ = Store(s); }
    void SetReferences(std::string_view s) { references_ = Store(s); }
    // Given as a view of References (or of any text in the arena), it costs no copy.
    void SetParentId(std::string_view s) { parentId_ = Store(s); }

    TMultipartState MultipartState = msNone;
    TSideOffset BodyOffset; // of the separator line in the mailbox; -1 no text stored
    // Of a message loaded from a folder index: where its record lies in the
    // index file, for the in-place flag update; -1 otherwise.
    TSideOffset IndexPos;
    int32_t Number = 0;      // on the server; kept in queue folders, 0 in other folders
    int32_t PartNumber = -1; // n of the subject's (n/m); -1 none
    int32_t QueuePos = -1;   // in the download batch; -1 not queued
    int32_t Lines = 0;
    int32_t Bytes = 0;       // of the stored message where one is stored
    TAThread* Thread = nullptr; // not owned
    TDateTime Date = 0; // local time

private:
    friend class TAThread; // writes members' stored scores
    void SetMemberBit(uint8_t bit, bool Value, uint8_t stale);
    TStrRef newsgroups_, messageId_, fromName_, fromAddress_, references_, parentId_;
};

// A thread is derived data, made again at every threading pass: give the
// threads of one pass an arena of their own, so that their subjects go with
// them (a subject taken from a member's view costs nothing either way).
class TAThread final : public TNode {
public:
    explicit TAThread(const TArenaPtr& arena = {}) : TNode(arena) {}

    // Stores Value in the thread and in every member; no recomputation.
    void SetScore(int32_t Value) override;
    bool IsQueued() const override;

    // The thread's read bit from its members (multipart rules in a set).
    void UpdateReadState();
    // After a list was loaded and threaded: read, kept and deleted bits,
    // and the kept floor on the scores.
    void UpdateFromMembers();
    // The thread's score from its members' effective scores (ThreadScoreOpt),
    // as a member's SetScore does it.
    void RecomputeScore();

    // Appends or inserts a member: sets its Thread and ListIndex and
    // renumbers the members behind it. Depth and score are the caller's.
    void AddMember(TArticle* a);
    void InsertMember(int32_t index, TArticle* a);

    // While an update is open, a member's SetScore, SetRead, SetKept and
    // SetDeleted change only the member; EndUpdate then brings the thread's
    // score and the bits those calls touched up to date once, from the
    // members as they are at the end. That is the result of the calls one by
    // one for the two uses: threading (members join, each scored as it joins,
    // scores change) and marking (read, kept and deleted bits change); open
    // one update for each. It keeps both linear in large threads.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    std::vector<TArticle*> Articles; // members in display order; not owned
    bool Expanded = true;
    int32_t PartsPresent = -1;
    int32_t PartsExpected = 0; // 0 when not a multipart set

private:
    friend class TArticle;
    enum : uint8_t { kStaleScore = 1, kStaleRead = 2, kStaleKept = 4, kStaleDeleted = 8 };
    bool AllMembers(uint8_t bit) const;
    int32_t updating_ = 0;
    uint8_t stale_ = 0;
};

// The text of Newsgroups after its first ":", the whole text without one.
void NodeNewsgroupsTail(const TArticle& Node, std::string_view& S);
// The text of Newsgroups before its first ":" (a folder message's server
// alias); empty without one.
void ArticleNewsgroupsHead(const TArticle& Article, std::string_view& S);
