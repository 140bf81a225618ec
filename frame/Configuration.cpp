/*
 * Builds the program-wide objects in dependency order and takes them down again. Each Owned
 * pointer holds an object's lifetime, while the public raw pointer beside it is what other code
 * uses, so the two must be set and cleared together. Loading alternates between its own steps and
 * calls to the host, because some host steps need data that was read just before.
 */
#include "frame/Configuration.h"

#include "frame/ConnectionPool.h"
#include "frame/FolderList.h"
#include "frame/GroupRules.h"
#include "frame/Profiles.h"
#include "model/Perlre.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "scoring/Plonker.h"
#include "scoring/ScoreFile.h"

#include <QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <ctime>
#include <sys/stat.h>

TStringObjects<THeader> CustomHeaderList;
TPerlre* CustomHeaderPattern = nullptr;
TScoreSectionList* ScoreSectionList = nullptr;
TPlonker* PlonkList = nullptr;
int64_t ScoreFileAge = -1;

namespace {

const char* const kCustomHeaderPattern = "^(\\*?)(([a-zA-Z][a-zA-Z0-9\\.-]+):(\\s+(.+))?)$";

std::unique_ptr<TPerlre> OwnedHeaderPattern;
std::unique_ptr<TScoreSectionList> OwnedScoreSections;
std::unique_ptr<TSecretStore> OwnedSecretStore;
std::unique_ptr<TPlonker> OwnedPlonkList;
std::unique_ptr<TConnectionPool> OwnedConnections;

// An old file name gives way to the new one unless the new one exists.
void MigrateName(const char* oldName, const char* newName)
{
    // If both files exist, neither is touched and the old one simply stays.
    const std::string from = DataDir + oldName, to = DataDir + newName;
    if (FileExists(from) && !FileExists(to))
        std::rename(from.c_str(), to.c_str());
}

int64_t FileAgeMs(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    // Whole milliseconds: 12 s and 345678901 ns give 12345.
    return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

void ReadCustomHeaders(const IniFile& ini)
{
    // Numbering starts at 1, and an unusable entry is skipped without ending the loop, so a gap
    // does not hide later headers.
    for (int32_t n = 1; n <= Settings.CustomHeadersCount; ++n) {
        auto h = std::make_unique<THeader>();
        if (!ParseCustomHeader(ini.ReadString("Compose", "CustomHeader" + std::to_string(n)), *h))
            continue;
        std::string name = h->Name;
        CustomHeaderList.emplace_back(std::move(name), std::move(h));
    }
}

} // namespace

bool ParseCustomHeader(std::string_view value, THeader& header)
{
    // On false the header is left untouched. The pattern object must exist already, or every value
    // is refused.
    if (value.empty() || !CustomHeaderPattern || !CustomHeaderPattern->Match(value))
        return false;
    // Group 1 is the star, 3 the name, 5 the value: "*X-Test: abc" gives Starred, "X-Test" and
    // "abc". "X-Test:" matches without a value, while "X-Test:abc" fails because a value needs
    // white space before it.
    header.Starred = !CustomHeaderPattern->GetSubExpStr(1).empty();
    header.Name = CustomHeaderPattern->GetSubExpStr(3);
    header.Value = CustomHeaderPattern->GetSubExpCount() > 5 ? CustomHeaderPattern->GetSubExpStr(5) : std::string();
    return true;
}

void LoadConfiguration(TConfigEnvironment env)
{
    // Checked before any global is changed, so a missing host leaves the previous state intact.
    if (!env.Host)
        throw std::invalid_argument("LoadConfiguration needs a host");
    IConfigHost& host = *env.Host;
    host.BindAppEvents();
    std::srand(unsigned(std::time(nullptr)));
    // The renames must precede the reading of folders and group rules, or those steps would miss a
    // file still under its old name.
    MigrateName("folders0.ini", "folders.ini");
    MigrateName("groups0.ini", "groups.ini");

    // An earlier pool is dropped before ResetProfiles, since its connections hold pointers to
    // profiles.
    OwnedConnections.reset();
    OwnedConnections = std::make_unique<TConnectionPool>();
    Connections = OwnedConnections.get();
    GroupRuleList.clear();
    OwnedSecretStore = std::make_unique<TSecretStore>(std::move(env.SecretBackend));
    SecretStore = OwnedSecretStore.get();
    ResetProfiles();
    CustomHeaderList.clear();
    // A few custom headers are matched once each: the interpreter does, and
    // the start spares the JIT's compile.
    OwnedHeaderPattern = std::make_unique<TPerlre>(false, 0);
    // Must be compiled before ReadCustomHeaders, which matches each value against it.
    OwnedHeaderPattern->Compile(kCustomHeaderPattern);
    CustomHeaderPattern = OwnedHeaderPattern.get();
    ResetFolderList();

    host.ApplyMainShortcuts();
    host.ReadFolders();

    IniFile dovra(DataDir + "Dovra.ini");
    ReadDefaultID(dovra);
    TSettingsEnvironment se;
    se.DataDir = DataDir;
    se.SystemHasZone = env.SystemHasZone.value_or(QTimeZone::systemTimeZone().isValid());
    // Settings come before everything below that reads them: the custom header count, and the
    // names of the score and kill files.
    LoadSettings(se);
    ReadCustomHeaders(dovra);
    host.ApplyMiscActions();
    host.ApplyDisplay();

    ReadIDs();
    ReadProfiles();
    LoadGroupRules();

    OwnedScoreSections = std::make_unique<TScoreSectionList>();
    ScoreSectionList = OwnedScoreSections.get();
    LoadScoreFile(*ScoreSectionList, Settings.ScoreFileName);
    ScoreFileAge = FileAgeMs(Settings.ScoreFileName);

    OwnedPlonkList = std::make_unique<TPlonker>(Settings.PlonkFileName);
    PlonkList = OwnedPlonkList.get();
    host.RegisterOverlayImages();
}

void FreeConfiguration()
{
    // The connections go first: they point at profiles.
    Connections = nullptr;
    OwnedConnections.reset();
    CustomHeaderList.clear();
    FreeProfiles();
    GroupRuleList.clear();
    FolderList.clear();
    Settings.VisibleHeaderList.clear();
    // Here and below the public pointer is cleared before its object is destroyed, so it never
    // points at a freed one.
    ScoreSectionList = nullptr;
    OwnedScoreSections.reset();
    PlonkList = nullptr;
    OwnedPlonkList.reset();
    SecretStore = nullptr;
    OwnedSecretStore.reset();
    CustomHeaderPattern = nullptr;
    OwnedHeaderPattern.reset();
}
