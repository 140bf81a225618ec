#pragma once
// The composer's state and routines without widgets: one message being
// written (a new post, an answer, a queued message opened again), its checks
// before sending, Send Now through its own poster, saving to the outbox and
// the sent folder, and the closing rules. The form (composer/ui) shows the
// fields and forwards the user's edits as commands.
#include "frame/WindowOpener.h"
#include "model/GroupRecords.h"
#include "model/StoredMessage.h"
#include "net/Poster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the model asks of its window.
class IEditWindowHost {
public:
    virtual ~IEditWindowHost() = default;
    // The message text changed under the model (signature, toggles, Reformat, ...).
    virtual void TextReplaced() = 0;
    // Anything else shown changed: fields, toggles, enables, captions, status.
    virtual void StateChanged() = 0;
    // The group picker: 1 when confirmed, with its answer in Result.
    virtual int PickFollowupTo(const std::string& Groups, const std::string& FollowupTo, std::string& Result) = 0;
    virtual int PickNewsgroups(const std::string& Groups, std::string& Result) = 0;
    // Closes the window from the event loop, never inside the caller.
    virtual void PostClose() = 0;
    // The outbox's articles window, not brought forward.
    virtual void OpenOutbox() {}
    // The settings dialog on its identities tab.
    virtual void EditIdentities() {}
};

// Status panels.
enum TEditPanel : uint8_t { epStatus = 0, epCaret = 1, epAttachments = 2 };

struct TAttachmentRow {
    std::string FileName;
    int64_t Size = 0;
};

struct TCustomHeaderField {
    std::string Name;
    std::string Value;
    bool On = false;
    bool ReadOnly = false;
};

// The one-line fields of the window.
enum class TEditField : uint8_t { Groups, FollowUp, Subject, To, Name, PubEMail, EMail, Org };
// Its toggles and check boxes.
enum class TEditToggle : uint8_t { Groups, MailTo, NewThread, XNA, KeepCopy, Wrap, Mime, ShowFileCount };

class TEditWindowModel {
public:
    TEditWindowModel(IEditWindowHost& Host, IPosterHost& PosterHost);
    ~TEditWindowModel();
    TEditWindowModel(const TEditWindowModel&) = delete;
    TEditWindowModel& operator=(const TEditWindowModel&) = delete;

    // Sets the window up for the request (NewPost, StartReply or EditQueued).
    void Open(const TComposeRequest& Request);
    void NewPost(TProfile* Profile, const std::string& Groups, const std::string& FollowupTo);
    void StartReply(const TComposeRequest& Request);
    void EditQueued(const TComposeRequest& Request);
    void LoadIdentity(bool FromGroup);
    void AddSignature();
    void RemoveSignature();

    // Edits from the form.
    void SetField(TEditField Field, const std::string& Value);
    // The toggle as the user set it; Wrap switched off asks first.
    void SetToggle(TEditToggle Toggle, bool Down);
    void MemoChange(const std::string& Text);
    void SetMoreHeaders(const std::string& Lines);
    void SetCustomHeader(size_t Row, const std::string& Value);
    void CustomHeaderCheckClick(size_t Row, bool Down);
    void SelectIdentity(int32_t Index); // coIDsChange
    void SelectProfile(int32_t Index);  // coProfsChange
    void SetAttachOption(int32_t Option);
    void SetCutSize(int32_t Lines);
    void ClearModified() { Modified = false; }

    // The toggle rules of the Newsgroups and To toggles.
    void bGroupsClick();
    void PromptFollowupTo();
    bool CheckBeforeSend();
    // The manual header lines: trimmed, empty ones gone, each valid and not reserved.
    bool CheckManualHeaders();

    // Editing helpers. Selection [Start, End) in bytes of the text; an empty
    // one means the whole text. Reformat answers the new selection.
    void bPrettyClick(size_t& Start, size_t& End, bool Join);
    bool IsForward() const { return forward_; }
    bool ReformatEnabled() const { return !forward_; }
    void bEdFollowupClick(bool Newsgroups);
    void DropGroups(const std::string& Groups);

    // Attachments. False when the file was not added (not a regular file,
    // a name the stored form cannot hold, already listed).
    bool AddAttachment(const std::string& FileName);
    void RemoveAttachment(size_t Row);
    void ClearAttachments();
    void MoveAttachment(size_t Row, bool Up);
    void UpdateAttachmentInfo();
    std::string AttachmentSummary() const;

    // Sending and saving.
    void bSendClick();
    void bQueueClick();
    void bStopClick();
    bool SaveToFolder(int32_t FolderIndex);
    void WriteStoredMessage(int32_t Part);
    void PosterStatus(TPoster& Sender, TPosterEvent Kind, const std::string& Text, int32_t Percent);
    // FormCloseQuery; true when the window may close.
    bool FormCloseQuery();
    // The window is going: tells the articles window of a queued message.
    void FormClose();
    bool Busy() const { return poster_->Article != nullptr; }

    // Reads for the form.
    bool SendEnabled() const { return !Busy() && (GroupsDown || MailToDown); }
    bool StopEnabled() const { return Busy(); }
    std::vector<std::string> StoredLines() const;
    const TStoredMessage& Stored() const { return stored_; }
    TPoster& Poster() { return *poster_; }

    // The fields, read by the form.
    std::string Caption;
    std::string Groups, FollowUp, Subject, To, Name, PubEMail, EMail, Org;
    bool GroupsDown = false, MailToDown = false;
    bool NewThread = false, NewThreadEnabled = false;
    bool XNA = false, XNAHighlight = false;
    bool KeepCopy = true, Wrap = true, WrapEnabled = true, GroupsEnabled = true;
    bool UseMime = true, ShowFileCount = false;
    int32_t AttachOption = aoTogether;
    int32_t CutSize = 200;
    std::vector<TAttachmentRow> Atts;
    int64_t AttachTotal = 0;
    std::vector<TCustomHeaderField> CustomHeaders;
    std::vector<std::string> MoreHeaders;
    std::string Text;
    size_t Caret = 0; // where the user types after the set-up
    bool FocusTo = false; // the set-up leaves the focus in the To box
    std::string StatusText[3];
    int32_t ReformatLength = 0;
    int32_t IdentityIndex = -1; // in IDList; -1 none
    int32_t ProfileIndex = -1;  // in ProfileList

    std::string References;
    bool SigAdded = false;
    bool Saved = false;
    bool Modified = false;
    bool Mailed = false;
    bool Posted = false;
    bool FollowupPromptPending = true;
    TID Identity;
    TProfile* Profile = nullptr;

private:
    TOutgoingMessage Describe() const;
    void SetStatusText(const std::string& Text);
    void EndSend();
    bool SaveSourceFlags();

    IEditWindowHost& host_;
    std::unique_ptr<TPoster> poster_;
    TStoredMessage stored_;
    TGrpProp props_;
    bool forward_ = false;
    std::shared_ptr<TArticle> source_;
    std::shared_ptr<TFolderInfo> sourceFolder_;
    std::function<void(const TArticle&, bool)> queuedSaved_;
};
