// A news server's replies, as bytes arriving on the client's socket in
// pieces cut anywhere: the greeting, reader mode, the login, status lines
// and multi-line data, while a borrower runs a short script of commands and
// takes the data lines out the way the windows do.
#include "FuzzSupport.h"
#include "LoopbackPeer.h"

#include "model/GroupRecords.h"
#include "net/NNTP.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TBorrower {
    TProfile Profile;
    TNNTP Conn;
    std::vector<uint8_t> Script;
    size_t Step = 0;
    size_t Lines = 0;

    void Wire()
    {
        Conn.OnBanner = [this](TNNTP&) { Next(); };
        Conn.OnGroup = [this](TNNTP&) { Next(); };
        Conn.OnEndPost = [this](TNNTP&) { Next(); };
        Conn.OnBeginPost = [](TNNTP& c) {
            c.SendLine("From: a@b.example");
            c.SendLine("");
            c.SendLine("..dot");
            c.SendLine(".");
        };
        Conn.OnError = [](TLineSock& s, int32_t, const std::string&) { s.Disconnect(); };
        Conn.OnDisconnected = [](TLineSock& s) { s.Disconnect(); };
        Conn.OnData = [this](TNNTP& c) {
            std::string_view line;
            for (;;) {
                TDataLine r = c.NextDataLine(line);
                if (r == TDataLine::More)
                    break;
                if (line.size() > kMaxLineLength + kMaxFuzzInput || std::memchr(line.data(), '\n', line.size()))
                    std::abort(); // a line that no read can have given
                if (r == TDataLine::End) {
                    c.State = nsReady;
                    Next();
                    return;
                }
                ++Lines;
            }
            if (c.GetBuffer().size() > kMaxLineLength + kMaxFuzzInput)
                std::abort(); // the partial line outgrew its cap
        };
    }

    void Next()
    {
        if (Step >= Script.size())
            return;
        uint8_t cmd = Script[Step++];
        try {
            switch (cmd % 11) {
            case 0: Conn.SelectGroup("alt.test"); break;
            case 1: Conn.Xover(1, 100, true); break;
            case 2: Conn.Xover(7, 7, false); break;
            case 3: Conn.Xpat("Subject 1-10 *x*"); break;
            case 4: Conn.ListGroups(""); break;
            case 5: Conn.ListGroups("240101 000000"); break;
            case 6: Conn.Head("<a@b.example>"); break;
            case 7: Conn.ArticleByNumber(5); break;
            case 8: Conn.Post(); break;
            case 9: Conn.SetInUse(false); break; // given back in the middle
            default: Conn.Disconnect(); break;
            }
        } catch (const Exception&) {
            // not connected: the pool would show the error
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeNetworkInput(size))
        return 0;
    TFuzzInput in(data, size);
    uint8_t flags = in.Byte();
    TBorrower b;
    size_t steps = in.Byte() % 10;
    for (size_t i = 0; i < steps; ++i)
        b.Script.push_back(in.Byte());
    std::string_view wire = in.Rest();

    b.Profile.Host = "127.0.0.1";
    b.Profile.Port = FuzzPeer().Port();
    if (flags & 1)
        b.Profile.UserName = "alice";
    if (flags & 2)
        b.Profile.Password = "secret";
    b.Conn.Server = &b.Profile;
    b.Conn.SetInUse(true);
    b.Wire();
    PlayServer(FuzzPeer(), wire, flags, size, [&] { b.Conn.Connect(); }, [&] {
        if (b.Conn.GetBuffer().size() > kMaxLineLength + kMaxFuzzInput)
            std::abort(); // the receive buffer outgrew its cap
    });
    return 0;
}
