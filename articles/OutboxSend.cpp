/*
 * Sends queued messages one at a time through a single reused poster and records the outcome on
 * each message. PostNextQueued starts a message, the poster's events come back through Handle, and
 * MessageDone tells the batch that one is finished. current_ is the message under way and is null
 * between messages. A finished, failed or stopped run ends in EndRun, which tells the host in a
 * later step.
 */
#include "articles/OutboxSend.h"

#include "platform/DateTime.h"

TOutboxSender::TOutboxSender(TBatch& Batch, IOutboxHost& Host, IPosterHost& PosterHost)
    : batch_(Batch), host_(Host), posterHost_(PosterHost)
{
}

TOutboxSender::~TOutboxSender()
{
    if (poster_) {
        // Detached first, since alive_ still exists inside this destructor and would not hold back
        // an event raised by Stop.
        poster_->OnStatus = nullptr;
        poster_->Stop();
    }
}

bool TOutboxSender::NothingToSend(const TArticle& M)
{
    const bool mailDue = M.HasFlag(afMail) && !M.HasFlag(afMailed) && !M.FromAddress().empty();
    const bool postDue = M.HasFlag(afPost) && !M.HasFlag(afPosted) && !M.Newsgroups().empty();
    return !mailDue && !postDue;
}

void TOutboxSender::PostNextQueued(TArticle& M)
{
    current_ = &M;
    // A deleted message and one with nothing left to send go by without a
    // server; neither counts as sent.
    if (M.IsDeleted() || NothingToSend(M)) {
        // Cleared before the call, so that a next message started from inside MessageDone would
        // not lose its current_.
        current_ = nullptr;
        batch_.MessageDone(false);
        return;
    }
    auto text = std::make_unique<TMemoryStream>();
    if (!host_.ReadStoredText(M, *text)) {
        Handle(peError, "Cannot open " + std::string(M.Subject()), 0);
        return;
    }
    // The poster's text ends with one NUL byte, as the stored form does.
    if (text->Bytes().empty() || text->Bytes().back() != '\0') {
        text->Seek(0, soEnd);
        text->WriteBuffer(std::string_view("\0", 1));
    }
    // Kept as a member because the poster is given only a raw pointer to it and Handle reads it
    // again for the sent copy.
    sendStream_ = std::move(text);
    if (!poster_) {
        poster_ = std::make_unique<TPoster>(posterHost_);
        poster_->SmtpPort = SmtpPort;
        std::weak_ptr<int> alive = alive_;
        poster_->OnStatus = [this, alive](TPoster& p, TPosterEvent k, const std::string& t, int32_t pc) {
            if (!alive.expired())
                PosterEvent(p, k, t, pc);
        };
    }
    poster_->Article = &M;
    poster_->Stored = sendStream_.get();
    poster_->Send();
}

void TOutboxSender::PosterEvent(TPoster&, TPosterEvent Kind, const std::string& Text, int32_t Percent)
{
    Handle(Kind, Text, Percent);
}

void TOutboxSender::Handle(TPosterEvent Kind, const std::string& Text, int32_t Percent)
{
    if (Kind == peMailProgress || Kind == pePostProgress) {
        host_.ShowGauge(Text, 100, Percent);
        return;
    }
    if (host_.HasGaugeText())
        host_.ShowGauge(Text, 0, 0);
    TArticle* m = current_;
    switch (Kind) {
    case peConnecting:
        if (m) {
            m->SetFlag(afBusy, true);
            host_.RefreshArticle(*m);
        }
        break;
    case peMailDone:
        if (m) {
            // Saved at once, so a later failure to post does not lose the fact that the mail went
            // out.
            m->SetFlag(afMailed, true);
            host_.SaveFlags(*m);
        }
        break;
    case peDone:
    case peDoneKeepCopy:
        if (m) {
            if (m->HasFlag(afPost))
                m->SetFlag(afPosted, true);
            host_.MarkDeleted(*m);
            m->SetFlag(afBusy, false);
            host_.RefreshArticle(*m);
            host_.SaveFlags(*m);
            // No copy is kept while a wanted mail is still unsent: afMail without afMailed skips
            // this.
            if (Kind == peDoneKeepCopy && (!m->HasFlag(afMail) || m->HasFlag(afMailed)) && sendStream_) {
                std::string_view text = sendStream_->Bytes();
                if (!text.empty() && text.back() == '\0')
                    text.remove_suffix(1);
                m->Date = NowLocal();
                if (!host_.AppendToSent(*m, text))
                    host_.ShowError("Cannot keep a copy of " + std::string(m->Subject()));
            }
        }
        current_ = nullptr;
        batch_.MessageDone(true);
        break;
    case peBatchDone:
        EndRun(true);
        break;
    case peError:
    case peStopped:
        // The run ends first, so the message is no longer marked busy when the error is shown.
        EndRun(false);
        if (Kind == peError)
            host_.ShowError(Text);
        break;
    default:
        break;
    }
}

void TOutboxSender::EndRun(bool Done)
{
    if (current_) {
        current_->SetFlag(afBusy, false);
        host_.RefreshArticle(*current_);
        current_ = nullptr;
    }
    if (!Done)
        batch_.KillBatch();
    // The window may close: not from inside the poster or the batch.
    std::weak_ptr<int> alive = alive_;
    // The step can run after this object is gone; alive_ has expired by then and the call is
    // dropped.
    host_.PostStep([this, alive, Done] {
        if (!alive.expired())
            host_.SendEnded(Done);
    });
}

void TOutboxSender::BatchDone(std::string_view Message)
{
    host_.ShowGauge(Message, 0, 0);
    EndRun(true);
}

void TOutboxSender::Stop()
{
    // The flags and the batch are left to Handle, when peStopped arrives.
    if (poster_ && poster_->Busy())
        poster_->Stop();
}
