/*
 * Runs a one-group news server on a loopback socket inside the test and opens a window model
 * against it. The constructor wires each accepted socket to handlers that cut its input into
 * commands, record them, and answer from OnCommand or from the stored overview lines. The fixture
 * aims its profile at the server's port, subscribes to the server's group and then builds the
 * model. The server works through Qt signals, so it answers only while its thread's event loop
 * runs.
 */
#include "tests/articles/WindowFixture.h"

#include "model/Startup.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <filesystem>

void EnsureStartup()
{
    static const bool done = [] {
        InitStartup({});
        return true;
    }();
    // The static's initialiser runs on the first call only; this cast just marks the variable as
    // used.
    static_cast<void>(done);
}

std::string OverLine(int32_t number, const std::string& subject, const std::string& from,
                     const std::string& id, const std::string& refs, const std::string& xref)
{
    // Empty refs still leave their place between two tabs, so the bytes and lines fields keep
    // their positions.
    return std::to_string(number) + "\t" + subject + "\t" + from + "\tMon, 01 Jan 2024 10:00:00 +0000\t" +
           id + "\t" + refs + "\t1234\t12\t" + xref;
}

TFakeNewsServer::TFakeNewsServer()
{
    // Port 0 lets the system pick a free port, which Port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            ++Accepted;
            clients_.push_back(s);
            // A command may arrive split over two reads, so each socket keeps its unfinished tail
            // here until the newline comes.
            auto pending = std::make_shared<std::string>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, pending] {
                QByteArray data = s->readAll();
                pending->append(data.constData(), size_t(data.size()));
                std::string out;
                size_t nl, batch = 0;
                while ((nl = pending->find('\n')) != std::string::npos) {
                    MaxBatch = std::max(MaxBatch, ++batch);
                    std::string line = pending->substr(0, nl);
                    pending->erase(0, nl + 1);
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    Commands.push_back(line);
                    std::string reply;
                    if (!(OnCommand && OnCommand(line, reply)))
                        reply = Answer(line);
                    out += reply;
                    if (DropAfter) {
                        // Replies gathered so far in this batch still go out before the close;
                        // commands behind this one stay unanswered. Clearing the flag limits the
                        // drop to one connection.
                        DropAfter = false;
                        s->write(out.data(), qint64(out.size()));
                        s->disconnectFromHost();
                        return;
                    }
                }
                if (!out.empty())
                    s->write(out.data(), qint64(out.size()));
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                std::erase(clients_, s);
                // The socket is still emitting its own signal here, so it can't be deleted
                // directly.
                s->deleteLater();
            });
            s->write("200 fake news ready\r\n");
        }
    });
}

TFakeNewsServer::~TFakeNewsServer()
{
    // clients_ is destroyed before server_, which owns the sockets. A disconnected signal at that
    // point would make the handler erase from a dead vector.
    for (QTcpSocket* s : clients_)
        s->disconnect();
}

uint16_t TFakeNewsServer::Port() const
{
    return uint16_t(server_.serverPort());
}

void TFakeNewsServer::Add(const std::string& line)
{
    const int32_t n = std::stoi(line.substr(0, line.find('\t')));
    Lines[n] = line;
    // The range starts as 1..0. A first line numbered 50 makes it 50..50; without this step Low
    // would stay 1.
    if (Lines.size() == 1 && High < Low)
        Low = n;
    Low = std::min(Low, n);
    High = std::max(High, n);
}

void TFakeNewsServer::AddArticle(int32_t number)
{
    Add(OverLine(number, "Subject " + std::to_string(number), "Poster <p@example.com>",
                 "<a" + std::to_string(number) + "@example.com>"));
}

void TFakeNewsServer::DropAll()
{
    // disconnectFromHost may emit disconnected at once, and that handler erases from clients_, so
    // the loop walks a copy.
    auto copy = clients_;
    for (QTcpSocket* s : copy)
        s->disconnectFromHost();
}

