/*
 * Loads server profiles and posting identities into two process-wide lists, changes them through
 * prompts and writes them back. ResetProfiles has to run before anything is read, since the
 * readers fall back on the DefaultID it creates. The default identity and IDs.ini come before
 * ReadProfiles, which looks up each profile's identity by name and takes missing fields from it.
 * Passwords travel apart from the rest: they are asked of the secret store once the list is built,
 * and its answers arrive in callbacks. StoredPasswords joins both directions by telling a save
 * what the store already holds.
 */
#include "frame/Profiles.h"

#include "frame/ConfigNames.h"
#include "model/Article.h"
#include "model/HeaderText.h"
#include "model/Scrambler.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"
#include "platform/NameCheck.h"

#include <cstdio>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <vector>

TStringObjects<TID> IDList;
// Points at the object owned by entry 0 of IDList, so it is valid from ResetProfiles until
// FreeProfiles.
TID* DefaultID = nullptr;
TStringObjects<TProfile> ProfileList;
int32_t DefaultProfile = 0;
TSecretStore* SecretStore = nullptr;

namespace {

const char* const kProfiles = "Profiles";
const char* const kPassWd = "PassWd";

IProfilesHost* ProfilesHost = nullptr;

// Removed profiles: windows and pooled connections may still point at them.
std::vector<std::unique_ptr<TProfile>> DeletedProfiles;

// What the secret store is known to hold, by alias: read from it or
// written to it in this run. A password that differs is written at the next
// save; one that equals it lets a PassWd left in servers.ini go.
std::map<std::string, std::string> StoredPasswords;

// The user has been told that a password is kept for this run only.
bool ToldRunOnly = false;

// servers.ini stays open for the run, so that its file mode holds for every
// writer (the groups window writes LastUpdated into it).
std::optional<IniFile> ServersIni;

std::string ServersPath()
{
    return DataDir + "servers.ini";
}

IniFile& Servers()
{
    // The path is built anew at each call, so a changed DataDir opens the other file. That
    // destroys the old object, and references returned earlier must not be used after it.
    if (!ServersIni || ServersIni->FileName() != ServersPath())
        ServersIni.emplace(ServersPath());
    return *ServersIni;
}

template <class T>
int32_t IndexOfName(const TStringObjects<T>& list, std::string_view name)
{
    // Compares the key of the list entry, not the name inside the object; whoever adds an entry
    // must give both the same text. The first match wins.
    for (size_t i = 0; i < list.size(); ++i)
        if (SameTextAscii(list[i].first, name))
            return int32_t(i);
    return -1;
}

// The identity fields in the order the files write them.
struct TIdField {
    const char* Key;
    std::string TID::*Field;
};
// One table drives reading, comparing and writing, so a field added here reaches both identities
// and profiles; ReadDefaultID alone lists its fields by hand. Entry 0 must remain Name, because
// SaveIdentities writes it for an identity without differences.
constexpr TIdField kIdFields[] = {
    {"Name", &TID::Name},           {"Email", &TID::Email},     {"PublicEmail", &TID::PublicEmail},
    {"Organization", &TID::Organization}, {"SigFile", &TID::SigFile}, {"IDToken", &TID::IDToken},
};

void ReadIdFields(const IniFile& ini, const std::string& section, const TID& base, TID& id)
{
    // A key the section lacks takes the base's value, which is why the writers may delete keys
    // that equal the base. The token is cleaned after the loop, so an inherited one passes through
    // the same step.
    for (const auto& f : kIdFields)
        id.*f.Field = ini.ReadString(section, f.Key, base.*f.Field);
    id.IDToken = CleanIdToken(id.IDToken);
}

void WriteOrDelete(IniFile& ini, const std::string& section, const char* key, bool write,
                   const std::string& value)
{
    if (write)
        ini.WriteString(section, key, value);
    else
        ini.DeleteKey(section, key);
}

const TID& BaseIdentity(const TProfile& p)
{
    // The named identity may not exist; DefaultID is then the base, as in ReadProfiles, so that
    // saving and loading measure differences from the same values.
    if (TID* id = FindID(p.ID.IDName))
        return *id;
    return *DefaultID;
}

// "alias,host:port" as servers.ini lists a profile; also what a user may
// type as a server name.
void SplitHostPort(std::string& host, int32_t& port)
{
    // Cuts at the first colon and leaves port as it was when there is none. "news:119" becomes
    // host "news" with port 119, while "news:70000" becomes "news" with port 0.
    size_t colon = host.find(':');
    if (colon == std::string::npos)
        return;
    TCursor c(std::string_view(host).substr(colon + 1));
    int32_t n = 0;
    // A port that is not a number, or is no TCP port, is the default port.
    port = TryNextInt(c, n) && n > 0 && n <= 65535 ? n : 0;
    host.erase(colon);
}

std::string ProfileLine(const TProfile& p)
{
    // Port 0 stands for the default and is left out, so the line reads back as the same profile:
    // alias "a" and host "h" give "a,h", and with port 8119 "a,h:8119".
    std::string line = p.Alias + "," + p.Host;
    if (p.Port != 0)
        line += ":" + std::to_string(p.Port);
    return line;
}

// The password a PassWd stands for, without any message.
std::optional<std::string> DecodePassWd(const std::string& stored)
{
    // The text escapes are undone first, then the scrambling. The result is nullopt both for an
    // empty value and for text whose escapes cannot be undone.
    std::string scrambled;
    if (stored.empty() || !TryUnescapeText(stored, scrambled))
        return std::nullopt;
    return UnscrambleText(scrambled, PasswordKey);
}

// Runs from the secret store's answer, where nothing may raise.
void DropPassWdOnceStored(const std::string& alias, const std::string& password)
{
    try {
        IniFile ini(ServersPath());
        // Read again at this moment, since the file may have changed after the password was handed
        // to the store. A PassWd holding some other password is left alone.
        auto old = DecodePassWd(ini.ReadString(alias, kPassWd));
        if (old && *old == password)
            ini.DeleteKey(alias, kPassWd);
    } catch (const EFileError& e) {
        ShowError(e.what());
    }
}

void TellKeptForRunOnly(const std::string& alias)
{
    if (ToldRunOnly)
        return;
    // Set before the box is shown, so that a refusal arriving while it is open does not bring up a
    // second one.
    ToldRunOnly = true;
    Boxes().ShowWarning("The system's secret store did not take the password of " + alias +
                        ". It is kept for this run only and asked for at the next login.");
}

// Settles one profile's password among three cases: the store is known to hold it, it is empty, or
// it must be offered to the store. The file's PassWd is dealt with first in each of them.
void SavePassword(IniFile& ini, const TProfile& p)
{
    const std::string& alias = p.Alias;
    auto known = StoredPasswords.find(alias);
    // Compares with what this run knows of the store, not with the store itself, so an unchanged
    // password causes no new Put.
    const bool stored = known != StoredPasswords.end() && known->second == p.Password;
    const auto inFile = DecodePassWd(ini.ReadString(alias, kPassWd));
    // A PassWd stays only while it holds the password and the secret store
    // does not: it is never written anew.
    const bool keptInFile = !p.Password.empty() && !stored && inFile && *inFile == p.Password;
    // Does not wait for the store's answer. If the file holds "old" and the profile now has "new",
    // the key goes here; otherwise the next start would read "old" again.
    if (!keptInFile)
        ini.DeleteKey(alias, kPassWd);
    if (stored)
        return;
    if (p.Password.empty()) {
        // The record is erased along with the secret, so that entering the same password again
        // later counts as unsaved and is put into the store once more.
        if (known != StoredPasswords.end()) {
            StoredPasswords.erase(known);
            if (SecretStore)
                SecretStore->Remove(ServerPasswordKey(alias));
        }
        return;
    }
    // With no store, a password that servers.ini still holds outlives the run, so the warning
    // would be untrue for it.
    if (!SecretStore) {
        if (!keptInFile)
            TellKeptForRunOnly(alias);
        return;
    }
    std::string password = p.Password;
    // The callback works on copies, so it does not depend on the profile still being there when
    // the answer comes. StoredPasswords changes only on a lasting answer; a refused password is
    // therefore offered again at the next save.
    SecretStore->Put(ServerPasswordKey(alias), password, [alias, password, keptInFile](bool lasting) {
        if (!lasting) {
            if (!keptInFile)
                TellKeptForRunOnly(alias);
            return;
        }
        StoredPasswords[alias] = password;
        DropPassWdOnceStored(alias, password);
    });
}

// Any section counts, also one a deleted profile left behind.
bool FileHoldsPassWd(const IniFile& ini)
{
    for (const std::string& section : ini.ReadSections())
        if (!ini.ReadString(section, kPassWd).empty())
            return true;
    return false;
}

// A PassWd read from servers.ini goes to the secret store at once; the file
// lets it go when the store holds it.
void MovePassWdsToStore()
{
    // A store that does not last would lose the password at exit, so the file keeps its PassWd.
    if (!SecretStore || !SecretStore->Lasting())
        return;
    IniFile& ini = Servers();
    for (const auto& [alias, p] : ProfileList) {
        const auto inFile = DecodePassWd(ini.ReadString(alias, kPassWd));
        // Moves a password only while the profile uses the one from the file. If the profile has a
        // different one, the file's must not be put into the store in its place.
        if (!inFile || inFile->empty() || *inFile != p->Password)
            continue;
        // Plain copies for the callback: alias and p refer into ProfileList, which may have
        // changed by the time the store answers.
        const std::string password = *inFile, name = alias;
        auto known = StoredPasswords.find(name);
        // The store is already known to hold this password, so only the file's copy has to go and
        // no Put is needed.
        if (known != StoredPasswords.end() && known->second == password) {
            DropPassWdOnceStored(name, password);
            continue;
        }
        SecretStore->Put(ServerPasswordKey(name), password, [name, password](bool lasting) {
            // Refused: the PassWd stays, in a file only its owner reads.
            if (!lasting)
                return;
            StoredPasswords[name] = password;
            DropPassWdOnceStored(name, password);
        });
    }
}

void FetchPasswords()
{
    if (!SecretStore || ProfileList.empty())
        return;
    std::vector<std::string> keys;
    for (const auto& p : ProfileList)
        keys.push_back(ServerPasswordKey(p.first));
    // The callback tests SecretStore and walks ProfileList afresh instead of keeping pointers,
    // because both are globals that can change before the answer comes.
    SecretStore->Fetch(keys, [] {
        // Without a lasting store, what it knows lives for this run only.
        if (!SecretStore || !SecretStore->Lasting())
            return;
        for (auto& [alias, p] : ProfileList) {
            auto secret = SecretStore->Get(ServerPasswordKey(alias));
            if (!secret)
                continue;
            StoredPasswords[alias] = *secret;
            // A password from the file wins, and the store fills only an empty one. The record
            // above is made either way: with "b" in the file and "a" in the store, "b" stays in
            // use, is seen to differ, and is put into the store below.
            if (p->Password.empty())
                p->Password = *secret;
        }
        // Has to follow the loop, which fills StoredPasswords; run earlier, it would put passwords
        // into the store that are already there.
        MovePassWdsToStore();
    });
}

// [Profiles]: the count, the default and one line per profile.
void WriteProfileList(IniFile& ini)
{
    // Erased first, since a list that became shorter would otherwise leave old numbered lines
    // behind. Positions are written from 1, so DefaultProfile 0 is stored as 1.
    ini.EraseSection(kProfiles);
    ini.WriteInteger(kProfiles, "count", int32_t(ProfileList.size()));
    ini.WriteInteger(kProfiles, "Default", DefaultProfile + 1);
    for (size_t i = 0; i < ProfileList.size(); ++i)
        ini.WriteString(kProfiles, std::to_string(i + 1), ProfileLine(*ProfileList[i].second));
}

bool AskText(std::string_view caption, std::string_view prompt, std::string& value)
{
    std::string edit = value;
    bool ok = Boxes().InputQuery(caption, prompt, edit, false);
    // The trimmed text is handed back even on a cancel, so callers must go by the result. An
    // answer of nothing but blanks gives false, just as a cancel does.
    value = std::string(TrimBlankAndControl(edit));
    return ok && !value.empty();
}

bool HasAnyOf(std::string_view s, std::string_view chars)
{
    return s.find_first_of(chars) != std::string_view::npos;
}

bool IsUsableHost(std::string_view host)
{
    if (host.empty() || HasControlChar(host))
        return false;
    // These characters would upset the "alias,host:port" line or the ini syntax. A colon needs no
    // test, because SplitHostPort has already cut the text at the first one.
    return !HasAnyOf(host, " ,[]=;");
}

} // namespace

