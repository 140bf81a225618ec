#pragma once
// The mail client: one message to one SMTP server. One command per call;
// every good reply raises OnReady, from which the poster drives the
// conversation and writes the message text with SendLine.
#include "net/LineSock.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>

class ESMTPError : public Exception {
public:
    using Exception::Exception;
};

enum TSMTPState : uint8_t {
    scIdle = 0,      // not connected
    scConnected = 1, // connected; the greeting is awaited
    scFailed = 2,    // a reply was refused
    scHelo = 3,
    scMailFrom = 4,
    scRcptTo = 5,
    scData = 6,      // DATA sent
    scBodySent = 7,  // 354 received; the text and its "." go out, the verdict is awaited
    scQuit = 8,
};

class TSMTP : public TLineSock {
public:
    TSMTP();
    ~TSMTP() override;

    // Looks the host up and connects.
    void Open();
    void Helo();
    void MailFrom(const std::string& address);
    void RcptTo(const std::string& address);
    void Data();
    // Only when connected; otherwise nothing happens.
    void Quit();
    void Disconnect() override;

    TSMTPState State = scIdle;
    // A good reply to the last command (or the greeting). On the reply to
    // DATA the state is still scData, and the text is sent from here.
    std::function<void(TSMTP&)> OnReady;
    std::string Host;
    uint16_t Port = 0; // 0: the port of the "smtp" service

    void SocketRead() override;

private:
    void SocketConnect() override;
    void Command(TSMTPState state, const std::string& line);
    void CheckConnected();
    void Judge(size_t replyEnd);

    // What the next reply answers. It moves on to scBodySent as soon as 354
    // arrives, before any of the text goes out, so that the verdict is
    // judged as a verdict even when it arrives while OnReady still runs.
    TSMTPState Awaiting = scIdle;
    size_t LineStart = 0; // start of the line being received in LineBuffer
    size_t ScanPos = 0;   // where the search for its end goes on
};
