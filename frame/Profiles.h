#pragma once
// Server profiles (servers.ini) and posting identities (IDs.ini, and the
// default identity in [ID] of Dovra.ini): the process-wide lists, how they
// are read at start, how servers.ini is written back, and the logic of the
// commands that create, clone and delete them. The menus and dialogs around
// them are the main window's; it is told through IProfilesHost.
//
// Passwords: a PassWd left in servers.ini by an older version is still read
// and moves to the secret store at the load that finds it (it stays in the
// file while the store refuses it); new passwords go to the secret store
// only, and a password the store refuses is kept for the run, which the user
// is told once. servers.ini is made mode 0600 as soon as it is found
// holding a PassWd.
#include "model/GroupRecords.h"
#include "model/TextUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class IniFile;
class TArticle;
class TSecretStore;

inline constexpr const char* kDefaultIDName = "<Default>";

// Identities by name: entry 0 is DefaultID, then the sections of IDs.ini in
// file order, then identities made in this run. Look-ups ignore case.
extern TStringObjects<TID> IDList;
extern TID* DefaultID;
// Profiles by alias, in servers.ini order; new ones are appended. Look-ups
// ignore case and find the first of duplicate aliases.
extern TStringObjects<TProfile> ProfileList;
// 0-based; not checked against the list here, every user tests it.
extern int32_t DefaultProfile;
// Where passwords live; nullptr keeps them for the run only.
extern TSecretStore* SecretStore;

// What the profile code asks of the main window.
class IProfilesHost {
public:
    virtual ~IProfilesHost() = default;
    // The Server menu is to be rebuilt from ProfileList.
    virtual void UpdateServerMenu() = 0;
    // A groups window of this profile is open.
    virtual bool IsServerOpen(const TProfile& profile) const = 0;
};
// Not owned. Set it before LoadConfiguration, so that the first Server menu
// is built; nullptr (tests, and once the main window is gone) means no
// window: no menu, and no server open. FreeProfiles drops it.
void SetProfilesHost(IProfilesHost* host);

int32_t IndexOfID(std::string_view name);
TID* FindID(std::string_view name);
int32_t IndexOfProfile(std::string_view alias);
TProfile* FindProfile(std::string_view alias);

// DataDir + alias + ".newsrc", the alias made safe as a file name.
std::string DefaultNewsrcPath(std::string_view alias);
// A path without a folder part is taken in the data folder.
std::string InDataDir(const std::string& path);

// Empties both lists and makes DefaultID ("<Default>", built-in values) as
// entry 0 of IDList.
void ResetProfiles();
// [ID] of Dovra.ini into DefaultID.
void ReadDefaultID(const IniFile& dovraIni);
// IDs.ini into IDList after "<Default>".
void ReadIDs();
// servers.ini into ProfileList; sets DefaultProfile and rebuilds the Server
// menu. Passwords not in the file are asked of the secret store, and those
// in the file are moved to it.
void ReadProfiles();
// Rewrites the profile part of servers.ini.
void SaveProfiles();
// [ID] of Dovra.ini and IDs.ini from IDList (the settings dialog's write):
// each identity as its differences from the default, an equal one as its Name.
void SaveIdentities();

// Adds a profile, asking for what is missing; CloneIndex < 0 makes a new one.
// Nothing is written to servers.ini here.
bool NewProfile(int32_t CloneIndex, const std::string& Server);
// Adds an identity, a copy of entry CloneIndex or of DefaultID.
bool NewID(int32_t CloneIndex);
// Asks, then removes the profile from ProfileList (its record lives on until
// FreeProfiles: windows and connections may still point at it) and from
// servers.ini: its section, unless a profile of the same alias is left, and
// its line of the list.
bool DeleteProfile(int32_t Index);
void UpdateServerMenu();

// The profile a queued article ("alias:groups") is posted through: its
// alias, else the default profile when valid, else the first; nullptr when
// there are no profiles.
TProfile* ProfileOfArticle(const TArticle& Node);
// Group's name := the first newsgroup of a queued article's target.
void SetGroupFromArticle(const TArticle& Node, TGrpInfo& Group);

// Frees every profile (deleted ones too) and identity, and drops the host.
void FreeProfiles();