void SetProfilesHost(IProfilesHost* host)
{
    ProfilesHost = host;
}

int32_t IndexOfID(std::string_view name)
{
    return IndexOfName(IDList, name);
}

TID* FindID(std::string_view name)
{
    int32_t i = IndexOfID(name);
    return i < 0 ? nullptr : IDList[size_t(i)].second.get();
}

int32_t IndexOfProfile(std::string_view alias)
{
    return IndexOfName(ProfileList, alias);
}

TProfile* FindProfile(std::string_view alias)
{
    int32_t i = IndexOfProfile(alias);
    return i < 0 ? nullptr : ProfileList[size_t(i)].second.get();
}

std::string DefaultNewsrcPath(std::string_view alias)
{
    return DataDir + SafePathComponent(alias) + ".newsrc";
}

std::string InDataDir(const std::string& path)
{
    // Only a slash counts as a folder part: "a.newsrc" is taken in DataDir, while "sub/a.newsrc"
    // is returned unchanged and so is relative to the working directory.
    if (path.find('/') != std::string::npos)
        return path;
    return DataDir + path;
}

void ResetProfiles()
{
    ProfileList.clear();
    IDList.clear();
    DeletedProfiles.clear();
    StoredPasswords.clear();
    ToldRunOnly = false;
    auto id = std::make_unique<TID>();
    id->IDName = kDefaultIDName;
    id->Name = "Your name";
    id->Email = "Your email";
    id->PublicEmail = id->Email;
    id->Organization = "Your Company";
    id->SigFile = "sig.txt";
    // Taken before the move, which leaves id empty. The identity keeps its address while IDList
    // grows, because the list holds it by pointer.
    DefaultID = id.get();
    IDList.emplace_back(kDefaultIDName, std::move(id));
}

