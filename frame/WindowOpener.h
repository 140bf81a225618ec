#pragma once
// How one window asks for another: the groups window for an articles
// window, the folders window for a folder, any window for a composer. The
// main window implements it; sibling windows never know each other's forms.
#include "platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TArticle;
struct TFolderInfo;
struct TGrpInfo;
struct TProfile;

// What a new composer is for: a new post, an answer to an article (follow-up,
// reply by mail, both, forward, supersede) or a queued message opened again.
enum class TComposeMode : uint8_t { NewPost, Answer, EditQueued };

struct TComposeRequest {
    TComposeMode Mode = TComposeMode::NewPost;
    TProfile* Profile = nullptr;
    std::string Newsgroups; // the groups to post to; empty: a mail
    std::string FollowupTo; // a new post's follow-up groups
    std::string Subject;

    // An answer: the article answered and what to do with it.
    std::string MessageId;
    std::string PropGroup;  // %g of the attribution: the open group or the first of Newsgroups
    std::string Name;       // the author's, or Reply-To's, display name
    std::string Address;    // and address
    std::string References; // for the answer; a supersede's are the article's own
    TDateTime Date = 0;     // the article's, local time
    bool Followup = false;
    bool Mail = false;
    bool Forward = false;
    bool Supersede = false;
    bool XNoArchive = false;  // the article carried X-No-Archive
    bool NoSelection = true;  // Body is the whole article
    // A header block (possibly empty) ended by an empty line, then the text
    // to quote or forward.
    std::string Body;

    // A queued message: its stored text and a copy of its folder record
    // (mailbox position and index position included), the folder it lives
    // in, and the call that tells the articles window when the composer
    // closes (Reload: something was saved).
    std::string StoredText;
    std::shared_ptr<TArticle> Source;
    std::shared_ptr<TFolderInfo> SourceFolder;
    std::function<void(const TArticle& Source, bool Reload)> QueuedMessageSaved;
};

class IWindowOpener {
public:
    virtual ~IWindowOpener() = default;
    // The groups window of the profile (shown when open, else made).
    virtual void OpenGroupsWindow(TProfile& Profile) = 0;
    // The articles window of a newsgroup, started in Mode (TOpenMode).
    virtual void OpenGroupWindow(TProfile& Profile, TGrpInfo& Group, uint8_t Mode) = 0;
    // The articles window of a folder; Activate false makes it when missing
    // without bringing it forward.
    virtual void OpenFolderWindow(const TFolderInfo& Info, bool Activate) = 0;
    virtual void OpenFoldersWindow() = 0;
    virtual void OpenComposer(const TComposeRequest& Request) = 0;
};
