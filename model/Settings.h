#pragma once
// Every setting of Dovra.ini that the program runs on, each named after its
// key, and the one table of the keys: section, key, field, default and
// accepted values. The loader reads the [Compose], [Popups], [Misc] and
// [Display] sections through it; the settings dialog shows and writes the
// same table.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class IniFile;
class TBag;
class TPerlre;

// Colours stored with this bit stand for a system colour (the low byte names it).
constexpr uint32_t kSystemColorBit = 0x80000000u;
constexpr uint32_t clWindow = 0x80000005u;
constexpr uint32_t clHighlight = 0x8000000Du;
constexpr uint32_t clHighlightText = 0x8000000Eu;

struct TSettings {
    // Every field of the key table at its default; the rest as below.
    TSettings();

    // [Compose]
    std::string NewsAttrib;
    std::string MailAttrib;
    std::string ForwAttrib;
    bool KeepCopies{};
    int32_t PasteIndent{};
    bool AlwaysXNoArchive{};
    bool AutoRewrap{};
    bool ShowFileCount{};
    bool SetReplyToInPost{};
    int32_t FollowupPrompt{};
    int32_t CutSize{};
    bool WarnBadWrap{};
    int32_t WarnExcessiveQuote{};
    std::string FQDN;
    int32_t WrapColumn{};
    int32_t CustomHeadersCount{};

    // [Popups]
    std::string ArticleList;
    std::string GroupList;
    std::string Viewer;

    // [Misc]
    std::string SMTPHost;
    std::string LaunchTypes;
    std::string SaveTypes;
    std::string GotReplySound;
    std::string FileDoneSound;
    bool AutoGetMsgCounts{};
    bool AutoSaveAttachments{};
    std::string DejaPage;
    std::string DejaQuery;
    int32_t TZ{};
    bool TZFromSettings = false; // TZ overrides the system's zone rules
    int32_t MaxXPostKill{};
    int32_t KeptScore{};
    std::string AttachDir; // ends in "/"
    std::string DecodeDir;
    std::string SaveDir;
    std::string Archive;
    std::string Queue;
    bool IgnoreReWhenSorting{};
    bool ExpandWhenTag{};
    bool AutoCollapse{};
    bool ScoreStoredHeaders{};
    bool HardKill{};
    bool HideEmptyGroups{};
    int32_t ReplyNotify{};
    int32_t ExpiredScoreOpt{};
    int32_t ScoreFileLoadOpt{};
    int32_t DecodeOpt{};
    int32_t AttachOpt{};
    int32_t StorageOpt{};
    int32_t StorageExp{};
    int32_t UpdateCountInterval{};
    int32_t CompactPercent{};
    int32_t MaxConnPerServer{};
    int32_t ThreadScoreOpt{};
    std::string QuoteRegex;
    std::string SigDashRegex;
    bool PromptDecodeDir{};
    bool OpenNextGroup{};
    bool BackUpNewsRC{};
    std::string ScoreFileEditor;
    std::string OnLoaded;
    std::string OnOpen;
    bool LoadReadArticles{};
    bool UseSmartDecode{};
    bool AutoResume{};
    int32_t AutoResumeDelay{};
    int32_t XferTimeOut{}; // milliseconds; the file holds seconds
    bool ForceStandardNewsRC{};
    int32_t CatchUpButton{};
    bool LaunchAfterDecode{};
    uint32_t PasswordKey{}; // the scrambler's key (PasswordKey) as read
    int32_t BodyCapMiB{}; // an article shown or decoded in memory, at most

    // [Display]
    int32_t ViewerLeftMargin{};
    bool ViewerWordWrap{};
    std::string ColumnLayout;
    int32_t SortOrder{};
    int32_t SortOn{}; // a SortOnFromName code
    bool MultiPartThreading{};
    bool ExpandAllThreads{};
    bool FullScreen{};
    bool SwitchViewAtThreadEnd{};
    bool ShowTabs{};
    bool VerticalSplit{};
    bool ShowAllHeaders{};
    bool NoHeadersInSplitScreen{};
    bool NewSubjectNewThread{};
    bool DrawGrids{};
    bool ShowPopUp{};
    bool ShowToolTip{};
    bool FixFlashing{};
    uint32_t HighLightColor{};
    uint32_t HighLightTextColor{};
    std::string VisibleHeaders;
    bool SkipHeaders{};
    bool HideHorzScrollBar{};
    bool Use24hrClock{};
    std::string DateFmtDay;
    std::string DateFmtWeek;
    std::string DateFmtYear;
    std::string DateFmtShort;
    std::string DateFmtLong;
    int32_t MaxThreadDepth{};

