// Marks on the articles of the window (read, kept, deleted, forced score),
// the cross-posts that reading kills in the other groups, the Mark and Mark
// All commands, the catch-ups and the commit of the read state into the
// groups window's record.
#include "articles/ArticlesWindowModel.h"

#include "frame/ServerNewsrc.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Ranges.h"

#include <algorithm>

namespace {

// Adds one run to a comma-separated range text. A run of a single number is written alone: 5 to 5
// gives "5", 5 to 8 gives "5-8".
void AppendRange(std::string& out, int64_t a, int64_t b)
{
    if (!out.empty())
        out += ',';
    out += std::to_string(a);
    if (b > a) {
        out += '-';
        out += std::to_string(b);
    }
}

// Sorted numbers as a range text.
std::string RangesOf(std::vector<int32_t>& numbers)
{
    std::sort(numbers.begin(), numbers.end());
    std::string out;
    // -1 means that no run is open, which works because MarkXPostRead collects only numbers from 1
    // up. The 64-bit ends keep b + 1 from overflowing at INT32_MAX.
    int64_t a = -1, b = -1;
    for (int32_t n : numbers) {
        // Takes in duplicates as well as neighbours: 3, 4, 4, 7 keeps the run 3-4 open through the
        // second 4, then 7 closes it and the text becomes "3-4,7".
        if (a >= 0 && n <= b + 1) {
            b = std::max<int64_t>(b, n);
            continue;
        }
        if (a >= 0)
            AppendRange(out, a, b);
        a = b = n;
    }
    if (a >= 0)
        AppendRange(out, a, b);
    return out;
}

} // namespace

// ---- the four marks

void TArticlesWindowModel::MarkRead(TArticle* Article, bool Value, bool Update)
{
    // An unchanged mark ends here, so a repeated call neither shifts the unread counts nor kills
    // the cross-posts a second time.
    if (!Article || Article->IsRead() == Value)
        return;
    Article->SetRead(Value);
    // Bit 0 stands for the group's first number: with Low 100, article 105 is bit 5. CommitNewsrc
    // later turns the bits into range text, while a folder saves the flag at once.
    if (IsNewsgroup())
        ReadSet.Set(int64_t(Article->Number) - GroupCopy->Low, Value);
    else if (Folder)
        Folder->SaveFlags(*Article);
    const int32_t step = Value ? -1 : 1;
    Lists.AllStats.UnreadCount += step;
    if (!Lists.ViewIsArticles())
        Lists.FilterStats.UnreadCount += step;
    if (Value)
        MarkXPostRead(Article);
    if (Update) {
        Host().ShowStats();
        Host().RefreshNode(Article);
    }
}

// Walks the article's "group:number" entries, separated by spaces, and kills each number in its
// group, leaving out the window's own group. Inside a batch the numbers are only collected;
// otherwise each goes to Newsrc at once.
void TArticlesWindowModel::MarkXPostRead(const TArticle* Article)
{
    if (!IsNewsgroup() || !Article || !Newsrc)
        return;
    const std::string_view s = Article->Newsgroups();
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
        const size_t start = pos;
        while (pos < s.size() && s[pos] != ':' && s[pos] != ' ')
            ++pos;
        if (pos >= s.size() || s[pos] != ':')
            continue; // no entry of a group and a number
        const std::string_view name = s.substr(start, pos - start);
        ++pos;
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
        const size_t digits = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        const std::string_view number = s.substr(digits, pos - digits);
        while (pos < s.size() && s[pos] != ' ')
            ++pos;
        // At most ten digits pass, so std::stoll below cannot overflow; the batch then drops
        // values above INT32_MAX.
        if (name.empty() || name == GroupCopy->Name || number.empty() || number.size() > 10)
            continue;
        if (xpostDepth_ > 0) {
            const int64_t n = std::stoll(std::string(number));
            if (n >= 1 && n <= INT32_MAX)
                xpostNumbers_[std::string(name)].push_back(int32_t(n));
        } else {
            Newsrc->AddKilledRanges(name, number);
        }
    }
}

