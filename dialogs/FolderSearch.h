#pragma once
// The search in folders without its window: a regular expression over the
// stored messages of the ticked folders, one message per step, so that the
// window's timer can run it in slices and the user may close, delete or
// compact a folder meanwhile. Each start looks the folder up again by name;
// a folder whose mailbox changed under a run has its index read anew.
#include "model/Folder.h"
#include "model/Mailbox.h"
#include "model/Perlre.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TSearchHit {
    std::string Folder;
    std::string Subject;
    std::string From;       // the author's name, else the address
    int64_t Offset = -1;    // the message's place in the mailbox
    int32_t Pos = 0;        // 1-based, in the stored text
    int32_t Length = 0;
};

struct TSearchOptions {
    bool SkipLarge = true;      // messages of 1000 lines or more
    bool OneMatch = false;      // the first match of a message only
    bool CaseSensitive = false;
};

class TFolderSearch {
public:
    // A message of this many lines or more is skipped when asked to.
    static constexpr int32_t kLargeLines = 1000;
    // A pattern that matches everywhere must not flood the list.
    static constexpr int32_t kMaxHitsPerMessage = 100;

    TFolderSearch();
    ~TFolderSearch();

    // One flag per registry folder, in registry order.
    std::vector<bool> Ticked;

    // Begins a run: clears the hits, compiles the pattern when it or the
    // case choice changed, and begins again the folder last searched. An
    // empty text when the run began; else the pattern's error, and nothing
    // runs.
    std::string Start(std::string_view Pattern, const TSearchOptions& Options);
    // The user stopped: the folder stays the current one.
    void Stop();
    // Searches one message, or moves to the next ticked folder. False once
    // the run has ended (by itself or stopped).
    bool Step();
    bool Running() const { return running_; }
    // The run went to its end (not stopped).
    bool Finished() const { return finished_; }

    const std::vector<TSearchHit>& Hits() const { return hits_; }
    // "Folder: name" while a folder is searched, else empty.
    const std::string& FolderCaption() const { return folderCaption_; }
    // The gauge: its text, progress and maximum.
    const std::string& GaugeText() const { return gaugeText_; }
    int32_t Progress() const { return progress_; }
    int32_t MaxValue() const { return maxValue_; }

    // The registry position of the current folder (1 before the first run).
    int32_t CurrentIndex() const { return current_; }
    const std::string& CurrentFolder() const { return currentName_; }

private:
    bool NextFolder();
    bool OpenCurrent();
    bool CurrentChanged() const;
    void SearchMessage(const TArticle& a);
    void Finish();

    TPerlre matcher_;
    std::string compiledPattern_;
    bool compiledCase_ = false;
    bool compiled_ = false;
    TSearchOptions options_;
    std::vector<TSearchHit> hits_;
    TArticleList articles_;
    std::string currentName_; // empty: no current folder
    std::string currentFile_;
    TFolderInfo info_; // a copy: the registry entry may go during a run
    std::unique_ptr<TFolder> folder_;
    int64_t fileSize_ = -1;
    int64_t fileTime_ = -1;
    int32_t current_ = 1;
    int32_t start_ = -1;
    int32_t article_ = 0;
    bool running_ = false;
    bool finished_ = false;
    std::string folderCaption_;
    std::string gaugeText_;
    int32_t progress_ = 0;
    int32_t maxValue_ = 0;
};
