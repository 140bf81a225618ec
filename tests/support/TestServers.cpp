/*
 * Finds the test servers through environment variables with local defaults, and offers the helpers
 * that tests against them need. Reachable probes a port before a test starts, NewGroup has a shell
 * script create a group, and FindMail searches the delivered mail. Settings are read again on each
 * call, so a changed variable takes effect at once.
 */
#include "tests/support/TestServers.h"

#include "tests/support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <netdb.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A variable that is set but empty counts as unset, so the default applies.
std::string Env(const char* name, const char* def)
{
    const char* v = std::getenv(name);
    return (v && *v) ? v : def;
}
} // namespace

std::string TTestServers::NntpHost()
{
    return Env("DOVRA_NNTP_HOST", "127.0.0.1");
}
int TTestServers::NntpPort()
{
    // atoi gives 0 for text that doesn't start with a number.
    return std::atoi(Env("DOVRA_NNTP_PORT", "119").c_str());
}
std::string TTestServers::NntpUser()
{
    return Env("DOVRA_NNTP_USER", "alice");
}
std::string TTestServers::NntpPassword()
{
    return Env("DOVRA_NNTP_TEST_PASSWORD", "wonderland");
}
std::string TTestServers::SmtpHost()
{
    return Env("DOVRA_SMTP_HOST", "127.0.0.1");
}
int TTestServers::SmtpPort()
{
    return std::atoi(Env("DOVRA_SMTP_PORT", "2525").c_str());
}
std::string TTestServers::Maildir()
{
    // DOVRA_MAILDIR wins when set. Otherwise the path is built from the state folder, by default
    // /tmp/dovra-test-servers/maildir.
    return Env("DOVRA_MAILDIR", (Env("DOVRA_TEST_STATE", "/tmp/dovra-test-servers") + "/maildir").c_str());
}

bool TTestServers::InCI()
{
    const char* ci = std::getenv("CI");
    // Only the exact text "true" counts; "1" or "TRUE" does not.
    return ci && std::string(ci) == "true";
}

bool TTestServers::Reachable(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0)
        return false;
    bool ok = false;
    // A host name can resolve to several addresses, such as IPv6 and IPv4 for localhost. They are
    // tried in turn until one connects, so a server listening on just one of them is still found.
    for (addrinfo* a = res; a && !ok; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0)
            continue;
        ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(res);
    return ok;
}

std::string TTestServers::NewGroup(const std::string& prefix)
{
    // Static, so it is seeded once per process and successive calls draw different numbers.
    static std::mt19937_64 rng{std::random_device{}()};
    auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Prefix "dovra.test" at second 1700000000 with the draw 42 gives "dovra.test.r1700000000x42".
    // The random part separates calls made within the same second.
    std::string name = prefix + ".r" + std::to_string(stamp) + "x" + std::to_string(rng() % 100000);
    std::string script = Env("DOVRA_SOURCE_DIR", ".") + "/scripts/test-servers.sh";
    std::string cmd = "bash '" + script + "' newgroup '" + name + "' >/dev/null 2>&1";
    // system waits for the script to end, so the group is there when the name is returned. An
    // empty name tells the caller that the script failed.
    if (std::system(cmd.c_str()) != 0)
        return {};
    return name;
}

std::string TTestServers::FindMail(const std::string& Needle)
{
    // With the error code a missing subfolder gives an empty loop instead of an exception, and the
    // search moves on.
    std::error_code ec;
    for (const char* sub : {"new", "cur"})
        for (const auto& e : std::filesystem::directory_iterator(Maildir() + "/" + sub, ec)) {
            std::string text = ReadFile(e.path().string());
            if (text.find(Needle) != std::string::npos)
                return text;
        }
    return {};
}
