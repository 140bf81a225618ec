#pragma once
// The lines of a server's group list (LIST or NEWGROUPS: name, last number,
// first number, posting flag) matched against the groups a window knows.
// Names are looked up lower-cased in one hash table, and a group the list
// brings in goes into the table too, so a list that names a group twice,
// or in two letter cases, makes one record.
#include "model/Hash.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TGroupsModel;
struct TGrpInfo;

class TGroupListParser {
public:
    // Starts a fetch: every group of the model goes into the table.
    void Begin(TGroupsModel& Groups);
    // One complete data line (line end and dot-stuffing taken off). A line
    // whose numbers do not convert, or whose name is not a safe group name,
    // changes nothing but is counted.
    void ParseLine(std::string_view Line);
    // The fetch is over; the table lets go of the groups.
    void End();
    // A group is about to be freed.
    void Forget(const TGrpInfo& Group);

    int32_t ListLines() const { return lines_; }
    int32_t ListNew() const { return new_; }

private:
    TGroupsModel* groups_ = nullptr;
    std::unique_ptr<THash<TGrpInfo>> names_;
    std::string key_;
    int32_t lines_ = 0;
    int32_t new_ = 0;
};
