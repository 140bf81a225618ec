#pragma once
// The process-wide state made once at start, before the main window exists:
// the data directory and its folders, the start-up arguments, the seven
// settings bags and the shared matchers.
#include <cstdint>
#include <string>
#include <vector>

class TBag;
class TPerlre;

extern std::string DataDir;   // always ends in "/"
extern std::string TempDir;   // DataDir + "temp/"
extern std::string StartAlias;
extern std::string StartURL;

extern TBag* MetricsBag;
extern TBag* MiscBag;
extern TBag* DisplayBag;
extern TBag* GroupKeysBag;
extern TBag* MainKeysBag;
extern TBag* ArticleKeysBag;
extern TBag* FolderKeysBag;

extern TPerlre* QuoteRegex;
extern TPerlre* SigDashRegex;

// The short date format (Qt's notation: d, dd, M, MM, yy, yyyy), always with
// a four-digit year, and the time separator of every time written or parsed.
extern std::string ShortDateFormat;
extern char TimeSeparator;

struct TStartupOptions {
    std::vector<std::string> Args;        // the command line without the program name
    std::string SystemShortDateFormat;    // empty: the system locale's
};

// Runs the start-up steps in order; also creates SharedRegex when missing.
void InitStartup(const TStartupOptions& options);
// Frees the bags and matchers without saving anything.
void DoneStartup();

// The data folder used without "/d:": the user's own, created with mode 0700.
std::string DefaultDataDir();
// "yy" widened to "yyyy" when the format has no "yyyy".
std::string WidenYear(const std::string& format);