std::vector<std::string> TFakeNewsServer::Xovers() const
{
    std::vector<std::string> out;
    for (const auto& c : Commands)
        if (c.rfind("XOVER", 0) == 0)
            out.push_back(c);
    return out;
}

std::string TFakeNewsServer::Answer(const std::string& line)
{
    auto is = [&](const char* cmd) { return line.rfind(cmd, 0) == 0; };
    if (is("MODE READER"))
        return "200 reader\r\n";
    if (is("GROUP ")) {
        if (line.substr(6) != Group)
            return "411 no such group\r\n";
        const int32_t count = Count >= 0 ? Count : int32_t(Lines.size());
        return "211 " + std::to_string(count) + " " + std::to_string(Low) + " " + std::to_string(High) + " " +
               Group + "\r\n";
    }
    if (is("XOVER")) {
        int32_t a = 0, b = 0;
        const std::string arg = line.size() > 6 ? line.substr(6) : std::string();
        const size_t dash = arg.find('-');
        // stoi stops at the dash, so "4-8" gives 4 and 8, while a bare "4" asks for that one
        // article.
        a = std::stoi(arg);
        b = dash == std::string::npos ? a : std::stoi(arg.substr(dash + 1));
        std::string body;
        // Gaps are skipped: with 3, 5 and 9 stored, 4-8 returns only 5.
        for (auto it = Lines.lower_bound(a); it != Lines.end() && it->first <= b; ++it)
            body += it->second + "\r\n";
        if (body.empty())
            return std::to_string(EmptyCode) + " no articles in that range\r\n";
        return "224 overview follows\r\n" + body + ".\r\n";
    }
    return "500 what?\r\n";
}

TWindowTest::TWindowTest()
{
    EnsureStartup();
    Settings = TSettings();
    Settings.XferTimeOut = 5000;
    Settings.StorageExp = 0; // the test articles are old
    DataDir = dir.Path();
    std::filesystem::create_directories(dir.Path() + "data");
    profile.Alias = "fake";
    profile.Host = "127.0.0.1";
    profile.Port = server.Port();
    auto g = std::make_unique<TGrpInfo>();
    g->Name = server.Group;
    g->SetSubState(gsSubscribed);
    // Taken before the move: AllGroups owns the record, while Subscribed and the fixture only
    // point to it.
    group = g.get();
    groups.AllGroups.push_back(std::move(g));
    groups.Subscribed.push_back(group);
    groups.SubscribedChanged();
    Reopen();
}

TWindowTest::~TWindowTest()
{
    if (model)
        model->Close();
    model.reset();
    // The condition never comes true, so this waits out its full time while the pool and the
    // server still exist.
    WaitUntil([] { return false; }, 20);
}

void TWindowTest::Reopen()
{
    model = std::make_unique<TArticlesWindowModel>(&host);
    model->SetPool(&pool);
    model->SetScoreSections(nullptr);
    model->SetPlonker(nullptr);
}

bool TWindowTest::WaitReleased(int Ms)
{
    return WaitUntil([&] { return !model->ConnectionHeld() && !model->Busy(); }, Ms);
}

bool TWindowTest::Open(TOpenMode Mode, int Ms)
{
    model->doConnect(&newsrc, profile, *group, Mode);
    // True means the connection was released in time, not that articles arrived.
    return WaitReleased(Ms);
}

TArticle* TWindowTest::Find(int32_t Number) const
{
    for (auto& a : model->Lists().Articles)
        if (a->Number == Number)
            return a.get();
    return nullptr;
}

std::vector<int32_t> TWindowTest::Numbers() const
{
    std::vector<int32_t> out;
    for (auto& a : model->Lists().Articles)
        out.push_back(a->Number);
    // Sorted so that tests need not depend on the window's own order.
    std::sort(out.begin(), out.end());
    return out;
}
