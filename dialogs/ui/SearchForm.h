#pragma once
// "Search in folders": the window over TFolderSearch. A timer runs the
// search in slices of a few milliseconds, so the window and the program
// stay usable and the same button stops it; a double click on a hit opens
// the message through the main window. Made once, shown without owner and
// kept on top; closing only hides it.
#include "dialogs/FolderSearch.h"
#include "dialogs/ToolDialogs.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class TMyComboBox;
class TMyListView;
class TProgress;

class TSearchForm final : public QWidget, public ISearchWindow {
public:
    explicit TSearchForm(ISearchHost& Host, QWidget* parent = nullptr);
    ~TSearchForm() override;

    void ShowSearch() override;
    void RefreshFolders() override;

    // The commands, as the buttons and the menu run them.
    void bGoClick();
    void CheckAll(bool On);
    void InvertSelection();
    void CheckOpened();
    void OpenHit(int Row);

    const TFolderSearch& Search() const { return search_; }
    TMyComboBox* Pattern() const { return coSearch_; }
    QListWidget* Where() const { return lvWhere_; }
    TMyListView* Hits() const { return lv_; }
    QPushButton* GoButton() const { return bGo_; }
    TProgress* Gauge() const { return gauge_; }
    QCheckBox* CaseBox() const { return cbCase_; }
    QCheckBox* OneMatchBox() const { return cbOneMatch_; }
    QCheckBox* LargeBox() const { return cbLarge_; }

    // How long one slice of the search may take.
    static constexpr int kSliceMs = 15;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RunSlice();
    void ShowProgress();
    void Finished();

    ISearchHost& host_;
    TFolderSearch search_;
    TMyComboBox* coSearch_ = nullptr;
    QPushButton* bGo_ = nullptr;
    QPushButton* bClose_ = nullptr;
    QCheckBox* cbLarge_ = nullptr;
    QCheckBox* cbOneMatch_ = nullptr;
    QCheckBox* cbCase_ = nullptr;
    QListWidget* lvWhere_ = nullptr;
    QPushButton* bWhere_ = nullptr;
    QMenu* menu_ = nullptr;
    QPushButton* bRefresh_ = nullptr;
    TMyListView* lv_ = nullptr;
    QLabel* panel1_ = nullptr;
    TProgress* gauge_ = nullptr;
    QTimer* timer_ = nullptr;
    size_t shownHits_ = 0;
};
