#pragma once
// A borrower for the NNTP client tests: it owns a profile and a connection,
// records every event, and parses data replies line by line the way the
// windows do (NextDataLine up to the "." line, then the state set ready).
#include "net/NNTP.h"

#include "ScriptedServer.h"
#include "model/GroupRecords.h"

#include <string>
#include <utility>
#include <vector>

struct TNntpDriver {
    TProfile Profile;
    TNNTP Conn;

    int Banners = 0;
    int Connects = 0;
    int Groups = 0;
    int DataEvents = 0;
    int BeginPosts = 0;
    int EndPosts = 0;
    int Closes = 0;
    bool Ended = false;
    std::vector<std::string> Lines; // data lines of the replies so far
    std::vector<std::pair<int32_t, std::string>> Errors;
    std::vector<std::string> Article; // sent line by line at OnBeginPost

    TNntpDriver(const std::string& host, int port);
    // Sets the handlers again (after SetInUse(false), say).
    void Wire();
    // Connects and waits for the connection to be ready (or an error).
    bool Open(int ms = 10000);
    // Forgets the results of the last command.
    void Reset();
    // Waits until Done holds or an error arrives; false on an error or time-out.
    bool Await(const std::function<bool()>& done, int ms = 10000);
    // Runs a command with a data reply and waits for its "." line.
    bool Data(const std::function<void(TNNTP&)>& command, int ms = 10000);
    std::string LastErrorText() const { return Errors.empty() ? std::string() : Errors.back().second; }
};
