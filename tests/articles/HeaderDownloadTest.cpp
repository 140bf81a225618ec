// The header download against a small news server: runs in every open mode,
// pipelined and merged commands, runs without articles, the bit sets when
// the group's first number drops, the cache on a second open, and refused
// or broken replies.
#include "tests/articles/WindowFixture.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Runs the download in a window model against a scripted server and compares the XOVER commands
// sent with the articles, bit sets and read ranges that result. A test fills the server, sets the
// group's ranges, opens the window and then looks at both ends. Close and SaveReadState write the
// sets back into the group's range strings, so these are checked afterwards. Reopen prepares the
// next window within a test, while the server's command list keeps growing until it is cleared.
// OnCommand lets a test answer a command itself by returning true. RunFinder works on the bit sets
// alone, without a server.
class Download : public TWindowTest {
protected:
    void Fill(int32_t first, int32_t last)
    {
        for (int32_t n = first; n <= last; ++n)
            server.AddArticle(n);
    }
};

TEST_F(Download, FirstOpenIsOneRun)
{
    Fill(1, 20);
    ASSERT_TRUE(Open());
    EXPECT_EQ(server.Xovers(), Strings{"XOVER 1-20"});
    EXPECT_EQ(model->Lists().Articles.size(), 20u);
    // Expected counts the numbers asked for and Received the lines that came; they agree here
    // because 1-20 has no gaps.
    EXPECT_EQ(model->Download().Expected(), 20);
    EXPECT_EQ(model->Download().Received(), 20);
    EXPECT_TRUE(model->Lists().ThreadedOnce);
    EXPECT_EQ(model->State().LastNumber, 20);
    EXPECT_EQ(model->Download().OpenMode(), omNew);
    EXPECT_EQ(group->Low, 1);
    EXPECT_EQ(group->High, 20);
    EXPECT_EQ(group->TotalCount, 20);
    EXPECT_TRUE(host.ServerActions);
    EXPECT_EQ(host.Gauge, "Ready");
    EXPECT_TRUE(boxes.Errors().empty());
}

TEST_F(Download, ARunOfOneNumberHasNoRange)
{
    server.AddArticle(5);
    ASSERT_TRUE(Open());
    // First and last are both 5, and the command then carries the bare number instead of 5-5.
    EXPECT_EQ(server.Xovers(), Strings{"XOVER 5"});
    EXPECT_EQ(Numbers(), std::vector<int32_t>{5});
}

TEST_F(Download, ALongRunGoesAsSeveralPipelinedCommands)
{
    // The numbers sit on both sides of the cuts at 25000 and 50000, so a slice that starts or ends
    // one off would lose or repeat an article.
    for (int32_t n : {1, 24999, 25000, 25001, 50000, 60000})
        server.AddArticle(n);
    ASSERT_TRUE(Open());
    // The commands expected below are worked out for this length; another value stops the test
    // here, where the cause is plain.
    ASSERT_EQ(THeaderDownload::LongestRun, 25000);
    EXPECT_EQ(server.Xovers(), (Strings{"XOVER 1-25000", "XOVER 25001-50000", "XOVER 50001-60000"}));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 24999, 25000, 25001, 50000, 60000}));
    // Counts lines received, not the 60000 numbers covered by the commands.
    EXPECT_EQ(model->Download().Received(), 6);
}

