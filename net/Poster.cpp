/*
 * Sends one stored message by mail over SMTP, by posting to a news server, or by mail first and
 * then as a post. Send enters Continue, which plans the wire text and starts one of the two; after
 * an accepted mail QuitDone runs Continue again, and mailSent_ then steers it to the post. SMTP
 * and NNTP events drive the steps, and both transfers write their text through Pump. Finish, Fail
 * and Stop end a send and clear running_. A status handler may delete the poster, so code that
 * goes on after Status must check its result first.
 */
#include "net/Poster.h"

#include "model/Article.h"
#include "model/Settings.h"
#include "model/StoredMessage.h"
#include "net/Mime.h"
#include "platform/Stream.h"

#include <QTimer>

#include <exception>

namespace {

// Article text waiting in a connection's send queue beyond this waits for
// the socket to drain, so that a large file is never queued whole.
constexpr size_t kHighWater = 1 << 20;
// Handed to Wire.Write for one pass of the loop in Pump: a quarter of kHighWater, so the queue and
// the connection are looked at again between passes.
constexpr size_t kWriteBudget = 256 * 1024;
constexpr int kPumpDelayMs = 1;

} // namespace

// Splits at the last colon, and returns the whole text with port 0 when no usable port follows it.
// "mail:2525" gives "mail" and 2525, "[::1]:25" gives "::1" and 25, while "mail:0" and
// "mail:70000" come back unsplit.
TMailHost SplitMailHost(std::string_view Text)
{
    TMailHost whole{std::string(Text), 0};
    const size_t colon = Text.rfind(':');
    if (colon == std::string_view::npos)
        return whole;
    std::string_view host = Text.substr(0, colon);
    const std::string_view digits = Text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return whole; // a bare IPv6 address
    // With at most five digits the number built below stays under 100000, so it cannot overflow
    // before the range check.
    if (host.empty() || digits.empty() || digits.size() > 5)
        return whole;
    uint32_t port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return whole;
        port = port * 10 + uint32_t(c - '0');
    }
    if (port == 0 || port > 65535)
        return whole;
    return {std::string(host), uint16_t(port)};
}

// Reads the target as "server:groups!followup": "news1:a.b,c.d!a.b" gives the profile news1, the
// groups "a.b,c.d" and the follow-up "a.b". Without a colon the first profile is used and the
// whole text is the groups. The result is false when no profile was found, but the text outputs
// are filled even then.
bool ParseStoredTarget(const TArticle& Article, TID& Identity, IPosterHost& Host, TProfile*& Server,
                       std::string& Newsgroups, std::string& FollowupTo)
{
    ParseIdentityText(Article.MessageId(), Identity);
    std::string_view target = Article.Newsgroups();
    auto colon = target.find(':');
    if (colon == std::string_view::npos) {
        Server = Host.FirstProfile();
        Newsgroups.assign(target);
        FollowupTo.clear();
        return Server != nullptr;
    }
    Server = Host.FindProfile(target.substr(0, colon));
    std::string_view rest = target.substr(colon + 1);
    auto bang = rest.find('!');
    Newsgroups.assign(rest.substr(0, bang));
    if (bang == std::string_view::npos)
        FollowupTo.clear();
    else
        FollowupTo.assign(rest.substr(bang + 1));
    return Server != nullptr;
}

TPoster::TPoster(IPosterHost& Host) : Mime(std::make_unique<TMime>(true)), host_(Host) {}

TPoster::~TPoster()
{
    // Cleared first, so that nothing in the teardown can report to an owner that is deleting the
    // poster.
    OnStatus = nullptr;
    ++serial_;
    GiveBack(Nntp && Nntp->IsBusy());
    CloseMail();
    Smtp.reset();
}

// Runs an event's work and turns an exception into Fail, so that none escapes into the socket's
// handler or the event loop. The work may have deleted the poster; alive_ has then expired and no
// member may be touched.
template <class F>
void TPoster::Guarded(F&& f)
{
    std::weak_ptr<int> life = alive_;
    try {
        f();
    } catch (const std::exception& e) {
        if (!life.expired())
            Fail(e.what());
    } catch (...) {
        if (!life.expired())
            Fail("Unexpected error while sending");
    }
}

