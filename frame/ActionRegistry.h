#pragma once
// Named commands of one window without their widgets: each action has a
// name (the key of keys.ini and of the [Popups] lists), a caption, a
// built-in shortcut and its current one. The window's form mirrors them as
// its own actions and hears of every shortcut change. Names are looked up
// without regard to case.
#include "platform/ShortCut.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TBag;

struct TActionDef {
    const char* Name;
    const char* Caption;
    TShortCut Key; // built-in shortcut; 0 none
    bool Checkable = false;
};

class TActionRegistry {
public:
    explicit TActionRegistry(std::span<const TActionDef> defs);

    size_t Count() const { return defs_.size(); }
    const TActionDef& Def(size_t i) const { return defs_[i]; }
    // -1 when no action has that name.
    int32_t Find(std::string_view name) const;

    TShortCut ShortCut(size_t i) const { return keys_[i]; }
    void SetShortCut(size_t i, TShortCut key);

    // Told of every shortcut change, with the action's index.
    std::function<void(size_t)> OnShortCutChanged;

private:
    std::vector<TActionDef> defs_;
    std::vector<TShortCut> keys_;
};

// Each action takes its shortcut from the bag (none for an empty or
// unknown text); an action the bag lacks keeps its own, which is added to
// the bag in memory so that a later save writes it.
void LoadActionShortCuts(TBag& Bag, TActionRegistry& List);
// Every action gives its shortcut up (the window is no longer active).
void ClearActionShortCuts(TActionRegistry& List);

// One item of a popup menu built from names: a separator, or an action of
// one of the two lists.
struct TPopupItem {
    const TActionRegistry* List = nullptr; // nullptr: a separator
    size_t Index = 0;
};

// The comma list of names (each trimmed, "-" a separator) as items: a name
// is looked up in Own first, then in Main; unknown names are left out.
std::vector<TPopupItem> PopupItems(std::string_view Names, const TActionRegistry& Own,
                                   const TActionRegistry& Main);

// The three key sections as they stand, to tell later which of them a
// mapping changed.
class TKeySnapshot {
public:
    static TKeySnapshot Take();
    // Writes each key section that differs from the snapshot, without
    // erasing it first; returns how many were written.
    int SaveChanged() const;

private:
    std::vector<std::vector<std::string>> names_, values_;
};