TEST_F(Download, StopBetweenTheSlicesOfAChunkKeepsWhatArrivedAndEndsTheDownload)
{
    // Five lines a slice: the stop comes while most lines still wait.
    struct TSlices {
        TSlices() { TOverviewPipeline::SliceLines = 5; }
        // Puts the shared setting back even when an ASSERT leaves the test early; otherwise later
        // tests would run with slices of five lines.
        ~TSlices() { TOverviewPipeline::SliceLines = 0; }
    } slices;
    Fill(1, 200);
    // The user's stop comes from the event loop between two slices.
    bool stopped = false;
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        // Waits for at least 10 lines, which is two slices of five, and then acts once.
        if (stopped || model->Download().Received() < 10)
            return;
        // Set before KillConnections, so a timer tick during that call returns at once.
        stopped = true;
        // Queued before the call, so that a question asked during it finds its answer.
        boxes.Answers.push_back(mrYes);
        model->KillConnections();
    });
    stop.start(0);
    model->doConnect(&newsrc, profile, *group, omNew);
    ASSERT_TRUE(WaitUntil([&] { return stopped; }, 5000));
    EXPECT_FALSE(model->ConnectionHeld());
    EXPECT_FALSE(model->Busy());
    const size_t kept = model->Lists().Articles.size();
    // The timer guarantees the 10; fewer than 200 shows that the stop really came in the middle.
    EXPECT_GE(kept, 10u);
    EXPECT_LT(kept, 200u);
    // Nothing more arrives from what was waiting.
    WaitUntil([] { return false; }, 100);
    // The wait above gives a leftover slice time to run, so an unchanged count shows that the
    // waiting lines were dropped.
    EXPECT_EQ(model->Lists().Articles.size(), kept);
    EXPECT_EQ(model->Download().Received(), int32_t(kept));
    EXPECT_TRUE(host.ServerActions);
}

TEST_F(Download, PostersAndSubjectsThatComeAgainShareTheirBytes)
{
    server.Add(OverLine(1, "Same subject", "Ann <ann@example.com>", "<s1@example.com>"));
    server.Add(OverLine(2, "Same subject", "Ann <ann@example.com>", "<s2@example.com>"));
    server.Add(OverLine(3, "Other subject", "Bob <bob@example.com>", "<s3@example.com>"));
    ASSERT_TRUE(Open());
    const TArticle *a = Find(1), *b = Find(2), *c = Find(3);
    ASSERT_TRUE(a && b && c);
    using TField = std::string_view (*)(const TArticle&);
    const TField fields[] = {[](const TArticle& x) { return x.Subject(); },
                             [](const TArticle& x) { return x.FromName(); },
                             [](const TArticle& x) { return x.FromAddress(); }};
    for (TField field : fields) {
        EXPECT_EQ(field(*a), field(*b));
        // Comparing the pointers shows that both views refer to one stored copy. Equal text alone
        // would also pass with two copies.
        EXPECT_EQ(field(*a).data(), field(*b).data());
        EXPECT_NE(field(*a), field(*c));
    }
    EXPECT_EQ(a->FromName(), "Ann");
    EXPECT_EQ(c->FromAddress(), "bob@example.com");
    // Each record still has a Message-ID of its own.
    EXPECT_NE(a->MessageId().data(), b->MessageId().data());
}

TEST(RunFinder, EveryOpenMode)
{
    EnsureStartup();
    TArticlesWindowModel m;
    m.PrepareState().GroupCopy->Low = 1;
    m.PrepareState().GroupCopy->High = 20;
    // Index i in the sets stands for number Low + i. With Low at 1, index 1 is number 2, as the
    // notes at the line ends say.
    m.PrepareState().ReadSet.Set(1);    // 2
    m.PrepareState().ReadSet.Set(2);    // 3
    m.PrepareState().PresentSet.Set(4); // 5
    m.PrepareState().KilledSet.Set(6);  // 7
    m.PrepareState().ReadSet.Set(19);   // 20
    // From 2, omNew skips the read 2 and 3 and stops before 5, which is present: 4-4. From 7 it
    // skips the killed 7 and stops before the read 20: 8-19. omRange ignores the read marks but
    // not the other two sets, so from 1 it gives 1-4 and from 7 it gives 8-20. A start of -3 is
    // raised to 1.
    struct {
        TOpenMode mode;
        int32_t from, first, last;
    } cases[] = {
        {omNew, 1, 1, 1},     {omNew, 2, 4, 4},     {omNew, 5, 6, 6},   {omNew, 7, 8, 19},
        {omNew, 20, 20, -1},  {omNew, 25, 25, -1},  {omNew, -3, 1, 1},  {omRange, 1, 1, 4},
        {omRange, 5, 6, 6},   {omRange, 7, 8, 20},  {omRange, 20, 20, 20}, {omXpatHits, 2, 2, 4},
    };
    for (const auto& c : cases) {
        m.Download().SetOpenMode(c.mode);
        // AdvanceXover changes both: first goes in as the place to search from and comes out as
        // the start of the run found.
        int32_t first = c.from, last = 0;
        m.Download().AdvanceXover(first, last);
        EXPECT_EQ(last, c.last) << int(c.mode) << " from " << c.from;
        // A last of -1 means no run was left, and first is then not checked.
        if (c.last >= 0) {
            EXPECT_EQ(first, c.first) << int(c.mode) << " from " << c.from;
        }
    }
}