// False means that the handler deleted the poster and the caller must return at once. True does
// not mean that the send still runs, since the handler may have called Stop.
bool TPoster::Status(TPosterEvent kind, const std::string& text, int32_t percent)
{
    if (!OnStatus)
        return true;
    std::weak_ptr<int> life = alive_;
    // A copy, because the handler may replace OnStatus or delete the poster while it runs.
    TStatusEvent handler = OnStatus;
    handler(*this, kind, text, percent);
    return !life.expired();
}

// The state is reset before the report, so the handler can start the next Send or delete the
// poster; nothing may follow the Status call.
void TPoster::Finish(TPosterEvent kind)
{
    running_ = false;
    phase_ = phIdle;
    conn_ = nullptr;
    Status(kind, std::string());
}

void TPoster::Fail(const std::string& text)
{
    // Timers carry the serial they were started with, so raising it turns a waiting connect guard
    // or pump into a no-op.
    ++serial_;
    conn_ = nullptr;
    GiveBack(true);
    CloseMail();
    // Kept from before the reset: a failure that comes after the send has ended cleans up again
    // but reports nothing.
    bool wasRunning = running_;
    running_ = false;
    phase_ = phIdle;
    if (wasRunning)
        Status(peError, text);
}

void TPoster::Send()
{
    if (running_ || !Article || !Stored)
        return;
    running_ = true;
    mailSent_ = false;
    Guarded([this] { Continue(); });
}

// Tears down like Fail but reports peStopped. It also serves as the handler of a connection that
// closes in the middle of a send.
void TPoster::Stop()
{
    ++serial_;
    conn_ = nullptr;
    CloseMail();
    GiveBack(true);
    bool wasRunning = running_;
    running_ = false;
    phase_ = phIdle;
    if (wasRunning)
        Status(peStopped, "Stopped.");
}

void TPoster::GiveBack(bool close)
{
    if (!Nntp)
        return;
    TNNTP* n = Nntp;
    // Cleared before the calls below, so that a re-entry finds no connection to give back a second
    // time.
    Nntp = nullptr;
    n->SetInUse(false);
    if (close)
        n->Disconnect();
}

void TPoster::CloseMail()
{
    if (!Smtp)
        return;
    // The handlers go first, or the Disconnect below could come back as a Stop. The object itself
    // stays, because this can run inside one of its own events.
    Smtp->OnReady = nullptr;
    Smtp->OnError = nullptr;
    Smtp->OnDisconnected = nullptr;
    Smtp->Disconnect();
}

