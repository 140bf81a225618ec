#pragma once
// Posting test articles to INN and counting a group, over a plain line
// connection, for the tests that drive the program against the real server.
#include "tests/servers/LineClient.h"
#include "tests/support/TestServers.h"

#include <cstdint>
#include <cstdlib>
#include <string>

class TInnPoster {
public:
    TInnPoster()
    {
        conn_.Connect(TTestServers::NntpHost(), TTestServers::NntpPort());
        conn_.ReadLine();
        conn_.Command("MODE READER");
    }
    // Body: CR LF lines; empty gives "Body of SUBJECT.".
    bool Post(const std::string& groups, const std::string& from, const std::string& subject,
              const std::string& id, const std::string& refs = {}, const std::string& body = {})
    {
        if (conn_.Command("POST") != 340)
            return false;
        std::string a = "From: " + from + "\r\nNewsgroups: " + groups + "\r\nSubject: " + subject +
                        "\r\nMessage-ID: " + id + "\r\n";
        if (!refs.empty())
            a += "References: " + refs + "\r\n";
        a += "\r\n" + (body.empty() ? "Body of " + subject + ".\r\n" : body) + ".\r\n";
        conn_.Send(a);
        return conn_.Command({}) == 240;
    }
    // The group's article count; -1 when there is no such group.
    int64_t Count(const std::string& group)
    {
        std::string reply;
        return conn_.Command("GROUP " + group, &reply) == 211 ? std::atoll(reply.c_str() + 4) : -1;
    }
    TLineClient& Connection() { return conn_; }

private:
    TLineClient conn_;
};
