#pragma once
// A server's groups window: the subscribed and all-groups lists on two
// pages switched by the tab buttons, the bar below them with the tools, the
// filter box and the status line, the "&Group" menu the main window merges
// while this window is active, and the popup. Everything it shows comes from
// its model; its events go to the model as commands.
#include "frame/ActionRegistry.h"
#include "frame/GroupsWindowHost.h"
#include "frame/GroupsWindowModel.h"
#include "frame/ServerNewsrcLink.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class QWidget;
class TConnectionPool;
class TImageList;
class TMyComboBox;
class TMyListView;

class QMimeData;

// What a drag of groups out of either list carries: the names joined by ","
// under the type of ours and as plain text.
QMimeData* GroupsDragData(const std::string& Names);

class TGroupsWindow final : public QWidget, private IGroupsWindowHost {
    Q_OBJECT
public:
    // Images: the shared list images (rows, folders and the sort arrows);
    // nullptr draws the rows without them.
    TGroupsWindow(IGroupsWindowOpener& Opener, TConnectionPool& Pool, const TImageList* Images,
                  QWidget* parent = nullptr);
    ~TGroupsWindow() override;

    // Lists the profile's groups and starts the first request.
    void OpenServer(TProfile& Profile);
    // The close check of the model (articles windows, the newsrc); false
    // keeps the window open.
    bool CloseQuery();
    // Writes the newsrc now; false (with the error box) when it failed.
    bool SaveNewsrc();

    TGroupsWindowModel& Model() { return *model_; }
    const TGroupsWindowModel& Model() const { return *model_; }
    // The server's newsrc link, which the articles windows of its groups
    // reach: attached to this window's groups model until the model goes.
    void AttachNewsrcLink(TServerNewsrcLink& Link);

    // Named actions, in GroupsActions() order; keys come from the registry.
    TActionRegistry& Registry() { return *registry_; }
    const std::vector<QAction*>& Actions() const { return actions_; }
    QAction* Action(TGroupsCommand Command) const { return actions_[size_t(Command)]; }
    // The "&Group" menu, not parented: the main window shows it in its bar.
    QMenu* GroupMenu() const { return groupMenu_; }
    // The popup: the fixed items; PreparePopup puts the configured ones in
    // front before it is first shown.
    QMenu* Popup();
    std::function<void(QMenu&)> PreparePopup;
    // The main window's Save Newsrc, shown on the tool bar.
    void SetSaveNewsrcAction(QAction* Save);
    // Told when the newsrc becomes dirty or is written.
    std::function<void(bool)> OnNewsrcDirty;
    // Asked to close (Esc); without it the widget closes itself.
    std::function<void()> OnCloseRequest;

    // Colours and fonts of both lists and the status line from [Display];
    // the settings dialog calls it again when it closes.
    void ApplyListStyle();

    // Enabled, checked states and captions from the model.
    void UpdateActions();
    // UpdateActions once the event loop is back.
    void QueueActionUpdate();

    TMyListView* SubscribedList() const { return grps_; }
    TMyListView* AllList() const { return allGrps_; }
    TMyListView* CurrentList() const;
    QString StatusText() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // IGroupsWindowHost
    void SetRowCount(TGroupsTab View, int32_t Count) override;
    void RedrawRows(TGroupsTab View, int32_t First, int32_t Last) override;
    int32_t FocusedRow(TGroupsTab View) override;
    void FocusRow(TGroupsTab View, int32_t Row) override;
    bool IsSelected(TGroupsTab View, int32_t Row) override;
    void SetSelected(TGroupsTab View, int32_t Row, bool Selected) override;
    int32_t SelectedCount(TGroupsTab View) override;
    void ShowTab(TGroupsTab View) override;
    void ShowFilter(const std::string& Text, bool Active) override;
    void SetSortIndicator(TGroupsTab View, int32_t Column, bool Ascending) override;
    void ShowViewOptions(bool HideEmpty, bool ShowFolders) override;
    void ShowStatus(const std::string& Text) override;
    void SetBusyCursor(bool Busy) override;
    void NewsrcDirtyChanged(bool Dirty) override;
    void StartUpdateTimer(int32_t IntervalMs) override;
    void StopUpdateTimer() override;
    void CopyToClipboard(const std::string& Text) override;
    void CloseWindow() override;

    TMyListView* MakeList(TGroupsTab Tab);
    // The all-groups view with any growth held back shown first.
    TMyListView* ListOf(TGroupsTab View) const;
    void FlushAllRows() const;
    void Run(TGroupsCommand Command);
    void RowData(TGroupsTab Tab, struct TListItem& Item) const;
    QToolButton* ToolButton(QAction* Action);
    void FindCommand();
    void StartDrag(TMyListView& List);

    std::unique_ptr<TGroupsWindowModel> model_;
    // After the model: it detaches before the model is freed.
    std::unique_ptr<TServerNewsrcAttachment> newsrcAttachment_;
    std::unique_ptr<TActionRegistry> registry_;
    std::vector<TActionDef> defs_;
    std::vector<QAction*> actions_;
    const TImageList* images_;
    QStackedWidget* pages_ = nullptr;
    TMyListView* grps_ = nullptr;
    TMyListView* allGrps_ = nullptr;
    QToolButton* bSubs_ = nullptr;
    QToolButton* bAll_ = nullptr;
    QWidget* folderTools_ = nullptr;
    QWidget* pnFilter_ = nullptr;
    QToolButton* cbBegin_ = nullptr;
    TMyComboBox* coFilter_ = nullptr;
    QToolButton* saveNewsrc_ = nullptr;
    QLabel* pnStatus_ = nullptr;
    QTimer* updateTimer_ = nullptr;
    QMenu* groupMenu_ = nullptr;
    QMenu* popup_ = nullptr;
    bool popupPrepared_ = false;
    bool actionUpdateQueued_ = false;
    bool showingFilter_ = false;
    bool closeChecked_ = false;
    QPoint dragStart_;
    std::string findText_;
    QElapsedTimer statusPainted_;
    QTimer* rowsTimer_ = nullptr;
    mutable QElapsedTimer rowsShown_;
    mutable int32_t pendingAllRows_ = -1; // growth not shown yet
};
