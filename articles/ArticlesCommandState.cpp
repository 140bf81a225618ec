/*
 * Works out which commands of an articles window are visible and enabled, from plain facts and
 * without touching a widget. A new state starts with everything on; HideForKind then switches off
 * what this kind of window lacks, and UpdateMenu recomputes the enabled flags from its inputs.
 * MenuInputsFromModel fills part of those inputs and the caller adds the rest. UpdateMenu reads
 * the visible flags but does not change them, so hiding has to come before the first update.
 */
#include "articles/ArticlesCommandState.h"

#include "articles/ArticlesWindowModel.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "net/NNTP.h"

#include <strings.h>

namespace {

using C = TArticlesCommand;

// Indexed by the enum's value, so the order must match TArticlesCommand: "miQueue" at index 1 is
// Queue.
constexpr std::string_view kNames[] = {
    "acaEditSubject", "miQueue",   "acaDecode",   "acaFetch",       "acaPrint",
    "acaReConsThread", "acaParent", "bRef",       "miFollowUp",     "acaFollowUp",
    "acaMail",        "acaFollowUpMail", "acaForw", "acaEdit",      "acaSaveAs",
    "acaArchive",     "acaQArchive", "bArchive",  "acaKill",        "acaAddToScore",
    "acaSend",        "acaSupersede", "acaCancel", "acaRefresh",    "acaCompact",
    "acaPurge",       "bPurge",
};
// Catches a missing or surplus name at compile time, but not two names that are swapped.
static_assert(std::size(kNames) == size_t(C::Count_));

// Lengths are compared first because strncasecmp looks at a.size() characters only; without that
// test "acaEdit" would match "acaEditSubject".
bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

// Count_ is not a valid argument: it would index one past the last name.
std::string_view ArticlesCommandName(TArticlesCommand Command)
{
    return kNames[size_t(Command)];
}

int32_t FindArticlesCommand(std::string_view Name)
{
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (SameText(kNames[i], Name))
            return int32_t(i);
    return -1;
}

// Headers leaves the switch for the shared return, so a value outside the enum gets image 8 too.
int32_t StorageButtonImage(TStorageButton Button)
{
    switch (Button) {
    case TStorageButton::None: return 9;
    case TStorageButton::HeadersAndArticles: return 7;
    case TStorageButton::Headers: break;
    }
    return 8;
}

std::string_view StorageButtonHint(TStorageButton Button)
{
    switch (Button) {
    case TStorageButton::None: return "Storage: none";
    case TStorageButton::HeadersAndArticles: return "Storage: headers and articles";
    case TStorageButton::Headers: break;
    }
    return "Storage: headers";
}

// The arrays have no initializers of their own, so without these fills their flags would be
// indeterminate.
TArticlesCommandState::TArticlesCommandState()
{
    Enabled.fill(true);
    Visible.fill(true);
}

// Clearing Enabled as well matters to rules that read only that flag. UpdateMenu may still enable
// the command again where its rule does not ask for visibility.
void HideAction(TArticlesCommandState& State, TArticlesCommand Command)
{
    State.Visible[size_t(Command)] = false;
    State.Enabled[size_t(Command)] = false;
}

// FolderKind is ignored for a newsgroup. The names view string literals, so they outlive the
// vector. For mkSent the result holds the reply commands, acaSend, bStop and acaFetch, but not
// acaEdit.
std::vector<std::string_view> HiddenForKind(bool IsNewsgroup, TMailboxKind FolderKind)
{
    std::vector<std::string_view> names = {"acvAutoBrowse", "miAutoBrowse"};
    auto add = [&names](std::initializer_list<std::string_view> list) { names.insert(names.end(), list); };
    if (IsNewsgroup) {
        add({"acaEdit", "acaSend", "acaCompact", "acaPurge", "acaDeleteDups", "bPurge"});
        return names;
    }
    add({"acaXPAT", "acaPost", "acaMarkKeep", "acaMarkUnkeep", "acaMarkHiScore", "acaMark0Score",
         "acaToggleScore", "acaArchive", "acaQArchive", "acaStorage", "acaCatchUp", "acaCatchUpNoKeep",
         "acaCatchUpKillXPost", "acaCatchUpPurge", "acaParent", "acaReConsThread", "acaCancel",
         "acaSupersede", "acaRefreshEx", "acvStatsForm", "acvShowNew", "acvShowThNew",
         "acvShowThGt0Score", "bArchive", "bRef", "bStorage", "mnShowScores", "mnCatchUp"});
    // Outbox and Sent keep acaEdit and lose the reply commands; the other folder kinds do the
    // reverse.
    if (FolderKind == mkOutbox || FolderKind == mkSent)
        add({"acaFollowUp", "miFollowUp", "acaFollowUpMail", "acaForw", "acaMail", "acaDecode",
             "acvAttachments", "miQueueSeparator"});
    else
        add({"acaEdit"});
    if (FolderKind != mkOutbox)
        add({"acaSend"});
    if (FolderKind != mkOutbox && FolderKind != mkQueue)
        add({"bStop"});
    if (FolderKind != mkQueue)
        add({"acvShowCached", "acaFetch", "mnOverrideServer"});
    return names;
}

// Many of the names, such as "acvAutoBrowse", are not commands here; the lookup gives -1 for them
// and they are skipped.
void HideForKind(TArticlesCommandState& State, bool IsNewsgroup, TMailboxKind FolderKind)
{
    for (std::string_view name : HiddenForKind(IsNewsgroup, FolderKind))
        if (const int32_t i = FindArticlesCommand(name); i >= 0)
            HideAction(State, TArticlesCommand(i));
}

// Rules read flags that earlier rules have just written, so a rule moved above one it reads would
// see the previous run's value. With the list focused, three rows selected, no batch and a slot
// not busy, Queue turns on, then Decode, then SaveAs, while EditSubject stays off because it needs
// exactly one row.
void UpdateMenu(const TMenuInputs& In, TArticlesCommandState& S)
{
    auto on = [&S](C c) { return S.IsEnabled(c); };
    auto vis = [&S](C c) { return S.IsVisible(c); };
    auto set = [&S](C c, bool v) { S.SetEnabled(c, v); };

    const bool v = !In.Fetching && In.FocusedPane == TPane::Memo && In.HeadersComplete;
    const bool vb = v && In.BodyShown;
    const bool listFocused = In.FocusedPane == TPane::Hdrs;
    const bool l1 = listFocused && In.SelectedRows == 1;
    const bool ls = listFocused && In.SelectedRows >= 1;
    const bool idle = In.Batch == TBatchRun::Idle;
    // One busy connection still leaves room for a transfer; only two busy ones block it. An empty
    // slot counts as not busy.
    const bool free = idle && !(In.PrimaryBusy && In.SecondaryBusy);

    set(C::EditSubject, l1);
    set(C::Queue, ls);
    set(C::Decode, free && (!In.BatchQueueEmpty || on(C::Queue)));
    set(C::Fetch, vis(C::Fetch) && on(C::Decode));
    set(C::Print, vb);
    set(C::ReConsThread, vis(C::ReConsThread) && (v || l1));
    set(C::Parent, vis(C::Parent) && v && In.HasLastReference);
    set(C::RefButton, on(C::ReConsThread) || on(C::Parent));
    // The visibility of miFollowUp decides for all four reply commands, so hiding that one item
    // disables them together.
    const bool followUp = vis(C::FollowUpItem) && v;
    for (C c : {C::FollowUp, C::Mail, C::FollowUpMail, C::Forw})
        set(c, followUp);
    set(C::Edit, vis(C::Edit) && idle && (vb || l1));
    set(C::SaveAs, vb || on(C::Decode));
    set(C::Archive, vis(C::Archive) && (vb || on(C::Decode)) && In.HasArchive);
    set(C::QArchive, vis(C::QArchive) && on(C::Queue) && In.HasQueue);
    set(C::ArchiveButton, on(C::Archive) || on(C::QArchive));
    set(C::Kill, v || l1);
    set(C::AddToScore, v || l1);
    set(C::Send, vis(C::Send) && In.RowCount > 0);
    set(C::Supersede, vis(C::Supersede) && v && In.OwnMessage);
    set(C::Cancel, vis(C::Cancel) && ((!In.CancelJobRunning && on(C::Decode)) ||
                                      (In.Batch != TBatchRun::Cancel && on(C::Supersede))));

    // A newsgroup window skips these three, so their flags stay as HideForKind left them.
    if (!In.IsNewsgroup) {
        set(C::Compact, on(C::Refresh) && In.HasDeadSpace);
        set(C::Purge, on(C::Refresh) && !In.ArticlesEmpty);
        set(C::PurgeButton, on(C::Purge));
    } else {
        // SaveNothing wins over BodiesStored: with both true the button shows None.
        S.Storage = In.SaveNothing    ? TStorageButton::None
                    : In.BodiesStored ? TStorageButton::HeadersAndArticles
                                      : TStorageButton::Headers;
    }
}

// A shown article keeps SaveAs enabled even while a batch runs, so the batch has to be tested
// separately. The answer is as fresh as the last UpdateMenu.
bool CanTransfer(const TArticlesCommandState& State, TBatchRun Batch)
{
    return State.IsEnabled(C::SaveAs) && Batch == TBatchRun::Idle;
}

TMenuInputs MenuInputsFromModel(const TArticlesWindowModel& Window)
{
    TMenuInputs in;
    const TConnectionSlots& slots = Window.Slots();
    // An empty slot holds a null pointer and reads as not busy, and likewise as not cancelling.
    auto busy = [](const TNNTP* conn) { return conn && conn->IsBusy(); };
    auto cancels = [](const TNNTP* conn) { return conn && conn->Job == njCancel; };
    in.Fetching = Window.Fetching();
    in.PrimaryBusy = busy(slots.PrimaryConn());
    in.SecondaryBusy = busy(slots.SecondaryConn());
    in.CancelJobRunning = cancels(slots.PrimaryConn()) || cancels(slots.SecondaryConn());
    in.RowCount = int32_t(Window.Lists().Rows.size());
    in.ArticlesEmpty = Window.Lists().Articles.empty();
    in.IsNewsgroup = Window.IsNewsgroup();
    in.HasArchive = !Window.Props().Archive.empty();
    in.HasQueue = !Window.Props().Queue.empty();
    const TGroupState& state = Window.State();
    // The casts give both arms the common base type that the conditional needs. Without a cache or
    // folder the three storage facts keep their false defaults.
    if (const TMailbox* box = in.IsNewsgroup ? static_cast<const TMailbox*>(state.CacheBox.get())
                                             : static_cast<const TMailbox*>(state.Folder.get())) {
        in.HasDeadSpace = box->HasDeadSpace;
        in.SaveNothing = box->SaveNothing;
        in.BodiesStored = box->BodiesStored;
    }
    return in;
}
