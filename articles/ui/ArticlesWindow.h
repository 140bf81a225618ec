#pragma once
// The articles window of one newsgroup or folder: the header list above (or
// beside) the viewer pane, the status bar with the counts, the transfer
// figures, the filter box, the tool buttons and the gauge, and the four
// menus the main window merges while it is active. Everything it shows
// comes from its model; its events go to the model as commands.
#include "articles/ArticlesCommandState.h"
#include "articles/ArticlesWindowHost.h"
#include "articles/ArticlesWindowModel.h"
#include "articles/Batch.h"
#include "articles/FolderActions.h"
#include "articles/RowPresentation.h"
#include "composer/ComposeRequest.h"
#include "frame/ActionRegistry.h"
#include "frame/ArticlesChild.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class IArticlesDialogs;
class TArticlesWindowBatch;
class IWindowOpener;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QHBoxLayout;
class QTimer;
class QToolButton;
class TAdvSplitter;
class TArticleReader;
class TArticleView;
class TArticleViewer;
class THistory;
struct TLink;
enum class TGotoAction : uint8_t;
class TImageList;
class TMyComboBox;
class TMyListView;
class TMyRichEdit;
class TProgress;

struct TXPatFormData;

class TArticlesWindow final : public QWidget, private IArticlesWindowHost, public IArticlesChild {
    Q_OBJECT
public:
    // Images: the shared list images; nullptr draws the rows without them.
    // Opener (may be nullptr) opens composers.
    TArticlesWindow(IArticlesDialogs& Dialogs, IWindowOpener* Opener, const TImageList* Images,
                    QWidget* parent = nullptr);
    ~TArticlesWindow() override;

    // Opens a newsgroup of Profile (Group is the groups window's record) or
    // a folder, and starts the first load.
    void doConnect(IServerNewsrc* Newsrc, TProfile& Profile, TGrpInfo& Group, TOpenMode Mode);
    void doOpen(const TFolderInfo& Info);
    // The close questions, then the saving part of the close and the
    // layout; false keeps the window open.
    bool FormCloseQuery();

    TArticlesWindowModel& Model() { return *model_; }
    const TArticlesWindowModel& Model() const { return *model_; }

    // Named actions in ArticlesActionDefs() order; keys come from the registry.
    TActionRegistry& Registry() { return *registry_; }
    const std::vector<QAction*>& Actions() const { return actions_; }
    // nullptr for an unknown name.
    QAction* Action(std::string_view Name) const;
    // "&Group", "&Article", "&View", "Fi&lter": not parented, shown by the
    // main window in its bar while this window is active.
    const std::vector<QMenu*>& Menus() const { return menus_; }
    // The list's popup; PreparePopup fills it from [Popups] when first shown.
    QMenu* Popup();
    std::function<void(QMenu&)> PreparePopup;
    // The viewer's popup: "&Copy" and "Copy &All", with the configured
    // items put in front by PrepareViewerPopup when first shown.
    QMenu* ViewerPopup();
    std::function<void(QMenu&)> PrepareViewerPopup;

    // What the main window tells and is told.
    std::function<void()> OnCloseRequest;  // the window is to close
    std::function<void(bool)> OnGroupLeft; // after a newsgroup's close
    std::function<bool()> FrameClosing;    // the program is closing
    std::function<bool()> GroupsClosing;   // the groups window is closing
    std::function<void()> OnClosingRefused; // a refused close clears the closing flags
    // The main window's checks; without them scoring is on, and hard kill
    // and the automatic resume follow the settings.
    std::function<bool()> EnableScoring, HardKill, AutoResume;
    // The main window's action of that name (the action lists look there
    // after the window's own); nullptr when none.
    std::function<QAction*(const std::string&)> FindMainAction;
    // The selection or the viewed article can go to a folder (the Transfer menu).
    bool CanTransfer();

    // Enabled, visible and checked states from the window's facts.
    void UpdateActions();
    void ApplyFontsAndColors();
    // The stored split once, at the first resize.
    void FormResize();

