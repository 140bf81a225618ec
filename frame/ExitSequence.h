#pragma once
// The order in which the main window's children are closed when the
// program ends (the window closed, or the idle shut-down):
//   1. every composer's close check; a refusal stops here, nothing changed;
//   2. the open-windows list is saved (the closing flag set);
//   3. every articles window commits its read state and closes; one that
//      refuses stops the exit and clears the closing flag;
//   4. every groups window writes its newsrc (unless changes are ignored)
//      and closes; one whose write fails stays open and stops the exit
//      unless the user agrees to close it without saving; the folders
//      window closes;
//   5. the placements are written.
// Articles windows go before groups windows: they write into their groups
// window's records, so every newsrc is written after its read states.
#include "frame/ChildIdentity.h"

#include <string>
#include <vector>

class IExitChild {
public:
    virtual ~IExitChild() = default;
    virtual TChildKind Kind() const = 0;
    virtual std::string Caption() const = 0;
    // Composers: the close check. Articles windows: commit the read state
    // and save the cache; false when the window refuses to close.
    virtual bool QueryClose() = 0;
    // Groups windows: write the newsrc; false when the write failed.
    virtual bool SaveNewsrc() = 0;
    // Closes the window for good (it may be freed at once).
    virtual void Close() = 0;
};

class IExitHost {
public:
    virtual ~IExitHost() = default;
    virtual void SaveOpenedWindows() = 0;
    virtual void ClearClosing() = 0;
    virtual bool IgnoreNewsrcChanges() const = 0;
    virtual void WriteMetrics() = 0;
};

enum class TExitResult : uint8_t { Done, ComposerRefused, ArticlesRefused, NewsrcFailed };

class TExitSequence {
public:
    // children in task-bar order; the host is told of each step.
    static TExitResult Run(IExitHost& host, const std::vector<IExitChild*>& children);
};
