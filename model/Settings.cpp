/*
 * Loads and saves the program's settings from one table, kKeys, whose rows tie a section and key
 * to a TSettings member, its default, limits and special rule. The constructor fills in defaults,
 * ReadSettingKeys overwrites them with stored values, and WriteSettingKeys takes the way back.
 * Compose and Popups live in Dovra.ini, Misc and Display in bags. LoadSettings reads into a local
 * object and then replaces the global Settings. The time conversions at the end use that global,
 * so their results depend on the load having run.
 */
#include "model/Settings.h"

#include "model/Bag.h"
#include "model/Perlre.h"
#include "model/Scrambler.h"
#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"

#include <QDateTime>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <utility>
#include <sys/stat.h>

namespace {

using S = TSettings;
using R = TSettingRule;
constexpr auto Compose = TSettingSection::Compose;
constexpr auto Popups = TSettingSection::Popups;
constexpr auto Misc = TSettingSection::Misc;
constexpr auto Display = TSettingSection::Display;

// Each builder sets the one member pointer that belongs to its Type, and the readers follow that
// pointer by Type without a check, so the two must agree. Compiled is the address of a global
// pointer rather than the pointer itself: the table is a compile-time constant, while the
// expression object is looked up only when the pattern is read.
constexpr TSettingKey Text(TSettingSection section, const char* key, std::string S::*field, const char* def,
                           R rule = R::None, TPerlre** compiled = nullptr)
{
    TSettingKey k;
    k.Section = section;
    k.Key = key;
    k.Type = TSettingType::Text;
    k.Text = field;
    k.DefaultText = def;
    k.Rule = rule;
    k.Compiled = compiled;
    return k;
}

// The limits 0 and 1 describe the row; ReadSettingKeys does not check them for a flag.
constexpr TSettingKey Flag(TSettingSection section, const char* key, bool S::*field, bool def)
{
    TSettingKey k;
    k.Section = section;
    k.Key = key;
    k.Type = TSettingType::Flag;
    k.Flag = field;
    k.Default = def;
    k.Min = 0;
    k.Max = 1;
    return k;
}

// Without explicit limits the whole int32_t range is accepted. The limits are 64 bits wide, so
// they can be compared with a value before it is narrowed to the field.
constexpr TSettingKey Number(TSettingSection section, const char* key, int32_t S::*field, int32_t def,
                             int64_t min = INT32_MIN, int64_t max = INT32_MAX,
                             TOutOfRange outside = TOutOfRange::Ignored, R rule = R::None)
{
    TSettingKey k;
    k.Section = section;
    k.Key = key;
    k.Type = TSettingType::Number;
    k.Number = field;
    k.Default = def;
    k.Min = min;
    k.Max = max;
    k.OutOfRange = outside;
    k.Rule = rule;
    return k;
}

// There is no choice of what happens outside the limits: ReadSettingKeys then leaves the field as
// it was.
constexpr TSettingKey Cardinal(TSettingSection section, const char* key, uint32_t S::*field, uint32_t def,
                               int64_t max = UINT32_MAX)
{
    TSettingKey k;
    k.Section = section;
    k.Key = key;
    k.Type = TSettingType::Cardinal;
    k.Cardinal = field;
    k.Default = def;
    k.Min = 0;
    k.Max = max;
    return k;
}

// What ReadNumber does with a number outside its limits: a stored WarnExcessiveQuote of 150
// becomes 0, while a stored CutSize of 50 is passed over and 8000 stays.
constexpr auto kZero = TOutOfRange::Zero;
constexpr auto kIgnored = TOutOfRange::Ignored;

// Rows are read from top to bottom, and some depend on earlier ones: DecodeDir must precede
// SaveDir, which falls back to it, and Use24hrClock must precede DateFmtDay and DateFmtLong, whose
// defaults it changes. Defaults and limits are in the stored unit, so XferTimeOut counts seconds
// here although its field holds a thousand times as much. Built-in patterns must compile, since
// they are the fallback for a stored one that does not.
constexpr TSettingKey kKeys[] = {
    Text(Compose, "NewsAttrib", &S::NewsAttrib, "%f wrote in %m:"),
    Text(Compose, "MailAttrib", &S::MailAttrib, "On %d, you wrote in %g:"),
    Text(Compose, "ForwAttrib", &S::ForwAttrib, "Found this %m in %g:"),
    Flag(Compose, "KeepCopies", &S::KeepCopies, true),
    Number(Compose, "PasteIndent", &S::PasteIndent, 8),
    Flag(Compose, "AlwaysXNoArchive", &S::AlwaysXNoArchive, false),
    Flag(Compose, "AutoRewrap", &S::AutoRewrap, true),
    Flag(Compose, "ShowFileCount", &S::ShowFileCount, true),
    Flag(Compose, "SetReplyToInPost", &S::SetReplyToInPost, false),
    Number(Compose, "FollowupPrompt", &S::FollowupPrompt, 3, 1, 3),
    Number(Compose, "CutSize", &S::CutSize, 8000, 100, 15000),
    Flag(Compose, "WarnBadWrap", &S::WarnBadWrap, true),
    Number(Compose, "WarnExcessiveQuote", &S::WarnExcessiveQuote, 60, 0, 100, kZero),
    Text(Compose, "FQDN", &S::FQDN, "", R::Trimmed),
    Number(Compose, "WrapColumn", &S::WrapColumn, 76, 65, 78),
    Number(Compose, "CustomHeadersCount", &S::CustomHeadersCount, 0),

    Text(Popups, "ArticleList", &S::ArticleList, "acaMarkAllRead,acaMarkAllUnread,acaSelectAll,-"),
    Text(Popups, "GroupList", &S::GroupList,
         "acgSubs,acgUnSubs,acgPost,-,acgCatchUp,acgMsgCount,acgAllMsgCount,acmSaveNewsRC,-"),
    Text(Popups, "Viewer", &S::Viewer, "acaFollowup,acaMail,acaFollowupMail,acaSaveAs,-"),

    Text(Misc, "SMTPHost", &S::SMTPHost, ""),
    Text(Misc, "LaunchTypes", &S::LaunchTypes, ".TXT|.JPG|.GIF"),
    Text(Misc, "SaveTypes", &S::SaveTypes, ".JPG|.GIF"),
    Text(Misc, "GotReplySound", &S::GotReplySound, "c:\\windows\\media\\ding.wav"),
    Text(Misc, "FileDoneSound", &S::FileDoneSound, ""),
    Flag(Misc, "AutoGetMsgCounts", &S::AutoGetMsgCounts, false),
    Flag(Misc, "AutoSaveAttachments", &S::AutoSaveAttachments, false),
    Text(Misc, "DejaPage", &S::DejaPage, "https://groups.google.com/"),
    Text(Misc, "DejaQuery", &S::DejaQuery, "https://groups.google.com/search?q=messageid:%m", R::NeedsMessageId),
    Number(Misc, "TZ", &S::TZ, -800, INT32_MIN, INT32_MAX, kIgnored, R::ZoneOffset),
    Number(Misc, "MaxXPostKill", &S::MaxXPostKill, 10),
    Number(Misc, "KeptScore", &S::KeptScore, 8888),
    Text(Misc, "AttachDir", &S::AttachDir, "attachments/", R::DataFolder),
    Text(Misc, "DecodeDir", &S::DecodeDir, "downloads/", R::DataFolder),
    Text(Misc, "SaveDir", &S::SaveDir, "", R::SaveFolder),
    Text(Misc, "Archive", &S::Archive, "Archive"),
    Text(Misc, "Queue", &S::Queue, "_Queue"),
    Flag(Misc, "IgnoreReWhenSorting", &S::IgnoreReWhenSorting, true),
    Flag(Misc, "ExpandWhenTag", &S::ExpandWhenTag, false),
    Flag(Misc, "AutoCollapse", &S::AutoCollapse, false),
    Flag(Misc, "ScoreStoredHeaders", &S::ScoreStoredHeaders, false),
    Flag(Misc, "HardKill", &S::HardKill, true),
    Flag(Misc, "HideEmptyGroups", &S::HideEmptyGroups, false),
    Number(Misc, "ReplyNotify", &S::ReplyNotify, 4),
    Number(Misc, "ExpiredScoreOpt", &S::ExpiredScoreOpt, 0, 0, 1),
    Number(Misc, "ScoreFileLoadOpt", &S::ScoreFileLoadOpt, 0, 0, 2),
    Number(Misc, "DecodeOpt", &S::DecodeOpt, 2, 1, 2),
    Number(Misc, "AttachOpt", &S::AttachOpt, 2, 1, 2),
    Number(Misc, "StorageOpt", &S::StorageOpt, 0, 0, 3),
    Number(Misc, "StorageExp", &S::StorageExp, 7, 0, 90),
    Number(Misc, "BodyCapMiB", &S::BodyCapMiB, 64, 1, 2047),
    Number(Misc, "UpdateCountInterval", &S::UpdateCountInterval, 30, 0, 1800),
    Number(Misc, "CompactPercent", &S::CompactPercent, 30, 0, 100),
    Number(Misc, "MaxConnPerServer", &S::MaxConnPerServer, 4, 1, 4),
    Number(Misc, "ThreadScoreOpt", &S::ThreadScoreOpt, 0, 0, 2),
    Text(Misc, "QuoteRegex", &S::QuoteRegex, "^\\s?\\s?\\s?[<>:=|]", R::Pattern, &::QuoteRegex),
    Text(Misc, "SigDashRegex", &S::SigDashRegex, "^\\-\\-\\s$", R::Pattern, &::SigDashRegex),
    Flag(Misc, "PromptDecodeDir", &S::PromptDecodeDir, true),
    Flag(Misc, "OpenNextGroup", &S::OpenNextGroup, false),
    Flag(Misc, "BackUpNewsRC", &S::BackUpNewsRC, true),
    Text(Misc, "ScoreFileEditor", &S::ScoreFileEditor, ""),
    Text(Misc, "OnLoaded", &S::OnLoaded, ""),
    Text(Misc, "OnOpen", &S::OnOpen, ""),
    Flag(Misc, "LoadReadArticles", &S::LoadReadArticles, false),
    Flag(Misc, "UseSmartDecode", &S::UseSmartDecode, true),
    Flag(Misc, "AutoResume", &S::AutoResume, true),
    Number(Misc, "AutoResumeDelay", &S::AutoResumeDelay, 20, 5, 1800),
    Number(Misc, "XferTimeOut", &S::XferTimeOut, 30, 0, 1800, kIgnored, R::Seconds),
    Flag(Misc, "ForceStandardNewsRC", &S::ForceStandardNewsRC, false),
    Number(Misc, "CatchUpButton", &S::CatchUpButton, 0, 0, 3, kZero),
    Flag(Misc, "LaunchAfterDecode", &S::LaunchAfterDecode, false),
    // The key that scrambles stored passwords: a setting, with the value
    // existing servers.ini files were written with as its default.
    Cardinal(Misc, "PasswordKey", &S::PasswordKey, kDefaultPasswordKey, 0xFFFF),

    Number(Display, "ViewerLeftMargin", &S::ViewerLeftMargin, 3),
    Flag(Display, "ViewerWordWrap", &S::ViewerWordWrap, false),
    Text(Display, "ColumnLayout", &S::ColumnLayout, "1"),
    Number(Display, "SortOrder", &S::SortOrder, 1, -1, 1, kIgnored, R::Direction),
    Number(Display, "SortOn", &S::SortOn, 4, -1, 6, kIgnored, R::SortColumn),
    Flag(Display, "MultiPartThreading", &S::MultiPartThreading, true),
    Flag(Display, "ExpandAllThreads", &S::ExpandAllThreads, true),
    Flag(Display, "FullScreen", &S::FullScreen, false),
    Flag(Display, "SwitchViewAtThreadEnd", &S::SwitchViewAtThreadEnd, false),
    Flag(Display, "ShowTabs", &S::ShowTabs, true),
    Flag(Display, "VerticalSplit", &S::VerticalSplit, false),
    Flag(Display, "ShowAllHeaders", &S::ShowAllHeaders, false),
    Flag(Display, "NoHeadersInSplitScreen", &S::NoHeadersInSplitScreen, false),
    Flag(Display, "NewSubjectNewThread", &S::NewSubjectNewThread, false),
    Flag(Display, "DrawGrids", &S::DrawGrids, false),
    Flag(Display, "ShowPopUp", &S::ShowPopUp, true),
    Flag(Display, "ShowToolTip", &S::ShowToolTip, true),
    Flag(Display, "FixFlashing", &S::FixFlashing, true),
    Cardinal(Display, "HighLightColor", &S::HighLightColor, clHighlight),
    Cardinal(Display, "HighLightTextColor", &S::HighLightTextColor, clHighlightText),
    Text(Display, "VisibleHeaders", &S::VisibleHeaders, "Subject,From,Newsgroups,FollowUp-To,To,Reply-To"),
    Flag(Display, "SkipHeaders", &S::SkipHeaders, true),
    Flag(Display, "HideHorzScrollBar", &S::HideHorzScrollBar, false),
    Flag(Display, "Use24hrClock", &S::Use24hrClock, false),
    Text(Display, "DateFmtDay", &S::DateFmtDay, "hh:nn", R::DateFormatAmPm),
    Text(Display, "DateFmtWeek", &S::DateFmtWeek, "ddd dd", R::DateFormat),
    Text(Display, "DateFmtYear", &S::DateFmtYear, "mmm dd", R::DateFormat),
    Text(Display, "DateFmtShort", &S::DateFmtShort, "dd mmm yyyy", R::DateFormat),
    Text(Display, "DateFmtLong", &S::DateFmtLong, "ddd dd mmm yyyy hh:nn:ss", R::DateFormatAmPm),
    Number(Display, "MaxThreadDepth", &S::MaxThreadDepth, 20),
};

// The names SortOn is stored as, by code; "no" reads as "group" too.
constexpr std::pair<const char*, int32_t> kSortNames[] = {
    {"subject", 0}, {"selection", 1}, {"lines", 2}, {"from", 3}, {"date", 4},
    {"score", 5},   {"group", 6},     {"no", 6},    {"none", -1},
};

// One section, in Dovra.ini itself or in a bag, with that source's reading
// rules: Dovra.ini reads any number but 0 as true and a bad number as the
// default; a bag reads only "1" as true and a bad number as 0.
struct TSource {
    // A set Bag takes precedence; otherwise both Ini and Section must be set, as they are used
    // unchecked. The struct only borrows its pointers, so it must not outlive the objects behind
    // them.
    const IniFile* Ini = nullptr;
    const char* Section = nullptr;
    const TBag* Bag = nullptr;