    // ---- what tests and the shell read
    TMyListView* Hdrs() const { return hdrs_; }
    TAdvSplitter* Splitter() const { return splitter_; }
    TProgress* Gauge() const { return gauge_; }
    QWidget* ViewerPane() const { return viewerPane_; }
    TMyRichEdit* Memo() const { return memo_; }
    TPane LastPane() const { return lastPane_; }
    QLabel* Panel1() const { return panel1_; }
    QLabel* Panel2() const { return panel2_; }
    QLabel* TitlePanel() const { return pnTitle_; }
    TMyComboBox* FilterBox() const { return coFilter_; }
    QWidget* CellLabel() const { return hintWindow_; }
    const TArticlesCommandState& CommandState() const { return commandState_; }
    // The window title as shown (with "[*]" as it stands).
    QString Caption() const;
    int32_t SplitterRatio() const { return splitterRatio_; }
    bool RowsChanging() const { return rowsChanging_; }
    // Puts the viewer of the reading code in place of the plain one.
    void SetViewer(QWidget* Viewer);
    // ---- the batch (ArticlesWindowBatch.cpp)
    TBatch& Batch();
    const TBatch& Batch() const;
    TArticlesWindowBatch& BatchSide() { return *batch_; }
    // The main window's Transfer menu and the archive actions: the viewed
    // article, the queue as a move or copy run, or the Q-Archive loop.
    void ArchiveTo(const TFolderInfo& Target, bool Copy);
    // Save As: the queue (filled from the selection) saved into one file
    // (All) or one file per article in the folder Path.
    bool SaveQueue(const std::string& Path, bool All, bool Append);
    // Told before article records are freed (the viewer's history).
    void RecordsAboutToBeFreed(const std::vector<TArticle*>& Records);

    // The text above the viewer (ShowTitle).
    void ShowTitle(std::string_view Text, const TArticle* Article, const THeaders* Headers);

    // The painter of one row (bound to the list).
    void HdrsDrawItem(int Item, const QRect& Rect, unsigned State);

