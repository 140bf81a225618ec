/*
 * Turns two group lists into rows with ticks and turns the ticks back into a comma-separated list.
 * SetUp comes first, since Okay and ClearAll work on the rows it makes.
 */
#include "composer/GrpPicker.h"

#include "composer/ComposerText.h"

#include <cctype>

namespace {
bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

bool Holds(const std::vector<std::string>& list, const std::string& g)
{
    for (const std::string& h : list)
        if (SameNoCase(h, g))
            return true;
    return false;
}
} // namespace

void TGrpPickerModel::SetUp(const std::string& offered, const std::string& result, bool followupMode)
{
    FollowupMode = followupMode;
    Result = result;
    std::vector<std::string> offer = SplitGroupList(offered), chosen = SplitGroupList(result);
    // With no earlier answer, the first offered group starts ticked.
    if (chosen.empty() && !offer.empty())
        chosen.push_back(offer.front());
    Rows.clear();
    for (const std::string& g : offer)
        Rows.push_back({g, false});
    // A chosen group that isn't on offer gets a row after the others, so it isn't lost.
    for (const std::string& g : chosen)
        if (!Holds(offer, g))
            Rows.push_back({g, false});
    for (auto& row : Rows)
        row.Checked = Holds(chosen, row.Group);
}

void TGrpPickerModel::Okay()
{
    Result.clear();
    size_t taken = 0;
    for (const auto& row : Rows) {
        if (!row.Checked)
            continue;
        Result += (taken ? "," : "") + row.Group;
        if (++taken == 2 && FollowupMode)
            break;
    }
    // Three ticked rows in Followup-To mode give "a,b", as the loop stops at two; two ticked rows
    // out of two give an empty Result.
    if (taken == Rows.size())
        Result.clear();
}

void TGrpPickerModel::ClearAll()
{
    for (auto& row : Rows)
        row.Checked = false;
}
