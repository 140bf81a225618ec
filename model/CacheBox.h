#pragma once
// The cache of one newsgroup on one server: the headers the articles window
// has seen and, in the bodies mode, the article texts. The window owns it
// while the group is open.
#include "model/BitSet.h"
#include "model/Mailbox.h"

#include <string>
#include <string_view>

// Scores an article as it is loaded; the articles window hands in one that
// evaluates the score sections selected for the group.
class IArticleScorer {
public:
    virtual ~IArticleScorer() = default;
    virtual int32_t Score(const TArticle& Article) = 0;
};

class TCacheBox : public TMailbox {
public:
    // Deletes both files when the index holds the magic number of another
    // kind of store, or when the mailbox has no index; a damaged or
    // unreadable index is left for LoadIndex to report.
    TCacheBox(std::string Path, TGrpInfo* Group);
    // Purges in the save-nothing mode; otherwise deletes the mailbox when no
    // bodies are stored. The owner saves the index first.
    ~TCacheBox() override;

    bool HasIndex() const;
    // Entering the save-nothing mode deletes the index.
    void SetNoIndex(bool Value);

    // Loads the records whose numbers lie in Group's range (taking the
    // range and sizing the sets from the index when Group's Low is negative),
    // sets their bits in PresentSet, ReadSet and KeptSet, raises MaxNumber to
    // the highest number and, with Rescore, scores each article. New articles
    // keep their strings in Arena (a new one for the load when empty). A
    // damaged index gives the warning "<index> may be corrupted"; the
    // articles read before the damage stay in List.
    bool LoadIndex(TArticleList& List, TGrpInfo& Group, TBitSet& PresentSet, TBitSet& ReadSet,
                   TBitSet& KeptSet, TBitSet& KilledSet, bool Rescore, IArticleScorer* Scorer,
                   int32_t& MaxNumber, TArenaPtr Arena = {});
};

// DataDir + "data/[" + Host + "] " + Group + ".mbx", the name made safe as a
// single file name so that no host or group name leads out of the data
// folder, and short enough that every temporary name beside it fits. A name
// that had to be changed or cut carries "~" and eight hexadecimal digits of
// a hash of the name as given before ".mbx", so that no two names share
// one cache.
std::string CacheFileName(std::string_view Host, std::string_view Group);