void ReadDefaultID(const IniFile& dovraIni)
{
    TID& d = *DefaultID;
    d.Name = dovraIni.ReadString("ID", "Name", d.Name);
    d.Email = dovraIni.ReadString("ID", "Email", d.Email);
    // Falls back on the Email just read, not on the built-in PublicEmail, so a file that gives
    // Email alone uses it for both.
    d.PublicEmail = dovraIni.ReadString("ID", "PublicEmail", d.Email);
    d.Organization = dovraIni.ReadString("ID", "Organization", d.Organization);
    d.SigFile = dovraIni.ReadString("ID", "SigFile", d.SigFile);
    d.IDToken = CleanIdToken(dovraIni.ReadString("ID", "IDToken", d.IDToken));
}

void ReadIDs()
{
    IniFile ini(DataDir + "IDs.ini");
    for (const std::string& section : ini.ReadSections()) {
        auto id = std::make_unique<TID>();
        id->IDName = section;
        // DefaultID must have been read by now: missing fields are copied from it, not linked, so
        // a later change of the default does not reach these identities by itself.
        ReadIdFields(ini, section, *DefaultID, *id);
        IDList.emplace_back(section, std::move(id));
    }
}

void ReadProfiles()
{
    IniFile& ini = Servers();
    const int32_t count = ini.ReadInteger(kProfiles, "count", 0);
    for (int32_t n = 1; n <= count; ++n) {
        const std::string line = ini.ReadString(kProfiles, std::to_string(n));
        if (line.empty())
            continue;
        auto p = std::make_unique<TProfile>();
        std::string alias, host = line;
        // Without a comma the whole line is the host, which then serves as the alias too:
        // "news:119" gives alias and host "news" with port 119, while "a,news" gives alias "a" and
        // host "news".
        if (size_t comma = line.find(','); comma != std::string::npos) {
            alias = std::string(TrimBlankAndControl(std::string_view(line).substr(0, comma)));
            host = line.substr(comma + 1);
        }
        SplitHostPort(host, p->Port);
        p->Host = std::string(TrimBlankAndControl(host));
        if (alias.empty())
            alias = p->Host;
        // The alias names a section: one that could read another's keys is
        // left out.
        if (std::string problem = AliasNameProblem(alias); !problem.empty()) {
            ShowError("Server " + line + " of servers.ini is skipped: " + problem);
            continue;
        }
        p->Alias = alias;
        std::string rc = ini.ReadString(alias, "NewsRC");
        p->NewsRC = rc.empty() ? DefaultNewsrcPath(alias) : InDataDir(rc);
        p->UserName = ini.ReadString(alias, "UserName");
        // A PassWd that cannot be read leaves the password empty, which lets the secret store's
        // answer fill it in later.
        if (std::string stored = ini.ReadString(alias, kPassWd); !stored.empty())
            p->Password = ReadStoredPassword(stored, alias).value_or(std::string());
        p->SMTPHost = ini.ReadString(alias, "SMTPHost");
        p->ID.IDName = ini.ReadString(alias, "ID", DefaultID->IDName);
        // The profile keeps the identity's name even when no such identity exists; its missing
        // fields then come from the default.
        TID* base = FindID(p->ID.IDName);
        ReadIdFields(ini, alias, base ? *base : *DefaultID, p->ID);
        ProfileList.emplace_back(alias, std::move(p));
    }
    // Private from now on, not only from the next write.
    if (FileHoldsPassWd(ini)) {
        ini.SetFileMode(0600);
        ::chmod(ini.FileName().c_str(), 0600);
    }
    UpdateServerMenu();
    DefaultProfile = ini.ReadInteger(kProfiles, "Default", 1) - 1;
    // Needs the finished list, because the keys are made from its aliases and the callback fills
    // in its profiles.
    FetchPasswords();
}

