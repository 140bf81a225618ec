#pragma once
// What the main window's commands ask of an open articles window: its
// read state committed before the newsrc files are written, its score
// sections chosen again after the score file was reloaded, rescoring, and
// a message shown at a search hit. The window's form implements it.
#include <cstdint>

class IArticlesChild {
public:
    virtual ~IArticlesChild() = default;
    // Commits the read state to the group records.
    virtual void SaveReadState() = 0;
    // Drops the score sections taken from the old list and takes those of
    // the list as it is now, without rescoring.
    virtual void ReselectScores() = 0;
    // Selects the sections anew, rescores every header, rethreads, redraws.
    virtual void ReApplyScores() = 0;
    // Shows the message stored at Offset as raw text, Len characters from
    // the 1-based Pos selected.
    virtual void ShowSearchHit(int64_t Offset, int32_t Pos, int32_t Len) = 0;
};
