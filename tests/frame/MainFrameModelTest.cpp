// The main window's widget-free parts: captions and keys of its children,
// [Opened] and the start plan, the idle shut-down and the exit order.
#include "frame/ChildIdentity.h"
#include "frame/ExitSequence.h"
#include "frame/IdleShutDown.h"
#include "frame/OpenedWindows.h"
#include "frame/StartPlan.h"
#include "model/Article.h"
#include "platform/IniFile.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(AbbreviateGroupCaption, Examples)
{
    // Leading components shrink to their initials and the last two stay. In "comp.tools.winsock"
    // the "comp" is really c, o, m and p from comp, os, ms-windows and programmer. If the last two
    // are too long together, their middle is cut: "javascript.frameworks-and-libraries" keeps 5
    // characters in front and 11 at the end, with two dots between.
    const struct {
        const char* caption;
        const char* shortText;
    } cases[] = {
        {"news :: comp.lang.c.moderated", "cl.c.moderated"},
        {"alt.binaries.multimedia.anime.highspeed", "abm.anime.highspeed"},
        {"comp.lang.javascript.frameworks-and-libraries", "cl.javas..d-libraries"},
        {"comp.os.ms-windows.programmer.tools.winsock", "comp.tools.winsock"},
        {"nodots", "nodots"},
        {"a.b", "a.b"},
        {"Outbox", "Outbox"},
        {"x..y.z", "y.z"},    // an empty component ends the scan
        {"alt.test.", "alt.test."}, // nothing left: the caption stays
        {"srv :: de.comp.os.unix.linux.misc", "dcou.linux.misc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbbreviateGroupCaption(c.caption), c.shortText) << c.caption;
}

TEST(ChildIdentity, CaptionKeyImageAndEntry)
{
    // The key is shared on purpose: Keep and _Queue both use "F:user", and newsgroups use one key
    // per server. The last column keeps the name's own case, and it is empty for a newsgroup,
    // which therefore is not reopened at the next start.
    const struct {
        TChildIdentity child;
        const char* caption;
        const char* key;
        TListImage image;
        const char* opened;
    } cases[] = {
        {TChildIdentity::Groups("news"), "news", "S:news", liServer, "S:news"},
        {TChildIdentity::Newsgroup("news", "dovra.test"), "news :: dovra.test", "A:news", liArticles, ""},
        {TChildIdentity::FolderWindow("Outbox", mkOutbox), "Outbox", "F:outbox", liOutbox, "F:Outbox"},
        {TChildIdentity::FolderWindow("Sent", mkSent), "Sent", "F:sent", liFolder, "F:Sent"},
        {TChildIdentity::FolderWindow("Keep", mkFolder), "Keep", "F:user", liFolder, "F:Keep"},
        {TChildIdentity::FolderWindow("_Queue", mkQueue), "/_Queue/", "F:user", liQueue, "F:_Queue"},
        {TChildIdentity::FoldersWindow(), "Folders", "Folders", liFoldersWindow, "Folders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChildCaption(c.child), c.caption);
        EXPECT_EQ(MetricsKey(c.child), c.key);
        EXPECT_EQ(TaskImage(c.child), c.image) << c.caption;
        EXPECT_EQ(OpenedEntry(c.child), c.opened);
    }
    // The kind decides the icon, not the name: this queue has no leading underscore.
    EXPECT_EQ(WindowIcon(TChildIdentity::FolderWindow("q", mkQueue)), TWindowIcon::Queue);
    EXPECT_EQ(WindowIcon(TChildIdentity::Groups("news")), TWindowIcon::None);
}

TEST(ChildIdentity, SameWindow)
{
    using C = TChildIdentity;
    // Server names are compared without regard to case, folder names with it, as the "keep" line
    // below shows.
    EXPECT_TRUE(C::Groups("News").SameWindow(C::Groups("news")));
    EXPECT_FALSE(C::Groups("news").SameWindow(C::Groups("other")));
    EXPECT_TRUE(C::Newsgroup("news", "a.b").SameWindow(C::Newsgroup("NEWS", "a.b")));
    EXPECT_FALSE(C::Newsgroup("news", "a.b").SameWindow(C::Newsgroup("news", "a.c")));
    // The same name as newsgroup and as folder means two different windows.
    EXPECT_FALSE(C::Newsgroup("news", "Keep").SameWindow(C::FolderWindow("Keep", mkFolder)));
    EXPECT_TRUE(C::FolderWindow("Keep", mkFolder).SameWindow(C::FolderWindow("Keep", mkFolder)));
    EXPECT_FALSE(C::FolderWindow("Keep", mkFolder).SameWindow(C::FolderWindow("keep", mkFolder)));
    EXPECT_TRUE(C::FoldersWindow().SameWindow(C::FoldersWindow()));
    // Two composers are never the same window, even with equal captions, so several can be open at
    // once.
    EXPECT_FALSE(C::Composer("x").SameWindow(C::Composer("x")));
}

TEST(OpenedWindows, BuildWriteRead)
{
    TTempDir dir;
    IniFile ini(dir.File("Dovra.ini"));
    // A leftover entry numbered past the new list. Write has to clear it, since overwriting the
    // first few entries would leave it behind.
    ini.WriteString("Opened", "7", "S:stale");
    const std::vector<TChildIdentity> taskBar = {
        TChildIdentity::Groups("news"), TChildIdentity::Newsgroup("news", "dovra.test"),
        TChildIdentity::FolderWindow("Outbox", mkOutbox), TChildIdentity::FoldersWindow()};
    const auto entries = TOpenedWindows::Build(taskBar);
    // The order of the task bar is kept and the newsgroup is left out, so four windows give three
    // entries.
    EXPECT_EQ(entries, (std::vector<std::string>{"S:news", "F:Outbox", "Folders"}));
    TOpenedWindows::Write(ini, entries);
    IniFile::ForgetAll();
    // Read through a new object after ForgetAll, so the checks do not rest on what the first
    // object holds.
    IniFile again(dir.File("Dovra.ini"));
    EXPECT_EQ(again.ReadInteger("Opened", "Count", 0), 3);
    EXPECT_FALSE(again.ValueExists("Opened", "7"));
    EXPECT_EQ(TOpenedWindows::Read(again), entries);

    TOpenedWindows::Write(again, {});
    // An empty list removes the count as well and does not store a 0.
    EXPECT_FALSE(again.ValueExists("Opened", "Count"));
    EXPECT_TRUE(TOpenedWindows::Read(again).empty());
}

TEST(StartPlan, Table)
{
    using K = TStartStepKind;
    // Steps refer to servers and folders by their position in these lists: server 1 is "Other" and
    // folder 2 is "Keep".
    const std::vector<std::string> servers = {"news", "Other"};
    const std::vector<std::string> folders = {"Outbox", "Sent", "Keep"};
    // The input lists servers, folders, the [Opened] entries, the start alias, the URL and the
    // default server's position, where -1 means none. "S:other" finds "Other", but "F:keep" does
    // not find "Keep". The outbox check follows the windows, and a URL comes last of all.
    const struct {
        const char* what;
        TStartInput in;
        std::vector<TStartStep> steps;
    } cases[] = {
        {"no servers: the first one is set up", {{}, folders, {}, "", "", 0},
         {{K::NewServer}, {K::CheckOutbox, 0}}},
        {"the default server alone", {servers, folders, {}, "", "", 1}, {{K::OpenServer, 1}, {K::CheckOutbox, 0}}},
        {"[Opened] in order, the default once",
         {servers, folders, {"S:news", "F:Keep", "Folders", "S:other"}, "", "", 1},
         {{K::OpenServer, 0}, {K::OpenFolder, 2}, {K::OpenFolders}, {K::OpenServer, 1}, {K::CheckOutbox, 0}}},
        {"unknown entries are skipped",
         {servers, folders, {"S:gone", "F:Gone", "F:keep", "X:what"}, "", "", -1}, {{K::CheckOutbox, 0}}},
        {"the start alias in other case first, then the URL",
         {servers, folders, {"S:news"}, "OTHER", "news:dovra.test", 0},
         {{K::OpenServer, 1}, {K::OpenServer, 0}, {K::CheckOutbox, 0}, {K::OpenUrl, -1, "news:dovra.test"}}},
        {"a default out of range opens nothing", {servers, folders, {}, "", "", 5}, {{K::CheckOutbox, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStartPlan::Make(c.in), c.steps) << c.what;
}

TEST(StartPlan, UnsentMessages)
{
    // A message is unsent while one of its ways is still open: mailed but not yet posted counts as
    // unsent. A deleted one does not count, whatever is left to do.
    const struct {
        std::vector<uint8_t> flags;
        bool unsent;
    } cases[] = {
        {{afMail}, true},           {{afPost}, true},
        {{afMail, afMailed}, false}, {{afPost, afPosted}, false},
        {{afMail, afDeleted}, false}, {{afMail, afMailed, afPost}, true},
        {{}, false},
    };
    for (const auto& c : cases) {
        TArticle a;
        for (uint8_t f : c.flags)
            a.SetFlag(f, true);
        EXPECT_EQ(IsUnsent(a), c.unsent);
    }
}

TEST(StartPlan, FirstStartSize)
{
    // The size is nine tenths of the free area, at least 900 by 640 and at most the area itself.
    // For 1000 by 700 that gives 900 by 630, and the height is raised to 640. At 800 by 600 the
    // least size does not fit, so the area wins.
    struct Case {
        int32_t w, h;
        TFrameSize want;
    } cases[] = {
        {1280, 800, {1152, 720}}, // most of the screen: the bars of the first windows fit
        {1920, 1040, {1728, 936}},
        {1000, 700, {900, 640}},  // never below the least size while it fits
        {800, 600, {800, 600}},   // a small screen: never past its free area
        {0, 0, {900, 640}},       // no screen known
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstStartSize(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(IdleShutDown, Ticks)
{
    // 'a' is activity during the interval before the tick.
    const struct {
        const char* what;
        const char* ticks;
        std::vector<TIdleTick> results;
    } cases[] = {
        {"no activity: the first tick", "-", {TIdleTick::ShutDown}},
        {"activity in every interval", "aaaa", {TIdleTick::Wait, TIdleTick::Wait, TIdleTick::Wait, TIdleTick::Wait}},
        {"activity only in the first", "a--", {TIdleTick::Wait, TIdleTick::ShutDown, TIdleTick::Off}},
        {"off after the shut-down", "--", {TIdleTick::ShutDown, TIdleTick::Off}},
    };
    for (const auto& c : cases) {
        // The flag is shared by reference. Enabling sets it to 1 and activity clears it. A tick
        // that finds 0 waits and sets it to 1 again; one that finds 1 shuts down and turns the
        // object off.
        uint8_t flag = 0;
        TIdleShutDown idle(flag);
        // Before it is enabled a tick does nothing, whatever the flag holds.
        EXPECT_EQ(idle.Tick(), TIdleTick::Off);
        idle.SetEnabled(true);
        EXPECT_EQ(flag, 1);
        std::vector<TIdleTick> got;
        for (const char* t = c.ticks; *t; ++t) {
            if (*t == 'a')
                flag = 0; // a line sent
            got.push_back(idle.Tick());
        }
        EXPECT_EQ(got, c.results) << c.what;
    }
    uint8_t flag = 1;
    TIdleShutDown idle(flag);
    idle.SetEnabled(true);
    // Has the same effect as clearing the flag directly, so the tick that follows waits although
    // nothing was sent.
    idle.NoteActivity(); // a key or a click
    EXPECT_EQ(idle.Tick(), TIdleTick::Wait);
    idle.SetEnabled(false);
    EXPECT_EQ(idle.Tick(), TIdleTick::Off);
}

// A child window that logs what is asked of it. All children and the host write to the same log by
// reference, so their calls appear in one common order; the log must outlive them.
struct TFakeChild : IExitChild {
    TFakeChild(TChildKind k, std::string name, std::vector<std::string>& log) : kind(k), caption(std::move(name)), log_(log) {}
    TChildKind Kind() const override { return kind; }
    std::string Caption() const override { return caption; }
    bool QueryClose() override
    {
        log_.push_back("query " + caption);
        return !refuses;
    }
    bool SaveNewsrc() override
    {
        log_.push_back("newsrc " + caption);
        return !newsrcFails;
    }
    void Close() override { log_.push_back("close " + caption); }
    TChildKind kind;
    std::string caption;
    bool refuses = false, newsrcFails = false;
    std::vector<std::string>& log_;
};

// Stands in for the main window. "not closing" in the log means that the exit was called off after
// it had begun.
struct TFakeExitHost : IExitHost {
    explicit TFakeExitHost(std::vector<std::string>& log) : log_(log) {}
    void SaveOpenedWindows() override { log_.push_back("opened"); }
    void ClearClosing() override { log_.push_back("not closing"); }
    bool IgnoreNewsrcChanges() const override { return ignore; }
    void WriteMetrics() override { log_.push_back("metrics"); }
    bool ignore = false;
    std::vector<std::string>& log_;
};

TEST(ExitSequence, Orders)
{
    using K = TChildKind;
    // Composers are asked first, before anything is stored, so their refusal leaves just one log
    // line. Later refusals come after "opened" and must end with "not closing". The composer is
    // asked first but closed last.
    const struct {
        const char* what;
        const char* refusing;    // caption of the refusing child
        const char* failing;     // caption of the groups window whose write fails
        bool ignore;
        // Used only when a newsrc write fails: No calls off the exit, Yes closes the window
        // without saving.
        std::deque<int> answers; // to "close without saving?"
        TExitResult result;
        std::vector<std::string> log;
    } cases[] = {
        {"the whole order: composers, [Opened], articles, groups, folders, metrics", "", "", false, {},
         TExitResult::Done,
         {"query mail", "opened", "query art", "close art", "newsrc srv", "close srv", "close Folders",
          "close mail", "metrics"}},
        {"a composer refuses: nothing changed", "mail", "", false, {}, TExitResult::ComposerRefused, {"query mail"}},
        {"an articles window refuses", "art", "", false, {}, TExitResult::ArticlesRefused,
         {"query mail", "opened", "query art", "not closing"}},
        {"a failed newsrc write keeps its window open", "", "srv", false, {mrNo}, TExitResult::NewsrcFailed,
         {"query mail", "opened", "query art", "close art", "newsrc srv", "not closing"}},
        {"closing without saving when the user agrees", "", "srv", false, {mrYes}, TExitResult::Done,
         {"query mail", "opened", "query art", "close art", "newsrc srv", "close srv", "close Folders",
          "close mail", "metrics"}},
        {"changes ignored: no newsrc written", "", "", true, {}, TExitResult::Done,
         {"query mail", "opened", "query art", "close art", "close srv", "close Folders", "close mail",
          "metrics"}},
    };
    for (const auto& c : cases) {
        TFakeBoxes boxes;
        boxes.Answers = c.answers;
        std::vector<std::string> log;
        // Task-bar order puts the groups window before its articles window.
        TFakeChild srv(K::Groups, "srv", log), art(K::Articles, "art", log), folders(K::Folders, "Folders", log),
            mail(K::Composer, "mail", log);
        // Each name in the case is matched against a caption, so a case makes one particular child
        // refuse or fail.
        for (TFakeChild* ch : {&srv, &art, &folders, &mail}) {
            ch->refuses = ch->caption == c.refusing;
            ch->newsrcFails = ch->caption == c.failing;
        }
        TFakeExitHost host(log);
        host.ignore = c.ignore;
        // The children go in as srv, art, folders, mail, yet the expected log closes art before
        // srv. The sequence has to order them by kind itself.
        EXPECT_EQ(TExitSequence::Run(host, {&srv, &art, &folders, &mail}), c.result) << c.what;
        // Comparing the whole log also catches calls that should not happen, such as a newsrc
        // write while changes are ignored.
        EXPECT_EQ(log, c.log) << c.what;
    }
}

} // namespace
