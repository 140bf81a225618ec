// A mail server's replies arriving in pieces cut anywhere, while the
// client sends one message: greeting, HELO, MAIL FROM, RCPT TO, DATA, the
// text and QUIT, each step taken from the event of the good reply before.
#include "FuzzSupport.h"
#include "LoopbackPeer.h"

#include "net/SMTP.h"

#include <cstdint>
#include <string>

namespace {

struct TSender {
    TSMTP Conn;
    int Readies = 0;

    void Wire()
    {
        Conn.OnReady = [this](TSMTP& c) {
            ++Readies;
            try {
                switch (c.State) {
                case scConnected: c.Helo(); break;
                case scHelo: c.MailFrom("a@b.example"); break;
                case scMailFrom: c.RcptTo("c@d.example"); break;
                case scRcptTo: c.Data(); break;
                case scData:
                    c.SendLine("Subject: x");
                    c.SendLine("");
                    c.SendLine("..");
                    c.SendLine(".");
                    break;
                case scBodySent: c.Quit(); break;
                default: break;
                }
            } catch (const Exception&) {
                // not connected: the poster would show the error
            }
            if (c.LineBuffer.size() > kMaxLineLength + kMaxFuzzInput)
                std::abort();
        };
        Conn.OnError = [](TLineSock& s, int32_t, const std::string&) { s.Disconnect(); };
        Conn.OnDisconnected = [](TLineSock& s) { s.Disconnect(); };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeNetworkInput(size))
        return 0;
    TFuzzInput in(data, size);
    uint8_t flags = in.Byte();
    std::string_view wire = in.Rest();

    TSender s;
    s.Wire();
    s.Conn.Host = "127.0.0.1";
    s.Conn.Port = FuzzPeer().Port();
    // The greeting's reply raises OnReady in state scConnected.
    PlayServer(FuzzPeer(), wire, flags, size, [&] { s.Conn.Open(); }, [&] {
        if (s.Conn.LineBuffer.size() > kMaxLineLength + kMaxFuzzInput)
            std::abort(); // an unfinished reply outgrew its cap
    });
    return 0;
}