void SaveProfiles()
{
    IniFile& ini = Servers();
    {
        IniBatch batch(ini);
        WriteProfileList(ini);
        for (size_t i = 0; i < ProfileList.size(); ++i) {
            const TProfile& p = *ProfileList[i].second;
            const std::string& s = p.Alias;
            WriteOrDelete(ini, s, "UserName", !p.UserName.empty(), p.UserName);
            SavePassword(ini, p);
            WriteOrDelete(ini, s, "SMTPHost", p.SMTPHost != Settings.SMTPHost, p.SMTPHost);
            // The default path is not written, since ReadProfiles builds it again from the alias.
            // The comparison ignores case.
            WriteOrDelete(ini, s, "NewsRC", !SameTextAscii(p.NewsRC, DefaultNewsrcPath(s)), p.NewsRC);
            WriteOrDelete(ini, s, "ID", p.ID.IDName != kDefaultIDName, p.ID.IDName);
            const TID& base = BaseIdentity(p);
            // Only fields that depart from the named identity are written. Deleting the others
            // lets the next load take them from that identity, with whatever values it has by
            // then.
            for (const auto& f : kIdFields)
                WriteOrDelete(ini, s, f.Key, p.ID.*f.Field != base.*f.Field, p.ID.*f.Field);
        }
        // Tested once all profiles are done, because SavePassword may just have deleted the last
        // PassWd.
        if (FileHoldsPassWd(ini))
            ini.SetFileMode(0600);
    }
}

