// The batch engine: every mode over local texts, the flat run with Stop,
// pauses and the end messages; over a scripted news server a decode with a
// missing part and with a cut-off transfer, the resume of both after a
// restart, save-each names, a broken save-all, and cancels.
#include "model/Settings.h"
#include "model/Startup.h"
#include "tests/articles/BatchHost.h"
#include "tests/articles/WindowFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The generator is seeded by the caller and its sequence is fixed by the C++ standard, so a
// failing decode can be repeated with the same bytes. All 256 byte values can occur, which
// text-like data would not test.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng() & 0xFF);
    return s;
}

// Returns bare names without the directory. The set makes comparisons independent of the order in
// which the file system lists its entries.
std::set<std::string> FilesIn(const std::string& dir)
{
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

// Gives each test a temporary directory, a list that owns the articles and a host that stands in
// for the window. A test adds articles, gets a batch from NewBatch, queues them, sets the mode and
// starts; host.Drain then runs the posted steps. The arena is declared before the thread and the
// articles because both are built on it, and so it also outlives them.
class BatchEngine : public ::testing::Test {
protected:
    BatchEngine()
    {
        EnsureStartup();
        // Settings is global, so it is reset here to keep one test's changes from reaching the
        // next.
        Settings = TSettings();
        fs::create_directories(dir.Path() + "out");
        fs::create_directories(dir.Path() + "temp");
    }
    // The batch belongs to the test body and is already gone at this point, so the host must not
    // keep its pointer.
    ~BatchEngine() override { host.Batch = nullptr; }

    TArticle* Add(const std::string& subject, const std::string& text = {}, int32_t part = -1)
    {
        arts.push_back(std::make_unique<TArticle>(arena));
        TArticle* a = arts.back().get();
        a->SetSubject(subject);
        a->Number = int32_t(arts.size());
        a->SetMessageId("<m" + std::to_string(arts.size()) + "@example.com>");
        a->Bytes = int32_t(text.size());
        a->Lines = 10;
        a->PartNumber = part;
        if (part >= 1) {
            a->MultipartState = msPart;
            thread.AddMember(a);
        }
        if (!text.empty())
            host.Local[a] = text;
        return a;
    }
    // A new batch, as after a restart: no article is queued.
    std::unique_ptr<TBatch> NewBatch(bool smart)
    {
        for (auto& a : arts)
            a->QueuePos = -1;
        auto b = std::make_unique<TBatch>(host);
        b->OutDir = out();
        b->StateDir = dir.Path() + "temp/";
        b->UseSmartDecode = smart;
        // The host gets only a bare pointer; the caller owns the batch. A later call redirects the
        // host to the newer batch.
        host.Batch = b.get();
        return b;
    }
    std::string out() const { return dir.Path() + "out/"; }

    TTempDir dir;
    TArenaPtr arena = TArenaPtr::Create();
    TAThread thread{arena};
    std::vector<std::unique_ptr<TArticle>> arts;
    TBatchTestHost host;
};

TEST_F(BatchEngine, LocalDecodeOfAThreePartSet)
{
    const std::string data = RandomBytes(20000, 1);
    auto texts = UUEncodedSet(data, "photo.bin", 3, "photo.bin", "local.example");
    auto batch = NewBatch(false);
    // The texts are indexed from 0 but parts are numbered from 1, so texts[0] goes with "(1/3)"
    // and part 1.
    for (int p = 0; p < 3; ++p)
        batch->Append(Add("photo.bin (" + std::to_string(p + 1) + "/3)", texts[size_t(p)], p + 1));
    batch->SetMode(bmDecode);
    batch->StartBatch(true);
    host.Drain();
    EXPECT_EQ(ReadFile(out() + "photo.bin"), data);
    EXPECT_EQ(host.Ended, (std::vector<std::string>{"1 files decoded."})) << "files are counted, not articles";
    EXPECT_EQ(batch->Mode, bmIdle);
    EXPECT_TRUE(arts[0]->IsRead() && arts[2]->IsRead());
}

TEST_F(BatchEngine, SaveEachCreatesNewFilesAndKeepsExistingOnes)
{
    // Files are named by subject and article number, so the first article would want exactly this
    // name. It has to move aside to "Same.1_0.txt", while the second gets "Same.2.txt" without a
    // clash.
    WriteFile(out() + "Same.1.txt", "keep me");
    auto batch = NewBatch(false);
    // This subject has a control character, a slash, a colon and 414 characters in all, so it
    // can't serve as a file name unchanged.
    const std::string bad = std::string("Bad\x01name/with:") + std::string(400, 'x');
    for (const std::string& s : {std::string("Same"), std::string("Same"), bad})
        batch->Append(Add(s, "Subject: " + s.substr(0, 10) + "\r\n\r\nbody\r\n"));
    batch->SetMode(bmSaveEach);
    batch->StartBatch(true);
    host.Drain();
    EXPECT_EQ(host.Ended, (std::vector<std::string>{"3 saved."}));
    EXPECT_EQ(ReadFile(out() + "Same.1.txt"), "keep me");
    const auto files = FilesIn(out());
    // The file that was there before plus one for each of the three articles.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_TRUE(files.count("Same.1_0.txt"));
    EXPECT_TRUE(files.count("Same.2.txt"));
    for (const std::string& f : files) {
        EXPECT_LE(f.size(), 255u) << "the name fits the file system with its suffix";
        // The loop variable is unsigned because a byte above 0x7F could be negative as a plain
        // char and would then fail the comparison.
        for (unsigned char c : f)
            EXPECT_GE(c, 0x20) << "no control characters";
    }
    EXPECT_EQ(ReadFile(out() + "Same.2.txt"), "Subject: Same\r\n\r\nbody\r\n");
}

TEST_F(BatchEngine, SaveAllWritesSeparatedArticlesIntoOneFile)
{
    auto batch = NewBatch(false);
    batch->Append(Add("one", "Subject: one\r\n\r\nfirst\r\n"));
    batch->Append(Add("two", "Subject: two\r\n\r\nsecond\r\n"));
    // In this mode all articles share one output, so the file is opened before the run starts.
    ASSERT_TRUE(batch->OpenSaveAllFile(out() + "all.txt", false));
    batch->SetMode(bmSaveAll);
    batch->StartBatch(false);
    host.Drain();
    const std::string all = ReadFile(out() + "all.txt");
    EXPECT_EQ(host.Ended, (std::vector<std::string>{"2 saved."}));
    // A separator line stands before each article, the first included. The next check shows that
    // the second one follows directly on the end of the first body.
    EXPECT_EQ(all.find("From ???@"), 0u);
    EXPECT_NE(all.find("first\r\nFrom ???@"), std::string::npos);
    EXPECT_NE(all.find("Subject: two\r\n\r\nsecond\r\n"), std::string::npos);
}

TEST_F(BatchEngine, ALongLocalMoveRunsFlatAndStops)
{
    auto batch = NewBatch(false);
    for (int i = 0; i < 10000; ++i)
        batch->Append(Add("m" + std::to_string(i), "Subject: m\r\n\r\nx\r\n"));
    batch->SetMode(bmTransfer);
    batch->StartBatch(true);
    EXPECT_EQ(host.Target.size(), 1u) << "each next article is a posted step";
    EXPECT_EQ(host.Steps.size(), 1u);
    // StartBatch has already moved one article, so 499 steps bring the total to 500 and leave 9500
    // in the queue. The step still posted when KillBatch is called must do nothing in the Drain
    // that follows.
    host.Drain(499);
    batch->KillBatch();
    host.Drain();
    EXPECT_EQ(host.Target.size(), 500u) << "no step of the stopped run goes on";
    EXPECT_EQ(batch->QueueLength(), 9500);
    EXPECT_EQ(batch->Mode, bmIdle);
    EXPECT_EQ(host.Gauge, "Stopped.");

    // The rest in one run: the stack stays one step deep.
    batch->SetMode(bmTransfer);
    batch->StartBatch(true);
    host.Drain();
    // If each article started the next one directly, 9500 of them would nest on the stack. A depth
    // of 1 shows that every step returns before the next begins.
    EXPECT_EQ(host.MaxDepth, 1);
    EXPECT_EQ(host.Target.size(), 10000u);
    // The count is for this run alone; the 500 moved before the stop are not in it.
    EXPECT_EQ(host.Ended.back(), "9500 transferred.");
    EXPECT_TRUE(arts[9999]->IsDeleted());
}

TEST_F(BatchEngine, CopyKeepsTheSourceAndAFailedAppendStopsTheRun)
{
    auto batch = NewBatch(false);
    for (int i = 0; i < 3; ++i)
        batch->Append(Add("c" + std::to_string(i), "Subject: c\r\n\r\nx\r\n"));
    // The index counts from 0: the first append succeeds and the second, for arts[1], fails.
    host.FailAppendAt = 1;
    batch->SetMode(bmCopy);
    batch->StartBatch(true);
    host.Drain();
    EXPECT_EQ(host.Target.size(), 1u);
    EXPECT_FALSE(arts[0]->IsDeleted());
    EXPECT_EQ(batch->Mode, bmIdle);
    ASSERT_EQ(batch->QueueLength(), 2) << "the article that failed is back at the head";
    EXPECT_EQ(batch->Queue[0], arts[1].get());
    EXPECT_FALSE(arts[1]->IsRead());
    // A run that stops on an error gives no end message, not even for the one article already
    // copied.
    EXPECT_TRUE(host.Ended.empty());
}

TEST_F(BatchEngine, ATransferKeepsItsTargetAndASentMessageBackInTheOutboxIsUnsent)
{
    auto batch = NewBatch(false);
    // The source is a folder of sent messages, and each article below carries the flags of one
    // that went out. Moving it to a target of kind mkOutbox has to clear both flags, so that it
    // counts as unsent again.
    host.Kind = mkSent;
    for (int i = 0; i < 3; ++i) {
        TArticle* a = Add("s" + std::to_string(i), "Subject: s\r\n\r\nx\r\n");
        a->SetFlag(afMailed, true).SetFlag(afPosted, true);
        batch->Append(a);
    }
    TFolderInfo target;
    target.Name = "Outbox";
    target.Kind = mkOutbox;
    batch->StartTransfer(target, false);
    // Two of the three articles are still waiting when the caller's struct changes. All three must
    // still go to "Outbox", so the batch can't look at this variable again after StartTransfer.
    target.Name = "Elsewhere"; // the window's archive target moves on
    target.Kind = mkFolder;
    host.Drain();
    EXPECT_EQ(host.TargetNames, (std::vector<std::string>{"Outbox", "Outbox", "Outbox"}));
    for (auto& a : arts) {
        EXPECT_FALSE(a->HasFlag(afMailed) || a->HasFlag(afPosted));
        EXPECT_TRUE(a->IsDeleted()) << "moved";
    }
    EXPECT_EQ(host.Ended, (std::vector<std::string>{"3 transferred."}));
}

TEST_F(BatchEngine, PauseParksTheRunUntilTheGaugeIsClicked)
{
    auto batch = NewBatch(false);
    for (int i = 0; i < 3; ++i)
        batch->Append(Add("p" + std::to_string(i), "Subject: p\r\n\r\nx\r\n"));
    batch->SetMode(bmCopy);
    batch->StartBatch(true);
    // The first article was copied inside StartBatch, so the request takes effect before the
    // second. That is why one target exists while the queue is paused.
    batch->Pause = bpRequested;
    host.Drain();
    EXPECT_EQ(host.Gauge, "Queue paused. Click here to resume");
    EXPECT_EQ(batch->Pause, bpPaused);
    EXPECT_EQ(host.Target.size(), 1u);
    batch->ContinuePaused();
    host.Drain();
    // The message covers all three articles, since resuming continues the same run and does not
    // start a new count.
    EXPECT_EQ(host.Ended, (std::vector<std::string>{"3 copied."}));
}

TEST_F(BatchEngine, StopAfterFileEndsAtAFileBoundary)
{
    const std::string data = RandomBytes(9000, 2);
    auto texts = UUEncodedSet(data, "whole.bin", 3, "whole.bin", "stop.example");
    auto batch = NewBatch(false);
    for (int p = 0; p < 3; ++p)
        batch->Append(Add("whole.bin (" + std::to_string(p + 1) + "/3)", texts[size_t(p)], p + 1));
    // A single article behind the set shows where the run ends: parts 2 and 3 are still decoded
    // because their file is open, and this one remains as the only entry in the queue.
    batch->Append(Add("later", "Subject: later\r\n\r\nx\r\n"));
    batch->SetMode(bmDecode);
    batch->StartBatch(true);
    batch->Pause = bpStopAfterFile; // asked during part 1
    host.Drain();
    EXPECT_EQ(ReadFile(out() + "whole.bin"), data) << "the file open at the stop is finished";
    EXPECT_EQ(batch->QueueLength(), 1) << "the rest stays queued";
    EXPECT_EQ(host.Ended, (std::vector<std::string>{"1 files decoded."}));
}

TEST_F(BatchEngine, SendSkipsAMessageWithNothingToSendAndNamesIt)
{
    auto batch = NewBatch(false);
    batch->Append(Add("to send"));
    batch->Append(Add("empty"));
    // This callback plays the sender and reports each result through MessageDone. Both messages
    // are offered to it, hence two entries in Posted, but only the one reported as true is counted
    // as sent and the other is named in the end message.
    host.OnPostNext = [&](TArticle& m) { batch->MessageDone(m.Subject() != "empty"); };
    batch->SetMode(bmSend);
    batch->StartBatch(true);
    host.Drain();
    EXPECT_EQ(host.Posted.size(), 2u);
    EXPECT_EQ(host.Ended, (std::vector<std::string>{"1 sent. Nothing to send in: \"empty\"."}));
    EXPECT_FALSE(arts[1]->IsDeleted());
}

TEST_F(BatchEngine, EscDuringTheCountdownLeavesNothingPending)
{
    auto batch = NewBatch(false);
    batch->Append(Add("e", "Subject: e\r\n\r\nx\r\n"));
    batch->SetMode(bmCopy);
    batch->ConnectionBroken(true); // the mode is kept for the resume
    EXPECT_EQ(batch->Mode, bmCopy);
    batch->CancelResume();
    EXPECT_EQ(batch->Mode, bmIdle);
    // A resume that arrives after the cancel finds the batch idle and must not start it. The
    // article stays in the queue, so the user can still start again by hand.
    batch->Resume();
    host.Drain();
    EXPECT_TRUE(host.Target.empty()) << "nothing resumes after Esc";
    EXPECT_EQ(batch->QueueLength(), 1);
}

TEST_F(BatchEngine, EndMessagesByMode)
{
    struct {
        TBatchMode mode;
        const char* text;
    } cases[] = {
        {bmDecode, "2 files decoded."}, {bmSaveEach, "2 saved."},  {bmSaveAll, "2 saved."},
        {bmStore, "2 stored."},         {bmTransfer, "2 transferred."}, {bmCopy, "2 copied."},
        {bmSend, "2 sent."},            {bmCancel, "2 cancel requests sent."},
    };
    auto batch = NewBatch(false);
    // Nothing is run here: the mode and the counter are set directly, and only the wording is
    // compared. Both save modes share one text.
    for (const auto& c : cases) {
        batch->SetMode(c.mode);
        batch->Finished = 2;
        EXPECT_EQ(batch->EndMessage(), c.text);
    }
    batch->Done = 2;
    batch->Count = 5;
    // The caller passes only the stem of the verb and the "ing" is added to it.
    EXPECT_EQ(batch->ProgressText("Decod"), "Decoding 2 of 5");
}

TEST_F(BatchEngine, TransferStatistics)
{
    auto batch = NewBatch(false);
    batch->SetMode(bmDecode);
    EXPECT_EQ(batch->ShowTransferStats(0), "") << "nothing before the network run";
    batch->StatsRunning = true;
    batch->StartTick = 0;
    batch->Done = 2;
    batch->Count = 4;
    batch->BytesDone = 200 * 1024;
    batch->BytesLeft = 200 * 1024;
    // The argument is the current tick in milliseconds. 200 KB in 10 seconds gives 20.0 KB/s, and
    // at that rate the 200 KB left take another 10 seconds, shown as 0:10.
    EXPECT_EQ(batch->ShowTransferStats(10000), "2 of 4: 200 KB done, 200 KB left, 20.0 KB/s, 0:10 left");
}

// ---- a scripted news server

class BatchOverNetwork : public BatchEngine {
protected:
    // Connects the host to the scripted server and installs a handler that answers ARTICLE from
    // three tables: texts holds the bodies by article number, missing turns a number into a 423
    // reply, and cut breaks its transfer halfway. Tests steer the server by changing these tables,
    // even between two runs. For other commands the handler returns false and leaves the reply to
    // the server.
    BatchOverNetwork()
    {
        Settings.XferTimeOut = 5000;
        DataDir = dir.Path();
        profile.Alias = "fake";
        profile.Host = "127.0.0.1";
        profile.Port = server.Port();
        host.Network = true;
        host.Pool = &pool;
        host.Profile = &profile;
        host.Group = server.Group;
        server.OnCommand = [this](const std::string& cmd, std::string& reply) {
            if (cmd.rfind("ARTICLE ", 0) != 0)
                return false;
            // "ARTICLE " is eight characters long, so the number starts at offset 8. An argument
            // that isn't a number gives 0, for which no test stores a text, and ends in the 430
            // reply.
            const int32_t n = std::atoi(cmd.c_str() + 8);
            // Checked before the lookup, so an article can be hidden and shown again without
            // touching its stored text.
            if (missing.count(n)) {
                reply = "423 no such article\r\n";
                return true;
            }
            auto it = texts.find(n);
            if (it == texts.end()) {
                reply = "430 no such article\r\n";
                return true;
            }
            std::string body;
            std::string_view rest = it->second;
            while (!rest.empty()) {
                size_t e = rest.find("\r\n");
                std::string_view line = rest.substr(0, e);
                // A line holding only a dot ends an article in NNTP, so a line that starts with a
                // dot is sent with one more: ".dot line" goes out as "..dot line". The batch has
                // to take it off again.
                if (!line.empty() && line[0] == '.')
                    body += '.';
                body += std::string(line) + "\r\n";
                // When the last line has no line end, find gives npos; substr then takes the whole
                // rest, and removing all of it ends the loop.
                rest.remove_prefix(e == std::string_view::npos ? rest.size() : e + 2);
            }
            if (cut.count(n)) {
                // Half the body goes out without the closing dot line, and then the connection
                // drops, so the reader can tell that the article is incomplete.
                reply = "220 " + std::to_string(n) + " <x> article\r\n" + body.substr(0, body.size() / 2);
                server.DropAfter = true;
                return true;
            }
            reply = "220 " + std::to_string(n) + " <x> article\r\n" + body + ".\r\n";
            return true;
        };
    }
    // The pool is a member of this class and is destroyed before the host in the base class. A
    // connection the host still holds is therefore marked free here, while the pool exists.
    ~BatchOverNetwork() override
    {
        host.Batch = nullptr;
        if (host.Conn)
            host.Conn->SetInUse(false);
    }
    bool RunToEnd(TBatch& b, int Ms = 10000)
    {
        // Idle mode is not enough by itself: the host must also have let go of its connection
        // before the run counts as over.
        return RunBatchUntil(host, [&] { return b.Mode == bmIdle && !host.Conn; }, Ms);
    }
    void AddSet(const std::string& data, const std::string& name)
    {
        auto set = UUEncodedSet(data, name, 3, name, "net.example");
        for (int p = 0; p < 3; ++p) {
            // The empty text keeps the set out of host.Local, so its parts can only come from the
            // server. The text is stored there under the article's number.
            TArticle* a = Add(name + " (" + std::to_string(p + 1) + "/3)", {}, p + 1);
            a->SetMessageId("<part" + std::to_string(p + 1) + ".net.example>");
            texts[a->Number] = set[size_t(p)];
        }
        // Set after the loop, because Add puts the parts into the thread one by one.
        host.Set = thread.Articles;
    }

    TFakeNewsServer server;
    TConnectionPool pool;
    TProfile profile;
    std::map<int32_t, std::string> texts;
    std::set<int32_t> missing, cut;
};

TEST_F(BatchOverNetwork, ABrokenPartLeavesAnErrorFileAndTheResumeCompletesIt)
{
    // The first two cases differ in how part 2 fails: the server refuses it, or the connection
    // breaks inside it. The third fails like the first, but part 2 then comes back under another
    // number and id.
    struct {
        const char* how;
        bool viaMissing, postedAgain;
    } cases[] = {{"423 in the middle of the set", true, false},
                 {"the transfer cut off", false, false},
                 {"part 2 posted again under a new Message-ID", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        for (auto& e : fs::directory_iterator(out()))
            fs::remove(e.path());
        // Clearing arts restarts the numbering at 1, so part 2 is again article 2, the number put
        // into missing or cut below. The thread still holds pointers to the freed articles and has
        // to be emptied as well.
        arts.clear();
        thread.Articles.clear();
        texts.clear();
        missing.clear();
        cut.clear();
        const std::string data = RandomBytes(30000, 3);
        AddSet(data, "movie.bin");
        (c.viaMissing ? missing : cut).insert(2);
        {
            // This batch ends with the block, as at a restart. The next one has to continue from
            // the files left in out/ and temp/.
            auto batch = NewBatch(true);
            for (auto& a : arts)
                batch->Append(a.get());
            batch->SetMode(bmDecode);
            batch->StartBatch(true);
            ASSERT_TRUE(RunToEnd(*batch));
            EXPECT_FALSE(fs::exists(out() + "movie.bin"));
            // The unfinished file shows the failed part in its name, so nobody takes it for the
            // complete "movie.bin".
            ASSERT_TRUE(fs::exists(out() + "movie__error_part_2.bin")) << *FilesIn(out()).begin();
            const std::string part2 = DecodeStateFile(dir.Path() + "temp/", "<part2.net.example>");
            const std::string part1 = DecodeStateFile(dir.Path() + "temp/", "<part1.net.example>");
            ASSERT_TRUE(fs::exists(part2));
            int32_t n = 0;
            std::string id;
            // The mark kept with part 1 tells where decoding has to go on: the value 2 and the
            // Message-ID of part 2. Part number and article number are both 2 here, so this check
            // does not tell them apart.
            ASSERT_TRUE(ReadResumeMark(part1, n, id));
            EXPECT_EQ(n, 2);
            EXPECT_EQ(id, "<part2.net.example>");
            if (c.viaMissing) {
                EXPECT_TRUE(arts[1]->HasFlag(afGone));
                // A refused article is gone for good, so it is flagged and not queued again, and
                // part 3 would be useless without it. After a broken transfer a second try can
                // succeed, so there the part returns to the front.
                EXPECT_EQ(batch->QueueLength(), 0) << "the rest of the broken set is not fetched";
            } else {
                EXPECT_EQ(batch->Queue.front(), arts[1].get()) << "the broken part is queued again";
            }
        }
        // After a restart the whole set is queued again and part 2 is there.
        if (c.postedAgain) {
            // Article 2 stays in missing for this case, so the text can be had only under number
            // 40. The saved mark still names the old Message-ID, and the resume must accept the
            // new article as part 2 all the same.
            texts[40] = texts[arts[1]->Number];
            arts[1]->Number = 40;
            arts[1]->SetMessageId("<part2.again.net.example>");
        } else {
            missing.clear();
        }
        cut.clear();
        auto batch = NewBatch(true);
        for (auto& a : arts)
            batch->Append(a.get());
        batch->SetMode(bmDecode);
        batch->StartBatch(true);
        ASSERT_TRUE(RunToEnd(*batch));
        // Comparing all the bytes shows that part 1 was neither lost nor written twice, although
        // the whole set was queued again.
        EXPECT_EQ(ReadFile(out() + "movie.bin"), data);
        EXPECT_FALSE(fs::exists(out() + "movie__error_part_2.bin"));
        EXPECT_EQ(FilesIn(out()).size(), 1u);
        EXPECT_TRUE(FilesIn(dir.Path() + "temp/").empty()) << "the state files are gone";
    }
}

TEST_F(BatchOverNetwork, SaveEachNamesByArticleNumberAndABrokenSaveAllIsCutBack)
{
    // The leading dot makes the server double it on the wire, and the saved file must match this
    // text exactly.
    texts[1] = "Subject: s\r\n\r\n.dot line\r\nplain\r\n";
    texts[2] = "Subject: s\r\n\r\nsecond\r\n";
    Add("s");
    Add("s");
    {
        auto batch = NewBatch(false);
        batch->Append(arts[0].get());
        batch->Append(arts[1].get());
        batch->SetMode(bmSaveEach);
        batch->StartBatch(true);
        ASSERT_TRUE(RunToEnd(*batch));
        EXPECT_EQ(ReadFile(out() + "s.1.txt"), texts[1]) << "dot-stuffing undone";
        EXPECT_EQ(ReadFile(out() + "s.2.txt"), texts[2]);
        EXPECT_EQ(host.Ended.back(), "2 saved.");
    }
    // A missing article leaves no empty file behind; the others are saved.
    {
        // The server refuses article 1 now. The output directory is emptied first, so that the
        // files of the earlier run can't hide a wrong result.
        missing.insert(1);
        for (auto& e : fs::directory_iterator(out()))
            fs::remove(e.path());
        auto batch = NewBatch(false);
        batch->Append(arts[0].get());
        batch->Append(arts[1].get());
        batch->SetMode(bmSaveEach);
        batch->StartBatch(true);
        ASSERT_TRUE(RunToEnd(*batch));
        EXPECT_EQ(FilesIn(out()), (std::set<std::string>{"s.2.txt"}));
        EXPECT_EQ(host.Ended.back(), "1 saved.");
        missing.clear();
    }
    // Save all, broken in the second article: the file goes back to where
    // that article began, and the resumed run appends it again.
    texts[2] = "Subject: s\r\n\r\n" + std::string(5000, 'y') + "\r\n";
    // The text is 5016 bytes long, so the transfer breaks after 2508, inside the long line. By
    // then part of the article may already be in the file.
    cut.insert(2);
    auto batch = NewBatch(false);
    // The host keeps the mode after a break, as it does when a resume will follow on its own.
    host.KeepModeOnBreak = true;
    batch->Append(arts[0].get());
    batch->Append(arts[1].get());
    ASSERT_TRUE(batch->OpenSaveAllFile(out() + "all.txt", false));
    batch->SetMode(bmSaveAll);
    batch->StartBatch(false);
    // RunToEnd would not do here: it waits for idle mode, and this batch stays in bmSaveAll after
    // the break.
    ASSERT_TRUE(RunBatchUntil(host, [&] { return host.Broken == 1 && !host.Conn; }));
    EXPECT_EQ(batch->Mode, bmSaveAll) << "kept for the automatic resume";
    const std::string afterOne = ReadFile(out() + "all.txt");
    // The last seven characters are the end of the first article, so neither the separator nor any
    // text of the second is left behind.
    EXPECT_EQ(afterOne.substr(afterOne.size() - 7), "plain\r\n");
    cut.clear();
    batch->Resume();
    ASSERT_TRUE(RunToEnd(*batch));
    const std::string all = ReadFile(out() + "all.txt");
    EXPECT_EQ(all.substr(0, afterOne.size()), afterOne);
    EXPECT_EQ(all.size(), afterOne.size() + all.substr(afterOne.size()).size());
    EXPECT_NE(all.find(std::string(5000, 'y')), std::string::npos);
    // The search starts one character past the second article's separator, so it finds only a
    // further one, as there would be if the article had been appended twice.
    EXPECT_EQ(all.find("From ???@", afterOne.size() + 1), std::string::npos) << "one separator for it";
}

TEST_F(BatchOverNetwork, CancelsOwnArticlesAndRefusesOthersOnce)
{
    std::vector<std::string> posted;
    bool inPost = false;
    // Replaces the ARTICLE handler of the fixture. After POST each line of the message arrives as
    // a command of its own, so inPost stays set and the lines are collected, with an empty reply,
    // until the single dot ends the post and gets the 240.
    server.OnCommand = [&](const std::string& cmd, std::string& reply) {
        if (cmd == "POST") {
            reply = "340 send it\r\n";
            inPost = true;
            return true;
        }
        if (!inPost)
            return false;
        posted.push_back(cmd);
        reply = cmd == "." ? "240 ok\r\n" : "";
        inPost = cmd != ".";
        return true;
    };
    TArticle* mine = Add("my post");
    mine->SetFromName("Me");
    mine->SetFromAddress("me@example.com");
    mine->SetMessageId("<own.1@example.com>");
    TArticle* theirs = Add("their post");
    // This address is not the user's, so the request must be refused. The server then sees one
    // message only, and the host gets one error.
    theirs->SetFromAddress("other@example.com");
    auto batch = NewBatch(false);
    batch->Append(mine);
    batch->Append(theirs);
    batch->SetMode(bmCancel);
    batch->StartBatch(true);
    ASSERT_TRUE(RunToEnd(*batch));
    ASSERT_EQ(host.Ended, (std::vector<std::string>{"1 cancel requests sent."}));
    EXPECT_TRUE(mine->IsDeleted());
    EXPECT_FALSE(theirs->IsDeleted());
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_EQ(host.Errors[0], "Cannot cancel their post\r\nAuthor and email do not match");
    // The lines are compared in order: the headers, the empty line that ends them, the body and
    // the closing dot. The cancel message's own id is the old one with "cancel." put after the
    // opening bracket.
    EXPECT_EQ(posted, (std::vector<std::string>{"Newsgroups: " + server.Group,
                                                "Subject: cmsg cancel <own.1@example.com>",
                                                "From: me@example.com (Me)", "Control: cancel <own.1@example.com>",
                                                "Message-ID: <cancel.own.1@example.com>", "",
                                                "Cancel my post", "."}));
}

} // namespace
