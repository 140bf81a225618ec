#pragma once
// What the articles window's model asks of the window around it, beyond
// what the header lists ask: the gauge and the command states, the main
// window's check marks, the viewer, the batch and the dialogs. The window
// implements every call; tests fake it.
#include "articles/ArticleListHost.h"
#include "model/BitSet.h"
#include "model/GroupRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TNNTP;
enum TNNTPJob : uint8_t;

// What the range dialog does with its first number.
enum class TRangeMode : uint8_t {
    MarkAndLoad, // the numbers before it read, the headers from it loaded
    LoadOnly,    // the headers from it loaded, the marks as they are
    MarkOnly,    // the numbers before it read, nothing loaded
    None,        // the statistics only
};

// What the statistics and download range dialog shows and gives back.
struct TStatsFormData {
    std::string Caption; // "Statistics" or "Set number of headers to download"
    int32_t Min = 0;      // the group's first number
    int32_t Max = 0;      // its last
    int32_t Estimate = 0; // the server's article count
    int32_t Position = 0; // in and out: the first number to download
    TRangeMode Option = TRangeMode::None; // in and out
    // Killed, total, unread, multipart sets and complete sets, over all
    // articles and over the filtered view.
    std::string AllFigures[5];
    std::string FilterFigures[5];
    // The bars: numbers present, read and killed, bit 0 the group's first
    // number; the form's "Clear" clears Killed. None: no bars.
    const TBitSet* PresentSet = nullptr;
    const TBitSet* ReadSet = nullptr;
    TBitSet* KilledSet = nullptr;
};

class IArticlesWindowHost : public IArticleListHost {
public:
    // The gauge from a connection's progress: text, maximum and position.
    virtual void ShowProgressBar(std::string_view Text, int32_t Max, int32_t Position) = 0;
    // Gauge text empty, position 0, maximum 1.
    virtual void ClearGauge() = 0;
    // Refresh, pattern search and thread reconstruction commands.
    virtual void EnableServerActions(bool Enable) = 0;
    virtual void SetStopEnabled(bool Enable) = 0;
    // Redraws the article's row and its thread's row.
    virtual void RefreshNode(TNode* Node) = 0;

    // The main window's checks, as they stand now (the settings only give
    // their state at start-up).
    virtual bool AutoResumeChecked() = 0;
    virtual bool EnableScoringChecked() = 0;
    virtual bool HardKillChecked() = 0;

    // The automatic resume countdown: the one-second timer.
    virtual void StartReconTimer() = 0;
    virtual void StopReconTimer() = 0;
    // The countdown reached its end for a read, a reference or a batch.
    virtual void ResumeRead(TNode* Node) = 0;
    virtual void ResumeReference(const std::string& MessageId) = 0;
    virtual void ResumeBatch() = 0;

    // The layout side of the group's properties (split, full screen,
    // columns); the model takes the sort, expansion and action lists.
    virtual void ApplyGroupProperties(const TGrpProp& Props) = 0;
    // Runs an action list (names of commands, "!" for once only).
    virtual void RunAutoexecList(std::string& List) = 0;
    // The window is to close (a catch-up or a plain close); the window asks
    // its own questions and calls the model's Close.
    virtual void CloseWindow() = 0;
    // The pattern search command, for the open mode that runs one first.
    virtual void ExecutePatternSearch() = 0;
    // The statistics and download range dialog; true for OK.
    virtual bool RunStatsForm(TStatsFormData& Data) = 0;
    // After the cache save of a closing window: open the next group (when
    // the setting and a catch-up ask for it), else recount this one.
    virtual void GroupLeft(bool OpenNext) = 0;

    // The viewer: the greeting of a new connection when no article is
    // shown; prepared for the text of a read job.
    virtual void ShowBanner(std::string_view Banner) = 0;
    virtual void StartArticle() = 0;
    // The viewer had the focus (the mark commands work on the shown article).
    virtual bool ViewerFocused() = 0;
    virtual void GotoNextUnread() = 0;
    // Selected rows of the list, top down.
    virtual std::vector<int32_t> SelectedRows() = 0;
    // A drag over the Q or Score column is under way.
    virtual bool Dragging() = 0;

    // Jobs of other kinds than the header download: their data, and the
    // ends the viewer and the batch handle.
    virtual void JobData(TNNTP& Conn) = 0;
    // A read job (article, reference, header) found its article missing
    // (423, 430); the connection was released.
    virtual void ArticleMissing(TNNTPJob Job, int32_t Code) = 0;
    // A batch job found its article missing; the batch goes on.
    virtual void BatchArticleMissing(TNNTP& Conn) = 0;
    // A read job's connection broke: the viewer's open part output goes.
    virtual void ReadJobBroken() = 0;
    // A batch job's connection broke: the batch stops, and keeps its mode
    // for the resume when KeepMode.
    virtual void BatchBroken(bool KeepMode) = 0;
    // The read ends of a job release clear the viewer's fetching state.
    virtual void FetchingDone() = 0;
};
