#pragma once
// The hand-written rules of groups.ini: each section gives the newsgroups its
// pattern matches their own view, storage, attribution and identity
// settings. The set of rules and their patterns are read once at start; the
// values are read from the file at each call, so edits count at the next
// opening of a group.
#include "model/GroupRecords.h"

#include <memory>
#include <string>
#include <vector>

// One rule object per section, in file order; only Regex and Section are used.
extern std::vector<std::unique_ptr<TGrpProp>> GroupRuleList;

// Reads the sections of groups.ini into GroupRuleList. A pattern that does
// not compile is reported in the error box and its rule is left out.
void LoadGroupRules();

// Props from the current settings, then from every matching rule in order
// until one without "continue=1".
void GetGroupProps(const std::string& GroupName, TGrpProp& Props);
// ID from the profile's identity, then from the matching rules likewise.
void GetGroupID(const TProfile& Profile, const std::string& GroupName, TID& ID);
