/*
 * Runs a regular expression over stored messages as a state machine driven from outside. Start
 * compiles the pattern and opens a folder, then each Step searches one message or moves on to the
 * next ticked folder, until Finish or Stop ends the run. The current folder is remembered by name
 * as well as by registry position, and its mailbox's size and time are kept, so each Step can
 * notice a change before it uses the loaded article list.
 */
#include "dialogs/FolderSearch.h"

#include "frame/FolderList.h"
#include "frame/FolderRegistry.h"
#include "platform/Stream.h"

#include <filesystem>
#include <system_error>

namespace {

// A value that cannot be read becomes -1 instead of an exception, so a missing mailbox compares
// equal to itself and does not look changed on every step.
void Stat(const std::string& file, int64_t& size, int64_t& time)
{
    std::error_code ec;
    const auto s = std::filesystem::file_size(file, ec);
    size = ec ? -1 : int64_t(s);
    const auto t = std::filesystem::last_write_time(file, ec);
    time = ec ? -1 : int64_t(t.time_since_epoch().count());
}

} // namespace

TFolderSearch::TFolderSearch() : matcher_(true, PCRE_CASELESS) {}

TFolderSearch::~TFolderSearch() = default;

std::string TFolderSearch::Start(std::string_view Pattern, const TSearchOptions& Options)
{
    options_ = Options;
    hits_.clear();
    finished_ = false;
    // Marks where the round through the registry ends; -1 lets NextFolder set it to the first
    // position it looks at.
    start_ = currentName_.empty() ? -1 : current_;
    article_ = 0;
    if (!compiled_ || Pattern != compiledPattern_ || Options.CaseSensitive != compiledCase_) {
        try {
            matcher_.CompileCase(Pattern, Options.CaseSensitive);
        } catch (const std::exception& e) {
            // Forces a new compile next time, even if the same pattern is given again.
            compiled_ = false;
            return e.what();
        }
        compiled_ = true;
        compiledPattern_ = std::string(Pattern);
        compiledCase_ = Options.CaseSensitive;
    }
    running_ = true;
    // The folder of the last run may be gone or changed since: it is
    // opened anew, or the run goes on with the next one.
    if (currentName_.empty() || !OpenCurrent())
        if (!NextFolder())
            Finish();
    return {};
}

void TFolderSearch::Stop()
{
    if (!running_)
        return;
    running_ = false;
    finished_ = false;
    progress_ = 0;
    folderCaption_.clear();
    gaugeText_ = "Stopped";
}

bool TFolderSearch::Step()
{
    if (!running_)
        return false;
    // Checked before the article list is touched, since the offsets in it belong to the mailbox as
    // it was when loaded.
    if (CurrentChanged()) {
        // Compacted or written meanwhile: the old offsets no longer hold.
        const int32_t at = article_;
        if (!OpenCurrent()) {
            if (!NextFolder())
                Finish();
            return running_;
        }
        // The position is kept but capped: at article 50 with 30 left after a compaction, it
        // becomes 30 and this step goes on to the next folder.
        article_ = std::min<int32_t>(at, int32_t(articles_.size()));
    }
    const int32_t count = int32_t(articles_.size());
    if (article_ < count) {
        // The gauge moves at articles 1, 11, 21 and so on, and at the last one, so it ends on the
        // full count.
        if (article_ % 10 == 0 || article_ == count - 1) {
            gaugeText_ = "Searching " + std::to_string(article_ + 1) + " of " + std::to_string(count) + " articles";
            progress_ = article_ + 1;
        }
        SearchMessage(*articles_[size_t(article_)]);
        ++article_;
        return true;
    }
    if (!NextFolder())
        Finish();
    return running_;
}