void TArticlesWindowModel::BeginXPostBatch()
{
    ++xpostDepth_;
}

// Batches nest: only the outermost end hands the numbers over, one range text for each group. An
// end without a begin does nothing.
void TArticlesWindowModel::EndXPostBatch()
{
    if (xpostDepth_ == 0 || --xpostDepth_ > 0)
        return;
    auto numbers = std::move(xpostNumbers_);
    xpostNumbers_.clear();
    if (!Newsrc)
        return;
    for (auto& [group, list] : numbers)
        Newsrc->AddKilledRanges(group, RangesOf(list));
}

// Opens an update on each top-level thread. MarkThreadsEnd must follow while TopLevel still holds
// the same threads, or the begins and ends no longer pair up.
void TArticlesWindowModel::MarkThreadsBegin()
{
    for (TNode* n : Lists.TopLevel)
        if (TAThread* t = AsThread(n))
            t->BeginUpdate();
}

void TArticlesWindowModel::MarkThreadsEnd()
{
    for (TNode* n : Lists.TopLevel)
        if (TAThread* t = AsThread(n))
            t->EndUpdate();
}

void TArticlesWindowModel::MarkDelete(TArticle* Article, bool Value, bool Update)
{
    if (!Article)
        return;
    // A kept article stays unread when deleted, but its cross-posts are still killed. Any other
    // goes through MarkRead, which kills them itself. This comes before the test for an unchanged
    // deleted mark, so an article already deleted but unread is read too.
    if (Value && !Article->IsRead()) {
        if (Article->IsKept())
            MarkXPostRead(Article);
        else
            MarkRead(Article, true, !bulk_);
    }
    if (Article->IsDeleted() == Value)
        return;
    Article->SetDeleted(Value);
    if (!IsNewsgroup()) {
        if (Folder) {
            if (Value)
                Folder->HasDeadSpace = true;
            Folder->SaveFlags(*Article);
            Folder->Dirty = true;
        }
    } else if (CacheBox) {
        // Either way the cache's record changes: undeleting keeps it.
        CacheBox->Dirty = true;
        // Dead space arises here only when a stored body loses its article. With Update false this
        // is skipped, and acaMarkAllExecute sets the flag once for the whole run.
        if (Value && Update && !CacheBox->SaveNothing && CacheBox->BodiesStored && Article->BodyOffset >= 0)
            CacheBox->HasDeadSpace = true;
    }
    if (Update)
        Host().RefreshNode(Article);
}

void TArticlesWindowModel::MarkKeep(TArticle* Article, bool Value, bool Update)
{
    if (!Article || Article->IsKept() == Value)
        return;
    Article->SetKept(Value);
    KeptSet.Set(int64_t(Article->Number) - GroupCopy->Low, Value);
    if (Update) {
        Host().ShowStats();
        Host().RefreshNode(Article);
    }
}

void TArticlesWindowModel::MarkScore(TArticle* Article, TMarkCommand Sender)
{
    if (!Article)
        return;
    // HiScore and ZeroScore decide by themselves; any other command toggles on the effective
    // score, so 0 or less goes to kTopScore and 1 or more goes to 0.
    const bool high =
        Sender == TMarkCommand::HiScore || (Sender != TMarkCommand::ZeroScore && Article->EffectiveScore() <= 0);
    const int32_t s = high ? kTopScore : 0;
    Article->SetFlag(afForceTop, high);
    Article->SetScore(s);
    if (CacheBox)
        CacheBox->Dirty = true;
    Host().RefreshNode(Article);
}

// ---- commands

void TArticlesWindowModel::ApplyMark(TArticle* Article, TMarkCommand Command)
{
    switch (Command) {
    case TMarkCommand::Read:
    case TMarkCommand::Unread:
        MarkRead(Article, Command == TMarkCommand::Read, true);
        break;
    case TMarkCommand::Keep:
    case TMarkCommand::Unkeep:
        MarkKeep(Article, Command == TMarkCommand::Keep, true);
        break;
    case TMarkCommand::Delete:
    case TMarkCommand::Undelete:
        MarkDelete(Article, Command == TMarkCommand::Delete, true);
        break;
    default:
        MarkScore(Article, Command);
        break;
    }
}