    // ---- IArticlesChild: what the main window's commands ask
    void SaveReadState() override;
    void ReselectScores() override;
    void ReApplyScores() override;
    void ShowSearchHit(int64_t Offset, int32_t Pos, int32_t Len) override;
    // "XPAT Search": the dialog with the last score and range; they are kept
    // for the next time. True on OK with a pattern.
    bool AskXPatSearch(TXPatFormData& Data);
    // ---- reading (ArticlesWindowReading.cpp)
    TArticleViewer* ArticleViewer() const;
    TArticleView& View();
    TArticleReader& Reader();
    THistory& History();
    // Shows the article of a row in the viewer (Enter, Space, a double click).
    bool ReadRow(int32_t Row);
    // news: and nntp: links of the viewer; the shell hands them to its URL handler.
    std::function<void(const std::string&)> OnNewsUrl;
    // The Find pattern; without it the window's own find dialog asks.
    std::function<bool(std::string& Pattern)> AskFindPattern;
    // The XPAT dialog of the shell: called when a pattern search is to
    // start; it runs StartPatternSearch with the dialog's data.
    std::function<void()> OnPatternSearch;
    bool StartPatternSearch(std::string_view Header, std::string_view Range, std::string_view Pattern,
                            bool CaseSensitive, int32_t Score);
    // Records about to be freed (Delete Duplicates, a reload): nothing keeps
    // pointing at them. Null: every record goes.
    void ForgetRecords(const std::unordered_set<const TNode*>* Freed);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // IArticleListHost
    void RowsAboutToChange() override;
    void RowsChanged() override;
    void SetItemCount(int32_t Count, bool KeepScroll) override;
    void SetSortIndicator(int32_t Column, TSortIndicator Indicator) override;
    void RedrawRows(int32_t First, int32_t Last) override;
    void FocusRow(int32_t Row) override;
    int32_t FocusedRow() override;
    int32_t VisibleRowCount() override;
    void SetGauge(std::string_view Text, int32_t Position) override;
    void ShowPanel1(std::string_view Text) override;
    void ShowPanel2(std::string_view Text) override;
    void ShowStats() override;
    void UpdateMenu() override;
    void ThreadedChanged(bool Threaded) override;
    void AllExpandedChanged(bool AllExpanded) override;
    void FilterStateChanged() override;
    void SetFilterBoxText(std::string_view Text) override;
    void FilterBoxEntered(bool Threaded) override;
    bool GotoArticle(TGotoKind Kind) override;
    void ScrollToArt(TArticle* Article) override;
    void CheckAutoCollapse(TNode* Node) override;
    TArticle* ReconstructTarget() override;
    bool ReconstructingThread() override;
    void ClearReconstructMark() override;
    const TArticle* BatchCurrentArticle() override;
    TFilterDialogResult RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled,
                                        bool CumulativeEnabled) override;
    // IArticlesWindowHost
    void ShowProgressBar(std::string_view Text, int32_t Max, int32_t Position) override;
    void ClearGauge() override;
    void EnableServerActions(bool Enable) override;
    void SetStopEnabled(bool Enable) override;
    void RefreshNode(TNode* Node) override;
    bool AutoResumeChecked() override;
    bool EnableScoringChecked() override;
    bool HardKillChecked() override;
    void StartReconTimer() override;
    void StopReconTimer() override;
    void ResumeRead(TNode* Node) override;
    void ResumeReference(const std::string& MessageId) override;
    void ResumeBatch() override;
    void ApplyGroupProperties(const TGrpProp& Props) override;
    void RunAutoexecList(std::string& List) override;
    void CloseWindow() override;
    void ExecutePatternSearch() override;
    bool RunStatsForm(TStatsFormData& Data) override;
    void GroupLeft(bool OpenNext) override;
    void ShowBanner(std::string_view Banner) override;
    void StartArticle() override;
    bool ViewerFocused() override;
    void GotoNextUnread() override;
    std::vector<int32_t> SelectedRows() override;
    bool Dragging() override;
    void JobData(TNNTP& Conn) override;
    void ArticleMissing(TNNTPJob Job, int32_t Code) override;
    void BatchArticleMissing(TNNTP& Conn) override;
    void ReadJobBroken() override;
    void BatchBroken(bool KeepMode) override;
    void FetchingDone() override;

    void MakeActions();
    void MakeLayout();
    void MakeMenus();
    void BindCommands();
    void Bind(std::string_view Name, std::function<void()> Command);
    void Run(size_t Index);
    void HideForWindowKind();
    void Opened();
    TRowContext RowContext() const;
    void HdrsData(struct TListItem& Item);
    // Keys the form sees before its controls; true when used up.
    bool FormKeyDown(QKeyEvent* Key);
    bool KeypadKey(int Digit, Qt::KeyboardModifiers Mods);
    void EscapePressed();
    void HdrsMouseMove(const QPoint& Pos);
    void ShowItemLabel(int32_t Row, int32_t Column);
    void HideItemLabel();
    void acvFSExecute();
    void acvSplitAlignExecute();
    void acvToggleWidthExecute();
    void acvSwitchViewExecute();
    void acvFilterBoxExecute();
    void acaEditSubjectExecute();
    void acaKillExecute();
    // ---- posting, the score rule, the pattern search and the storage options
    void BindPostingCommands();
    void acadoPosting(const char* Action);
    void FollowUp(TPostingAction Action);
    void acaEditExecute();
    void QueuedMessageSaved(const TArticle& Source, bool Reload);
    void acaAddToScoreExecute();
    void acaStorageExecute();
    // The article of the focused pane: the focused row's (a thread's first
    // member) in the list, else the viewed one.
    TArticle* FocusedArticle() const;
    // The whole text of Article: the text the viewer shows for it, else its
    // stored text, else its header lines only.
    std::string PostingText(const TArticle& Article, bool& HeadersShown) const;
    // The raw text the viewer shows for the viewed article (a search hit);
    // false when it shows none.
    bool ShownRawText(std::string& Text) const;
    bool ShowsRawText() const;
    // The viewer's selected text as bytes, CR LF line ends.
    std::string ViewerSelection() const;
    // Selects Len characters of the viewer's text from Start (0-based).
    void SelectViewerText(int32_t Start, int32_t Len);
    // Own-message input of the command state.
    void PostingInputs(TMenuInputs& In) const;
    bool ListPaneShown() const;
    bool ViewerPaneShown() const;
    void SaveLayout();
    void QueueActionUpdate();
    // Shows a growth of the list held back during a download.
    void FlushGrowth();

    // ---- the batch (ArticlesWindowBatch.cpp)
    friend class TArticlesWindowBatch;
    void MakeBatch();
    TBatchRun BatchRun() const;
    void BatchMenuInputs(TMenuInputs& In) const;
    void BatchActionStates();
    std::vector<TBatch::TSelectedRow> SelectedQueueRows();
    std::vector<TArticle*> SelectedArticles();
    void ToggleSelect();
    void FillQueueFromSelection();
    void StartBatchRun(TBatchMode Mode);
    void acaDecodeExecute(bool Store);
    void acaSendExecute();
    void acaCancelExecute();
    // While a run of another kind goes on: the viewed article alone, from
    // the viewer's or the cache's header lines.
    void SingleCancel();
    void StartCancel(TNNTP& Conn, const std::string& Message, const std::string& Subject);
    void acaArchiveExecute(bool Queue);
    void acaPurgeExecute(bool CloseAfter = false);
    // The tool buttons of the folder and storage commands, and the
    // storage popup of a newsgroup's cache.
    void MakeStoreButtons(QWidget* Bar, QHBoxLayout* Row);
    void StoreButtonStates();
    void bArchiveClick(Qt::KeyboardModifiers Modifiers);
    void poStoragePopup();
    void moStorageClick(TStorageItem Item);
    void acaCompactExecute();
    void acaDeleteDupsExecute();
    std::vector<TArticle*> AllRecords() const;
    // After a folder's list was loaded: the queue from the stored positions.
    void FolderLoaded();
    void ReloadFolder();
    const TFolderInfo* FolderNamed(const std::string& Name) const;
    void bStopClick();
    void ShowProgressClick();
    void ShowBatchStats();
    void RestoreCaption();
    void CancelPendingResume();
    void BatchJobData(TNNTP& Conn);
    // The Q column's press and drag; true when the event is used up.
    bool QColumnMouse(QEvent* Event);

    IArticlesDialogs& dialogs_;
    IWindowOpener* opener_;
    const TImageList* images_;
    std::unique_ptr<TArticlesWindowModel> model_;
    std::unique_ptr<TActionRegistry> registry_;
    std::vector<TActionDef> defs_;
    std::vector<QAction*> actions_;
    std::vector<std::function<void()>> commands_;
    std::vector<bool> hidden_; // taken out for the window's kind
    TArticlesCommandState commandState_;

    TAdvSplitter* splitter_ = nullptr;
    TMyListView* hdrs_ = nullptr;
    QWidget* viewerPane_ = nullptr;
    QLabel* pnTitle_ = nullptr;
    TMyRichEdit* memo_ = nullptr;
    QWidget* viewer_ = nullptr; // memo_ or the reading code's viewer
    // The list or the viewer, whichever last had the focus: the menu bar
    // takes the focus while it is worked by keys, and the commands still
    // act on the pane the user was in.
    TPane lastPane_ = TPane::None;
    QMetaObject::Connection focusWatch_;
    void FocusMoved(QWidget* Now);
    QLabel* panel1_ = nullptr;
    QLabel* panel2_ = nullptr;
    QWidget* pnFilter_ = nullptr;
    TMyComboBox* coFilter_ = nullptr;
    QCheckBox* bThreaded_ = nullptr;
    QToolButton* bStop_ = nullptr;
    QToolButton* bArchive_ = nullptr;
    QToolButton* bStorage_ = nullptr;
    QToolButton* bPurge_ = nullptr;
    QMenu* poStorage_ = nullptr;
    TProgress* gauge_ = nullptr;
    QLabel* hintWindow_ = nullptr;
    QTimer* hintTimer_ = nullptr;
    QTimer* hintOffTimer_ = nullptr;
    QTimer* reconTimer_ = nullptr;
    QTimer* rowsTimer_ = nullptr;
    QElapsedTimer rowsShown_, gaugePainted_;
    int32_t grownCount_ = -1; // a growth not shown yet
    std::vector<QMenu*> menus_;
    QMenu* popup_ = nullptr;
    bool popupPrepared_ = false;
    QMenu* viewerPopup_ = nullptr;
    bool viewerPopupPrepared_ = false;

    bool rowsChanging_ = false;
    bool gotoNothing_ = false; // the next goto is known to find nothing
    int32_t pendingCount_ = -1; // a count given while the rows changed
    bool pendingKeepScroll_ = true;
    bool settingFilterText_ = false;
    bool closeChecked_ = false;
    bool actionUpdateQueued_ = false;
    bool resizeAttached_ = true;
    bool opened_ = false;
    std::string shownRaw_, shownRawId_; // the raw text shown for a search hit, and its article's id
    std::string xpatRange_ = "1-";      // the range last entered in the XPAT dialog
    int32_t splitterRatio_ = -1;
    int32_t splitterTag_ = -1;
    int32_t savedSubjectWidth_ = -1; // before Change Subject Width
    int32_t hintRow_ = -1, hintColumn_ = -1;
    QPoint hintCursor_;
    std::string columnLayout_;
    QFont readFont_;
    QColor readColor_; // invalid: the list's

    std::unique_ptr<TArticlesWindowBatch> batch_;
    QString normalCaption_; // while the transfer figures stand in the caption
    bool qDragging_ = false, qDragValue_ = false;
    int32_t qDragRow_ = -1;
    bool dupsDeleted_ = false; // until the list is loaded again
    bool reloadAfterRun_ = false; // a composer saved a queued message during a run
    // The reading half (ArticlesWindowReading.cpp); goes before the model.
    class TReading;
    struct TReadingDeleter {
        void operator()(TReading* R) const;
    };
    std::unique_ptr<TReading, TReadingDeleter> reading_;
    void MakeReading();
    bool HdrsKeyDown(QKeyEvent* Key);
    void Goto(TGotoAction Action);
    void OpenLink(const TLink& Link);
    void FindExecute(bool Again);
    void SaveOrPrint(bool Print);
    // What the command state takes from the viewer.
    void ReadingMenuInputs(TMenuInputs& In) const;
    // The viewed article's raw text as the viewer took it in whole; false
    // while it is not all there or went past the cap.
    bool ViewedRawText(std::string& Text) const;
};
