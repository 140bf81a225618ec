#pragma once
// A child window of the main window as the frame sees it: what it shows,
// its own menus merged into the frame's menu bar while it is active, its
// named actions (holding their shortcuts only while it is active), its
// popup menu, and its part in the exit. Until the real groups, folders and
// articles windows stand here, this form shows its kind and caption.
#include "frame/ActionRegistry.h"
#include "frame/ChildIdentity.h"
#include "frame/ExitSequence.h"
#include "shell/ActionBinder.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class TArticle;
struct TFolderInfo;
class TBag;

// A window form shown inside a child: its widget fills the child, its
// actions (one per registry entry, in order) take their keys as the child's,
// its menus are merged while the child is active, and its checks take part
// in closing it and in the exit.
struct TChildContent {
    QWidget* Widget = nullptr;
    TActionRegistry* Registry = nullptr;
    std::vector<QAction*> Actions;
    std::vector<QMenu*> Menus;             // owned by the window
    std::function<QMenu*()> Popup;         // the window's popup
    std::function<bool()> QueryClose;      // before the child closes; false keeps it
    std::function<bool()> SaveNewsrc;      // groups windows
    std::function<bool()> CanTransfer;     // articles windows
    std::function<void(const TFolderInfo&, bool)> ArchiveTo; // articles windows: copy or move there
};

class TChildForm : public QWidget, public IExitChild {
    Q_OBJECT
public:
    // A stand-in that shows its kind and caption.
    TChildForm(const TChildIdentity& identity, const TActionBinder& mainActions, QWidget* parent = nullptr);
    // A real window's form inside the child.
    TChildForm(const TChildIdentity& identity, const TActionBinder& mainActions, TChildContent content,
               QWidget* parent = nullptr);
    ~TChildForm() override;

    const TChildIdentity& Identity() const { return identity_; }
    // Made when first asked for: only the active child shows its menus.
    const std::vector<QMenu*>& Menus();
    const TActionBinder& Actions() const { return *binder_; }
    QMenu* Popup();

    // Its own actions and the frame's take their keys from the bags; on
    // deactivation its own give theirs up.
    void Activated();
    void Deactivated();

    // What an articles window offers the Transfer menu; a stand-in window
    // has no selection to move.
    bool CanTransfer() const { return content_.CanTransfer && content_.CanTransfer(); }
    bool QueueEnabled() const { return false; }
    void ArchiveTo(const TFolderInfo& Folder, bool Copy)
    {
        if (content_.ArchiveTo)
            content_.ArchiveTo(Folder, Copy);
    }
    // The open mode an articles window of a newsgroup was started in.
    uint8_t OpenMode = 0;

    // A message was appended to the folder this window shows.
    void MessageAppended(const TArticle& Record);
    int AppendedCount() const { return appended_; }

    // The window form inside, nullptr for a stand-in.
    QWidget* Content() const { return content_.Widget; }
    // The window's own close check, run once before the child closes;
    // false keeps it open.
    bool CloseCheck();

    // The exit's calls.
    TChildKind Kind() const override { return identity_.Kind; }
    std::string Caption() const override;
    bool QueryClose() override;
    bool SaveNewsrc() override;
    void Close() override;

    // What the exit asks, for the windows that stand in for real ones.
    bool RefuseClose = false;
    bool FailNewsrc = false;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TBag* KeysBag() const;
    void MakeMenus();
    QMenu* AddMenu(const char* title, std::initializer_list<const char*> actions);

    TChildIdentity identity_;
    const TActionBinder& main_;
    TChildContent content_;
    std::unique_ptr<TActionRegistry> ownRegistry_;
    TActionRegistry* registry_ = nullptr;
    std::unique_ptr<TActionBinder> binder_;
    std::vector<QMenu*> menus_;
    bool menusMade_ = false;
    bool closeChecked_ = false;
    QMenu* popup_ = nullptr;
    QLabel* label_ = nullptr;
    int appended_ = 0;
};
