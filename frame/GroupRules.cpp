/*
 * Works out the settings and the identity that count for one newsgroup by laying the matching
 * sections of groups.ini over a base. LoadGroupRules fills GroupRuleList with one compiled pattern
 * per section and has to run before the two getters, which otherwise find no rule and return the
 * plain base. Both getters set the base first, then let ForMatchingRules call them back for each
 * section it picks, so a later section overrides an earlier one key by key. A key that a section
 * lacks keeps the value reached so far.
 */
#include "frame/GroupRules.h"

#include "frame/Profiles.h"
#include "model/HeaderText.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"

std::vector<std::unique_ptr<TGrpProp>> GroupRuleList;

namespace {

IniFile GroupsIni()
{
    return IniFile(DataDir + "groups.ini");
}

// v is both default and target: a missing key reads back as v, and a number outside lo..hi is
// dropped without a message. With StorageOpt at 1 and bounds 0..3, an entry of 5 leaves 1.
void ReadInRange(const IniFile& ini, const std::string& s, const char* key, int32_t& v, int32_t lo, int32_t hi)
{
    int32_t r = ini.ReadInteger(s, key, v);
    if (r >= lo && r <= hi)
        v = r;
}

void ReadBool(const IniFile& ini, const std::string& s, const char* key, bool& v)
{
    v = ini.ReadBool(s, key, v);
}

void ReadString(const IniFile& ini, const std::string& s, const char* key, std::string& v)
{
    v = ini.ReadString(s, key, v);
}

// Calls apply(section) for each rule that matches, in order, until one
// that does not ask to continue.
template <class F>
void ForMatchingRules(const std::string& groupName, F&& apply)
{
    IniFile ini = GroupsIni();
    for (const auto& rule : GroupRuleList) {
        if (!rule->Regex.Match(groupName))
            continue;
        apply(ini, rule->Section);
        // Without a "continue" key the first match ends the walk, so a broad pattern early in the
        // file hides the sections behind it.
        if (!ini.ReadBool(rule->Section, "continue", false))
            break;
    }
}

} // namespace

void LoadGroupRules()
{
    GroupRuleList.clear();
    IniFile ini = GroupsIni();
    for (const std::string& section : ini.ReadSections()) {
        auto rule = std::make_unique<TGrpProp>();
        rule->Section = section;
        try {
            // A section with no "regex" key uses its own name as the pattern. If Compile throws,
            // the rule has not reached the list yet and is freed with this turn of the loop.
            rule->Regex.Compile(ini.ReadString(section, "regex", section));
        } catch (const std::exception& e) {
            ShowError(e.what());
            continue;
        }
        GroupRuleList.push_back(std::move(rule));
    }
}

void GetGroupProps(const std::string& GroupName, TGrpProp& Props)
{
    const TSettings& s = Settings;
    Props.ColumnLayout = s.ColumnLayout;
    Props.SortOn = s.SortOn;
    Props.SortOrder = s.SortOrder;
    Props.MultiPartThreading = s.MultiPartThreading;
    Props.ExpandAllThreads = s.ExpandAllThreads;
    Props.FullScreen = s.FullScreen;
    Props.VerticalSplit = s.VerticalSplit;
    Props.AttachDir = s.AttachDir;
    Props.DecodeDir = s.DecodeDir;
    Props.Archive = s.Archive;
    Props.Queue = s.Queue;
    Props.Attribs.MailAttrib = s.MailAttrib;
    Props.Attribs.NewsAttrib = s.NewsAttrib;
    Props.Attribs.ForwAttrib = s.ForwAttrib;
    Props.OnLoaded = s.OnLoaded;
    Props.OnOpen = s.OnOpen;
    Props.StorageExp = s.StorageExp;
    Props.StorageOpt = s.StorageOpt;
    ForMatchingRules(GroupName, [&](const IniFile& ini, const std::string& sec) {
        ReadString(ini, sec, "ColumnLayout", Props.ColumnLayout);
        int32_t order = ini.ReadInteger(sec, "SortOrder", Props.SortOrder);
        // Other values, 0 among them, leave the order reached so far.
        if (order == -1 || order == 1)
            Props.SortOrder = order;
        // SortOnFromName gets just text that stands in the file; the code already in Props.SortOn
        // is not passed through it.
        if (ini.ValueExists(sec, "SortOn")) {
            int32_t code = SortOnFromName(ini.ReadString(sec, "SortOn"));
            if (code >= -1 && code <= 6)
                Props.SortOn = code;
        }
        ReadBool(ini, sec, "MultiPartThreading", Props.MultiPartThreading);
        ReadBool(ini, sec, "ExpandAllThreads", Props.ExpandAllThreads);
        ReadBool(ini, sec, "FullScreen", Props.FullScreen);
        ReadBool(ini, sec, "VerticalSplit", Props.VerticalSplit);
        Props.AttachDir = IncludeBackslash(ini.ReadString(sec, "AttachDir", Props.AttachDir));
        Props.DecodeDir = IncludeBackslash(ini.ReadString(sec, "DecodeDir", Props.DecodeDir));
        ReadString(ini, sec, "Archive", Props.Archive);
        ReadString(ini, sec, "Queue", Props.Queue);
        ReadString(ini, sec, "OnOpen", Props.OnOpen);
        ReadString(ini, sec, "OnLoaded", Props.OnLoaded);
        ReadInRange(ini, sec, "StorageOpt", Props.StorageOpt, 0, 3);
        ReadInRange(ini, sec, "StorageExp", Props.StorageExp, 0, 30);
        ReadString(ini, sec, "NewsAttrib", Props.Attribs.NewsAttrib);
        ReadString(ini, sec, "MailAttrib", Props.Attribs.MailAttrib);
        ReadString(ini, sec, "ForwAttrib", Props.Attribs.ForwAttrib);
    });
}

void GetGroupID(const TProfile& Profile, const std::string& GroupName, TID& ID)
{
    ID.Assign(Profile.ID);
    ForMatchingRules(GroupName, [&](const IniFile& ini, const std::string& sec) {
        // A named identity replaces the whole ID, including what earlier sections set, so it must
        // come before the single keys, which then adjust it.
        if (TID* named = FindID(ini.ReadString(sec, "ID")))
            ID.Assign(*named);
        ReadString(ini, sec, "Name", ID.Name);
        ReadString(ini, sec, "Email", ID.Email);
        ReadString(ini, sec, "PublicEmail", ID.PublicEmail);
        ReadString(ini, sec, "Organization", ID.Organization);
        ReadString(ini, sec, "SigFile", ID.SigFile);
        // A token reaches every Message-ID made under it: cleaned like the others.
        ID.IDToken = CleanIdToken(ini.ReadString(sec, "IDToken", ID.IDToken));
    });
}
