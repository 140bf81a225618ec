/*
 * Plays the server side of a connection on loopback, driven by Qt events in the test's own thread.
 * A new connection becomes Peer and gets the greeting. What it sends piles up in Received, where
 * LineStart marks the first byte not yet handed out as a line; each complete line goes to Lines
 * and then to OnLine, which may answer through Send. Nothing moves unless the event loop runs, so
 * a test has to wait with Spin or WaitUntil.
 */
#include "ScriptedServer.h"

#include <QCoreApplication>
#include <QHostAddress>


void Spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone may leave objects given to deleteLater alive, so their deletion is
        // forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TScriptedServer::TScriptedServer()
{
    // Port 0 lets the system choose a free port, which Port() then reports.
    Server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&Server, &QTcpServer::newConnection, &Server, [this] {
        while (QTcpSocket* s = Server.nextPendingConnection()) {
            ++Accepted;
            // The newest connection wins. Signals of the replaced socket are ignored by the s ==
            // Peer checks below.
            if (Peer)
                Peer->deleteLater();
            Peer = s;
            LineStart = Received.size(); // lines of an earlier connection are done
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                if (s == Peer)
                    ReadPeer();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                if (s == Peer)
                    Peer = nullptr;
                s->deleteLater();
            });
            if (!Greeting.empty())
                Send(Greeting);
        }
    });
    TrickleTimer.setSingleShot(false);
    QObject::connect(&TrickleTimer, &QTimer::timeout, &TrickleTimer, [this] { Trickle(); });
}

TScriptedServer::~TScriptedServer()
{
    if (Peer) {
        QTcpSocket* s = Peer;
        // Peer is cleared and the signals are cut before abort, so the disconnected handler cannot
        // run on a server that is being destroyed.
        Peer = nullptr;
        s->disconnect();
        s->abort();
        delete s;
    }
}

uint16_t TScriptedServer::Port() const
{
    return Server.serverPort();
}

bool TScriptedServer::WaitConnected(int ms)
{
    return WaitUntil([this] { return Peer != nullptr; }, ms);
}

void TScriptedServer::Send(std::string_view bytes)
{
    if (Peer)
        Peer->write(bytes.data(), qint64(bytes.size()));
}

void TScriptedServer::SendBytewise(std::string_view bytes, int intervalMs)
{
    // Bytes join those still waiting. If the timer is already running it keeps its old interval.
    TrickleData.append(bytes);
    if (!TrickleTimer.isActive())
        TrickleTimer.start(intervalMs);
}

void TScriptedServer::Trickle()
{
    // TrickleHead stays where it stopped: after 5 bytes sent, 3 more appended go out from index 5.
    if (TrickleHead >= TrickleData.size() || !Peer) {
        TrickleTimer.stop();
        return;
    }
    Peer->write(TrickleData.data() + TrickleHead, 1);
    Peer->flush();
    ++TrickleHead;
}

void TScriptedServer::SendEndlessLine(size_t bytes)
{
    std::string chunk(64 * 1024, 'q');
    // The <= makes it send more than asked: for 65536 bytes two pieces go out, 131072 in all.
    for (size_t sent = 0; sent <= bytes; sent += chunk.size())
        Send(chunk);
}

void TScriptedServer::Close()
{
    if (Peer) {
        Peer->flush();
        Peer->disconnectFromHost();
    }
}

void TScriptedServer::StopReading()
{
    Reading = false;
    // Qt now buffers at most one byte, so the rest stays in the system's buffers and the client's
    // writes eventually stall.
    if (Peer)
        Peer->setReadBufferSize(1);
}

void TScriptedServer::ReadPeer()
{
    if (!Reading)
        return;
    QByteArray data = Peer->readAll();
    Received.append(data.constData(), size_t(data.size()));
    size_t lf;
    // "HELO x\r\nMA" yields the line "HELO x" and sets LineStart to 8. "MA" waits there for the
    // rest.
    while ((lf = Received.find('\n', LineStart)) != std::string::npos) {
        std::string line = Received.substr(LineStart, lf - LineStart);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Moved on before OnLine is called, since a handler that runs the event loop can enter
        // ReadPeer again and would otherwise get the same line twice.
        LineStart = lf + 1;
        Lines.push_back(line);
        if (OnLine)
            OnLine(line);
        // The handler may have closed the connection, and the lines left over are then not handed
        // out.
        if (!Peer)
            return;
    }
}

bool TScriptedServer::WaitForLines(size_t count, int ms)
{
    return WaitUntil([this, count] { return Lines.size() >= count; }, ms);
}
