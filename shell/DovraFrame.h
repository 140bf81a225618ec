#pragma once
// The main window: a multiple-document frame over an MDI area holding the
// groups windows (one per server), the articles windows (one per open
// newsgroup or folder) and the folders window; the task bar with a button
// per child; the Server, Folder, Transfer, Special, Window and Help menus,
// with the active child's own menus merged in; [Opened] and [Metrics]; the
// start, the exit order and the idle shut-down.
#include "frame/ChildIdentity.h"
#include "frame/Configuration.h"
#include "frame/ExitSequence.h"
#include "frame/FolderRegistry.h"
#include "frame/IdleShutDown.h"
#include "frame/WindowOpener.h"
#include "model/SecretStore.h"
#include "platform/StartRequest.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TDeferredSecretBackend;
class QTimer;
class IArticlesChild;
class IKeysDialog;
class IPlonkDialog;
class ISearchWindow;
class TActionBinder;
class TActionRegistry;
class TArticle;
class TChildForm;
class TDovraFrameHost;
class ISettingsDialog;
class TSettingsHost;
class TFrameOpeners;
class TTaskBar;

class TDovraFrame final : public QMainWindow, public IWindowOpener, public IExitHost {
    Q_OBJECT
public:
    // Loads the configuration (the frame's creation) with env; the host
    // steps of the load are the frame's own.
    explicit TDovraFrame(TConfigEnvironment env = {});
    // Frees the configuration after the children are gone.
    ~TDovraFrame() override;

    // The openers (IWindowOpener).
    void OpenGroupsWindow(TProfile& Profile) override;
    void OpenGroupWindow(TProfile& Profile, TGrpInfo& Group, uint8_t Mode) override;
    void OpenFolderWindow(const TFolderInfo& Info, bool Activate) override;
    void OpenFoldersWindow() override;
    void OpenComposer(const TComposeRequest& Request) override;

    // The exit's steps (IExitHost).
    void SaveOpenedWindows() override;
    void ClearClosing() override;
    bool IgnoreNewsrcChanges() const override;
    void WriteMetrics() override;

    // Children in task-bar order, and the active one.
    std::vector<TChildForm*> Children() const;
    TChildForm* ActiveChild() const;
    TFrameOpeners& Openers() const { return *openers_; }
    TChildForm* FindChild(const TChildIdentity& identity) const;
    QMdiSubWindow* SubWindowOf(TChildForm* form) const;

    void LockRedraw(bool Maximised);
    void UnlockRedraw();
    void TaskClick(TChildForm* form);

    // Server menu.
    void UpdateServerMenu();
    bool IsServerOpen(const TProfile& Profile) const;
    // The item at menu position (1 for the first profile).
    void miServerClick(int position, bool shift);
    void miNewServerClick();
    // The settings dialog, made on first use and kept; tests put their own.
    ISettingsDialog& SettingsDialog();
    void SetSettingsDialog(ISettingsDialog* dialog) { settingsOverride_ = dialog; }
    void acmConfigExecute();

    // Folder and Transfer menus.
    void UpdateFolders(bool Rewrite);
    bool NewFolder(bool IsQueue, std::string_view Name);
    void miFolderClick(int registry);
    void mnTransferShow();
    void miTransferClick(int registry);
    void miMoreFoldersClick(bool transfer);
    void NotifyFolderAppend(const TFolderInfo& Folder, const TArticle& Record);

    // Window and Help menus.
    void TileHorizontally();
    void TileVertically();
    void Cascade();
    void acmTabsExecute();
    void miManualClick();
    void miAboutClick();
    // manual.html beside the program, else in the installed documentation.
    static std::string ManualPath();

    // Special menu.
    void acmKeysExecute();
    void acmSaveNewsrcExecute(bool Export);
    void acmEditScoreExecute();
    // FromMenu: the user asked, so the active articles window is rescored
    // too; the add-score dialog and the activation check reload without.
    void acmReloadScoreExecute(bool FromMenu = false);
    void acmRescoreExecute();
    void acmViewPlonkExecute();
    void acmFindExecute();
    void miSDebugClick();

