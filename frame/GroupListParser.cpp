/*
 * Merges a server's group list into a TGroupsModel: Begin indexes the known groups by lower-cased
 * name, ParseLine updates or adds a record for a valid line, and End drops the index. The table
 * holds plain pointers to records the model owns, so a group freed between Begin and End has to be
 * passed to Forget first, while its name is unchanged.
 */
#include "frame/GroupListParser.h"

#include "frame/GroupsModel.h"
#include "platform/NameCheck.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

std::string_view NextField(std::string_view& rest)
{
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    size_t stop = rest.find_first_of(" \t");
    std::string_view field = rest.substr(0, stop);
    rest.remove_prefix(stop == std::string_view::npos ? rest.size() : stop);
    return field;
}

bool ToNumber(std::string_view s, int32_t& n)
{
    if (s.empty())
        return false;
    // The whole field must convert: "12x" and numbers too large for int32_t are refused.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size();
}

void LowerInto(std::string& key, std::string_view name)
{
    key.assign(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
}

} // namespace

void TGroupListParser::Begin(TGroupsModel& Groups)
{
    groups_ = &Groups;
    lines_ = 0;
    new_ = 0;
    names_ = std::make_unique<THash<TGrpInfo>>();
    // Sized at about half the number of groups, 501 for 1000, and capped before the narrowing to
    // int32_t.
    names_->SetSize(int32_t(std::min<size_t>(Groups.AllGroups.size() / 2 + 1, 100000000)));
    for (const auto& g : Groups.AllGroups) {
        LowerInto(key_, g->Name);
        names_->Add(key_, g.get());
    }
}

void TGroupListParser::ParseLine(std::string_view Line)
{
    if (!groups_)
        return;
    ++lines_;
    std::string_view rest = Line;
    std::string_view name = NextField(rest);
    int32_t last = 0, first = 0;
    if (!ToNumber(NextField(rest), last) || !ToNumber(NextField(rest), first))
        return;
    if (!IsSafeGroupName(name))
        return;
    LowerInto(key_, name);
    TGrpInfo* g = names_->Find(key_);
    if (!g) {
        auto added = std::make_unique<TGrpInfo>();
        added->Name = std::string(name);
        added->SetSubState(gsNew);
        g = added.get();
        groups_->AllGroups.push_back(std::move(added));
        names_->Add(key_, g);
        ++new_;
        if (!groups_->NewsrcDirty)
            groups_->SetNewsrcDirty(true);
    }
    g->Low = first;
    g->High = last;
    // A positive total is kept; otherwise the range gives an estimate. Last 120 and first 101 make
    // 20; last 100 and first 101, an empty group, make 0.
    if (g->TotalCount <= 0)
        g->TotalCount = int32_t(std::max<int64_t>(0, int64_t(last) - first + 1));
}

void TGroupListParser::End()
{
    names_.reset();
    // ParseLine ignores lines from here until the next Begin, but the counts stay readable.
    groups_ = nullptr;
}

void TGroupListParser::Forget(const TGrpInfo& Group)
{
    if (!names_)
        return;
    LowerInto(key_, Group.Name);
    // The same key may be stored for several records; take out only this one.
    std::vector<TGrpInfo*> keep;
    while (TGrpInfo* g = names_->Find(key_)) {
        names_->Remove(key_);
        if (g != &Group)
            keep.push_back(g);
    }
    for (TGrpInfo* g : keep)
        names_->Add(key_, g);
}
