#pragma once
// The state of the newsgroup or folder an articles window shows, beside its
// header lists: the window's copy of the group's record, the bit sets over
// the group's numbers (index: number - Low), the cache or folder file, and
// what scoring and the reply notification read. The window and its header
// download change it; the form only reads it.
#include "model/BitSet.h"
#include "model/GroupRecords.h"
#include "scoring/ScoreEval.h"

#include <cstdint>
#include <memory>

class TCacheBox;
class TFolder;

struct TGroupState {
    TGroupState();
    ~TGroupState();
    TGroupState(const TGroupState&) = delete;
    TGroupState& operator=(const TGroupState&) = delete;

    std::unique_ptr<TGrpInfo> GroupCopy;
    TID Identity;
    TSelectedSections SelectedSections;
    std::unique_ptr<TCacheBox> CacheBox;
    std::unique_ptr<TFolder> Folder;

    TBitSet ReadSet, KeptSet, PresentSet, KilledSet;
    bool NewsrcLoaded = false;  // the read ranges are in ReadSet: a commit may write them
    bool FirstLoadDone = false; // newsrc and cache loaded, Low fixed
    int32_t LastNumber = -1;    // the highest number the download saw
};