    bool Exists(const char* key) const { return Bag ? Bag->Exists(key) : Ini->ValueExists(Section, key); }
    std::string Text(const char* key, const std::string& def) const
    {
        return Bag ? Bag->ReadString(key, def) : Ini->ReadString(Section, key, def);
    }
    bool Flag(const char* key, bool def) const
    {
        return Bag ? Bag->ReadBool(key, def) : Ini->ReadBool(Section, key, def);
    }
    int32_t Number(const char* key, int32_t def) const
    {
        return Bag ? Bag->ReadInteger(key, def) : Ini->ReadInteger(Section, key, def);
    }
    uint32_t Cardinal(const char* key, uint32_t def) const
    {
        if (Bag)
            return Bag->ReadCardinal(key, def);
        // The text is parsed here, so that a missing key and an unreadable number both end in def.
        return Ini->ValueExists(Section, key) ? TryStrToUInt(Ini->ReadString(Section, key)).value_or(def) : def;
    }
};

// The writing twin of TSource, with the same choice between bag and file. Every kind of value ends
// as text in Text. Flags are written as "1" and "0" because a bag takes nothing but "1" for true.
struct TTarget {
    IniFile* Ini = nullptr;
    const char* Section = nullptr;
    TBag* Bag = nullptr;

    void Text(const char* key, const std::string& value) const
    {
        if (Bag)
            Bag->WriteString(key, value);
        else
            Ini->WriteString(Section, key, value);
    }
    void Flag(const char* key, bool value) const { Text(key, value ? "1" : "0"); }
    void Number(const char* key, int32_t value) const { Text(key, std::to_string(value)); }
    void Cardinal(const char* key, uint32_t value) const { Text(key, IntToHexDollar(value, 6)); }
};

// An empty name stays empty; a slash added to it would turn "no folder" into the root folder.
std::string WithSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

// Trailing slashes are cut off, but a lone "/" is kept. Missing parent folders are not created,
// and a folder that already exists counts as success.
void MakeDirOneLevel(const std::string& dir)
{
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (::mkdir(d.c_str(), 0755) != 0 && errno != EEXIST)
        return; // reported later, where a file is saved into it
}

// When the stored pattern does not compile, the setting's text is replaced too, so that the text
// and the compiled expression stay the same pattern. The second Compile stands outside the try: a
// bad built-in pattern would raise out of the load. With no expression object the pattern is kept
// unchecked.
void CompileOrDefault(TPerlre* re, std::string& pattern, const std::string& builtIn)
{
    if (!re)
        return;
    try {
        re->Compile(pattern);
    } catch (const EPerlRe&) {
        pattern = builtIn;
        re->Compile(pattern);
    }
}

std::string Trim(std::string_view s)
{
    return std::string(TrimBlankAndControl(s));
}

// Tries the format on the current time before accepting it. If formatting raises, the user sees
// the message and format keeps what it held on entry, which is also the value used when the key is
// missing.
void ReadDateFormat(const TSource& src, const char* key, std::string& format)
{
    std::string v = src.Text(key, format);
    try {
        FormatDateTime(v, NowLocal());
        format = v;
    } catch (const std::exception& e) {
        Boxes().ShowError(e.what());
    }
}

// Both limits count as inside. A direction has the limits -1 and 1, so the 0 between them has to
// be refused separately.
bool InRange(const TSettingKey& k, int64_t v)
{
    if (k.Rule == R::Direction && v == 0)
        return false;
    return v >= k.Min && v <= k.Max;
}

// The field's present value serves as the default in most cases, so a missing key changes nothing.
// The folder rules differ, because the constructor gives those fields no default.
void ReadText(const TSettingKey& k, const TSource& src, const TSettingsEnvironment& env, TSettings& s)
{
    std::string& field = s.*k.Text;
    switch (k.Rule) {
    case R::Trimmed:
        field = Trim(src.Text(k.Key, field));
        break;
    case R::NeedsMessageId: {
        std::string v = src.Text(k.Key, field);
        // A query without the "%m" placeholder is passed over and the previous one stays.
        if (v.find("%m") != std::string::npos)
            field = v;
        break;
    }
    case R::DataFolder: {
        std::string v = src.Text(k.Key, field);
        // Only the built-in name is placed under the data folder: with DataDir "/d/", an empty
        // DecodeDir becomes "/d/downloads/". A stored name is used as it stands, with a closing
        // slash added.
        field = v.empty() ? env.DataDir + k.DefaultText : WithSlash(v);
        MakeDirOneLevel(field);
        break;
    }
    case R::SaveFolder:
        // Falls back to the decode folder, already resolved by its earlier row. This folder is not
        // created here.
        field = WithSlash(src.Text(k.Key, s.DecodeDir));
        break;
    case R::Pattern:
        field = src.Text(k.Key, field);
        // The global pointer is followed now, so the expression object must exist before the load
        // if the pattern is to be compiled.
        CompileOrDefault(*k.Compiled, field, k.DefaultText);
        break;
    case R::DateFormatAmPm:
        // Clearing the suffix lasts for this TSettings, so it affects both formats that use it.
        // The suffix extends the default only; a stored format replaces the whole text. Because it
        // is appended to what the field holds, s should be a fresh object, as in LoadSettings; a
        // second pass without the key would append it again.
        if (s.Use24hrClock)
            s.TimeAmPm.clear();
        field += s.TimeAmPm;
        ReadDateFormat(src, k.Key, field);
        break;
    case R::DateFormat:
        ReadDateFormat(src, k.Key, field);
        break;
    default:
        field = src.Text(k.Key, field);
        break;
    }
}

// The value is checked in its stored unit and as 64 bits, and converted to the field's unit only
// at the end. Returning early leaves the field with its default or earlier value.
void ReadNumber(const TSettingKey& k, const TSource& src, const TSettingsEnvironment& env, TSettings& s)
{
    int32_t& field = s.*k.Number;
    int64_t v;
    switch (k.Rule) {
    case R::ZoneOffset:
        // The system's zone rules give the offset of each date; a TZ key, or
        // a system without zone rules, fixes one offset instead.
        s.TZFromSettings = src.Exists(k.Key) || !env.SystemHasZone;
        // The field then keeps its default, which LocalOffsetDays does not look at while
        // TZFromSettings is false.
        if (!s.TZFromSettings)
            return;
        v = src.Number(k.Key, field);
        break;
    case R::SortColumn:
        // A missing key reads as empty text, which gives -999 like any unknown name; that is
        // outside -1..6, so the sort column stays as it was.
        v = SortOnFromName(src.Text(k.Key, {}));
        break;
    case R::Seconds:
        // The field is divided by 1000 to serve as a default in seconds. A stored 45 passes the
        // check as 45 and is kept as 45000.
        v = src.Number(k.Key, field / 1000);
        break;
    default:
        v = src.Number(k.Key, field);
        break;
    }
    if (!InRange(k, v)) {
        if (k.OutOfRange == TOutOfRange::Ignored)
            return;
        v = 0;
    }
    field = int32_t(k.Rule == R::Seconds ? v * 1000 : v);
}

// The result points into the arguments, so they must stay alive while it is used. Misc and Display
// get a bag without a section name, since each bag stands for one section.
TSource SourceOf(TSettingSection section, const IniFile& dovra, const TBag& misc, const TBag& display)
{
    switch (section) {
    case TSettingSection::Misc: return TSource{nullptr, nullptr, &misc};
    case TSettingSection::Display: return TSource{nullptr, nullptr, &display};
    default: return TSource{&dovra, SettingSectionName(section), nullptr};
    }
}

// Must choose the same place as SourceOf for each section, or a saved value would not be found at
// the next load.
TTarget TargetOf(TSettingSection section, IniFile& dovra, TBag& misc, TBag& display)
{
    switch (section) {
    case TSettingSection::Misc: return TTarget{nullptr, nullptr, &misc};
    case TSettingSection::Display: return TTarget{nullptr, nullptr, &display};
    default: return TTarget{&dovra, SettingSectionName(section), nullptr};
    }
}

// The first name with the code wins, so 6 is written as "group" and not as "no"; the order in
// kSortNames matters. An unknown code gives empty text, which the next load passes over.
std::string SortColumnName(int32_t code)
{
    for (const auto& [name, c] : kSortNames)
        if (c == code)
            return name;
    return {};
}

// Splits the comma-separated names into a trimmed list in lower case: "Subject, From" gives
// "subject" and "from". Only ASCII letters are folded. VisibleHeaders itself keeps its spelling,
// as it is the text that gets saved.
void VisibleHeaderList(TSettings& s)
{
    std::string lower = s.VisibleHeaders;
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    s.VisibleHeaderList.clear();
    size_t pos = 0;
    // The piece after the last comma is added before the loop ends, so an empty setting yields one
    // empty entry and never an empty list.
    for (;;) {
        size_t comma = lower.find(',', pos);
        s.VisibleHeaderList.push_back(
            Trim(lower.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
}

} // namespace

// Its constructor reads kKeys, which is a compile-time constant and therefore ready before any
// dynamic initialization.
TSettings Settings;

// Takes the defaults from the table, so a new row needs no second place for its default.
TSettings::TSettings()
{
    for (const TSettingKey& k : kKeys) {
        switch (k.Type) {
        case TSettingType::Text:
            // Folders are known only with the data folder, at the load.
            if (k.Rule != R::DataFolder && k.Rule != R::SaveFolder)
                this->*k.Text = k.DefaultText;
            break;
        case TSettingType::Flag: this->*k.Flag = k.Default != 0; break;
        case TSettingType::Number:
            // Brings the default to the unit of the field: 30 seconds become 30000.
            this->*k.Number = int32_t(k.Rule == R::Seconds ? k.Default * 1000 : k.Default);
            break;
        case TSettingType::Cardinal: this->*k.Cardinal = uint32_t(k.Default); break;
        }
    }
}

const char* SettingSectionName(TSettingSection section)
{
    switch (section) {
    case TSettingSection::Compose: return "Compose";
    case TSettingSection::Popups: return "Popups";
    case TSettingSection::Misc: return "Misc";
    case TSettingSection::Display: return "Display";
    }
    return "";
}

// The table is static, so the span stays valid for the whole run.
std::span<const TSettingKey> SettingKeys()
{
    return kKeys;
}

// Follows the table's order, which the dependent rows rely on. The values already in s act as
// defaults, so the caller decides what a missing key means by what it passes in.
void ReadSettingKeys(const IniFile& dovra, const TBag& misc, const TBag& display, const TSettingsEnvironment& env,
                     TSettings& s)
{
    for (const TSettingKey& k : kKeys) {
        const TSource src = SourceOf(k.Section, dovra, misc, display);
        switch (k.Type) {
        case TSettingType::Text: ReadText(k, src, env, s); break;
        case TSettingType::Flag: s.*k.Flag = src.Flag(k.Key, s.*k.Flag); break;
        case TSettingType::Number: ReadNumber(k, src, env, s); break;
        case TSettingType::Cardinal: {
            uint32_t v = src.Cardinal(k.Key, s.*k.Cardinal);
            // Too large a value is ignored. For PasswordKey this keeps the number within 16 bits,
            // so the narrowing cast in LoadSettings loses nothing.
            if (InRange(k, v))
                s.*k.Cardinal = v;
            break;
        }
        }
    }
}

// Key names match without regard to ASCII case, but the section must be the same. Returns null
// when no row fits; otherwise the pointer refers to the static table and is not to be freed.
const TSettingKey* FindSettingKey(TSettingSection section, std::string_view key)
{
    for (const TSettingKey& k : kKeys)
        if (k.Section == section && SameTextAscii(k.Key, key))
            return &k;
    return nullptr;
}

// Writes the value in the form ReadSettingKeys expects, undoing the conversions made on reading.
// Folders are written as resolved, so a default folder is stored with its full data folder path.
void WriteSettingKey(const TSettingKey& k, const TSettings& s, IniFile& dovra, TBag& misc, TBag& display)
{
    const TTarget to = TargetOf(k.Section, dovra, misc, display);
    switch (k.Type) {
    case TSettingType::Text: to.Text(k.Key, s.*k.Text); break;
    case TSettingType::Flag: to.Flag(k.Key, s.*k.Flag); break;
    case TSettingType::Number:
        // An offset that did not come from the settings must not be written: the mere presence of
        // a TZ key would make the next load fix that offset and stop using the system's zone
        // rules.
        if (k.Rule == R::ZoneOffset && !s.TZFromSettings)
            break;
        // The sort column is stored by name, and a time kept as 45000 goes back to 45.
        if (k.Rule == R::SortColumn)
            to.Text(k.Key, SortColumnName(s.*k.Number));
        else
            to.Number(k.Key, k.Rule == R::Seconds ? s.*k.Number / 1000 : s.*k.Number);
        break;
    case TSettingType::Cardinal: to.Cardinal(k.Key, s.*k.Cardinal); break;
    }
}

void WriteSettingKeys(const TSettings& s, IniFile& dovra, TBag& misc, TBag& display)
{
    // Declared before the loop so that it lives through all the writes to dovra.
    IniBatch batch(dovra);
    for (const TSettingKey& k : kKeys)
        WriteSettingKey(k, s, dovra, misc, display);
}

// Accepts names in either case and with blanks around them, so " Date " gives 4. The failure code
// is -999 because -1 is a real one, "none"; it must stay outside the limits of SortOn for
// ReadNumber to ignore it.
int32_t SortOnFromName(const std::string& name)
{
    std::string n = Trim(name);
    for (auto& c : n)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    for (const auto& [text, code] : kSortNames)
        if (n == text)
            return code;
    return -999;
}

// DataDir must end with a slash, since file names are appended to it directly. The global Settings
// changes only after everything has been read, but compiled patterns and PasswordKey are separate
// globals and change before that.
void LoadSettings(const TSettingsEnvironment& env)
{
    TSettings s;
    IniFile ini(env.DataDir + "Dovra.ini");
    TBag empty;
    // A bag that does not exist is replaced by an empty one, which leaves its section at the
    // defaults.
    ReadSettingKeys(ini, MiscBag ? *MiscBag : empty, DisplayBag ? *DisplayBag : empty, env, s);
    VisibleHeaderList(s);
    PasswordKey = uint16_t(s.PasswordKey);
    // The folder is put in front of the bare name; s is new on each load, so this happens once.
    s.ScoreFileName = env.DataDir + s.ScoreFileName;
    s.PlonkFileName = env.DataDir + s.PlonkFileName;
    Settings = std::move(s);
    // Has to follow the move: LocalOffsetDays looks at TZFromSettings and TZ in the global object,
    // not in s.
    Settings.TZDays = LocalOffsetDays(NowUtc());
}

// Gives the offset as a fraction of a day, to be added to a UTC time. A fixed TZ of -800 gives
// -800 / 2400, a third of a day or eight hours behind UTC, whatever the date.
double LocalOffsetDays(double utcDateTime)
{
    if (Settings.TZFromSettings)
        return Settings.TZ / 2400.0;
    // Days since the Unix epoch become seconds: half a day after it is 43200. Rounding down rather
    // than towards zero treats times before the epoch the same way as later ones.
    qint64 secs = qint64(std::floor((utcDateTime - double(kUnixEpochDays)) * 86400.0));
    QDateTime at = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    // The system is asked for the offset on that date, so summer time is counted when it applied
    // then, not when it applies now.
    return QTimeZone::systemTimeZone().offsetFromUtc(at) / 86400.0;
}

double UtcToLocal(double utcDateTime)
{
    return utcDateTime + LocalOffsetDays(utcDateTime);
}

double LocalToUtc(double localDateTime)
{
    // The offset at the local time taken as UTC, corrected once: exact except
    // within the hour a clock change repeats or skips.
    double guess = localDateTime - LocalOffsetDays(localDateTime);
    // Take a zone one hour ahead of UTC that goes to two hours at 01:00 UTC. Local 01:30 that day,
    // read as UTC, falls after the change and gives the guess 23:30 of the day before; the offset
    // there is one hour, and the result is the right 00:30.
    return localDateTime - LocalOffsetDays(guess);
}