    // The tool dialogs, made on first use and kept; tests put their own.
    IKeysDialog& KeysDialog();
    void SetKeysDialog(IKeysDialog* dialog) { keysOverride_ = dialog; }
    IPlonkDialog& PlonkDialog();
    void SetPlonkDialog(IPlonkDialog* dialog) { plonkOverride_ = dialog; }
    ISearchWindow& SearchWindow();
    void SetSearchWindow(ISearchWindow* window) { searchOverride_ = window; }
    // The search window when it was made.
    ISearchWindow* SearchWindowIfMade() const;

    // What an articles child offers the commands, nullptr for other
    // children and stand-ins: its window form implements IArticlesChild.
    // Tests put their own.
    std::function<IArticlesChild*(TChildForm&)> ArticlesOf;
    // The articles children from the last to the first, with what they offer.
    std::vector<IArticlesChild*> ArticlesChildren() const;
    void miShutDownClick(bool autoResume);
    void ShutDownTimerTimer();
    bool AutoResumeChecked() const;
    bool EnableScoringChecked() const;
    bool HardKillChecked() const;

    // A later start's request (wake, or a URL to open).
    void HandleRequest(const TStartRequest& Request);
    void HandleNewsURL(const std::string& Url);
    const std::string& LastUrl() const { return lastUrl_; }

    void AppActivate();
    void AppDeactivate();

    QMdiArea* MdiArea() const { return mdi_; }
    TTaskBar* TaskBar() const { return taskBar_; }
    TActionBinder& MainActions() const { return *mainBinder_; }
    QMenu* ServerMenu() const { return mnOpen_; }
    QMenu* FolderMenu() const { return mnFolders_; }
    QMenu* TransferMenu() const { return mnTransfer_; }
    QMenu* SpecialMenu() const { return mnSpecial_; }
    QMenu* WindowMenu() const { return mnWindow_; }
    TIdleShutDown& IdleShutDown() { return idle_; }

    // Switches the machine off after an idle shut-down; empty when done,
    // else why not. Tests put their own here.
    std::function<std::string()> PowerOff;

    // Set while the open-windows list is saved for an exit.
    bool Closing = false;
    bool ChildMaximized = false;
    bool RedrawLocked = false;
    std::string ChildKey;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TDovraFrameHost;
    void FormCreate(TConfigEnvironment env);
    void FormShow();
    void BuildMenus();
    void BindMainActions();
    void UpdateWindowMenu();
    // make builds the child when none shows the identity (a stand-in when empty).
    TChildForm* ShowChild(const TChildIdentity& identity, bool activate,
                          const std::function<TChildForm*()>& make = {});
    void SubWindowActivated(QMdiSubWindow* sub);
    void ChildClosing(QMdiSubWindow* sub);
    void Tile(bool rows);
    void RunIdleExit();
    TTransferSource TransferSource() const;
    TExitResult RunExit();

    std::unique_ptr<TDovraFrameHost> host_;
    std::unique_ptr<TSettingsHost> settingsHost_;
    std::unique_ptr<ISettingsDialog> settings_;
    ISettingsDialog* settingsOverride_ = nullptr;
    std::unique_ptr<IKeysDialog> keys_;
    IKeysDialog* keysOverride_ = nullptr;
    std::unique_ptr<IPlonkDialog> plonk_;
    IPlonkDialog* plonkOverride_ = nullptr;
    std::unique_ptr<ISearchWindow> search_;
    ISearchWindow* searchOverride_ = nullptr;
    std::unique_ptr<TFrameOpeners> openers_;
    std::unique_ptr<TActionRegistry> mainActions_;
    std::unique_ptr<TActionBinder> mainBinder_;
    QMdiArea* mdi_ = nullptr;
    TTaskBar* taskBar_ = nullptr;
    QMenu* mnOpen_ = nullptr;
    QMenu* mnFolders_ = nullptr;
    QMenu* mnTransfer_ = nullptr;
    QMenu* mnSpecial_ = nullptr;
    QMenu* mnWindow_ = nullptr;
    QMenu* mnHelp_ = nullptr;
    QAction* miAutoresume_ = nullptr;
    QAction* miShutDown_ = nullptr;
    QTimer* shutDownTimer_ = nullptr;
    TIdleShutDown idle_;
    TChildForm* merged_ = nullptr;
    // The secret store is asked once the window is up; until then it waits.
    TDeferredSecretBackend* secrets_ = nullptr;
    bool shown_ = false;
    bool restoring_ = false; // the windows of the last run are coming back
    bool exitDone_ = false;
    std::string lastUrl_;
};
