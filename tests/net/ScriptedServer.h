#pragma once
#include "tests/support/WaitUntil.h"
// A small scripted peer for the client tests: a QTcpServer on loopback that
// records what the client sends, answers complete lines through a handler,
// and sends bytes the way a real server rarely does (split status lines,
// one byte at a time, nothing at all).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Runs the event loop until Pred holds or Ms milliseconds have passed.
// Runs the event loop for Ms milliseconds.
void Spin(int ms);

class TScriptedServer {
public:
    TScriptedServer();
    ~TScriptedServer();
    TScriptedServer(const TScriptedServer&) = delete;
    TScriptedServer& operator=(const TScriptedServer&) = delete;

    uint16_t Port() const;
    bool Connected() const { return Peer != nullptr; }
    bool WaitConnected(int ms = 5000);

    // Sent as soon as a client connects (a greeting).
    std::string Greeting;
    // Called for each complete line the client sends (without CR LF).
    std::function<void(const std::string& line)> OnLine;

    void Send(std::string_view bytes);
    // One byte per event-loop turn of IntervalMs, in order after Send.
    void SendBytewise(std::string_view bytes, int intervalMs = 1);
    // More than Bytes without a line feed, in 64 KiB pieces.
    void SendEndlessLine(size_t bytes);
    // Closes the connection to the client.
    void Close();
    // Stops reading what the client sends (its data piles up in the system).
    void StopReading();

    std::string Received;           // every byte the client sent
    std::vector<std::string> Lines; // its complete lines
    bool WaitForLines(size_t count, int ms = 5000);
    int Accepted = 0;

private:
    void ReadPeer();
    void Trickle();

    QTcpServer Server;
    QTcpSocket* Peer = nullptr;
    QTimer TrickleTimer;
    std::string TrickleData;
    size_t TrickleHead = 0;
    size_t LineStart = 0;
    bool Reading = true;
};