void SaveIdentities()
{
    IniFile dovra(DataDir + "Dovra.ini");
    {
        IniBatch batch(dovra);
        // The default identity is written in full, being the base that the differences of the
        // others are measured against.
        for (const auto& f : kIdFields)
            dovra.WriteString("ID", f.Key, DefaultID->*f.Field);
    }
    IniFile ids(DataDir + "IDs.ini");
    IniBatch batch(ids);
    // Starts at 1, because entry 0 is the default identity that has just gone to Dovra.ini.
    for (size_t i = 1; i < IDList.size(); ++i) {
        const TID& id = *IDList[i].second;
        // Drops the keys of fields that have become equal to the default; they would otherwise
        // come back at the next load.
        ids.EraseSection(id.IDName);
        bool any = false;
        for (const auto& f : kIdFields)
            if (id.*f.Field != DefaultID->*f.Field) {
                ids.WriteString(id.IDName, f.Key, id.*f.Field);
                any = true;
            }
        // An identity equal to the default keeps its section, and so its name.
        if (!any)
            ids.WriteString(id.IDName, kIdFields[0].Key, id.*kIdFields[0].Field);
    }
}

bool NewProfile(int32_t CloneIndex, const std::string& Server)
{
    // A valid CloneIndex gives a source and a negative one makes a new profile. An index past the
    // end has no source either, but is never asked for a host: Server must then be usable, or the
    // call fails.
    const TProfile* source = CloneIndex >= 0 && size_t(CloneIndex) < ProfileList.size()
                                 ? ProfileList[size_t(CloneIndex)].second.get()
                                 : nullptr;
    std::string host, alias;
    int32_t port = 0;
    for (;;) {
        host = Server;
        if (CloneIndex < 0 && Server.empty() &&
            !AskText("Create new server profile", "Name of the news server (for example news.example.com):", host))
            return false;
        port = 0;
        SplitHostPort(host, port);
        // A new profile's host goes into the profile line of servers.ini.
        if (!source && !IsUsableHost(host)) {
            ShowError("A server name may not be empty or contain blanks, control characters or any of ,[]=;");
            if (CloneIndex >= 0 || !Server.empty())
                return false; // the same name would come again
            continue;
        }
        alias = Server;
        std::string prompt = CloneIndex < 0 ? "Alias (nickname) for " + host : "Alias of cloned profile";
        if (!AskText("Create new server profile", prompt, alias))
            return false;
        // A refused alias restarts the whole loop, so when no Server was given the host is asked
        // for again as well.
        if (IndexOfProfile(alias) >= 0) {
            ShowError("An alias called " + alias + " already exists!");
            continue;
        }
        if (HasAnyOf(alias, kFileNameForbidden)) {
            ShowError("An alias may not contain any of these characters \\/:*?\"<>|,");
            continue;
        }
        // ReadProfiles applies the same test to each line, so an alias refused there must not get
        // into the list here.
        if (std::string problem = AliasNameProblem(alias); !problem.empty()) {
            ShowError(problem);
            continue;
        }
        break;
    }
    auto p = std::make_unique<TProfile>();
    if (source) {
        p->Assign(*source);
    } else {
        p->ID.Assign(*IDList.front().second);
        p->SMTPHost = Settings.SMTPHost;
        p->Host = host;
        p->Port = port;
    }
    // Set after Assign and for clones too: with the source's path kept, two profiles would share
    // one newsrc file.
    p->NewsRC = DefaultNewsrcPath(alias);
    p->Alias = alias;
    ProfileList.emplace_back(alias, std::move(p));
    UpdateServerMenu();
    return true;
}

