#pragma once
// Every setting of Dovra.ini that the program runs on, each named after its
// key and starting at its built-in value, and the loader of the [Compose],
// [Popups], [Misc] and [Display] sections. The settings dialog writes the
// file and assigns the same fields.
#include <cstdint>
#include <string>
#include <vector>

// Colours stored with this bit stand for a system colour (the low byte names it).
constexpr uint32_t kSystemColorBit = 0x80000000u;
constexpr uint32_t clWindow = 0x80000005u;
constexpr uint32_t clHighlight = 0x8000000Du;
constexpr uint32_t clHighlightText = 0x8000000Eu;

struct TSettings {
    // [Compose]
    std::string NewsAttrib = "%f wrote in %m:";
    std::string MailAttrib = "On %d, you wrote in %g:";
    std::string ForwAttrib = "Found this %m in %g:";
    bool KeepCopies = true;
    int32_t PasteIndent = 8;
    bool AlwaysXNoArchive = false;
    bool AutoRewrap = true;
    bool ShowFileCount = true;
    bool SetReplyToInPost = false;
    int32_t FollowupPrompt = 3;
    int32_t CutSize = 8000;
    bool WarnBadWrap = true;
    int32_t WarnExcessiveQuote = 60;
    std::string FQDN;
    int32_t WrapColumn = 76;
    int32_t CustomHeadersCount = 0;

    // [Popups]
    std::string ArticleList = "acaMarkAllRead,acaMarkAllUnread,acaSelectAll,-";
    std::string GroupList = "acgSubs,acgUnSubs,acgPost,-,acgCatchUp,acgMsgCount,acgAllMsgCount,acmSaveNewsRC,-";
    std::string Viewer = "acaFollowup,acaMail,acaFollowupMail,acaSaveAs,-";

    // [Misc]
    std::string SMTPHost;
    std::string LaunchTypes = ".TXT|.JPG|.GIF";
    std::string SaveTypes = ".JPG|.GIF";
    std::string GotReplySound = "c:\\windows\\media\\ding.wav";
    std::string FileDoneSound;
    bool AutoGetMsgCounts = false;
    bool AutoSaveAttachments = false;
    std::string DejaPage = "https://groups.google.com/";
    std::string DejaQuery = "https://groups.google.com/search?q=messageid:%m";
    int32_t TZ = -800;
    bool TZFromSettings = false; // TZ overrides the system's zone rules
    int32_t MaxXPostKill = 10;
    int32_t KeptScore = 8888;
    std::string AttachDir; // ends in "/"
    std::string DecodeDir;
    std::string SaveDir;
    std::string Archive = "Archive";
    std::string Queue = "_Queue";
    bool IgnoreReWhenSorting = true;
    bool ExpandWhenTag = false;
    bool AutoCollapse = false;
    bool ScoreStoredHeaders = false;
    bool HardKill = true;
    bool HideEmptyGroups = false;
    int32_t ReplyNotify = 4;
    int32_t ExpiredScoreOpt = 0;
    int32_t ScoreFileLoadOpt = 0;
    int32_t DecodeOpt = 2;
    int32_t AttachOpt = 2;
    int32_t StorageOpt = 0;
    int32_t StorageExp = 7;
    int32_t UpdateCountInterval = 30;
    int32_t CompactPercent = 30;
    int32_t MaxConnPerServer = 4;
    int32_t ThreadScoreOpt = 0;
    std::string QuoteRegex = "^\\s?\\s?\\s?[<>:=|]";
    std::string SigDashRegex = "^\\-\\-\\s$";
    bool PromptDecodeDir = true;
    bool OpenNextGroup = false;
    bool BackUpNewsRC = true;
    std::string ScoreFileEditor;
    std::string OnLoaded;
    std::string OnOpen;
    bool LoadReadArticles = false;
    bool UseSmartDecode = true;
    bool AutoResume = true;
    int32_t AutoResumeDelay = 20;
    int32_t XferTimeOut = 30000; // milliseconds; the file holds seconds
    bool ForceStandardNewsRC = false;
    int32_t CatchUpButton = 0;
    bool LaunchAfterDecode = false;

    // [Display]
    int32_t ViewerLeftMargin = 3;
    bool ViewerWordWrap = false;
    std::string ColumnLayout = "1";
    int32_t SortOrder = 1;
    int32_t SortOn = 4; // date
    bool MultiPartThreading = true;
    bool ExpandAllThreads = true;
    bool FullScreen = false;
    bool SwitchViewAtThreadEnd = false;
    bool ShowTabs = true;
    bool VerticalSplit = false;
    bool ShowAllHeaders = false;
    bool NoHeadersInSplitScreen = false;
    bool NewSubjectNewThread = false;
    bool DrawGrids = false;
    bool ShowPopUp = true;
    bool ShowToolTip = true;
    bool FixFlashing = true;
    uint32_t HighLightColor = clHighlight;
    uint32_t HighLightTextColor = clHighlightText;
    std::string VisibleHeaders = "Subject,From,Newsgroups,FollowUp-To,To,Reply-To";
    bool SkipHeaders = true;
    bool HideHorzScrollBar = false;
    bool Use24hrClock = false;
    std::string DateFmtDay = "hh:nn";
    std::string DateFmtWeek = "ddd dd";
    std::string DateFmtYear = "mmm dd";
    std::string DateFmtShort = "dd mmm yyyy";
    std::string DateFmtLong = "ddd dd mmm yyyy hh:nn:ss";
    int32_t MaxThreadDepth = 20;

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
