/*
 * Answers a news client's handshake over real loopback sockets and gives tests two blocking
 * helpers that drive a connection through it. Each accepted socket gets a greeting and its own
 * line buffer, and every complete line goes through one reply table. The stub shares the caller's
 * event loop, so it answers while a helper or the test is waiting.
 */
#include "tests/frame/NntpStub.h"

#include "net/NNTP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <memory>
#include <string>


namespace {

std::string Reply(const std::string& line)
{
    auto is = [&](const char* cmd) { return line.rfind(cmd, 0) == 0; };
    if (is("MODE READER"))
        return "200 reader\r\n";
    if (is("AUTHINFO USER"))
        return "381 password please\r\n";
    if (is("AUTHINFO PASS"))
        return "281 welcome\r\n";
    // "GROUP a.b" gives "211 5 1 5 a.b": five articles, numbered 1 to 5.
    if (is("GROUP ")) {
        std::string name = line.substr(6);
        return "211 5 1 5 " + name + "\r\n";
    }
    return "500 what?\r\n";
}

} // namespace

TNntpStub::TNntpStub()
{
    // Port 0 lets the system pick a free port, which Port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // One signal may cover several waiting clients, so the queue is drained.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            ++Accepted;
            ++Open;
            auto pending = std::make_shared<std::string>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, pending] {
                QByteArray data = s->readAll();
                pending->append(data.constData(), size_t(data.size()));
                size_t nl;
                // A read may hold several lines or part of one; an unfinished line stays for the
                // next read.
                while ((nl = pending->find('\n')) != std::string::npos) {
                    std::string line = pending->substr(0, nl);
                    pending->erase(0, nl + 1);
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    std::string r = Reply(line);
                    s->write(r.data(), qint64(r.size()));
                }
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                --Open;
                s->deleteLater();
            });
            s->write("200 stub ready\r\n");
        }
    });
}

bool ConnectAndWait(TNNTP& conn, int32_t* error)
{
    bool ready = false, failed = false;
    conn.OnBanner = [&](TNNTP&) { ready = true; };
    conn.OnError = [&](TLineSock&, int32_t code, const std::string&) {
        failed = true;
        if (error)
            *error = code;
    };
    conn.Connect();
    bool done = WaitUntil([&] { return ready || failed; });
    // The callbacks refer to locals of this call, so they must go before it returns.
    conn.OnBanner = nullptr;
    conn.OnError = nullptr;
    return done && ready;
}

bool SelectAndWait(TNNTP& conn, const std::string& group)
{
    bool selected = false;
    conn.OnGroup = [&](TNNTP&) { selected = true; };
    conn.SelectGroup(group);
    bool done = WaitUntil([&] { return selected; });
    conn.OnGroup = nullptr;
    return done;
}