TEST_F(Download, SmallRunsArePipelinedAndCloseOnesMerged)
{
    Fill(1, 200);
    // Unread: 11, 31, 51, ... (every 20th) and 181-182, 184-185 (183 read).
    std::string read;
    // For a = 1 this adds 1-10 and 12-20, which leaves 11 unread. The last round, a = 161, leaves
    // 171.
    for (int32_t a = 1; a < 181; a += 20)
        read += (read.empty() ? "" : ",") + std::to_string(a) + "-" + std::to_string(a + 9) + "," +
                std::to_string(a + 11) + "-" + std::to_string(a + 19);
    read += ",183,186-200";
    group->ReadRanges = read;
    ASSERT_TRUE(Open());
    Strings want;
    for (int32_t n = 11; n < 181; n += 20)
        want.push_back("XOVER " + std::to_string(n));
    want.back() = "XOVER 171-185"; // 171 and 181 are close: one command
    // Eight single numbers stay separate commands. The ninth, 171, is joined with 181-182 and
    // 184-185 across the read numbers between them.
    EXPECT_EQ(server.Xovers(), want);
    std::vector<int32_t> numbers;
    for (int32_t n = 11; n < 181; n += 20)
        numbers.push_back(n);
    for (int32_t n : {181, 182, 184, 185})
        numbers.push_back(n);
    // The server has an article for each number in 171-185, so lines for 172-180 and 183 arrive
    // too; they must not reach the list.
    EXPECT_EQ(Numbers(), numbers);
    // More than one command reached the server at once.
    EXPECT_GT(server.MaxBatch, 1u);
    // The number between merged runs is neither recorded nor killed.
    EXPECT_FALSE(model->State().KilledSet.Get(183 - 1));
    EXPECT_TRUE(boxes.Errors().empty());
    model->Close();
    // Adjoining ranges come out joined, as 12-20 and 21-30 become 12-30. No part after a 0
    // appears, since nothing was killed.
    EXPECT_EQ(group->ReadRanges, "1-10,12-30,32-50,52-70,72-90,92-110,112-130,132-150,152-170,172-180,183,186-200");
}

TEST_F(Download, RunsWithoutArticlesAreKilledAndTheDownloadGoesOn)
{
    // Both replies must be taken as an empty run and not as an error.
    for (int32_t code : {423, 420}) {
        server.Lines.clear();
        server.Commands.clear();
        server.EmptyCode = code;
        server.Low = 1;
        server.High = 0;
        server.AddArticle(1);
        server.AddArticle(11);
        for (int32_t n = 71; n <= 80; ++n)
            server.AddArticle(n);
        // Set above the last article, 80, so that 100-120 is asked for and has nothing to return.
        server.High = 120;
        group->ReadRanges = "1-10,12-40,46-70,81-99";
        group->KeptRanges.clear();
        // Forgets the limits of the window before, so this open takes them from the server again.
        group->Low = group->High = -1;
        Reopen();
        ASSERT_TRUE(Open());
        // 41-45 answered without data in the middle of the pipeline, 100-120
        // at its end.
        EXPECT_EQ(server.Xovers(), (Strings{"XOVER 11", "XOVER 41-45", "XOVER 71-80", "XOVER 100-120"})) << code;
        EXPECT_EQ(model->Lists().Articles.size(), 11u) << code;
        EXPECT_TRUE(boxes.Errors().empty()) << code;
        model->Close();
        // The numbers after the 0 are the killed ones: the two empty runs are stored there and are
        // not asked for at the next open.
        EXPECT_EQ(group->ReadRanges, "1-10,12-40,46-70,81-99,0,41-45,100-120") << code;
    }

    // The first command of a download without data.
    server.Lines.clear();
    server.Commands.clear();
    server.Low = 1;
    server.High = 0;
    for (int32_t n = 31; n <= 35; ++n)
        server.AddArticle(n);
    // The range has to start at 1 although the first article is 31; this makes the first command,
    // 1-10, the empty one.
    server.Low = 1;
    group->ReadRanges = "11-30";
    group->Low = group->High = -1;
    Reopen();
    ASSERT_TRUE(Open());
    EXPECT_EQ(server.Xovers(), (Strings{"XOVER 1-10", "XOVER 31-35"}));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{31, 32, 33, 34, 35}));
    EXPECT_TRUE(boxes.Errors().empty());
}