bool NewID(int32_t CloneIndex)
{
    // An index outside the list, such as -1, copies the default. The reference outlasts the growth
    // of IDList, since identities are held by pointer.
    const TID& source = CloneIndex >= 0 && size_t(CloneIndex) < IDList.size()
                            ? *IDList[size_t(CloneIndex)].second
                            : *DefaultID;
    std::string name;
    for (;;) {
        if (!AskText("Create new ID profile", "What do you want to call this ID?", name))
            return false;
        if (IndexOfID(name) >= 0) {
            ShowError("An ID called " + name + " already exists!");
            continue;
        }
        if (HasAnyOf(name, kFileNameForbidden)) {
            ShowError("You may not use any of these characters \\/:*?\"<>|,");
            continue;
        }
        if (std::string problem = IdNameProblem(name); !problem.empty()) {
            ShowError(problem);
            continue;
        }
        break;
    }
    auto id = std::make_unique<TID>();
    id->Assign(source);
    id->IDName = name;
    IDList.emplace_back(name, std::move(id));
    return true;
}

bool DeleteProfile(int32_t Index)
{
    if (Index < 0 || size_t(Index) >= ProfileList.size())
        return false;
    TProfile& p = *ProfileList[size_t(Index)].second;
    if (ProfilesHost && ProfilesHost->IsServerOpen(p)) {
        ShowError("Cannot delete a server profile when server is opened");
        return false;
    }
    if (Boxes().MessageDlg("Do you really want to delete server " + p.Alias + "?", TMsgDlgType::Confirmation,
                           mbYesNoCancel) != mrYes)
        return false;
    // Answering No or Cancel here keeps only the newsrc file; the profile itself is still removed.
    if (FileExists(p.NewsRC) &&
        Boxes().MessageDlg("Do you want to delete " + p.NewsRC + " too?", TMsgDlgType::Confirmation,
                           mbYesNoCancel) == mrYes)
        std::remove(p.NewsRC.c_str());
    // Its password goes with it, so that a later profile of the same alias
    // does not inherit it.
    if (StoredPasswords.erase(p.Alias) && SecretStore)
        SecretStore->Remove(ServerPasswordKey(p.Alias));
    const std::string alias = p.Alias;
    // The record moves out before the entry is erased, as the erase would otherwise free it.
    DeletedProfiles.push_back(std::move(ProfileList[size_t(Index)].second));
    ProfileList.erase(ProfileList.begin() + Index);
    // Its section goes from servers.ini at once, PassWd and all, unless a
    // profile of the same alias still reads it; the list follows.
    try {
        IniFile& ini = Servers();
        IniBatch batch(ini);
        // Looked up after the entry has gone, so a hit can only be another profile with that
        // alias.
        if (IndexOfProfile(alias) < 0)
            ini.EraseSection(alias);
        WriteProfileList(ini);
    } catch (const EFileError& e) {
        // A failed write is shown but undoes nothing: in memory the profile is already gone, and
        // the call still returns true.
        ShowError(e.what());
    }
    UpdateServerMenu();
    return true;
}

