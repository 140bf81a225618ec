#pragma once
// The keyboard mapping dialog without its window: one row per action of the
// main window and of the active child's kind, the row being changed, the
// key pressed and which row already holds it. Keys are compared as key
// values, never as their texts.
#include "frame/ActionRegistry.h"
#include "platform/ShortCut.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TBag;

struct TKeyRow {
    std::string Window;   // "Main", "Groups" or "Articles"
    TShortCut Key = 0;    // 0 none
    std::string Function; // the action's caption without its access-key marks
    std::string Id;       // the action's name, its key in keys.ini
};

class TKeyMapModel {
public:
    // Empties the rows and the choice.
    void Clear();
    // One row per action of the list, in its order.
    void AddActions(std::string_view Window, const TActionRegistry& List);

    const std::vector<TKeyRow>& Rows() const { return rows_; }
    // The key of a row as the list shows it.
    std::string KeyText(size_t Row) const { return ShortCutToText(rows_[Row].Key); }
    // Window + " | " + Function.
    std::string Describe(size_t Row) const;

    // A row was chosen: the hot key shows its key.
    void Choose(int32_t Row);
    int32_t Chosen() const { return chosen_; }
    // A key was pressed in the hot key (0: none): looks for the first row
    // holding it.
    void Press(TShortCut Key);
    TShortCut HotKey() const { return hotKey_; }
    // -1 when no row holds the pressed key.
    int32_t UsedBy() const { return usedBy_; }

    // What the form shows.
    std::string ChangingText() const { return chosen_ < 0 ? std::string() : Describe(size_t(chosen_)); }
    std::string UsedText() const { return usedBy_ < 0 ? std::string() : Describe(size_t(usedBy_)); }
    bool HotKeyEnabled() const { return chosen_ >= 0; }
    bool SetEnabled() const { return setEnabled_; }
    const char* SetCaption() const { return usedBy_ >= 0 ? "Change" : "Set"; }
    bool OkEnabled() const { return okEnabled_; }

    // The chosen row takes the hot key; every other row holding that key
    // gives it up, since a key belongs to one action only. An empty hot key
    // removes the row's key.
    void Set();
    // Writes every row into its key section, empty keys too: child rows
    // into the section of the first row's window kind, the rest to Main.
    void Okay(TBag& Main, TBag* Group, TBag* Article) const;

private:
    std::vector<TKeyRow> rows_;
    int32_t chosen_ = -1;
    int32_t usedBy_ = -1;
    TShortCut hotKey_ = 0;
    bool setEnabled_ = false;
    bool okEnabled_ = false;
};
