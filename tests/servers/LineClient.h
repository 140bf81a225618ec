/*
 * Blocking text-protocol client over one TCP socket. Connect has to succeed before anything is
 * sent; Command then pairs Send with ReadLine for servers that answer with a three-digit code.
 * Bytes that arrive beyond the current line wait in buf_ and are used by the next read, so replies
 * have to be read in the order they were asked for.
 */
#pragma once
// A tiny blocking line client for the smoke tests of the real servers; the
// program's own clients are tested elsewhere.
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class TLineClient {
public:
    bool Connect(const std::string& host, int port)
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0)
            return false;
        // A failed connect puts fd_ back to -1, which keeps the loop going to the next address.
        for (addrinfo* a = res; a && fd_ < 0; a = a->ai_next) {
            fd_ = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (fd_ >= 0 && ::connect(fd_, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        ::freeaddrinfo(res);
        return fd_ >= 0;
    }
    ~TLineClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Send(const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that ends
            // the test process.
            ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    // One line without its CR LF; empty with ok=false on time-out or close.
    std::string ReadLine(bool* ok = nullptr, int timeoutMs = 10000)
    {
        for (;;) {
            auto nl = buf_.find("\r\n");
            if (nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 2);
                if (ok)
                    *ok = true;
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            char chunk[4096];
            // The time-out covers one wait, not the whole line; a partial line stays in buf_.
            ssize_t n = ::poll(&p, 1, timeoutMs) > 0 ? ::recv(fd_, chunk, sizeof chunk, 0) : -1;
            if (n <= 0) {
                if (ok)
                    *ok = false;
                return {};
            }
            buf_.append(chunk, size_t(n));
        }
    }
    // A status line, then its code.
    int Command(const std::string& line, std::string* reply = nullptr)
    {
        // An empty line sends nothing and just reads the next reply.
        if (!line.empty() && !Send(line + "\r\n"))
            return -1;
        std::string r = ReadLine();
        if (reply)
            *reply = r;
        return r.size() >= 3 ? std::atoi(r.substr(0, 3).c_str()) : -1;
    }

private:
    int fd_ = -1;
    std::string buf_;
};
