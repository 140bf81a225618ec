/*
 * The handlers turn the connection's events into counters and lists, and the waiting methods poll
 * these until something new shows up. Errors are kept from one command to the next, so each wait
 * notes the totals at its start and judges by growth, not by an empty list.
 */
#include "NntpDriver.h"

TNntpDriver::TNntpDriver(const std::string& host, int port)
{
    Profile.Host = host;
    Profile.Port = port;
    Conn.Server = &Profile;
    Conn.SetInUse(true);
    Wire();
}

void TNntpDriver::Wire()
{
    Conn.OnBanner = [this](TNNTP&) { ++Banners; };
    Conn.OnConnected = [this](TNNTP&) { ++Connects; };
    Conn.OnGroup = [this](TNNTP&) { ++Groups; };
    Conn.OnBeginPost = [this](TNNTP& c) {
        ++BeginPosts;
        for (const auto& l : Article)
            c.SendLine(l);
    };
    Conn.OnEndPost = [this](TNNTP&) { ++EndPosts; };
    Conn.OnDisconnected = [this](TLineSock&) { ++Closes; };
    Conn.OnError = [this](TLineSock&, int32_t code, const std::string& msg) {
        Errors.emplace_back(code, msg);
    };
    Conn.OnData = [this](TNNTP& c) {
        ++DataEvents;
        std::string_view line;
        while (true) {
            TDataLine r = c.NextDataLine(line);
            // The lines read so far stay in Lines, and the next OnData goes on from there.
            if (r == TDataLine::More)
                break;
            if (r == TDataLine::End) {
                Ended = true;
                c.State = nsReady;
                break;
            }
            Lines.emplace_back(line);
        }
    };
}

bool TNntpDriver::Open(int ms)
{
    // Noted before Connect, so that an event raised inside that call still counts as new.
    size_t errors = Errors.size();
    int banners = Banners;
    Conn.Connect();
    return WaitUntil([&] { return Banners > banners || Errors.size() > errors; }, ms) &&
           Banners > banners;
}

void TNntpDriver::Reset()
{
    Lines.clear();
    Ended = false;
    DataEvents = 0;
}

bool TNntpDriver::Await(const std::function<bool()>& done, int ms)
{
    size_t errors = Errors.size();
    // An error outweighs success: if done() holds but an error has come in too, the result is
    // false.
    return WaitUntil([&] { return done() || Errors.size() > errors; }, ms) && Errors.size() == errors;
}

bool TNntpDriver::Data(const std::function<void(TNNTP&)>& command, int ms)
{
    Reset();
    size_t errors = Errors.size();
    command(Conn);
    return WaitUntil([&] { return Ended || Errors.size() > errors; }, ms) && Ended;
}