void TArticlesWindowModel::acaMarkExecute(TMarkCommand Command)
{
    BeginXPostBatch();
    auto markThread = [&](TAThread* t, TMarkCommand c) {
        t->BeginUpdate();
        for (TArticle* m : t->Articles)
            ApplyMark(m, c);
        t->EndUpdate();
        Host().RefreshNode(t);
    };
    if (Host().ViewerFocused()) {
        if (ViewedArticle) {
            // With the focus in the viewer, Read covers the whole thread of the shown article,
            // while the other commands touch that article alone.
            if (Command == TMarkCommand::Read && ViewedArticle->Thread)
                markThread(ViewedArticle->Thread, TMarkCommand::Read);
            else
                ApplyMark(ViewedArticle, Command);
        }
        EndXPostBatch();
        if (ViewedArticle && Command == TMarkCommand::Read)
            Host().GotoNextUnread();
        return;
    }
    const std::vector<int32_t> selected = Host().SelectedRows();
    const int32_t rowCount = int32_t(std::min<size_t>(Lists.Rows.size(), INT32_MAX));
    int32_t next = -1;
    int32_t skipUntil = -1; // member rows of a handled expanded thread
    for (int32_t row : selected) {
        if (row < 0 || row >= rowCount || row < skipUntil)
            continue;
        TNode* node = Lists.Rows[size_t(row)];
        if (TAThread* t = AsThread(node)) {
            // The first thread reached settles a toggle for itself and for the rows after it, so
            // all its members get the same score instead of each flipping on its own.
            if (Command == TMarkCommand::ToggleScore)
                Command = t->EffectiveScore() < 1 ? TMarkCommand::HiScore : TMarkCommand::ZeroScore;
            markThread(t, Command);
            next = row + 1;
            // An expanded thread's members have rows of their own. A thread at row 4 with 3
            // articles gives next = 8, so selected rows 5 to 7 are not marked again.
            if (t->Expanded)
                next += int32_t(std::min<size_t>(t->Articles.size(), INT32_MAX - row - 1));
            skipUntil = next;
        } else {
            ApplyMark(static_cast<TArticle*>(node), Command);
            next = row + 1;
        }
    }
    EndXPostBatch();
    // The focus moves on only after a single-row command, and stays on the last row when there is
    // none below. During a drag it is left where it is.
    if (selected.size() == 1 && next >= 0 && !Host().Dragging() && rowCount > 0)
        Host().FocusRow(std::min(next, rowCount - 1));
}

void TArticlesWindowModel::acaMarkAllExecute(TMarkAllCommand Command)
{
    Host().SetGauge("Marking...");
    const bool value = Command == TMarkAllCommand::Read || Command == TMarkAllCommand::Delete;
    const bool deleting = Command == TMarkAllCommand::Delete || Command == TMarkAllCommand::Undelete;
    BeginXPostBatch();
    MarkThreadsBegin();
    // Makes MarkDelete call MarkRead without an update, so a long list does not redraw the
    // statistics and a row for each article; the window is brought up to date once after the loop.
    bulk_ = true;
    for (auto& a : Lists.Articles) {
        if (deleting)
            MarkDelete(a.get(), value, false);
        else
            MarkRead(a.get(), value, false);
    }
    bulk_ = false;
    MarkThreadsEnd();
    EndXPostBatch();
    if (IsNewsgroup() && CacheBox) {
        CacheBox->Dirty = true;
        if (Command == TMarkAllCommand::Delete)
            CacheBox->HasDeadSpace = true;
    } else if (Folder && Command == TMarkAllCommand::Delete) {
        Folder->HasDeadSpace = true;
    }
    Host().ShowStats();
    Host().UpdateMenu();
    Host().SetItemCount(int32_t(std::min<size_t>(Lists.Rows.size(), INT32_MAX)), true);
    // Only Read and Delete can have added killed ranges to other groups, so the reverse commands
    // have nothing to consolidate.
    if (IsNewsgroup() && value && Newsrc) {
        Host().SetGauge("Consolidating rc...");
        Newsrc->NormalizeKilledRanges();
    }
    Host().SetGauge({});
}