TEST_F(Download, NumbersSkippedInsideARunAreKilled)
{
    Fill(1, 10);
    server.Lines.erase(4);
    ASSERT_TRUE(Open());
    EXPECT_EQ(model->Lists().Articles.size(), 9u);
    EXPECT_TRUE(model->State().KilledSet.Get(3));
    // A killed number is also set as present, at index 3 for number 4.
    EXPECT_TRUE(model->State().PresentSet.Get(3));
    model->Close();
    // Nothing is read, so the string starts with the 0 that opens the killed part.
    EXPECT_EQ(group->ReadRanges, "0,4");

    // Not asked for again: the next window starts after it.
    Reopen();
    server.Commands.clear();
    // All numbers but 4 are read, so the killed part alone keeps 4 from being asked for again.
    group->ReadRanges = "1-3,5-10,0,4";
    server.AddArticle(11);
    ASSERT_TRUE(Open());
    EXPECT_EQ(server.Xovers(), Strings{"XOVER 11"});
}

TEST_F(Download, LinesOutsideTheRunAreDropped)
{
    Fill(1, 5);
    // False leaves the answer to the server, so the commands before XOVER work as usual.
    server.OnCommand = [](const std::string& c, std::string& reply) {
        if (c.rfind("XOVER", 0) != 0)
            return false;
        reply = "224 ok\r\n" + OverLine(3, "in", "a@b.example", "<3@x>") + "\r\n" +
                OverLine(99, "out", "a@b.example", "<99@x>") + "\r\n" + OverLine(-4, "bad", "a@b.example", "<m@x>") +
                "\r\n.\r\n";
        return true;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(Numbers(), std::vector<int32_t>{3});
    // The stray 99 must not raise the last number, or later articles up to 99 would be passed
    // over.
    EXPECT_EQ(model->State().LastNumber, 3);
    EXPECT_TRUE(model->State().KilledSet.Get(0)); // 1, 2, 4 and 5 had no line
    // Number 99 lies outside the run 1-5 and leaves no trace in the sets.
    EXPECT_FALSE(model->State().KilledSet.Get(98));
}

TEST_F(Download, TheSetsShiftWhenTheFirstNumberDrops)
{
    Fill(10, 20);
    server.Low = 10;
    ASSERT_TRUE(Open());
    ASSERT_NE(Find(15), nullptr);
    model->MarkRead(Find(15), true, true);
    model->MarkKeep(Find(16), true, true);
    // With Low at 10, number 15 is at index 5.
    EXPECT_TRUE(model->State().ReadSet.Get(5));
    // The server now starts lower (articles restored) and has new ones.
    Fill(5, 9);
    Fill(21, 22);
    server.Low = 5;
    model->acaRefreshExecute(false);
    ASSERT_TRUE(WaitReleased());
    EXPECT_EQ(model->State().GroupCopy->Low, 5);
    // Low fell from 10 to 5, so each bit moves up by five: number 15 from index 5 to 10, number 16
    // from 6 to 11. Without the shift the old bits would mark 10 and 11 instead.
    EXPECT_TRUE(model->State().ReadSet.Get(15 - 5));
    EXPECT_TRUE(model->State().KeptSet.Get(16 - 5));
    EXPECT_TRUE(model->State().PresentSet.Get(10 - 5));
    EXPECT_TRUE(Find(15)->IsRead());
    EXPECT_EQ(server.Xovers().back(), "XOVER 21-22");
    // The eleven articles 10-20 plus 21 and 22; the restored 5-9 are not among them.
    EXPECT_EQ(model->Lists().Articles.size(), 13u);

    // A higher first number (expired articles) leaves Low alone.
    server.Low = 12;
    model->acaRefreshExecute(false);
    ASSERT_TRUE(WaitReleased());
    EXPECT_EQ(model->State().GroupCopy->Low, 5);
    model->Close();
    // The sets begin at Low, 5, and the numbers below it are written as read.
    EXPECT_EQ(group->ReadRanges, "1-4,15");
    EXPECT_EQ(group->KeptRanges, "16");
}

TEST_F(Download, ASecondOpenWithTheCacheFetchesOnlyTheNewArticles)
{
    Fill(1, 10);
    // With this mode the headers outlast Close, and the second open starts from them.
    group->SetStorageMode(smHeaders);
    ASSERT_TRUE(Open());
    model->MarkRead(Find(3), true, true);
    model->Close();
    EXPECT_EQ(group->ReadRanges, "3");

    Fill(11, 14);
    // Leaves just the commands of the second open to compare.
    server.Commands.clear();
    Reopen();
    ASSERT_TRUE(Open());
    EXPECT_EQ(server.Xovers(), Strings{"XOVER 11-14"});
    EXPECT_EQ(model->Lists().Articles.size(), 14u);
    EXPECT_TRUE(Find(3)->IsRead());
    // Tells a header taken from the cache from one fetched in this session, such as 11 below.
    EXPECT_TRUE(Find(3)->HasFlag(afOld));
    EXPECT_FALSE(Find(11)->HasFlag(afOld));
    model->Close();

    // Offline: the cache alone, no connection.
    const int accepted = server.Accepted;
    Reopen();
    model->doConnect(&newsrc, profile, *group, omOffline);
    EXPECT_EQ(model->Lists().Articles.size(), 14u);
    EXPECT_FALSE(model->ConnectionHeld());
    // The count is the same as before the offline open, so the server saw no new connection.
    EXPECT_EQ(server.Accepted, accepted);
    EXPECT_EQ(model->State().LastNumber, 14);
}

TEST_F(Download, OfflineWithoutACacheLeavesTheReadMarksAlone)
{
    group->ReadRanges = "1-120,125";
    group->KeptRanges = "122";
    model->doConnect(&newsrc, profile, *group, omOffline);
    // No read state was loaded, so the sets hold nothing worth saving. Both SaveReadState and
    // Close run after this, and neither may write empty sets over the group's ranges.
    EXPECT_FALSE(model->State().NewsrcLoaded);
    model->SaveReadState();
    model->Close();
    EXPECT_EQ(group->ReadRanges, "1-120,125");
    EXPECT_EQ(group->KeptRanges, "122");
    EXPECT_EQ(server.Accepted, 0);
}

TEST_F(Download, OpenModes)
{
    Fill(1, 20);
    group->ReadRanges = "1-10";

    // Everything not present, read or not.
    ASSERT_TRUE(Open(omReload));
    // The read numbers 1-10 are asked for as well, yet their marks survive the reload.
    EXPECT_EQ(server.Xovers(), Strings{"XOVER 1-20"});
    EXPECT_TRUE(Find(4)->IsRead());
    EXPECT_FALSE(Find(14)->IsRead());
    // The special modes hold for one download; afterwards the model is back at omNew.
    EXPECT_EQ(model->Download().OpenMode(), omNew);

    // Ask for the range: retrieve only, from 15.
    Reopen();
    server.Commands.clear();
    TStatsFormData seen;
    host.StatsForm = [&](TStatsFormData& d) {
        // Copied before the answers go in, so the checks below see what the form was offered.
        seen = d;
        d.Position = 15;
        d.Option = TRangeMode::LoadOnly;
        return true;
    };
    ASSERT_TRUE(Open(omSpecial));
    EXPECT_EQ(seen.Caption, "Set number of headers to download");
    EXPECT_EQ(seen.Min, 1);
    EXPECT_EQ(seen.Max, 20);
    EXPECT_EQ(seen.Position, 11); // the first unread number
    EXPECT_EQ(server.Xovers(), Strings{"XOVER 15-20"});
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{15, 16, 17, 18, 19, 20}));

    // Cancelled: nothing.
    Reopen();
    server.Commands.clear();
    host.StatsForm = [](TStatsFormData&) { return false; };
    // Open succeeds even though the form was cancelled, so the empty command list is what shows
    // it.
    ASSERT_TRUE(Open(omSpecial));
    EXPECT_TRUE(server.Xovers().empty());
    EXPECT_EQ(model->Download().OpenMode(), omNew);

    // Set read only: the marks change, nothing is downloaded.
    Reopen();
    server.Commands.clear();
    host.StatsForm = [](TStatsFormData& d) {
        d.Position = 15;
        d.Option = TRangeMode::MarkOnly;
        return true;
    };
    ASSERT_TRUE(Open(omSpecial));
    EXPECT_TRUE(server.Xovers().empty());
    model->SaveReadState();
    // Position 15 is the first number left unread, so 1-14 are marked.
    EXPECT_EQ(group->ReadRanges, "1-14");

    // The preset of the last 9999 numbers, and "set read and retrieve".
    group->ReadRanges.clear();
    Reopen();
    server.Commands.clear();
    host.StatsForm = [&](TStatsFormData& d) {
        seen = d;
        d.Position = 18;
        d.Option = TRangeMode::MarkAndLoad;
        return true;
    };
    ASSERT_TRUE(Open(omSpecialAll));
    // 20 - 9999 is -9979, below the form's minimum of 1, and it is handed over unchanged.
    EXPECT_EQ(seen.Position, 20 - 9999);
    EXPECT_EQ(server.Xovers(), Strings{"XOVER 18-20"});
    model->Close();
    // With position 18 the numbers below it become read and 18-20 are fetched, but fetching does
    // not mark them.
    EXPECT_EQ(group->ReadRanges, "1-17");

    // A pattern search first: no download.
    Reopen();
    server.Commands.clear();
    ASSERT_TRUE(Open(omXpat));
    EXPECT_EQ(host.PatternSearches, 1);
    EXPECT_TRUE(server.Xovers().empty());

    // The hits of a pattern search, shown unread.
    group->ReadRanges = "1-20";
    Reopen();
    server.Commands.clear();
    // Given after Reopen and before Open, which turns the hits into runs: 3, 4 and 5 join and 9
    // stands alone, although the group has all of them as read.
    model->Download().SetXpatHits({3, 4, 5, 9});
    ASSERT_TRUE(Open(omXpatHits));
    EXPECT_EQ(server.Xovers(), (Strings{"XOVER 3-5", "XOVER 9"}));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 4, 5, 9}));
    EXPECT_FALSE(Find(9)->IsRead());
}

