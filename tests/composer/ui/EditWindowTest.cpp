// The composer's form over its model: the toggles gating Send and Save, Tab
// as one undo step, dropped files opening the Attachments tab, the group
// picker's answer reaching the Followup-To box.
#include "composer/ui/EditWindow.h"

#include "controls/ColorFont.h"
#include "controls/MyCheckBox.h"
#include "controls/MyRichEdit.h"
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "model/Bag.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/IniFile.h"
#include "tests/support/FakeBoxes.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs the compose window without servers: this host finds no profiles and throws when a news
// connection is asked for. The fixture prepares a temporary data directory, the settings and one
// profile before it builds the window, and answers the group picker itself. Its tests open a
// request, click, type or drop, and compare the widgets with the model behind them. The font test
// does without the fixture, because its display settings have to be written before the window
// exists.
struct TNoPosterHost : IPosterHost {
    TProfile* FindProfile(std::string_view) override { return nullptr; }
    TProfile* FirstProfile() override { return nullptr; }
    TNNTP& AcquireNNTP(TProfile&) override { throw std::logic_error("no news here"); }
};

// The window works with a profile owned by ProfileList and a host owned by the fixture, so it has
// to be destroyed before either; TearDown does this explicitly.
class EditWindowForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        IniFile::ForgetAll();
        TStartupOptions o;
        o.Args = {"/d:" + dir_.Path()};
        o.SystemShortDateFormat = "dd/MM/yy";
        InitStartup(o);
        ::mkdir((DataDir + "folders").c_str(), 0700);
        ResetFolderList();
        Settings = TSettings();
        Settings.WrapColumn = 76;
        // The four groups in ManyGroupsAskForAFollowupOnce are enough to bring up the picker at
        // this setting.
        Settings.FollowupPrompt = 3;
        auto p = std::make_unique<TProfile>();
        p->Alias = "srv";
        p->ID.Name = "Ann";
        p->ID.Email = "ann@example.org";
        p->ID.PublicEmail = "ann@example.org";
        // Taken before the move; moving the unique_ptr leaves the profile at its address, so the
        // pointer holds until ProfileList is cleared.
        profile_ = p.get();
        ProfileList.emplace_back("srv", std::move(p));
        w_ = std::make_unique<TEditWindow>(posterHost_);
        // Takes the place of the picker dialog, so no test waits for a user: it ticks the first
        // row, accepts and reports success.
        w_->OnPickGroups = [this](TGrpPickerModel& picker, bool) {
            ++picks_;
            picker.Rows[0].Checked = true;
            picker.Okay();
            return 1;
        };
        w_->resize(800, 600);
        w_->show();
    }
    void TearDown() override
    {
        w_.reset();
        ProfileList.clear();
        FolderList.clear();
        DoneStartup();
    }
    void OpenPost(const std::string& groups)
    {
        TComposeRequest r;
        r.Profile = profile_;
        r.Newsgroups = groups;
        w_->Open(r);
    }

    TTempDir dir_;
    TFakeBoxes boxes_;
    TNoPosterHost posterHost_;
    TProfile* profile_ = nullptr;
    std::unique_ptr<TEditWindow> w_;
    int picks_ = 0;
};

} // namespace

TEST_F(EditWindowForm, TogglesGateSendAndSave)
{
    OpenPost("dovra.test");
    EXPECT_EQ(w_->windowTitle(), QStringLiteral("Post to: dovra.test"));
    EXPECT_TRUE(w_->SendButton()->isEnabled());
    EXPECT_TRUE(w_->QueueButton()->isEnabled());
    EXPECT_FALSE(w_->StopButton()->isEnabled());
    // The groups toggle starts down for a new post. Lifting it leaves no destination at all, which
    // disables both buttons; one destination of either kind is enough to enable sending again.
    QTest::mouseClick(w_->GroupsToggle(), Qt::LeftButton);
    EXPECT_FALSE(w_->Model().GroupsDown);
    EXPECT_FALSE(w_->SendButton()->isEnabled());
    EXPECT_FALSE(w_->QueueButton()->isEnabled());
    QTest::mouseClick(w_->MailToToggle(), Qt::LeftButton);
    EXPECT_TRUE(w_->SendButton()->isEnabled());
    // Both down: the answer says so on top.
    QTest::mouseClick(w_->GroupsToggle(), Qt::LeftButton);
    // The marker is exactly 19 characters long, so this also checks that nothing stands before it.
    EXPECT_EQ(w_->Memo()->toPlainText().left(19), QStringLiteral("[posted and mailed]"));
    QTest::mouseClick(w_->MailToToggle(), Qt::LeftButton);
    EXPECT_FALSE(w_->Memo()->toPlainText().startsWith(QStringLiteral("[posted")));
}

