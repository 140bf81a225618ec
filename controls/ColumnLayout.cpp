/*
 * Converts between the stored text of a list's column layout and number vectors a header can take.
 * ReadNumberList does the parsing for both order and widths; afterwards an order that is no
 * permutation is refused as a whole, while negative widths are raised to 0. Nothing here touches
 * the registry or a widget, so callers fetch and apply the values themselves.
 */
#include "controls/ColumnLayout.h"

#include "platform/Convert.h"
#include "platform/NameCheck.h"

void ReadNumberList(std::string_view text, std::vector<int32_t>& slots)
{
    for (size_t i = 0; i < slots.size() && !text.empty(); ++i) {
        size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        slots[i] = TryStrToInt(piece).value_or(0);
        // Without a further comma, substr(0, npos) has taken the whole rest as the last piece, and
        // emptying the text ends the loop.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
}

std::string JoinNumbers(const std::vector<int32_t>& numbers)
{
    std::string out;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(numbers[i]);
    }
    return out;
}

bool IsColumnPermutation(const std::vector<int32_t>& order)
{
    std::vector<bool> seen(order.size(), false);
    for (int32_t c : order) {
        if (c < 0 || size_t(c) >= order.size() || seen[size_t(c)])
            return false;
        seen[size_t(c)] = true;
    }
    return true;
}

std::optional<std::vector<int32_t>> StoredColumnOrder(const std::optional<std::string>& stored,
                                                      const std::vector<int32_t>& headerOrder)
{
    std::vector<int32_t> order = headerOrder;
    if (!stored || stored->empty()) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int32_t(i);
        return order;
    }
    ReadNumberList(*stored, order);
    // Over a header order of 0,1,2 a stored "1,0" gives 1,0,2 and passes; "2,0" gives 2,0,2 and is
    // refused because 2 occurs twice.
    if (!IsColumnPermutation(order))
        return std::nullopt;
    return order;
}

std::optional<std::vector<int32_t>> StoredColumnWidths(const std::optional<std::string>& stored,
                                                       size_t n)
{
    if (!stored || stored->empty() || n == 0)
        return std::nullopt;
    std::vector<int32_t> widths(n, 0);
    ReadNumberList(*stored, widths);
    // A stored first width of -1 reads as "no widths stored".
    if (widths[0] == -1)
        return std::nullopt;
    for (auto& w : widths)
        if (w < 0)
            w = 0;
    return widths;
}

std::string LayoutKey(std::string_view base, std::string_view layoutName)
{
    std::string key(base);
    if (!key.empty() && key.back() != '\\')
        key += '\\';
    key += SafePathComponent(layoutName, "_", 100);
    key += "\\Columns";
    return key;
}
