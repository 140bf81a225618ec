// The main window's news: URLs without a server: a URL it cannot use (or
// one holding a line break) does nothing but say so, and a URL of a new
// server makes its profile and adds the group to the newsrc the alias
// already has instead of overwriting it.
#include "frame/Profiles.h"
#include "model/Startup.h"
#include "platform/AtomicFile.h"
#include "shell/ChildForm.h"
#include "tests/shell/ShellTestSupport.h"

#include <QApplication>
#include <QStatusBar>
#include <QTest>

namespace {

class NewsUrl : public TFrameTest {
protected:
    void Handle(const std::string& url)
    {
        frame_->HandleNewsURL(url);
        QTest::qWait(20); // the URL is carried out from the event loop
    }
};

TEST_F(NewsUrl, AnUnusableUrlDoesNothing)
{
    Open("main");
    const size_t profiles = ProfileList.size();
    const std::vector<std::string> tasks = TaskCaptions();
    const size_t shown = boxes_.Shown.size();
    for (const char* url : {"news:", "news:bad group", "news:a,b", "news://127.0.0.1/x\r\nQUIT", "http://x/",
                            "news:dovra.test\nx"}) {
        Handle(url);
        EXPECT_EQ(ProfileList.size(), profiles) << url;
        EXPECT_EQ(TaskCaptions(), tasks) << url;
        EXPECT_EQ(boxes_.Shown.size(), shown) << url;
        EXPECT_EQ(frame_->statusBar()->currentMessage().toStdString(), "Cannot open " + std::string(url));
    }
}

TEST_F(NewsUrl, ANewServerKeepsTheNewsrcItHasAndGetsTheGroup)
{
    Open("main");
    const size_t profiles = ProfileList.size();
    const std::string rc = DefaultNewsrcPath("fresh");
    WriteFileAtomic(rc, "old.group: 1-5\r\n");
    boxes_.Inputs = {"fresh"}; // the alias asked for
    Handle("news://127.0.0.1:1/dovra.test.fresh");
    ASSERT_EQ(ProfileList.size(), profiles + 1);
    TProfile* p = FindProfile("fresh");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Host, "127.0.0.1");
    EXPECT_EQ(p->Port, 1);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(rc, text));
    EXPECT_EQ(text, "old.group: 1-5\r\ndovra.test.fresh:\r\n");
    EXPECT_NE(frame_->FindChild(TChildIdentity::Groups("fresh")), nullptr);

    // The same URL again finds the profile: nothing is asked.
    boxes_.Inputs.clear();
    Handle("news://127.0.0.1:1/dovra.test.fresh");
    EXPECT_EQ(ProfileList.size(), profiles + 1);
}

} // namespace