TEST_F(EditWindowForm, OwnKeysWinOverTheMainWindowsSameKeys)
{
    OpenPost("dovra.test");
    // A main window with an action on the composer's ROT13 key.
    QWidget frame;
    auto* clash = new QAction(&frame);
    // Copied from the window's first action, while the key clicks below spell it out as Ctrl+E; if
    // that action gets another key, both clicks have to change with it.
    clash->setShortcut(w_->Actions()[0]->shortcut());
    frame.addAction(clash);
    int frameRuns = 0, ownRuns = 0;
    QObject::connect(clash, &QAction::triggered, [&] { ++frameRuns; });
    QObject::connect(w_->Actions()[0], &QAction::triggered, [&] { ++ownRuns; });
    // Puts both actions into one window, where Qt would normally find the equal shortcuts
    // ambiguous and trigger neither. Changing the parent also hides the widget, hence the second
    // show().
    w_->setParent(&frame);
    frame.resize(900, 700);
    frame.show();
    w_->show();
    QApplication::setActiveWindow(&frame);
    // Qt matches shortcuts against the active window, so the key must not be sent before the frame
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    w_->Memo()->setFocus();
    QTest::keyClick(w_->Memo(), Qt::Key_E, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(ownRuns, 1);
    EXPECT_EQ(frameRuns, 0);
    // Outside the composer the main window's key is its own.
    w_->hide();
    frame.setFocus();
    QTest::keyClick(&frame, Qt::Key_E, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(ownRuns, 1);
    EXPECT_EQ(frameRuns, 1);
    // The frame is a local and deletes its children, but w_ owns this window; detaching it
    // prevents a second deletion in TearDown.
    w_->setParent(nullptr);
}

TEST_F(EditWindowForm, TabIsFourBlanksInOneUndoStep)
{
    OpenPost("dovra.test");
    // Removes whatever Open put there and, as setPlainText does, clears the undo history, so the
    // single undo below can only take back the Tab.
    w_->Memo()->setPlainText(QString());
    w_->Memo()->setFocus();
    QTest::keyClick(w_->Memo(), Qt::Key_Tab);
    EXPECT_EQ(w_->Memo()->toPlainText(), QStringLiteral("    "));
    EXPECT_EQ(w_->Model().Text, "    ");
    w_->Memo()->undo();
    EXPECT_TRUE(w_->Memo()->toPlainText().isEmpty());
}

TEST_F(EditWindowForm, DroppedFilesOpenTheAttachmentsTab)
{
    OpenPost("dovra.test");
    dir_.Write("a.txt", "attached text");
    dir_.Write("b.txt", "more");
    QMimeData data;
    // Two files and a folder are dropped together, so the folder has to be passed over without
    // spoiling the rest.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir_.File("a.txt"))),
                  QUrl::fromLocalFile(QString::fromStdString(dir_.File("b.txt"))),
                  QUrl::fromLocalFile(QString::fromStdString(dir_.Path()))});
    // The shell enters the window first; the drop goes where the enter was accepted.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w_.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Tabs count from 0, so this is the last of the four.
    EXPECT_EQ(w_->Pager()->currentIndex(), 3);
    ASSERT_EQ(w_->Attachments()->count(), 2); // the folder is no attachment
    // 13 bytes of "attached text" and 4 of "more"; the summary gives whole kilobytes, so 17 bytes
    // show as 0KB.
    EXPECT_EQ(w_->Model().AttachTotal, 17);
    EXPECT_EQ(w_->Model().AttachmentSummary(), "2 files. 0KB");
}

