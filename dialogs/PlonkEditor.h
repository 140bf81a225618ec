#pragma once
// The kill-list editor without its window: its rows are the kill list's
// entries in their sorted order, and it changes the list only through the
// list's own methods, so the list stays sorted, its lookup hash matches and
// it knows it changed. Questions and errors go through the message boxes.
#include "scoring/Plonker.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TPlonkEditor {
public:
    explicit TPlonkEditor(TPlonker& List) : list_(List) {}

    TPlonker& List() const { return list_; }
    size_t RowCount() const { return list_.Entries().size(); }
    // "Poster", "email" and "Expiry" (short date, empty for never); empty
    // texts beyond the list.
    std::array<std::string, 3> RowTexts(size_t Row) const;

    // Type-ahead: the first row from Start on (wrapping to row 0 when
    // Wrap) whose name begins with Typed in lower case; -1 for none.
    int32_t FindRow(std::string_view Typed, int32_t Start, bool Wrap) const;

    // Asks for the name, the address and the days to keep, and adds the
    // entry; its row, or -1 when cancelled or refused.
    int32_t Add();
    // An entry as the add command takes it, after the questions.
    int32_t AddEntry(std::string_view Name, std::string_view Email, int32_t Days);
    // The in-place edit of a row's name (Column 0) or address (Column 1)
    // gave Text: the entry is replaced, keeping its expiry. The new row, or
    // -1 when the text is empty or the pair is already there.
    int32_t ChangeCell(size_t Row, int Column, std::string_view Text);
    // Asks "Confirm delete?" and removes the rows (any order); how many went.
    size_t DeleteRows(std::vector<size_t> Rows);

private:
    int32_t Refuse();

    TPlonker& list_;
};
