/*
 * Builds the process-wide state that the rest of the program reads, and tears it down again.
 * InitStartup first frees whatever an earlier run left, then takes the arguments, settles DataDir,
 * makes the folders under it, loads the bags from two ini files there, and last creates the
 * matchers and picks the date format. The order matters, since the paths are built from DataDir
 * and a bag with a file loads as soon as it is made. The bags and matchers are raw pointers that
 * DoneStartup deletes.
 */
#include "model/Startup.h"

#include "model/Bag.h"
#include "model/Perlre.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

std::string DataDir;
std::string TempDir;
std::string StartAlias;
std::string StartURL;

TBag* MetricsBag = nullptr;
TBag* MiscBag = nullptr;
TBag* DisplayBag = nullptr;
TBag* GroupKeysBag = nullptr;
TBag* MainKeysBag = nullptr;
TBag* ArticleKeysBag = nullptr;
TBag* FolderKeysBag = nullptr;

TPerlre* QuoteRegex = nullptr;
TPerlre* SigDashRegex = nullptr;

std::string ShortDateFormat = "dd/MM/yyyy";
char TimeSeparator = ':';

namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    // Only s is folded to lower case, so the prefix must be given in lower case: "/D:" then
    // matches "/d:".
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a + 32);
        if (a != b)
            return false;
    }
    return true;
}

std::string WithSlash(std::string dir)
{
    // An empty path stays empty, as a slash would turn it into the root folder.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

void MakeDir(const std::string& path, mode_t mode)
{
    // One level; a failure shows later, when a file in it is opened.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return;
}

TBag* NewBag(const std::string& file, const char* section)
{
    auto* bag = new TBag;
    bag->IniFile = file;
    bag->IniSect = section;
    if (!file.empty())
        bag->Load();
    return bag;
}

} // namespace

std::string DefaultDataDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share/Dovra");
    // mkpath leaves the mode to the umask, so the chmod after it closes the folder to group and
    // others, even when it already existed.
    QDir().mkpath(dir);
    QByteArray path = QFile::encodeName(dir);
    ::chmod(path.constData(), 0700);
    return WithSlash(std::string(path.constData(), size_t(path.size())));
}

std::string WidenYear(const std::string& format)
{
    if (format.find("yyyy") != std::string::npos)
        return format;
    // Only the first "yy" grows: "dd.MM.yy" gives "dd.MM.yyyy", while "d/M/y" has none and comes
    // back unchanged.
    auto yy = format.find("yy");
    if (yy == std::string::npos)
        return format;
    std::string out = format;
    out.replace(yy, 2, "yyyy");
    return out;
}

void InitStartup(const TStartupOptions& options)
{
    DoneStartup(); // a second start-up in one process (tests) begins afresh
    InitRegex();

    DataDir.clear();
    StartURL.clear();
    StartAlias.clear();
    // A later argument replaces an earlier one of its kind. An unknown argument starting with "/"
    // is ignored, so an alias cannot begin with a slash.
    for (const auto& arg : options.Args) {
        if (StartsWithNoCase(arg, "/d:"))
            DataDir = arg.substr(3);
        else if (StartsWithNoCase(arg, "/url="))
            StartURL = arg.substr(5);
        else if (arg.empty() || arg[0] != '/')
            StartAlias = arg;
    }
    if (DataDir.empty() || !DirectoryExists(DataDir)) {
        DataDir = DefaultDataDir();
    } else {
        // Made absolute so that a later change of the working directory cannot move the data
        // folder.
        QByteArray abs = QFile::encodeName(QDir(QFile::decodeName(DataDir.c_str())).absolutePath());
        DataDir.assign(abs.constData(), size_t(abs.size()));
    }
    DataDir = WithSlash(DataDir);

    MakeDir(DataDir + "data", 0700);
    MakeDir(DataDir + "folders", 0700);
    TempDir = DataDir + "temp/";
    MakeDir(DataDir + "temp", 0700);

    const std::string ini = DataDir + "Dovra.ini";
    const std::string keys = DataDir + "keys.ini";
    DisplayBag = NewBag(ini, "Display");
    MiscBag = NewBag(ini, "Misc");
    GroupKeysBag = NewBag(keys, "Group");
    MainKeysBag = NewBag(keys, "Main");
    ArticleKeysBag = NewBag(keys, "Article");
    MetricsBag = NewBag(ini, "Metrics");
    FolderKeysBag = NewBag({}, "");

    // These must exist before LoadSettings runs, which compiles the configured patterns into them.
    QuoteRegex = new TPerlre(true, PCRE_CASELESS);
    SigDashRegex = new TPerlre(true, PCRE_CASELESS);

    std::string fmt = options.SystemShortDateFormat;
    if (fmt.empty()) {
        QByteArray sys = QLocale::system().dateFormat(QLocale::ShortFormat).toUtf8();
        fmt = std::string(sys.constData(), size_t(sys.size()));
    }
    ShortDateFormat = WidenYear(fmt);
    TimeSeparator = ':';
}

void DoneStartup()
{
    // Deleting a null pointer does nothing, so this may run before the first start-up or twice in
    // a row.
    for (TBag** bag : {&MetricsBag, &MiscBag, &DisplayBag, &GroupKeysBag, &MainKeysBag, &ArticleKeysBag,
                       &FolderKeysBag}) {
        delete *bag;
        *bag = nullptr;
    }
    delete QuoteRegex;
    QuoteRegex = nullptr;
    delete SigDashRegex;
    SigDashRegex = nullptr;
}