void TArticlesWindowModel::acaCatchUpExecute(TLeaveAction Action)
{
    // The action must be set before the close, because CommitNewsrc reads it to choose between a
    // catch-up and the plain read marks.
    LeaveAction = Action;
    Host().CloseWindow();
}

// ---- the read state

void TArticlesWindowModel::CommitNewsrc()
{
    // Marks that were never loaded are never written over: a window still
    // connecting, whose connection failed, or opened offline without a
    // cache leaves the group's read field as it is.
    if (!IsNewsgroup() || !NewsrcLoaded)
        return;
    const int32_t low = GroupCopy->Low, high = GroupCopy->High;
    // A catch-up reaches to the higher of LastNumber and the last read number. With Low 100, a
    // last read bit of 49 and LastNumber 140, top is 149 and the read field becomes "1-149".
    int64_t top = LastNumber;
    if (LeaveAction != laNone) {
        int64_t last = -1;
        ReadSet.ForEachRun([&](int64_t, int64_t b) { last = b; });
        if (last >= 0)
            top = std::max<int64_t>(top, int64_t(low) + last);
    }
    if (LeaveAction == laCatchUpKillXPost)
        acaMarkAllExecute(TMarkAllCommand::Read);
    else if (LeaveAction == laCatchUpPurge)
        acaMarkAllExecute(TMarkAllCommand::Delete);

    if (LeaveAction != laNone) {
        if (top >= 1)
            GroupCopy->ReadRanges = "1-" + std::to_string(top);
        GroupCopy->KeptRanges =
            LeaveAction == laCatchUpNoKeep ? std::string() : FormatReadRanges(KeptSet, low, high, true);
    } else {
        const std::string read = FormatReadRanges(ReadSet, low, high, false);
        // A number that has been read leaves the killed set, so it is not listed in both halves of
        // the field.
        ReadSet.ForEachRun([&](int64_t a, int64_t b) { KilledSet.ClearRange(a, b); });
        const std::string killed = FormatReadRanges(KilledSet, low, high, true);
        // A lone 0 divides the read numbers from the killed ones: "1-120" and "130-135" give
        // "1-120,0,130-135". With nothing read the text starts with "0,"; with nothing killed the
        // divider is left out.
        if (killed.empty())
            GroupCopy->ReadRanges = read;
        else if (read.empty())
            GroupCopy->ReadRanges = "0," + killed;
        else
            GroupCopy->ReadRanges = read + ",0," + killed;
        GroupCopy->KeptRanges = FormatReadRanges(KeptSet, low, high, true);
    }

    if (!OrigGroup)
        return;
    // The window has worked on its own copy until now. The groups window's record is written, and
    // Newsrc told of it, only when one of the texts differs.
    if (OrigGroup->ReadRanges != GroupCopy->ReadRanges || OrigGroup->KeptRanges != GroupCopy->KeptRanges) {
        OrigGroup->ReadRanges = GroupCopy->ReadRanges;
        OrigGroup->KeptRanges = GroupCopy->KeptRanges;
        OrigGroup->SetNormalizePending(false);
        if (Newsrc)
            Newsrc->NewsrcChanged();
        if (CacheBox)
            CacheBox->Dirty = true;
    }
    if (OrigGroup->GetStorageMode() != GroupCopy->GetStorageMode()) {
        OrigGroup->SetStorageMode(GroupCopy->GetStorageMode());
        if (GroupCopy->GetSubState() == gsSubscribed && Newsrc)
            Newsrc->FoldersChanged();
    }
}

void TArticlesWindowModel::SaveReadState()
{
    // For a newsgroup only the group's record is brought up to date, not the header cache; a
    // folder writes its whole index, whether or not it is dirty.
    if (IsNewsgroup())
        CommitNewsrc();
    else if (Folder)
        Folder->SaveIndex(Lists.Articles, true);
}
