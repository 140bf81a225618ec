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
#include <sys/stat.h>

TSettings Settings;

namespace {

// Direct reads: integers as decimal text, a missing or bad value gives the default.
int32_t IniInt(const IniFile& ini, const char* sect, const char* key, int32_t def)
{
    return ini.ReadInteger(sect, key, def);
}

void IniRange(const IniFile& ini, const char* sect, const char* key, int32_t& v, int32_t lo, int32_t hi)
{
    int32_t r = ini.ReadInteger(sect, key, v);
    if (r >= lo && r <= hi)
        v = r;
}

void BagRange(const TBag& bag, const char* key, int32_t& v, int32_t lo, int32_t hi)
{
    int32_t r = bag.ReadInteger(key, v);
    if (r >= lo && r <= hi)
        v = r;
}

std::string WithSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

void MakeDirOneLevel(const std::string& dir)
{
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (::mkdir(d.c_str(), 0755) != 0 && errno != EEXIST)
        return; // reported later, where a file is saved into it
}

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

void ReadDateFormat(const TBag& bag, const char* key, std::string& format)
{
    std::string v = bag.ReadString(key, format);
    try {
        FormatDateTime(v, NowLocal());
        format = v;
    } catch (const std::exception& e) {
        Boxes().ShowError(e.what());
    }
}

void LoadCompose(const IniFile& ini, TSettings& s)
{
    const char* C = "Compose";
    s.NewsAttrib = ini.ReadString(C, "NewsAttrib", s.NewsAttrib);
    s.MailAttrib = ini.ReadString(C, "MailAttrib", s.MailAttrib);
    s.ForwAttrib = ini.ReadString(C, "ForwAttrib", s.ForwAttrib);
    s.KeepCopies = ini.ReadBool(C, "KeepCopies", s.KeepCopies);
    s.PasteIndent = IniInt(ini, C, "PasteIndent", s.PasteIndent);
    s.AlwaysXNoArchive = ini.ReadBool(C, "AlwaysXNoArchive", s.AlwaysXNoArchive);
    s.AutoRewrap = ini.ReadBool(C, "AutoRewrap", s.AutoRewrap);
    s.ShowFileCount = ini.ReadBool(C, "ShowFileCount", s.ShowFileCount);
    s.SetReplyToInPost = ini.ReadBool(C, "SetReplyToInPost", s.SetReplyToInPost);
    int32_t fp = IniInt(ini, C, "FollowupPrompt", -1);
    if (fp >= 1 && fp <= 3)
        s.FollowupPrompt = fp;
    IniRange(ini, C, "CutSize", s.CutSize, 100, 15000);
    s.WarnBadWrap = ini.ReadBool(C, "WarnBadWrap", s.WarnBadWrap);
    int32_t wq = IniInt(ini, C, "WarnExcessiveQuote", s.WarnExcessiveQuote);
    s.WarnExcessiveQuote = (wq >= 0 && wq <= 100) ? wq : 0;
    s.FQDN = Trim(ini.ReadString(C, "FQDN", s.FQDN));
}

void LoadPopups(const IniFile& ini, TSettings& s)
{
    s.ArticleList = ini.ReadString("Popups", "ArticleList", s.ArticleList);
    s.GroupList = ini.ReadString("Popups", "GroupList", s.GroupList);
    s.Viewer = ini.ReadString("Popups", "Viewer", s.Viewer);
}

void LoadMisc(const TBag& b, const TSettingsEnvironment& env, TSettings& s)
{
    s.SMTPHost = b.ReadString("SMTPHost", s.SMTPHost);
    s.LaunchTypes = b.ReadString("LaunchTypes", s.LaunchTypes);
    s.SaveTypes = b.ReadString("SaveTypes", s.SaveTypes);
    s.GotReplySound = b.ReadString("GotReplySound", s.GotReplySound);
    s.FileDoneSound = b.ReadString("FileDoneSound", s.FileDoneSound);
    s.AutoGetMsgCounts = b.ReadBool("AutoGetMsgCounts", s.AutoGetMsgCounts);
    s.AutoSaveAttachments = b.ReadBool("AutoSaveAttachments", s.AutoSaveAttachments);
    s.DejaPage = b.ReadString("DejaPage", s.DejaPage);
    std::string q = b.ReadString("DejaQuery", s.DejaQuery);
    if (q.find("%m") != std::string::npos)
        s.DejaQuery = q;
    // The system's zone rules give the offset of each date; a TZ key, or a
    // system without zone rules, fixes one offset instead.
    s.TZFromSettings = b.Exists("TZ") || !env.SystemHasZone;
    if (s.TZFromSettings)
        s.TZ = b.ReadInteger("TZ", s.TZ);
    s.MaxXPostKill = b.ReadInteger("MaxXPostKill", s.MaxXPostKill);
    s.KeptScore = b.ReadInteger("KeptScore", s.KeptScore);
    std::string attach = b.ReadString("AttachDir", s.AttachDir);
    s.AttachDir = attach.empty() ? env.DataDir + "attachments/" : WithSlash(attach);
    MakeDirOneLevel(s.AttachDir);
    std::string decode = b.ReadString("DecodeDir", s.DecodeDir);
    s.DecodeDir = decode.empty() ? env.DataDir + "downloads/" : WithSlash(decode);
    MakeDirOneLevel(s.DecodeDir);
    s.SaveDir = WithSlash(b.ReadString("SaveDir", s.DecodeDir));
    s.Archive = b.ReadString("Archive", s.Archive);
    s.Queue = b.ReadString("Queue", s.Queue);
    s.IgnoreReWhenSorting = b.ReadBool("IgnoreReWhenSorting", s.IgnoreReWhenSorting);
    s.ExpandWhenTag = b.ReadBool("ExpandWhenTag", s.ExpandWhenTag);
    s.AutoCollapse = b.ReadBool("AutoCollapse", s.AutoCollapse);
    s.ScoreStoredHeaders = b.ReadBool("ScoreStoredHeaders", s.ScoreStoredHeaders);
    s.HardKill = b.ReadBool("HardKill", s.HardKill);
    s.HideEmptyGroups = b.ReadBool("HideEmptyGroups", s.HideEmptyGroups);
    s.ReplyNotify = b.ReadInteger("ReplyNotify", s.ReplyNotify);
    BagRange(b, "ExpiredScoreOpt", s.ExpiredScoreOpt, 0, 1);
    BagRange(b, "ScoreFileLoadOpt", s.ScoreFileLoadOpt, 0, 2);
    BagRange(b, "DecodeOpt", s.DecodeOpt, 1, 2);
    BagRange(b, "AttachOpt", s.AttachOpt, 1, 2);
    BagRange(b, "StorageOpt", s.StorageOpt, 0, 3);
    BagRange(b, "StorageExp", s.StorageExp, 0, 90);
    BagRange(b, "UpdateCountInterval", s.UpdateCountInterval, 0, 1800);
    BagRange(b, "CompactPercent", s.CompactPercent, 0, 100);
    BagRange(b, "MaxConnPerServer", s.MaxConnPerServer, 1, 4);
    BagRange(b, "ThreadScoreOpt", s.ThreadScoreOpt, 0, 2);
    const std::string quoteBuiltIn = TSettings().QuoteRegex;
    const std::string sigBuiltIn = TSettings().SigDashRegex;
    s.QuoteRegex = b.ReadString("QuoteRegex", s.QuoteRegex);
    CompileOrDefault(QuoteRegex, s.QuoteRegex, quoteBuiltIn);
    s.SigDashRegex = b.ReadString("SigDashRegex", s.SigDashRegex);
    CompileOrDefault(SigDashRegex, s.SigDashRegex, sigBuiltIn);
    s.PromptDecodeDir = b.ReadBool("PromptDecodeDir", s.PromptDecodeDir);
    s.OpenNextGroup = b.ReadBool("OpenNextGroup", s.OpenNextGroup);
    s.BackUpNewsRC = b.ReadBool("BackUpNewsRC", s.BackUpNewsRC);
    s.ScoreFileEditor = b.ReadString("ScoreFileEditor", s.ScoreFileEditor);
    s.OnLoaded = b.ReadString("OnLoaded", s.OnLoaded);
    s.OnOpen = b.ReadString("OnOpen", s.OnOpen);
    s.LoadReadArticles = b.ReadBool("LoadReadArticles", s.LoadReadArticles);
    s.UseSmartDecode = b.ReadBool("UseSmartDecode", s.UseSmartDecode);
    s.AutoResume = b.ReadBool("AutoResume", s.AutoResume);
    BagRange(b, "AutoResumeDelay", s.AutoResumeDelay, 5, 1800);
    int32_t xfer = s.XferTimeOut / 1000;
    BagRange(b, "XferTimeOut", xfer, 0, 1800);
    s.XferTimeOut = xfer * 1000;
    s.ForceStandardNewsRC = b.ReadBool("ForceStandardNewsRC", s.ForceStandardNewsRC);
    int32_t cb = b.ReadInteger("CatchUpButton", s.CatchUpButton);
    s.CatchUpButton = (cb >= 0 && cb <= 3) ? cb : 0;
    s.LaunchAfterDecode = b.ReadBool("LaunchAfterDecode", s.LaunchAfterDecode);
    // The key that scrambles stored passwords: a setting, with the value
    // existing servers.ini files were written with as its default.
    uint32_t key = b.ReadCardinal("PasswordKey", kDefaultPasswordKey);
    PasswordKey = key <= 0xFFFF ? uint16_t(key) : kDefaultPasswordKey;
}

void LoadDisplay(const TBag& b, TSettings& s)
{
    s.ViewerLeftMargin = b.ReadInteger("ViewerLeftMargin", s.ViewerLeftMargin);
    s.ViewerWordWrap = b.ReadBool("ViewerWordWrap", s.ViewerWordWrap);
    s.ColumnLayout = b.ReadString("ColumnLayout", s.ColumnLayout);
    int32_t order = b.ReadInteger("SortOrder", s.SortOrder);
    if (order == -1 || order == 1)
        s.SortOrder = order;
    if (b.Exists("SortOn")) {
        int32_t code = SortOnFromName(b.ReadString("SortOn"));
        if (code >= -1 && code <= 6)
            s.SortOn = code;
    }
    s.MultiPartThreading = b.ReadBool("MultiPartThreading", s.MultiPartThreading);
    s.ExpandAllThreads = b.ReadBool("ExpandAllThreads", s.ExpandAllThreads);
    s.FullScreen = b.ReadBool("FullScreen", s.FullScreen);
    s.SwitchViewAtThreadEnd = b.ReadBool("SwitchViewAtThreadEnd", s.SwitchViewAtThreadEnd);
    s.ShowTabs = b.ReadBool("ShowTabs", s.ShowTabs);
    s.VerticalSplit = b.ReadBool("VerticalSplit", s.VerticalSplit);
    s.ShowAllHeaders = b.ReadBool("ShowAllHeaders", s.ShowAllHeaders);
    s.NoHeadersInSplitScreen = b.ReadBool("NoHeadersInSplitScreen", s.NoHeadersInSplitScreen);
    s.NewSubjectNewThread = b.ReadBool("NewSubjectNewThread", s.NewSubjectNewThread);
    s.DrawGrids = b.ReadBool("DrawGrids", s.DrawGrids);
    s.ShowPopUp = b.ReadBool("ShowPopUp", s.ShowPopUp);
    s.ShowToolTip = b.ReadBool("ShowToolTip", s.ShowToolTip);
    s.FixFlashing = b.ReadBool("FixFlashing", s.FixFlashing);
    s.HighLightColor = b.ReadCardinal("HighLightColor", s.HighLightColor);
    s.HighLightTextColor = b.ReadCardinal("HighLightTextColor", s.HighLightTextColor);
    s.VisibleHeaders = b.ReadString("VisibleHeaders", s.VisibleHeaders);
    s.VisibleHeaderList.clear();
    {
        std::string lower = s.VisibleHeaders;
        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
        size_t pos = 0;
        for (;;) {
            size_t comma = lower.find(',', pos);
            s.VisibleHeaderList.push_back(Trim(lower.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
            if (comma == std::string::npos)
                break;
            pos = comma + 1;
        }
    }
    s.SkipHeaders = b.ReadBool("SkipHeaders", s.SkipHeaders);
    s.HideHorzScrollBar = b.ReadBool("HideHorzScrollBar", s.HideHorzScrollBar);
    s.Use24hrClock = b.ReadBool("Use24hrClock", s.Use24hrClock);
    if (s.Use24hrClock)
        s.TimeAmPm.clear();
    s.DateFmtDay += s.TimeAmPm;
    s.DateFmtLong += s.TimeAmPm;
    ReadDateFormat(b, "DateFmtDay", s.DateFmtDay);
    ReadDateFormat(b, "DateFmtWeek", s.DateFmtWeek);
    ReadDateFormat(b, "DateFmtYear", s.DateFmtYear);
    ReadDateFormat(b, "DateFmtShort", s.DateFmtShort);
    ReadDateFormat(b, "DateFmtLong", s.DateFmtLong);
    s.MaxThreadDepth = b.ReadInteger("MaxThreadDepth", s.MaxThreadDepth);
}

} // namespace

int32_t SortOnFromName(const std::string& name)
{
    std::string n = Trim(name);
    for (auto& c : n)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    static const std::pair<const char*, int32_t> kNames[] = {
        {"subject", 0}, {"selection", 1}, {"lines", 2}, {"from", 3}, {"date", 4},
        {"score", 5},   {"group", 6},     {"no", 6},    {"none", -1},
    };
    for (const auto& [text, code] : kNames)
        if (n == text)
            return code;
    return -999;
}

void LoadSettings(const TSettingsEnvironment& env)
{
    TSettings s;
    IniFile ini(env.DataDir + "Dovra.ini");
    LoadCompose(ini, s);
    LoadPopups(ini, s);
    IniRange(ini, "Compose", "WrapColumn", s.WrapColumn, 65, 78);
    s.CustomHeadersCount = IniInt(ini, "Compose", "CustomHeadersCount", s.CustomHeadersCount);
    TBag empty;
    LoadMisc(MiscBag ? *MiscBag : empty, env, s);
    LoadDisplay(DisplayBag ? *DisplayBag : empty, s);
    s.ScoreFileName = env.DataDir + s.ScoreFileName;
    s.PlonkFileName = env.DataDir + s.PlonkFileName;
    Settings = std::move(s);
    Settings.TZDays = LocalOffsetDays(NowUtc());
}

double LocalOffsetDays(double utcDateTime)
{
    if (Settings.TZFromSettings)
        return Settings.TZ / 2400.0;
    qint64 secs = qint64(std::floor((utcDateTime - double(kUnixEpochDays)) * 86400.0));
    QDateTime at = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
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
    return localDateTime - LocalOffsetDays(guess);
}
