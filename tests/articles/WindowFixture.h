#pragma once
// Shared pieces of the articles window model's tests: a small news server
// on loopback that serves one group's overview lines (pipelined commands
// answered in order), and a fixture that opens that group through a real
// connection pool, in a recording host.
#include "articles/ArticlesWindowModel.h"
#include "frame/ConnectionPool.h"
#include "frame/GroupsModel.h"
#include "frame/ServerNewsrcLink.h"
#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "tests/articles/RecordingHost.h"
#include "tests/scoring/ScoringFixture.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTcpSocket;

// The program's start-up state (decoding tables, data folder), made once.
void EnsureStartup();

// An overview line of the test groups: number, subject, author, date,
// Message-ID, References, bytes, lines and Xref.
std::string OverLine(int32_t number, const std::string& subject, const std::string& from,
                     const std::string& id, const std::string& refs = {}, const std::string& xref = {});

class TFakeNewsServer {
public:
    TFakeNewsServer();
    ~TFakeNewsServer();
    TFakeNewsServer(const TFakeNewsServer&) = delete;
    TFakeNewsServer& operator=(const TFakeNewsServer&) = delete;

    uint16_t Port() const;
    // Adds the line (its number first) to the group and widens its range.
    void Add(const std::string& line);
    void AddArticle(int32_t number);
    // Closes every client connection.
    void DropAll();
    // The XOVER commands received, in order.
    std::vector<std::string> Xovers() const;

    std::string Group = "dovra.test.fake";
    std::map<int32_t, std::string> Lines;
    int32_t Low = 1, High = 0;
    int32_t Count = -1; // -1: the number of lines
    int32_t EmptyCode = 423;
    // Answers a command itself when it returns true (the text to send in Reply).
    std::function<bool(const std::string& command, std::string& reply)> OnCommand;
    // Set by OnCommand: the connection closes once the reply is written.
    bool DropAfter = false;
    std::vector<std::string> Commands;
    int Accepted = 0;
    size_t MaxBatch = 0; // most commands taken in one read

private:
    std::string Answer(const std::string& command);
    QTcpServer server_;
    std::vector<QTcpSocket*> clients_;
};

// A newsgroup window opened on the fake server's group through a pool.
class TWindowTest : public ::testing::Test {
protected:
    TWindowTest();
    ~TWindowTest() override;

    // Opens the group in Mode; waits until no connection is held.
    bool Open(TOpenMode Mode = omNew, int Ms = 5000);
    // Waits until the window holds no connection.
    bool WaitReleased(int Ms = 5000);
    // A second window of the same group (a new open after a close).
    void Reopen();
    // Articles of the window by number.
    TArticle* Find(int32_t Number) const;
    std::vector<int32_t> Numbers() const;

    TTempDir dir;
    TFakeBoxes boxes;
    TRecordingSound sound;
    TFakeNewsServer server;
    TConnectionPool pool;
    TProfile profile;
    TGroupsModel groups{nullptr};
    TServerNewsrcLink newsrc;
    TServerNewsrcAttachment attached{newsrc, groups};
    TGrpInfo* group = nullptr;
    TRecordingHost host;
    std::unique_ptr<TArticlesWindowModel> model;
};
