#pragma once
// Everything the program runs on, loaded once when the main window is made
// and freed when it goes: Dovra.ini, the identities, the server profiles,
// the group rules, the custom headers, the folder registry's fixed entries,
// the score file and the kill list. The steps that belong to windows (menus,
// shortcuts, check states, images) are hooks the main window fills; tests
// run the loader without them.
#include "model/GroupRecords.h"
#include "model/TextUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ISecretBackend;
class TPerlre;
class TPlonker;
class TScoreSectionList;

// The custom headers of new messages by name, in key order.
extern TStringObjects<THeader> CustomHeaderList;
// "^(\*?)(([a-zA-Z][a-zA-Z0-9\.-]+):(\s+(.+))?)$", case-sensitive.
extern TPerlre* CustomHeaderPattern;
extern TScoreSectionList* ScoreSectionList;
// The kill list over Settings.PlonkFileName.
extern TPlonker* PlonkList;
// Modification time of the score file after loading (ms since 1970; -1 none).
extern int64_t ScoreFileAge;

struct TConfigHooks {
    std::function<void()> BindAppEvents;      // activation and deactivation
    std::function<void()> ApplyMainShortcuts; // keys.ini [Main]
    // folders.ini into FolderList and the Folder and Transfer menus, without
    // rewriting folders.ini.
    std::function<void()> ReadFolders;
    // HardKill and AutoResume to their actions' check states.
    std::function<void()> ApplyMiscActions;
    // ShowTabs = 0 hides the task bar, ShowToolTip switches the hints.
    std::function<void()> ApplyDisplay;
    std::function<void()> RegisterOverlayImages;
};

struct TConfigEnvironment {
    // The system reports its time-zone rules; unset: the system is asked.
    std::optional<bool> SystemHasZone;
    // The secret store's backend; nullptr keeps passwords for the run only.
    std::unique_ptr<ISecretBackend> SecretBackend;
    TConfigHooks Hooks;
};

// The start-up load, in order; it also makes the connection pool. DataDir
// and the bags exist already. No failure leaves it: each is reported where
// it happens.
void LoadConfiguration(TConfigEnvironment env);
// Frees what LoadConfiguration built; the child windows are gone and have
// given their connections back. The kill list writes itself when changed.
void FreeConfiguration();

// A CustomHeader<n> value as a header; false for an empty or unusable value.
bool ParseCustomHeader(std::string_view value, THeader& header);