TEST_F(Download, NoNewArticlesAsksToClose)
{
    Fill(1, 5);
    group->ReadRanges = "1-5";
    // Queued before Open, since the question comes up once the download finds nothing to fetch.
    boxes.Answers.push_back(mrYes);
    ASSERT_TRUE(Open());
    // The close request may come after Open has returned, so the test waits for it.
    ASSERT_TRUE(WaitUntil([&] { return host.CloseRequests == 1; }));
    EXPECT_EQ(boxes.Dialogs(), Strings{"No new article found. Close window?"});
    EXPECT_EQ(model->LeaveAction(), laCatchUp);
    EXPECT_TRUE(server.Xovers().empty());
}

TEST_F(Download, AnErrorInThePipelineClosesTheConnection)
{
    Fill(1, 100);
    // Leaves 1, 31 and 61 unread, three runs too far apart to be joined.
    group->ReadRanges = "2-30,32-60,62-100";
    int xovers = 0;
    server.OnCommand = [&](const std::string& c, std::string& reply) {
        // The counter moves just for XOVER commands, and the second of them gets the error.
        if (c.rfind("XOVER", 0) != 0 || ++xovers != 2)
            return false;
        reply = "503 program fault\r\n";
        return true;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(boxes.Errors(), Strings{"503 program fault"});
    EXPECT_FALSE(model->ConnectionHeld());
    EXPECT_TRUE(host.ServerActions);
    // A reply to the third command may still be under way. On a connection kept open it could be
    // taken for the answer to a later command.
    for (size_t i = 0; i < pool.Count(); ++i)
        EXPECT_FALSE(pool[i].IsConnected());
}

TEST_F(Download, ABrokenDownloadResumesALimitedNumberOfTimes)
{
    Fill(1, 50);
    host.AutoResume = true;
    // Two ticks of the timer: the first shows one second left, the second starts the resume.
    Settings.AutoResumeDelay = 2;
    int drops = 1;
    server.OnCommand = [&](const std::string& c, std::string& reply) {
        if (c.rfind("XOVER", 0) != 0 || drops == 0)
            return false;
        --drops;
        // Two lines without the closing dot, then the connection drops, so the reply counts as
        // broken and not as complete.
        reply = "224 ok\r\n" + server.Lines[1] + "\r\n" + server.Lines[2] + "\r\n";
        server.DropAfter = true;
        return true;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(host.ReconStarts, 1);
    EXPECT_TRUE(model->Slots().ReconRunning());
    EXPECT_EQ(model->Slots().ReconTag(), -2);
    model->ReconTimerTimer();
    EXPECT_EQ(host.Gauge, "Auto resume in 1 secs.  Press Esc to cancel.");
    model->ReconTimerTimer();
    ASSERT_TRUE(WaitUntil([&] { return model->Lists().Articles.size() == 50 && !model->ConnectionHeld(); }));
    // The resume starts after the last line received, 2, and does not fetch 1 and 2 again.
    EXPECT_EQ(server.Xovers(), (Strings{"XOVER 1-50", "XOVER 3-50"}));
    EXPECT_TRUE(boxes.Errors().empty());

    // A connection that always breaks: the resume gives up.
    Fill(51, 60);
    // More than the rounds below can use up. The lines sent, 1 and 2, also lie outside the run now
    // wanted, so no attempt gets any further.
    drops = 1000;
    model->acaRefreshExecute(false);
    int rounds = 0;
    // The limit ends the test even if the resume were to go on without end.
    while (rounds < 20) {
        ASSERT_TRUE(WaitReleased());
        if (!model->Slots().ReconRunning())
            break;
        while (model->Slots().ReconRunning())
            model->ReconTimerTimer();
        ++rounds;
    }
    // The successful resume in the first half does not count towards this limit.
    EXPECT_EQ(rounds, TConnectionSlots::kMaxResumeAttempts);
    ASSERT_EQ(boxes.Errors().size(), 1u);
    EXPECT_NE(boxes.Errors()[0].find("automatic resume stopped"), std::string::npos);
}

TEST_F(Download, ErrorsAreJudgedByTheirCode)
{
    Fill(1, 5);
    // Resuming is allowed, so the zero starts below come from the code 500 alone.
    host.AutoResume = true;
    server.OnCommand = [](const std::string& c, std::string& reply) {
        if (c.rfind("XOVER", 0) != 0)
            return false;
        reply = "500 time to go\r\n";
        return true;
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(boxes.Errors(), Strings{"500 time to go"});
    EXPECT_EQ(host.ReconStarts, 0);
    // The connection stays in the pool, connected.
    EXPECT_TRUE(pool[0].IsConnected());

    // A real time-out resumes at once.
    Reopen();
    Settings.XferTimeOut = 300;
    server.OnCommand = [](const std::string& c, std::string& reply) {
        return c.rfind("XOVER", 0) == 0; // no answer
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(host.ReconStarts, 1);
    EXPECT_EQ(model->Slots().ReconTag(), 0);
    // Still the one error from the first half; the time-out added none.
    EXPECT_EQ(boxes.Errors().size(), 1u);
}

} // namespace