bool TFolderSearch::NextFolder()
{
    const int32_t n = int32_t(FolderList.size());
    if (n == 0)
        return false;
    // The current folder changes only when another one opens: at the end
    // it is still the last one searched.
    int32_t at = current_;
    // One turn more than there are folders, so the round can get back to its start. With five
    // folders and a first run, position 2 becomes start_, then 3, 4, 0 and 1 follow, and the sixth
    // turn meets 2 and ends.
    for (int32_t turns = 0; turns <= n; ++turns) {
        at = (at + 1) % n;
        if (at == start_)
            return false; // back where the run began
        if (start_ == -1)
            start_ = at;
        // A folder beyond the end of Ticked counts as not ticked.
        if (size_t(at) >= Ticked.size() || !Ticked[size_t(at)])
            continue;
        current_ = at;
        currentName_ = FolderList[size_t(at)].first;
        if (OpenCurrent())
            return true;
    }
    return false;
}

bool TFolderSearch::OpenCurrent()
{
    articles_.clear();
    article_ = 0;
    int32_t at = current_;
    // The position is trusted only while it still carries the remembered name; otherwise the
    // folder is looked up by name, as others may have been added or removed before it.
    if (at < 0 || size_t(at) >= FolderList.size() || FolderList[size_t(at)].first != currentName_)
        at = TFolderRegistry::IndexOf(currentName_);
    if (at < 0)
        return false;
    current_ = at;
    // The previous folder object was built from info_, so it goes before info_ is overwritten.
    folder_.reset();
    info_ = *FolderList[size_t(at)].second;
    currentFile_ = info_.FileName;
    Stat(currentFile_, fileSize_, fileTime_);
    // Without a readable mailbox the folder still opens, but with no articles, so the next step
    // passes over it.
    if (fileSize_ >= 0) {
        folder_ = std::make_unique<TFolder>(info_);
        if (!folder_->LoadIndex(articles_))
            articles_.clear();
        // Loading may have rebuilt the index: the mailbox as it stands now.
        Stat(currentFile_, fileSize_, fileTime_);
    }
    folderCaption_ = "Folder: " + info_.Name;
    maxValue_ = int32_t(articles_.size());
    return true;
}

bool TFolderSearch::CurrentChanged() const
{
    if (currentName_.empty())
        return false;
    int64_t size = -1, time = -1;
    Stat(currentFile_, size, time);
    if (size != fileSize_ || time != fileTime_)
        return true;
    // A shifted registry position also counts as a change, which makes Step reopen the folder by
    // name.
    const int32_t at = current_;
    return at < 0 || size_t(at) >= FolderList.size() || FolderList[size_t(at)].first != currentName_;
}

void TFolderSearch::SearchMessage(const TArticle& a)
{
    // A skipped message still uses up its step, because the caller advances either way. With
    // SkipLarge, 999 lines are searched and 1000 are not.
    if (!folder_ || a.BodyOffset < 0 || (options_.SkipLarge && a.Lines >= kLargeLines))
        return;
    TMemoryStream text;
    if (!folder_->ReadBody(a, text))
        return;
    std::string_view subject = text.Bytes();
    if (!subject.empty())
        subject.remove_suffix(1); // the terminating NUL
    matcher_.SetSubject(subject);
    int32_t found = 0;
    // Each search after an empty match starts one character further on,
    // so "a*" and "^" end; the cap keeps a match-anything pattern short.
    while (found < kMaxHitsPerMessage && matcher_.MatchNext()) {
        size_t pos = 0, len = 0;
        matcher_.GetSubExp(0, pos, len);
        TSearchHit h;
        h.Folder = currentName_;
        h.Subject = std::string(a.Subject());
        h.From = std::string(a.FromName().empty() ? a.FromAddress() : a.FromName());
        h.Offset = a.BodyOffset;
        h.Pos = int32_t(pos);
        h.Length = int32_t(len);
        hits_.push_back(std::move(h));
        ++found;
        if (options_.OneMatch)
            break;
    }
    // The subject is a view into text, which ends with this call, so the matcher is not left
    // holding it.
    matcher_.SetSubject({});
}

// Start also ends here when no ticked folder can be opened: the run is then finished at once with
// 0 hits, and no error is returned.
void TFolderSearch::Finish()
{
    running_ = false;
    finished_ = true;
    progress_ = 0;
    folderCaption_.clear();
    gaugeText_ = std::to_string(hits_.size()) + " hits found.";
}