TEST_F(EditWindowForm, ManyGroupsAskForAFollowupOnce)
{
    OpenPost("a.b,c.d,e.f,g.h");
    // Open has asked by the time it returns, and the answer is the picker's first row, here the
    // first group listed.
    EXPECT_EQ(picks_, 1);
    EXPECT_EQ(w_->Model().FollowUp, "a.b");
}

TEST_F(EditWindowForm, AQuotedReplyOnEachTab)
{
    TComposeRequest r;
    r.Mode = TComposeMode::Answer;
    r.Profile = profile_;
    r.Newsgroups = "dovra.test";
    r.Subject = "Question";
    r.Name = "Bob";
    r.Address = "bob@example.net";
    r.MessageId = "<q@example.net>";
    r.References = "<q@example.net>";
    r.Followup = true;
    r.Body = "\r\n\r\nA question\r\nin two lines\r\n";
    w_->Open(r);
    EXPECT_EQ(w_->windowTitle(), QStringLiteral("FollowUp to: Question"));
    // The body comes with CR LF line ends; in the editor each quoted line has its own ">" and ends
    // in a plain newline.
    EXPECT_TRUE(w_->Memo()->toPlainText().contains(QStringLiteral(">A question\n>in two lines\n")));
    EXPECT_EQ(w_->SubjectBox()->text(), QStringLiteral("Re: Question"));
    // The pictures for people to look at, when asked for.
    if (const char* out = std::getenv("DOVRA_SCREENS_DIR")) {
        for (int tab = 0; tab < 4; ++tab) {
            w_->Pager()->setCurrentIndex(tab);
            // Lets the newly chosen tab lay itself out and paint before it is grabbed.
            QApplication::processEvents();
            w_->grab().save(QString::fromUtf8(out) + QStringLiteral("/composer-tab%1.png").arg(tab + 1));
        }
    }
}

TEST(EditWindowFonts, TheDisplaySettingsReachTheRulersTheMessageBoxAndTheStatusBar)
{
    TTempDir dir;
    IniFile::ForgetAll();
    TStartupOptions o;
    o.Args = {"/d:" + dir.Path()};
    InitStartup(o);
    TFontDesc editor;
    editor.Name = "DejaVu Sans Mono";
    editor.SetSize(13);
    editor.Color = 0x00FF00; // only the viewer font's colour is the text's
    TFontDesc viewer;
    viewer.Color = 0x0000FF; // BBGGRR: red
    TFontDesc status;
    status.SetSize(7);
    // Written before the window is built, and no request is opened afterwards, so the window has
    // to pick these up while it is constructed.
    DisplayBag->WriteFont("EditorFont", editor);
    DisplayBag->WriteFont("ViewerFont", viewer);
    DisplayBag->WriteInteger("ViewerColor", 0xFFFFE0); // a pale blue
    DisplayBag->WriteFont("StatusFont", status);
    {
        // The inner block destroys the window, and then its host, before DoneStartup runs.
        TNoPosterHost host;
        TEditWindow w(host);
        EXPECT_EQ(w.Memo()->font().family(), QStringLiteral("DejaVu Sans Mono"));
        EXPECT_EQ(w.Memo()->font().pixelSize(), ToQFont(editor).pixelSize());
        EXPECT_EQ(w.Memo()->palette().color(QPalette::Text), QColor(255, 0, 0));
        EXPECT_EQ(w.Memo()->palette().color(QPalette::Base), ToQColor(0xFFFFE0));
        // The rulers are recognised by their text, a run of digits, and must share the editor's
        // font for their columns to line up with it.
        for (QLabel* l : w.findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("1234567890")))
                EXPECT_EQ(l->font().family(), QStringLiteral("DejaVu Sans Mono"));
        const QList<QStatusBar*> bars = w.findChildren<QStatusBar*>();
        ASSERT_EQ(bars.size(), 1);
        for (QLabel* l : bars[0]->findChildren<QLabel*>())
            EXPECT_EQ(l->font().pixelSize(), ToQFont(status).pixelSize());
    }
    DoneStartup();
}
