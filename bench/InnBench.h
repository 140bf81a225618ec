#pragma once
// What the benchmarks against INN share: a blocking loopback connection
// with a line reader, a group's article count, filling a group by streaming
// articles straight to innd (MODE STREAM, TAKETHIS; replies read as it
// goes), and the bare XOVER reader that acknowledges promptly (TCP_QUICKACK
// set again after every read), the fastest way to take a group's overview.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TRawConn {
public:
    explicit TRawConn(uint16_t port = 119)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(Fd);
            Fd = -1;
        }
    }
    ~TRawConn()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TRawConn(const TRawConn&) = delete;
    TRawConn& operator=(const TRawConn&) = delete;

    bool Ok() const { return Fd >= 0; }
    void Send(const std::string& s)
    {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::send(Fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
    std::string Line()
    {
        while (true) {
            size_t lf = Buf.find('\n');
            if (lf != std::string::npos) {
                std::string l = Buf.substr(0, lf);
                Buf.erase(0, lf + 1);
                if (!l.empty() && l.back() == '\r')
                    l.pop_back();
                return l;
            }
            char tmp[65536];
            ssize_t n = ::recv(Fd, tmp, sizeof tmp, 0);
            if (n <= 0)
                return {};
            Buf.append(tmp, size_t(n));
        }
    }
    std::string Command(const std::string& c)
    {
        Send(c + "\r\n");
        return Line();
    }

    int Fd = -1;
    std::string Buf;
};

// The group's article count from GROUP, -1 when there is no such group.
inline int64_t GroupCount(const std::string& group)
{
    TRawConn c;
    if (!c.Ok())
        return -1;
    c.Line();
    c.Command("MODE READER");
    std::string r = c.Command("GROUP " + group);
    if (r.rfind("211 ", 0) != 0)
        return -1;
    return std::atoll(r.c_str() + 4);
}

// Creates the group on INN through the test-server script.
inline bool NewInnGroup(const std::string& group)
{
    std::string script = (std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts" /
                          "test-servers.sh")
                             .string();
    return std::system(("bash '" + script + "' newgroup " + group).c_str()) == 0;
}

// Streams Count articles to innd; Article(i) gives the "TAKETHIS <id>" line
// and the article with its "." line. Returns the number accepted, -1 when
// the stream broke.
inline int64_t StreamArticles(int32_t count, const std::function<std::string(int32_t)>& Article)
{
    TRawConn c;
    if (!c.Ok())
        return -1;
    c.Line();
    if (c.Command("MODE STREAM").rfind("203", 0) != 0) {
        std::fprintf(stderr, "innd refused MODE STREAM\n");
        return -1;
    }
    int32_t sent = 0, replies = 0;
    int64_t accepted = 0;
    std::string out;
    size_t outHead = 0;
    std::string in;
    while (replies < count) {
        while (sent < count && out.size() - outHead < (1 << 20)) {
            out += Article(sent);
            ++sent;
        }
        pollfd p{c.Fd, short(POLLIN | (outHead < out.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 60000) <= 0)
            return -1;
        if (p.revents & POLLOUT) {
            ssize_t n = ::send(c.Fd, out.data() + outHead, out.size() - outHead, MSG_NOSIGNAL);
            if (n <= 0)
                return -1;
            outHead += size_t(n);
            if (outHead == out.size()) {
                out.clear();
                outHead = 0;
            }
        }
        if (p.revents & POLLIN) {
            char tmp[65536];
            ssize_t n = ::recv(c.Fd, tmp, sizeof tmp, 0);
            if (n <= 0)
                return -1;
            in.append(tmp, size_t(n));
            size_t lf, start = 0;
            while ((lf = in.find('\n', start)) != std::string::npos) {
                ++replies;
                accepted += in.compare(start, 3, "239") == 0;
                start = lf + 1;
            }
            in.erase(0, start);
        }
    }
    return accepted;
}

// Sends Command and takes its multi-line reply the fastest way: one read of
// up to 1 MiB at a time, TCP_QUICKACK set again after every read, stopping
// at the terminating "." line. Bytes counts the reply, Lines its data
// lines, Reads the reads; Capture, when given, receives the reply.
inline bool BareReply(TRawConn& c, const std::string& command, int64_t& bytes, int64_t& lines, int64_t& reads,
                      double& seconds, std::string* capture = nullptr)
{
    std::vector<char> buf(1 << 20);
    auto t0 = std::chrono::steady_clock::now();
    c.Send(command + "\r\n");
    bytes = lines = reads = 0;
    char tail[5] = {0, 0, 0, 0, 0};
    while (true) {
        ssize_t n = ::recv(c.Fd, buf.data(), buf.size(), 0);
        if (n <= 0)
            return false;
        int one = 1;
        ::setsockopt(c.Fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        bytes += n;
        ++reads;
        if (capture)
            capture->append(buf.data(), size_t(n));
        for (const char* p = buf.data(); (p = static_cast<const char*>(
                                               std::memchr(p, '\n', size_t(buf.data() + n - p))));
             ++p)
            ++lines;
        // The last five bytes received, for the "\r\n.\r\n" ending.
        for (ssize_t i = std::max<ssize_t>(0, n - 5); i < n; ++i) {
            std::memmove(tail, tail + 1, 4);
            tail[4] = buf[size_t(i)];
        }
        if (std::memcmp(tail, "\r\n.\r\n", 5) == 0)
            break;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    lines -= 2; // the status line and the "." line
    return true;
}

// The group's whole overview taken as BareReply takes a reply.
inline bool BareXover(const std::string& group, int64_t& bytes, int64_t& lines, double& seconds,
                      std::string* capture = nullptr)
{
    TRawConn c;
    if (!c.Ok())
        return false;
    c.Line();
    c.Command("MODE READER");
    std::string g = c.Command("GROUP " + group);
    int32_t first = 0, last = 0;
    if (std::sscanf(g.c_str(), "211 %*d %d %d", &first, &last) != 2)
        return false;
    int64_t reads = 0;
    return BareReply(c, "XOVER " + std::to_string(first) + "-" + std::to_string(last), bytes, lines, reads, seconds,
                     capture);
}
