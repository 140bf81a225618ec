/*
 * Accepts connections on a free port, greets each one, cuts what arrives into lines and answers
 * them one at a time while recording them in Commands. It works through socket signals and a timer
 * on the caller's event loop, so replies go out only while that loop runs. Body, Split and
 * GroupReplies are read when a command arrives and must be set before it. The second part of a
 * list comes from a later timer shot, so a client has to cope with a reply in pieces.
 */
#pragma once
// A scripted news server on loopback for the groups window's tests.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Answers LIST and NEWGROUPS with Body, written in two chunks (the second
// a little later), and GROUP from a table (411 for a name not in it).
class TListServer {
public:
    TListServer()
    {
        // Port 0 lets the system choose a free port, which Port() then reports.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // One buffer per connection, kept alive by the handler that holds it. A read may
                // end in the middle of a line, and the remainder waits here for the next one.
                auto pending = std::make_shared<std::string>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, pending] {
                    QByteArray data = s->readAll();
                    pending->append(data.constData(), size_t(data.size()));
                    size_t nl;
                    while ((nl = pending->find('\n')) != std::string::npos) {
                        std::string line = pending->substr(0, nl);
                        pending->erase(0, nl + 1);
                        if (!line.empty() && line.back() == '\r')
                            line.pop_back();
                        Answer(s, line);
                    }
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                s->write("200 list server\r\n");
            }
        });
    }
    uint16_t Port() const { return uint16_t(server_.serverPort()); }

    std::string Body;
    size_t Split = 0;
    std::map<std::string, std::string> GroupReplies;
    std::vector<std::string> Commands;

private:
    void Answer(QTcpSocket* s, const std::string& line)
    {
        Commands.push_back(line);
        auto write = [s](const std::string& text) { s->write(text.data(), qint64(text.size())); };
        if (line == "MODE READER") {
            write("200 reader\r\n");
        } else if (line == "LIST" || line.rfind("NEWGROUPS ", 0) == 0) {
            // Split counts characters of Body. At 0 the first chunk is just the status line; a
            // value past the end sends all of Body at once.
            const size_t cut = std::min(Split, Body.size());
            write((line == "LIST" ? "215 list\r\n" : "231 new groups\r\n") + Body.substr(0, cut));
            s->flush();
            std::string rest = Body.substr(cut);
            // The socket is the timer's context, so the shot is dropped if the socket is deleted
            // first. The text is captured as a copy because Body may change in the meantime.
            QTimer::singleShot(2, s, [s, rest] { s->write(rest.data(), qint64(rest.size())); });
        } else if (line.rfind("GROUP ", 0) == 0) {
            auto it = GroupReplies.find(line.substr(6));
            // Table entries carry no line end; it is added here.
            write(it == GroupReplies.end() ? "411 no such group\r\n" : it->second + "\r\n");
        } else {
            write("500 what?\r\n");
        }
    }

    QTcpServer server_;
};
