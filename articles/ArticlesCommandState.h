#pragma once
// The command state of an articles window without its widgets: which of its
// commands are visible and enabled. UpdateMenu recomputes every enabled
// state at once from the window's facts (focus, viewer, selection, batch,
// connections, group properties); the form copies the result onto its
// actions, menu items and tool buttons.
#include "model/MailboxFormat.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class TArticlesWindowModel;

// The commands UpdateMenu decides, with the menu items and tool buttons it
// sets beside the actions.
enum class TArticlesCommand : uint8_t {
    EditSubject,  // acaEditSubject
    Queue,        // miQueue
    Decode,       // acaDecode
    Fetch,        // acaFetch
    Print,        // acaPrint
    ReConsThread, // acaReConsThread
    Parent,       // acaParent
    RefButton,    // bRef
    FollowUpItem, // miFollowUp (its visibility only)
    FollowUp,     // acaFollowUp
    Mail,         // acaMail
    FollowUpMail, // acaFollowUpMail
    Forw,         // acaForw
    Edit,         // acaEdit
    SaveAs,       // acaSaveAs
    Archive,      // acaArchive
    QArchive,     // acaQArchive
    ArchiveButton, // bArchive
    Kill,         // acaKill
    AddToScore,   // acaAddToScore
    Send,         // acaSend
    Supersede,    // acaSupersede
    Cancel,       // acaCancel
    Refresh,      // acaRefresh (set elsewhere; the folder rules read it)
    Compact,      // acaCompact
    Purge,        // acaPurge
    PurgeButton,  // bPurge
    Count_
};

// The action, menu item or button name of a command.
std::string_view ArticlesCommandName(TArticlesCommand Command);
// -1 when no command has that name (compared without regard to case).
int32_t FindArticlesCommand(std::string_view Name);

// The batch job that runs; Idle when none.
enum class TBatchRun : uint8_t { Idle, Decode, SaveEach, SaveAll, Store, Move, Copy, Send, Cancel };

enum class TPane : uint8_t { None, Hdrs, Memo };

// The storage button of a newsgroup window: its image and hint.
enum class TStorageButton : uint8_t { Headers, HeadersAndArticles, None };
int32_t StorageButtonImage(TStorageButton Button);
std::string_view StorageButtonHint(TStorageButton Button);

// Everything the enabling rules read.
struct TMenuInputs {
    TPane FocusedPane = TPane::None;
    bool Fetching = false;         // a read for the viewer is under way
    bool BodyShown = false;        // the viewer holds a whole article
    bool HeadersComplete = false;  // the viewer's header block is complete
    bool HasLastReference = false; // the viewed message has a parent
    bool OwnMessage = false;       // the viewed message is the user's own
    int32_t SelectedRows = 0;
    int32_t RowCount = 0;
    TBatchRun Batch = TBatchRun::Idle;
    bool BatchQueueEmpty = true;
    bool PrimaryBusy = false;   // held and busy
    bool SecondaryBusy = false; // held and busy
    bool CancelJobRunning = false; // a held connection runs a cancel job
    bool HasArchive = false; // the group's archive folder is named
    bool HasQueue = false;   // the group's queue folder is named
    bool IsNewsgroup = true;
    bool HasDeadSpace = false; // of the folder
    bool ArticlesEmpty = true;
    bool SaveNothing = false;  // of the cache
    bool BodiesStored = false; // of the cache
};

// The facts the model knows; the view's own (focus, selection, the viewer's
// headers, the batch) are the caller's to add.
TMenuInputs MenuInputsFromModel(const TArticlesWindowModel& Window);

struct TArticlesCommandState {
    TArticlesCommandState();
    std::array<bool, size_t(TArticlesCommand::Count_)> Enabled;
    std::array<bool, size_t(TArticlesCommand::Count_)> Visible;
    TStorageButton Storage = TStorageButton::Headers; // newsgroup windows

    bool IsEnabled(TArticlesCommand C) const { return Enabled[size_t(C)]; }
    bool IsVisible(TArticlesCommand C) const { return Visible[size_t(C)]; }
    // What the form's action shows: a hidden command never runs, even where
    // its rule (which others read) leaves it enabled.
    bool Runnable(TArticlesCommand C) const { return IsEnabled(C) && IsVisible(C); }
    void SetEnabled(TArticlesCommand C, bool Value) { Enabled[size_t(C)] = Value; }
};

// Takes a command the window kind does not offer out of the window.
void HideAction(TArticlesCommandState& State, TArticlesCommand Command);
// The actions, menu items and buttons a window of that kind takes out when
// it opens, by name; the form hides them in its action list.
std::vector<std::string_view> HiddenForKind(bool IsNewsgroup, TMailboxKind FolderKind);
// HideAction on those of them that are commands here.
void HideForKind(TArticlesCommandState& State, bool IsNewsgroup, TMailboxKind FolderKind);

// Every enabled state, in rule order. A rule that asks for its command to be
// visible keeps a hidden one disabled; the others may enable a hidden
// command, whose state later rules read (a hidden Decode still lets Save As
// follow the selection).
void UpdateMenu(const TMenuInputs& In, TArticlesCommandState& State);

// The main window's Transfer menu and the folder picker: the selection or
// the viewed article can be saved, and no batch runs.
bool CanTransfer(const TArticlesCommandState& State, TBatchRun Batch);
