#pragma once
// The group picker's state: the groups offered with a tick each, the answer
// after Okay, "Followup to poster" or Clear all.
#include <cstdint>
#include <string>
#include <vector>

struct TGrpPickerRow {
    std::string Group;
    bool Checked = false;
};

class TGrpPickerModel {
public:
    // PickFollowupTo and PickNewsgroups without the dialog: the rows.
    void SetUp(const std::string& Offered, const std::string& Result, bool FollowupMode);
    // bOkayClick: the ticked groups (at most two in Followup-To mode); empty
    // when every row was taken.
    void Okay();
    void FollowupToPoster() { Result = "poster"; }
    void ClearAll();

    bool FollowupMode = false;
    std::string Result;
    std::vector<TGrpPickerRow> Rows;
};
