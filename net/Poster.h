#pragma once
// The poster: sends one stored outgoing message, first by mail when it is to
// be mailed and has not been, then to the news server when it is to be
// posted and has not been. It drives the SMTP conversation itself, borrows
// a pooled news connection for each article, writes the articles when the
// servers ask for them, and reports every step through one status event.
// Its owners (the composer's Send Now, the outbox's send batch) hand it one
// message at a time.
//
// A send runs inside socket events after Send returns and ends with exactly
// one of the final kind, peError or peStopped. The status handler may start
// the next send or free the poster when it gets that last report.
//
// The poster keeps its own account of the send: a mail counts as sent once
// the server accepted it (250 after the "."), whatever happens to QUIT
// after that, and it is never sent twice in one send even when the owner
// does not mark the record.
#include "net/NNTP.h"
#include "net/SMTP.h"
#include "net/WireForm.h"
#include "model/GroupRecords.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TArticle;
class TMemoryStream;
class TMime;

// The mail server as the settings hold it: a host name or address, with an
// optional ":port" after it ("[::1]:2525" for an IPv6 address). A port that
// is not a number from 1 to 65535 leaves the whole text as the host. Port is
// 0 when none is given.
struct TMailHost {
    std::string Host;
    uint16_t Port = 0;
};
TMailHost SplitMailHost(std::string_view Text);

enum TPosterEvent : uint8_t {
    peConnecting = 0,   // "Connecting to " + news host
    peMailing = 1,      // a mail step
    peMailProgress = 2, // "Mailing " + subject, with a percentage
    peMailDone = 3,     // the mail was accepted
    pePosting = 4,      // "Posting"; "Done. Waiting for confirmation" after the last "."
    pePostProgress = 5, // "Posting " + subject, with a percentage
    peDone = 7,
    peDoneKeepCopy = 8, // done, and the message asks for a copy in the sent folder
    peBatchDone = 9,    // raised by the outbox batch, never by the poster
    peError = 10,       // the server's reply or the error text
    peStopped = 11,     // "Stopped."
};

// What the poster needs of the main window: the server profiles and the
// news connection pool.
class IPosterHost {
public:
    virtual ~IPosterHost() = default;
    // The profile with that alias (any case); nullptr when none has it.
    virtual TProfile* FindProfile(std::string_view Alias) = 0;
    // The first profile of the list; nullptr when there is none.
    virtual TProfile* FirstProfile() = 0;
    // A connection marked in use and serving Profile, connected or not. The
    // poster gives it back with TNNTP::SetInUse(false).
    virtual TNNTP& AcquireNNTP(TProfile& Profile) = 0;
};

// The identity (X-ID, the record's MessageId) and the target (the record's
// Newsgroups: alias ":" groups, then "!" and the follow-up groups) of a
// stored message. Without an alias the server is the first profile. False,
// with Server nullptr, when no profile serves it: the alias names none any
// more, or there is no profile at all.
bool ParseStoredTarget(const TArticle& Article, TID& Identity, IPosterHost& Host, TProfile*& Server,
                       std::string& Newsgroups, std::string& FollowupTo);

class TPoster {
public:
    using TStatusEvent =
        std::function<void(TPoster& Sender, TPosterEvent Kind, const std::string& Text, int32_t Percent)>;

    explicit TPoster(IPosterHost& Host);
    virtual ~TPoster();
    TPoster(const TPoster&) = delete;
    TPoster& operator=(const TPoster&) = delete;

    // Starts the send of the message the owner set up (Article, Stored,
    // OnStatus). Nothing while a send runs.
    void Send();
    // Stops at once: closes the mail connection, gives the news connection
    // back closed, and reports peStopped when a send was running.
    void Stop();
    bool Busy() const { return running_; }

    // Set by the owner before each send; kept alive until the send ends.
    TArticle* Article = nullptr;      // not owned
    TMemoryStream* Stored = nullptr;  // not owned; the stored text and its NUL
    TStatusEvent OnStatus;

    TID Identity;
    std::string Newsgroups;
    std::string FollowupTo;
    TProfile* Server = nullptr; // not owned
    std::unique_ptr<TMime> Mime;
    TWireForm Wire;
    TPosterEvent FinalKind = peDone;
    TNNTP* Nntp = nullptr;       // borrowed while an article is under way
    std::unique_ptr<TSMTP> Smtp; // the mail connection of the last mailing
    uint16_t SmtpPort = 0;       // 0: the port of the "smtp" service

private:
    enum TPhase : uint8_t { phIdle, phMailConnect, phMail, phMailQuit, phNewsConnect, phPost };

    void Continue();
    void StartMail();
    void SmtpStep(TSMTP& smtp);
    void SmtpError(const std::string& text);
    void MailAccepted();
    void QuitDone();
    void StartPost();
    void NntpBanner();
    void NntpBeginPost();
    void NntpEndPost();
    void NntpError(const std::string& text);
    void WriteArticle(TLineSock& conn);
    void Pump();
    // The wire form's NextPart, then: true when nothing is left,
    // after the connection went back and the end was reported.
    bool NextPart();
    void GiveBack(bool close);
    void CloseMail();
    void ArmConnectGuard();
    void ConnectGuardExpired(uint32_t serial);
    // False when the handler freed the poster.
    bool Status(TPosterEvent kind, const std::string& text, int32_t percent = 0);
    void Finish(TPosterEvent kind);
    void Fail(const std::string& text);
    template <class F>
    void Guarded(F&& f);

    IPosterHost& host_;
    bool running_ = false;
    bool mailing_ = false;  // the current plan is the mail's
    bool mailSent_ = false; // the mail of this send was accepted
    TPhase phase_ = phIdle;
    TLineSock* conn_ = nullptr; // the connection the article goes to
    uint32_t serial_ = 0;       // counts connects and pump turns
    int32_t progress_ = -1;     // a progress report waiting to go out
    QObject context_;           // cancels the pending timer calls with the poster
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