void TPoster::Continue()
{
    // False on the second pass, after the mail was accepted, because mailSent_ is set even if the
    // article's flags have not changed yet.
    const bool mailNow = Article->HasFlag(afMail) && !Article->HasFlag(afMailed) && !mailSent_;
    const bool postDue = Article->HasFlag(afPost) && !Article->HasFlag(afPosted);
    TProfile* server = nullptr;
    const bool known = ParseStoredTarget(*Article, Identity, host_, server, Newsgroups, FollowupTo);
    Server = server;
    // Checked before any mailing, so a message due both ways is not mailed and then found to have
    // no server. A message that is mailed only goes on without a profile.
    if (!known && postDue) {
        std::string_view target = Article->Newsgroups();
        auto colon = target.find(':');
        if (colon == std::string_view::npos)
            Fail("There is no news server to post this message to; the message was not sent");
        else
            Fail("The server \"" + SafeHeaderValue(target.substr(0, colon)) +
                 "\" of this message no longer exists; the message was not sent");
        return;
    }

    std::string_view text = Stored->Bytes();
    if (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    std::string_view cursor = text;
    Mime->ParseHeaders(cursor);

    TWireSource source;
    source.Stored = text;
    source.Mime = Mime.get();
    source.Article = Article;
    source.Identity = &Identity;
    source.Newsgroups = Newsgroups;
    source.FollowupTo = FollowupTo;
    source.Mailing = mailNow;
    mailing_ = mailNow;
    if (!Wire.Plan(source)) {
        Fail(Wire.ErrorText);
        return;
    }
    FinalKind = Wire.KeepCopy ? peDoneKeepCopy : peDone;
    if (Wire.NothingToSend) {
        Finish(FinalKind);
        return;
    }
    if (mailNow) {
        if (!Status(peMailing, "Mailing"))
            return;
        StartMail();
    } else {
        if (!Status(pePosting, "Posting"))
            return;
        StartPost();
    }
}

void TPoster::ArmConnectGuard()
{
    // The clients time out a silent server; this covers the lookup and the
    // connect before the first byte.
    if (Settings.XferTimeOut <= 0)
        return;
    // The serial is shared with the timer in Pump, so a new guard voids whichever timer was
    // waiting.
    uint32_t serial = ++serial_;
    QTimer::singleShot(Settings.XferTimeOut, &context_, [this, serial] { ConnectGuardExpired(serial); });
}

void TPoster::ConnectGuardExpired(uint32_t serial)
{
    if (serial != serial_ || !running_)
        return;
    // A successful connect does not raise the serial, so the timer can still fire with a matching
    // one; the phase and the connection are what show that the connect is still pending.
    if ((phase_ == phMailConnect && Smtp && !Smtp->IsConnected()) ||
        (phase_ == phNewsConnect && Nntp && !Nntp->IsConnected()))
        Guarded([this] { Fail("Transfer timeout"); });
}

void TPoster::StartMail()
{
    std::string host = Server && !Server->SMTPHost.empty() ? Server->SMTPHost : Settings.SMTPHost;
    if (host.empty()) {
        Fail("No SMTP host is set: the message was not mailed");
        return;
    }
    CloseMail();
    Smtp = std::make_unique<TSMTP>();
    // The settings may name the port after the host; a port set by the
    // owner wins.
    TMailHost at = SplitMailHost(host);
    // With SmtpPort 0, "mail:2525" connects to port 2525; with SmtpPort 587 the same text gives
    // 587.
    Smtp->Host = at.Host;
    Smtp->Port = SmtpPort ? SmtpPort : at.Port;
    Smtp->OnReady = [this](TSMTP& s) { Guarded([this, &s] { SmtpStep(s); }); };
    Smtp->OnError = [this](TLineSock&, int32_t, const std::string& msg) { Guarded([this, msg] { SmtpError(msg); }); };
    Smtp->OnDisconnected = [this](TLineSock&) { Guarded([this] { Stop(); }); };
    if (!Status(peMailing, "Connecting to SMTP host..."))
        return;
    phase_ = phMailConnect;
    ArmConnectGuard();
    Smtp->Open();
}

// State names the step the server has just accepted, and each case sends the next one: HELO, MAIL
// FROM, RCPT TO, DATA, the text, then QUIT. The sender is the Identity that Continue parsed.
void TPoster::SmtpStep(TSMTP& smtp)
{
    switch (smtp.State) {
    case scConnected:
        phase_ = phMail;
        if (Status(peMailing, "HELO"))
            smtp.Helo();
        break;
    case scHelo:
        if (Status(peMailing, "MAIL FROM <" + SafeHeaderValue(Identity.Email) + ">"))
            smtp.MailFrom(Identity.Email);
        break;
    case scMailFrom: {
        std::string to(Article->FromAddress());
        if (Status(peMailing, "RCPT TO <" + SafeHeaderValue(to) + ">"))
            smtp.RcptTo(to);
        break;
    }
    case scRcptTo:
        if (Status(peMailing, "DATA"))
            smtp.Data();
        break;
    case scData:
        if (Status(peMailing, "Sending mail"))
            WriteArticle(smtp);
        break;
    case scBodySent:
        MailAccepted();
        break;
    case scQuit:
        QuitDone();
        break;
    default:
        break;
    }
}

void TPoster::SmtpError(const std::string& text)
{
    // The mail is already accepted by now, so an error in the goodbye must not turn the send into
    // a failure.
    if (phase_ == phMailQuit) {
        QuitDone();
        return;
    }
    Fail(text);
}

void TPoster::MailAccepted()
{
    // Sent: nothing after this point may send it again.
    mailSent_ = true;
    conn_ = nullptr;
    phase_ = phMailQuit;
    // From here a close by the server counts as the end of QUIT; the earlier handler would have
    // stopped the send before the post.
    Smtp->OnDisconnected = [this](TLineSock&) { Guarded([this] { QuitDone(); }); };
    if (!Status(peMailDone, std::string()))
        return;
    // The handler of peMailDone may have stopped the send.
    if (!running_ || phase_ != phMailQuit)
        return;
    if (Smtp->IsConnected())
        Smtp->Quit();
    else
        QuitDone();
}

void TPoster::QuitDone()
{
    // The QUIT reply, an error and a close can all lead here; the first one moves the phase on, so
    // Continue runs once.
    if (phase_ != phMailQuit)
        return;
    phase_ = phIdle;
    CloseMail();
    Continue();
}

void TPoster::StartPost()
{
    if (!Article->HasFlag(afPost) || Article->HasFlag(afPosted)) {
        Finish(FinalKind);
        return;
    }
    if (!Server) {
        Fail("There is no news server to post this message to");
        return;
    }
    // An earlier connection goes back, still open, before another is borrowed, so the poster holds
    // one at most.
    GiveBack(false);
    Nntp = &host_.AcquireNNTP(*Server);
    TNNTP& n = *Nntp;
    n.OnBanner = [this](TNNTP&) { Guarded([this] { NntpBanner(); }); };
    n.OnConnected = [this](TNNTP&) { phase_ = phPost; };
    n.OnBeginPost = [this](TNNTP&) { Guarded([this] { NntpBeginPost(); }); };
    n.OnEndPost = [this](TNNTP&) { Guarded([this] { NntpEndPost(); }); };
    n.OnError = [this](TLineSock&, int32_t, const std::string& msg) { Guarded([this, msg] { NntpError(msg); }); };
    n.OnDisconnected = [this](TLineSock&) { Guarded([this] { Stop(); }); };
    // A pooled connection may be open already and has no greeting to wait for; otherwise
    // NntpBanner sends the POST command after the login.
    if (n.IsConnected()) {
        phase_ = phPost;
        n.Post();
        return;
    }
    if (!Status(peConnecting, "Connecting to " + Server->Host))
        return;
    // The status handler may have stopped the send or begun another, and n is then no longer ours.
    if (Nntp != &n || !running_)
        return;
    phase_ = phNewsConnect;
    ArmConnectGuard();
    n.Connect();
}

void TPoster::NntpBanner()
{
    if (!Nntp)
        return;
    phase_ = phPost;
    Nntp->Post();
}

void TPoster::NntpBeginPost()
{
    if (Nntp)
        WriteArticle(*Nntp);
}

void TPoster::NntpEndPost()
{
    if (!Nntp)
        return;
    if (!NextPart())
        StartPost();
}

void TPoster::NntpError(const std::string& text)
{
    GiveBack(true);
    Fail(text);
}

// True means the send has ended here, through Finish or Fail; false sends NntpEndPost on to
// StartPost.
bool TPoster::NextPart()
{
    if (!Wire.NextPart())
        return false;
    GiveBack(false);
    if (!Wire.MessageComplete()) {
        Fail("The message could not be sent whole");
        return true;
    }
    Finish(FinalKind);
    return true;
}

void TPoster::WriteArticle(TLineSock& conn)
{
    conn_ = &conn;
    if (mailing_)
        Wire.BeginArticle(std::string(), std::string());
    else
        Wire.BeginArticle(MessageIdDomain(conn), conn.RemoteAddress());
    Pump();
}

// Writes until the article ends, the queue is full or the send is over. A full queue leaves conn_
// set, and a timer resumes from where Wire stands.
void TPoster::Pump()
{
    // Only noted here and reported after Write has returned, because a status handler could delete
    // Wire along with the poster in the middle of the write. A value of -1 means nothing new to
    // report.
    Wire.OnProgress = [this](int32_t percent) { progress_ = percent; };
    while (conn_ && running_) {
        if (!conn_->IsConnected())
            return; // its close or error handler ends the send
        if (conn_->PendingOutput() >= kHighWater) {
            uint32_t serial = ++serial_;
            QTimer::singleShot(kPumpDelayMs, &context_, [this, serial] {
                if (serial == serial_)
                    Guarded([this] { Pump(); });
            });
            return;
        }
        TLineSock* conn = conn_;
        TWriteStep step = Wire.Write([conn](std::string_view line) { conn->SendLine(line); }, kWriteBudget);
        if (progress_ >= 0) {
            int32_t percent = progress_;
            progress_ = -1;
            std::string what = (mailing_ ? "Mailing " : "Posting ") + SafeHeaderValue(Article->Subject());
            if (!Status(mailing_ ? peMailProgress : pePostProgress, what, percent))
                return;
            // The handler may have stopped the send, so the step just taken no longer counts.
            if (conn_ != conn)
                return;
        }
        if (step == TWriteStep::Error) {
            Fail(Wire.ErrorText);
            return;
        }
        if (step == TWriteStep::ArticleEnd) {
            // The text is queued whole; the server's verdict, through NntpEndPost or scBodySent,
            // carries the send on.
            conn_ = nullptr;
            if (Wire.MessageComplete())
                Status(pePosting, "Done. Waiting for confirmation");
            return;
        }
    }
}