void UpdateServerMenu()
{
    if (ProfilesHost)
        ProfilesHost->UpdateServerMenu();
}

TProfile* ProfileOfArticle(const TArticle& Node)
{
    std::string_view alias;
    ArticleNewsgroupsHead(Node, alias);
    if (TProfile* p = FindProfile(alias))
        return p;
    if (DefaultProfile >= 0 && size_t(DefaultProfile) < ProfileList.size())
        return ProfileList[size_t(DefaultProfile)].second.get();
    return ProfileList.empty() ? nullptr : ProfileList.front().second.get();
}

void SetGroupFromArticle(const TArticle& Node, TGrpInfo& Group)
{
    std::string_view groups;
    // For "a.b,c.d!e.f" the name becomes "a.b". With neither mark present the search gives npos,
    // and the whole text is taken.
    NodeNewsgroupsTail(Node, groups);
    // A cross-post yields its first group; "!" starts the follow-up groups.
    Group.Name = std::string(groups.substr(0, groups.find_first_of(",!")));
}

void FreeProfiles()
{
    ProfileList.clear();
    DeletedProfiles.clear();
    IDList.clear();
    // Its object went with IDList, so ResetProfiles has to run before identities are used again.
    DefaultID = nullptr;
    StoredPasswords.clear();
    ServersIni.reset();
    ProfilesHost = nullptr;
}
