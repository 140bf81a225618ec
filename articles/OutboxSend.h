#pragma once
// Sending the Outbox: the batch in send mode hands each queued message to
// the window's poster, and the poster's status reports mark the message,
// keep a copy in the Sent folder and move the batch on. The poster and the
// send stream belong to the window; once the batch has ended and the poster
// has returned from its last report, the window may close (posted).
#include "articles/Batch.h"
#include "net/Poster.h"
#include "platform/Stream.h"

#include <memory>
#include <string>
#include <string_view>

class IOutboxHost {
public:
    virtual ~IOutboxHost() = default;
    virtual void PostStep(std::function<void()> F) = 0;
    // M's stored text from the folder; false when it cannot be read.
    virtual bool ReadStoredText(TArticle& M, TMemoryStream& Text) = 0;
    // The flags of M rewritten in the folder index.
    virtual void SaveFlags(TArticle& M) = 0;
    virtual void MarkDeleted(TArticle& M) = 0;
    // A copy of a sent message into the Sent folder, with its stored target.
    virtual bool AppendToSent(TArticle& M, std::string_view Text) = 0;
    virtual void RefreshArticle(TArticle& M) = 0;
    // The gauge; HasGaugeText tells whether it shows a text now.
    virtual void ShowGauge(std::string_view Text, int32_t Max, int32_t Position) = 0;
    virtual bool HasGaugeText() = 0;
    virtual void ShowError(std::string_view Text) = 0;
    // The run is over: the stop button off, the server actions on; with
    // Done the sound, and the window closes (the call is posted, so the
    // batch and the poster have returned).
    virtual void SendEnded(bool Done) = 0;
};

class TOutboxSender {
public:
    TOutboxSender(TBatch& Batch, IOutboxHost& Host, IPosterHost& PosterHost);
    ~TOutboxSender();
    TOutboxSender(const TOutboxSender&) = delete;
    TOutboxSender& operator=(const TOutboxSender&) = delete;

    // Neither a mail nor a post is still due: nothing to send.
    static bool NothingToSend(const TArticle& M);

    // The batch took M (the window's IBatchHost::PostNextQueued).
    void PostNextQueued(TArticle& M);
    // The poster's status callback.
    void PosterEvent(TPoster& Sender, TPosterEvent Kind, const std::string& Text, int32_t Percent);
    // The batch's end of a send run (the window's IBatchHost::BatchEnded
    // for bmSend): peBatchDone.
    void BatchDone(std::string_view Message);
    // The Stop button during a send: at once.
    void Stop();

    TPoster* Poster() const { return poster_.get(); }
    uint16_t SmtpPort = 0; // for the poster; 0 its default

private:
    void Handle(TPosterEvent Kind, const std::string& Text, int32_t Percent);
    void EndRun(bool Done);

    TBatch& batch_;
    IOutboxHost& host_;
    IPosterHost& posterHost_;
    std::unique_ptr<TPoster> poster_; // made at the first send
    std::unique_ptr<TMemoryStream> sendStream_;
    TArticle* current_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
