#pragma once
// Where the real test servers listen (scripts/test-servers.sh), and the rule
// for a test that needs one: under CI=true a missing server fails the test,
// elsewhere the test is skipped with a note.
#include <gtest/gtest.h>

#include <string>

struct TTestServers {
    static std::string NntpHost();
    static int NntpPort();
    static std::string NntpUser();
    static std::string NntpPassword();
    static std::string SmtpHost();
    static int SmtpPort();
    static std::string Maildir();
    // The first mail in the maildir ("new", then "cur") that holds Needle;
    // empty when none does.
    static std::string FindMail(const std::string& Needle);
    static bool InCI();
    static bool Reachable(const std::string& host, int port);
    // A group name of its own for this run: prefix + a unique suffix, created on INN.
    static std::string NewGroup(const std::string& prefix);
};

#define REQUIRE_SERVER(host, port)                                                                           \
    do {                                                                                                     \
        if (!TTestServers::Reachable((host), (port))) {                                                      \
            if (TTestServers::InCI())                                                                        \
                FAIL() << "test server " << (host) << ":" << (port) << " is not running";                    \
            GTEST_SKIP() << "test server " << (host) << ":" << (port)                                        \
                         << " is not running (scripts/test-servers.sh start)";                               \
        }                                                                                                    \
    } while (0)

#define REQUIRE_NNTP() REQUIRE_SERVER(TTestServers::NntpHost(), TTestServers::NntpPort())
#define REQUIRE_SMTP() REQUIRE_SERVER(TTestServers::SmtpHost(), TTestServers::SmtpPort())