    // Derived values.
    std::string TimeAmPm = "a/p";
    double TZDays = -800 / 2400.0; // the offset now, as a fraction of a day
    std::vector<std::string> VisibleHeaderList; // lower-case
    std::string ScoreFileName = "score.ini";
    std::string PlonkFileName = "plonker.ini";
};

extern TSettings Settings;

// What the loader needs from the system, so tests can fix it.
struct TSettingsEnvironment {
    std::string DataDir;          // ends in "/"
    bool SystemHasZone = true;    // the system reports its time-zone rules
};

// Where a key lives: [Compose] and [Popups] are read from Dovra.ini itself,
// [Misc] and [Display] through their settings bags.
enum class TSettingSection : uint8_t { Compose, Popups, Misc, Display };
const char* SettingSectionName(TSettingSection section);

enum class TSettingType : uint8_t {
    Text,
    Flag,
    Number,   // int32_t
    Cardinal, // uint32_t; written as "$" and hexadecimal digits
};

// What a value obeys besides its type and range.
enum class TSettingRule : uint8_t {
    None,
    Trimmed,        // leading and trailing blanks go
    NeedsMessageId, // kept only when it holds "%m"
    DataFolder,     // a trailing "/" is added; empty: the data folder + the
                    // default text; the folder is made
    SaveFolder,     // a trailing "/" is added; missing: the DecodeDir value
    Pattern,        // must compile (into Compiled); else the built-in value
    DateFormat,     // must format, else reported and the value before stays
    DateFormatAmPm, // as DateFormat; the default gets TimeAmPm unless
                    // Use24hrClock (read before it)
    Seconds,        // held in milliseconds, stored in seconds
    ZoneOffset,     // read only when present or the system has no zone rules
    SortColumn,     // held as a SortOnFromName code, stored as its name
    Direction,      // -1 or 1 only
};

// What a number outside its range gives.
enum class TOutOfRange : uint8_t {
    Ignored, // the value before stays
    Zero,
};

// One key of Dovra.ini. Exactly the field of its type is set. Numbers and
// ranges are as the file stores them (XferTimeOut in seconds).
struct TSettingKey {
    TSettingSection Section = TSettingSection::Misc;
    const char* Key = "";
    TSettingType Type = TSettingType::Text;
    std::string TSettings::*Text = nullptr;
    bool TSettings::*Flag = nullptr;
    int32_t TSettings::*Number = nullptr;
    uint32_t TSettings::*Cardinal = nullptr;
    const char* DefaultText = ""; // Text
    int64_t Default = 0;          // Flag (0 or 1), Number, Cardinal
    int64_t Min = INT32_MIN;      // Number, Cardinal
    int64_t Max = INT32_MAX;
    TOutOfRange OutOfRange = TOutOfRange::Ignored;
    TSettingRule Rule = TSettingRule::None;
    TPerlre** Compiled = nullptr; // Pattern: the shared expression
};

// The keys in the order they are read (a key a rule depends on comes first).
std::span<const TSettingKey> SettingKeys();

// Every key of the table from Dovra.ini and the two bags into s, over the
// values s holds (a missing key keeps them). Reports a bad date format.
void ReadSettingKeys(const IniFile& dovra, const TBag& misc, const TBag& display,
                     const TSettingsEnvironment& env, TSettings& s);
// Every key of the table from s: [Compose] and [Popups] to Dovra.ini, [Misc]
// and [Display] into the bags (which the caller saves). TZ is written only
// while it overrides the system's zone rules.
void WriteSettingKeys(const TSettings& s, IniFile& dovra, TBag& misc, TBag& display);
// One key of the table, by section and key ignoring case; nullptr when the
// table has none.
const TSettingKey* FindSettingKey(TSettingSection section, std::string_view key);
// One key from s, as WriteSettingKeys writes it.
void WriteSettingKey(const TSettingKey& k, const TSettings& s, IniFile& dovra, TBag& misc, TBag& display);

// Loads [Compose] (and WrapColumn), [Popups] from Dovra.ini in the data
// folder and [Misc], [Display] from their bags, with every range and rule of
// the table; compiles QuoteRegex and SigDashRegex. Reports a bad date
// format in the error box. Settings starts from its built-in values.
void LoadSettings(const TSettingsEnvironment& env);

// The sort-column code of a SortOn name; -999 for an unknown one.
int32_t SortOnFromName(const std::string& name);

// Local time of a UTC date, with the offset that holds at that date: the
// system's zone rules, or the TZ setting where it overrides them.
double LocalOffsetDays(double utcDateTime);
double UtcToLocal(double utcDateTime);
double LocalToUtc(double localDateTime);
