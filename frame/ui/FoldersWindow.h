#pragma once
// The folders window: the folder registry as a list (Outbox and Sent first),
// the "&Organize" menu the main window merges while it is active, and the
// commands of its model. Enter or a double-click opens the folder.
#include "frame/ActionRegistry.h"
#include "frame/FoldersWindowModel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TImageList;
class TMyListView;

class TFoldersWindow final : public QWidget, private IFoldersWindowHost {
    Q_OBJECT
public:
    TFoldersWindow(TStringObjects<TFolderInfo>& Folders, IFoldersWindowOpener& Opener,
                   const TImageList* Images, QWidget* parent = nullptr);
    ~TFoldersWindow() override;

    // The registry changed: the rows follow.
    void RefreshList();
    // Saves the column layout; never refuses.
    bool CloseQuery();

    TFoldersWindowModel& Model() { return model_; }
    TActionRegistry& Registry() { return *registry_; }
    const std::vector<QAction*>& Actions() const { return actions_; }
    QAction* Action(TFoldersCommand Command) const { return actions_[size_t(Command)]; }
    // The "&Organize" menu, not parented: the main window shows it.
    QMenu* OrganizeMenu() const { return organize_; }
    TMyListView* List() const { return lv_; }
    // The file dialog of Change File; tests put their own here.
    std::function<bool(const std::string& Start, std::string& Chosen)> OnChooseMailbox;
    // Asked to close (Esc); without it the widget closes itself.
    std::function<void()> OnCloseRequest;

    // Colour and font of the list from [Display], as the groups lists.
    void ApplyListStyle();

    // Enabled states from the model.
    void UpdateActions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // IFoldersWindowHost
    void SetRowCount(int32_t Count) override;
    int32_t FocusedRow() override;
    void FocusRow(int32_t Row) override;
    int32_t SelectedCount() override;
    bool ChooseMailbox(const std::string& Start, std::string& Chosen) override;

    TFoldersWindowModel model_;
    std::unique_ptr<TActionRegistry> registry_;
    std::vector<QAction*> actions_;
    TMyListView* lv_ = nullptr;
    QMenu* organize_ = nullptr;
    bool layoutLoaded_ = false;
};
