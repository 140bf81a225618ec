#pragma once
// The stored column layout of a list: the display order ("Order") and the
// widths in column-index order ("Sizes"), each a list of decimal numbers
// joined by ",", kept in the per-user registry under the list's key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where and what a list stores of its layout.
struct TLVSaveSettings {
    std::string RegistryKey;     // path below the per-user root; empty: nothing stored
    bool SaveColumnSizes = true; // widths are loaded and saved
    bool SaveColumnOrder = true; // the display order is loaded and saved
};

// Reads a stored number list into `slots`, one slot per piece from the left,
// at most slots.size() pieces; a piece that is not a number gives 0; slots
// for which no piece remains keep what they held.
void ReadNumberList(std::string_view text, std::vector<int32_t>& slots);
// "0,3,1,2": decimal, "," between, nothing after the last.
std::string JoinNumbers(const std::vector<int32_t>& numbers);
// Every index 0 .. size-1 exactly once.
bool IsColumnPermutation(const std::vector<int32_t>& order);

// The order to give the header from a stored "Order" value (nullopt when the
// value is missing). A missing or empty value gives the identity; numbers
// missing at the end keep the header's positions; a result that is not a
// permutation of the columns gives nullopt: the header keeps its order.
std::optional<std::vector<int32_t>> StoredColumnOrder(const std::optional<std::string>& stored,
                                                      const std::vector<int32_t>& headerOrder);
// The widths to give the columns from a stored "Sizes" value, n of them;
// nullopt when the value is missing or empty (the widths stay as they are).
// Columns beyond the stored numbers get 0.
std::optional<std::vector<int32_t>> StoredColumnWidths(const std::optional<std::string>& stored,
                                                       size_t n);

// The layout key of a named layout: base + "\" + name + "\Columns", the name
// made one key level (no "/" or "\", not empty, "." or "..").
std::string LayoutKey(std::string_view base, std::string_view layoutName);
