#pragma once
// Everything the program runs on, loaded once when the main window is made
// and freed when it goes: Dovra.ini, the identities, the server profiles,
// the group rules, the custom headers, the folder registry's fixed entries,
// the score file and the kill list. The steps that belong to windows (menus,
// shortcuts, check states, images) are asked of the main window through
// IConfigHost; tests give a host that records the calls.
#include "model/GroupRecords.h"
#include "model/TextUtils.h"

#include <cstdint>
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

// What the start-up load asks of the main window, in this order.
class IConfigHost {
public:
    virtual ~IConfigHost() = default;
    // Activation and deactivation of the application.
    virtual void BindAppEvents() = 0;
    // keys.ini [Main].
    virtual void ApplyMainShortcuts() = 0;
    // folders.ini into FolderList and the Folder and Transfer menus, without
    // rewriting folders.ini.
    virtual void ReadFolders() = 0;
    // HardKill and AutoResume to their actions' check states.
    virtual void ApplyMiscActions() = 0;
    // ShowTabs = 0 hides the task bar, ShowToolTip switches the hints.
    virtual void ApplyDisplay() = 0;
    virtual void RegisterOverlayImages() = 0;
};

struct TConfigEnvironment {
    // The system reports its time-zone rules; unset: the system is asked.
    std::optional<bool> SystemHasZone;
    // The secret store's backend; nullptr keeps passwords for the run only.
    std::unique_ptr<ISecretBackend> SecretBackend;
    // Must be set; not owned, and not kept after the load.
    IConfigHost* Host = nullptr;
};

// The start-up load, in order; it also makes the connection pool. DataDir
// and the bags exist already. No failure leaves it: each is reported where
// it happens. Raises std::invalid_argument without a host.
void LoadConfiguration(TConfigEnvironment env);
// Frees what LoadConfiguration built; the child windows are gone and have
// given their connections back. The kill list writes itself when changed.
void FreeConfiguration();

// A CustomHeader<n> value as a header; false for an empty or unusable value.
bool ParseCustomHeader(std::string_view value, THeader& header);
