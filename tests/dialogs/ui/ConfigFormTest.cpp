/*
 * Drives the settings dialog the way a user does, with key and mouse events sent to child widgets
 * found by their object names. The results are read back from the form's model, the ini files in
 * the test's data folder, the stored secrets and the recorded message boxes. The fixture loads the
 * settings and gives the form fake pickers; a test then calls the form's own Load before it
 * touches controls, and ends the round with accept or reject. Answers to questions must be put in
 * boxes_ before the action that raises them, because the question comes up inside that call.
 */
#include "dialogs/ui/ConfigForm.h"

#include "frame/Profiles.h"
#include "model/SecretStore.h"
#include "model/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "tests/dialogs/ConfigFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Answers the font, colour and file dialogs without a window.
class TFixedPickers final : public IConfigPickers {
public:
    // Hands back the font it was given with the size set to 14, so a click on a sample yields a
    // new font without a window. The fixed flag is noted first, for the test to compare.
    std::optional<TFontDesc> PickFont(QWidget*, const TFontDesc& font, bool fixed) override
    {
        FixedOnly.push_back(fixed);
        TFontDesc f = font;
        f.SetSize(14);
        return f;
    }
    std::optional<uint32_t> PickColor(QWidget*, uint32_t) override { return 0x00FFEE; }
    std::optional<std::string> PickFile(QWidget*, const std::string& filter, const std::string&) override
    {
        Filters.push_back(filter);
        return std::string("/tmp/picked.sig");
    }
    std::optional<std::string> PickDir(QWidget*, const std::string&) override
    {
        return std::string("/tmp/dir/");
    }
    // One entry for each font request, in order. Colour picks add nothing, so a swatch leaves it
    // empty.
    std::vector<bool> FixedOnly;
    std::vector<std::string> Filters;
};

// Sends one key press per character, with key code 0 and the character carried only as the event's
// text. The widget inserts it at its cursor, so text already there stays unless it is selected
// first. sendEvent is synchronous: the edit has been handled when this returns.
void Type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Selects the whole text, so that typing replaces it.
void SelectAll(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(w, &press);
}

// pos is in w's own coordinates. For a list, w must be the viewport, since item views take their
// mouse events there and visualItemRect is measured in it.
void Press(QWidget* w, QPoint pos)
{
    QPointF local(pos);
    QMouseEvent e(QEvent::MouseButtonPress, local, w->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A file of tests/dialogs/ui/expected with the data folder put in.
std::string Expected(const std::string& name, const std::string& dataDir)
{
    // Without the variable the path starts at the current folder. A file that can't be opened
    // gives an empty string, so the trouble shows up as a failed comparison in the caller.
    const char* src = std::getenv("DOVRA_SOURCE_DIR");
    std::ifstream f(std::string(src ? src : ".") + "/tests/dialogs/ui/expected/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    // Each round searches from the start again and swaps one 6-character mark, so dataDir must not
    // contain the mark itself. With "/tmp/a/", "@DATA@x" becomes "/tmp/a/x".
    for (size_t at; (at = s.find("@DATA@")) != std::string::npos;)
        s.replace(at, 6, dataDir);
    return s;
}

class ConfigFormTest : public TConfigFixture {
protected:
    void SetUp() override
    {
        // This is the base fixture's Load, which has to run before a test calls form_.Load.
        Load();
        form_.SetPickers(&pickers_);
        form_.resize(760, 560);
    }
    template <class W>
    W* Find(const char* name) const
    {
        // EXPECT is used because gtest's ASSERT macros need a function returning void. A missing
        // widget is therefore recorded as a failure and a null pointer still goes back to the
        // caller.
        W* w = form_.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Declared before form_, which is given a pointer to it: members are destroyed in reverse
    // order, so the pickers outlive the form.
    TFixedPickers pickers_;
    TConfigForm form_{host_};
};

TEST_F(ConfigFormTest, ClickingTheImageOfAServerRowMakesItTheDefault)
{
    form_.Load(TConfigOpenMode::Server, 1);
    // The form is shown and its events processed so that the list is laid out before row
    // rectangles are taken from it.
    form_.show();
    QApplication::processEvents();
    auto* list = Find<QListWidget>("SvLV");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_FALSE(list->item(1)->icon().isNull());

    // On the label: the row is focused, the default stays.
    const QRect row2 = list->visualItemRect(list->item(2));
    // Icon width plus 30 pixels from the row's left edge is past the image and on the label.
    Press(list->viewport(), QPoint(row2.left() + list->iconSize().width() + 30, row2.center().y()));
    EXPECT_EQ(form_.Model().DialogDefaultProfile(), 1);
    EXPECT_FALSE(form_.Model().Has(cfcServers));

    const QRect row0 = list->visualItemRect(list->item(0));
    // Four pixels from the left edge is inside the image, which makes row 0 the default and raises
    // the servers flag.
    Press(list->viewport(), QPoint(row0.left() + 4, row0.center().y()));
    EXPECT_EQ(form_.Model().DialogDefaultProfile(), 0);
    EXPECT_TRUE(form_.Model().Has(cfcServers));
    form_.reject();
    // The file's number is one higher than the model's index: it holds 2 where the model began
    // with 1. The move to row 0 lived only in the model, so it is gone after reject.
    EXPECT_EQ(IniFile(dir_.File("servers.ini")).ReadString("Profiles", "Default"), "2"); // Cancel keeps it
}

// QLineEdit emits textEdited for keys but not for setText, and this test pins that difference:
// filling a box from code must not count as a user's edit.
TEST_F(ConfigFormTest, OnlyTypingMarksABoxEdited)
{
    form_.Load(TConfigOpenMode::Identities);
    form_.show();
    EXPECT_EQ(form_.Tabs()->currentIndex(), TConfigForm::tabIdentities);
    auto* org = Find<QLineEdit>("IDOrg");
    EXPECT_EQ(org->text(), QStringLiteral("Default Org"));
    org->setText(QStringLiteral("Set by the program"));
    EXPECT_FALSE(form_.Model().Has(cfcIdentityEdited));
    org->setText(QStringLiteral("Default Org"));
    org->setFocus();
    Type(org, QStringLiteral("!"));
    EXPECT_TRUE(form_.Model().Has(cfcIdentityEdited));

    // Identity and server edits have separate flags, so the second box is checked for its own.
    auto* server = Find<QLineEdit>("SvServer");
    Type(server, QStringLiteral("x"));
    EXPECT_TRUE(form_.Model().Has(cfcServerEdited));
    form_.reject();
}

TEST_F(ConfigFormTest, ThePasswordIsNeverInItsBox)
{
    // Set before the form loads, so there is a stored password that the box could wrongly show.
    FindProfile("home")->Password = "hidden";
    form_.Load(TConfigOpenMode::Server, 0);
    auto* box = Find<QLineEdit>("SvPasswd");
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_FALSE(box->placeholderText().isEmpty());
    Type(box, QStringLiteral("typed"));
    // Accepting moves the typed text to the profile and to the secret store under the server's
    // key, then empties the box. The ini file must not contain the key name for any server.
    form_.accept();
    EXPECT_EQ(FindProfile("home")->Password, "typed");
    EXPECT_EQ(secrets_->Secrets[ServerPasswordKey("home")], "typed");
    EXPECT_EQ(File("servers.ini").find("PassWd"), std::string::npos);
    EXPECT_TRUE(box->text().isEmpty());
}

// A QLabel left at its default guesses the format and would render text that looks like HTML as
// markup.
TEST_F(ConfigFormTest, EveryLabelIsPlainText)
{
    const auto labels = form_.findChildren<QLabel*>();
    // Keeps the loop below from passing just because it found no labels.
    ASSERT_GT(labels.size(), 30);
    for (QLabel* l : labels)
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
}

// Makes similar edits twice. The first round ends in Cancel and must leave the files as they were,
// byte for byte; the second ends in OK and is compared with stored files.
TEST_F(ConfigFormTest, OkAndCancelWriteTheExpectedFiles)
{
    const std::string dovraBefore = File("Dovra.ini"), idsBefore = File("IDs.ini");
    form_.Load(TConfigOpenMode::Normal);
    Find<QListWidget>("IDLV")->setCurrentRow(1);
    Type(Find<QLineEdit>("IDOrg"), QStringLiteral("Poster Org"));
    Find<QComboBox>("coSortOn")->setCurrentIndex(5);
    form_.reject();
    EXPECT_EQ(File("Dovra.ini"), dovraBefore);
    EXPECT_EQ(File("IDs.ini"), idsBefore);

    form_.Load(TConfigOpenMode::Normal);
    Find<QListWidget>("IDLV")->setCurrentRow(1);
    // Typing inserts, so the old text has to be selected for the new name to replace it.
    SelectAll(Find<QLineEdit>("IDOrg"));
    Type(Find<QLineEdit>("IDOrg"), QStringLiteral("Poster Org"));
    Find<QComboBox>("coSortOn")->setCurrentIndex(5);
    Find<QCheckBox>("cbKeepCopies")->setChecked(false);
    Find<QPushButton>("lbGrpColor")->click();
    boxes_.Answers = {mrYes}; // leaving the tab asks about the typing
    form_.Tabs()->setCurrentIndex(TConfigForm::tabServers);
    EXPECT_EQ(boxes_.Dialogs(), std::vector<std::string>{"Save changes to ID Poster?"});
    Find<QListWidget>("SvLV")->setCurrentRow(2);
    Type(Find<QLineEdit>("SvUser"), QStringLiteral("carol"));
    form_.accept();
    EXPECT_EQ(form_.result(), QDialog::Accepted);
    // Copies the files before the comparisons, under the names that Expected reads, so they are
    // kept even when a check fails. They hold the real data folder where the expected files have
    // the mark.
    if (const char* keep = std::getenv("DOVRA_KEEP_FILES"))
        for (const char* f : {"Dovra.ini", "IDs.ini", "servers.ini"})
            CopyFileAtomic(dir_.File(f), std::string(keep) + "/ok-" + f);
    EXPECT_EQ(File("Dovra.ini"), Expected("ok-Dovra.ini", dir_.Path()));
    EXPECT_EQ(File("IDs.ini"), Expected("ok-IDs.ini", dir_.Path()));
    EXPECT_EQ(File("servers.ini"), Expected("ok-servers.ini", dir_.Path()));
    // Compared in full and in order: the host gets these two calls and no others.
    EXPECT_EQ(host_.Calls, (std::vector<std::string>{"ToolTipsOn", "ApplyListStyle"}));
}

// A rejected header stops accept: the error quotes the offending line and the dialog stays open.
// reject still closes it, whatever the box contains.
TEST_F(ConfigFormTest, AnInvalidHeaderKeepsTheDialogOpen)
{
    form_.Load(TConfigOpenMode::Normal);
    form_.show();
    auto* memo = form_.findChild<QWidget*>(QStringLiteral("CustHdrs"));
    ASSERT_NE(memo, nullptr);
    memo->setFocus();
    Type(memo, QStringLiteral("Subject: no"));
    form_.accept();
    EXPECT_TRUE(form_.isVisible());
    EXPECT_EQ(boxes_.Errors(), std::vector<std::string>{"Unsupported or reserved header: Subject: no"});
    form_.reject();
    EXPECT_FALSE(form_.isVisible());
}

TEST_F(ConfigFormTest, RegistrationReportsAFailureAndNeverDone)
{
    class TFailing final : public IProcessRunner {
    public:
        // Plays a command that ran and failed; both the code 4 and the output must turn up in the
        // error text.
        int Run(const TCommand&, std::string& output) override
        {
            output = "refused";
            return 4;
        }
    } failing;
    form_.SetProcessRunner(&failing);
    form_.Load(TConfigOpenMode::Normal);
    boxes_.Answers = {mrYes};
    Find<QPushButton>("bAssoc")->click();
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(boxes_.Errors().size(), 1u);
    EXPECT_NE(boxes_.Errors()[0].find("xdg-mime failed (exit code 4): refused"), std::string::npos);
    for (const std::string& d : boxes_.Dialogs())
        EXPECT_NE(d, "Done!");
    form_.reject();
}

TEST_F(ConfigFormTest, RegistrationSaysDoneOnlyWhenItWorked)
{
    class TWorking final : public IProcessRunner {
    public:
        int Run(const TCommand& command, std::string&) override
        {
            Ran = command;
            return 0;
        }
        TCommand Ran;
    } working;
    form_.SetProcessRunner(&working);
    form_.Load(TConfigOpenMode::Normal);
    // Answering No must stop before the runner: Ran still has its empty Program after the first
    // click.
    boxes_.Answers = {mrNo};
    Find<QPushButton>("bAssoc")->click();
    EXPECT_TRUE(working.Ran.Program.empty());
    // Two answers are needed now, one for the question and one for the closing "Done!" box.
    boxes_.Answers = {mrYes, mrOk};
    Find<QPushButton>("bAssoc")->click();
    EXPECT_EQ(working.Ran, NewsHandlerAssociation());
    EXPECT_TRUE(boxes_.Errors().empty());
    EXPECT_EQ(boxes_.Dialogs().back(), "Done!");
    std::string entry;
    // Only the presence of the desktop entry is checked here, not its content.
    EXPECT_TRUE(ReadWholeFile(UserApplicationsDir() + kNewsHandlerFile, entry));
    form_.reject();
}

TEST_F(ConfigFormTest, SamplesAndSwatchesMarkWhatTheyChange)
{
    // FixedOnly: what the font dialog was told; empty for a colour swatch.
    struct Case {
        const char* Control;
        // All the flags expected after the click, or'ed together.
        uint8_t Changed;
        std::vector<bool> FixedOnly;
    };
    const Case cases[] = {
        {"lbStatus", cfcViewerLook | cfcGroupListLook, {false}},
        {"lbEditor", cfcViewerLook, {true}},
        {"lbFixed", cfcViewerLook, {true}},
        {"lbGrp", cfcGroupListLook, {false}},
        {"lbRead", cfcViewerLook, {false}},
        {"lbGrpColor", cfcGroupListLook, {}},
        {"lbBkg", cfcViewerLook, {}},
    };
    // Each case loads the form afresh and cancels it, so flags raised by one control don't reach
    // the next.
    for (const Case& c : cases) {
        form_.Load(TConfigOpenMode::Normal);
        pickers_.FixedOnly.clear();
        Find<QPushButton>(c.Control)->click();
        // Compares the whole flag set, not single bits: lbStatus must raise both looks, and
        // lbEditor would fail if it raised the group list's as well.
        EXPECT_EQ(form_.Model().Changed(), c.Changed) << c.Control;
        EXPECT_EQ(pickers_.FixedOnly, c.FixedOnly) << c.Control;
        form_.reject();
    }
}

TEST_F(ConfigFormTest, DependentControlsFollowTheirChoices)
{
    form_.Load(TConfigOpenMode::Normal);
    auto* headers = form_.findChild<QWidget*>(QStringLiteral("VisHdrs"));
    // setChecked emits toggled just as a click does, so the dependent controls react without mouse
    // events.
    Find<QRadioButton>("rbShowAllHdrs")->setChecked(true);
    EXPECT_FALSE(headers->isEnabled());
    Find<QRadioButton>("rbShowSelHdrs")->setChecked(true);
    EXPECT_TRUE(headers->isEnabled());
    // Ticking this box turns the list of types off, not on.
    Find<QCheckBox>("cbAutoSaveAttachments")->setChecked(true);
    EXPECT_FALSE(Find<QLineEdit>("edSaveTypes")->isEnabled());
    auto* expire = form_.findChild<QWidget*>(QStringLiteral("pnExpire"));
    Find<QRadioButton>("rgStore3")->setChecked(true);
    // The form isn't shown in this test, so isVisible would be false in both cases. isHidden tells
    // whether the panel itself was hidden.
    EXPECT_FALSE(expire->isHidden());
    Find<QRadioButton>("rgStore1")->setChecked(true);
    EXPECT_TRUE(expire->isHidden());
    form_.reject();
}

// With DOVRA_SCREENS_DIR set, each tab is saved as a PNG for people to look at.
TEST_F(ConfigFormTest, EachTabCanBeSavedAsAPicture)
{
    // May be null: each tab is still drawn and checked, and only the saving is skipped.
    const char* dir = std::getenv("DOVRA_SCREENS_DIR");
    form_.Load(TConfigOpenMode::Normal);
    form_.show();
    for (int i = 0; i < form_.Tabs()->count(); ++i) {
        form_.Tabs()->setCurrentIndex(i);
        // Lets the new tab's pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        const QPixmap shot = form_.grab();
        EXPECT_FALSE(shot.isNull());
        if (dir && *dir) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            // Pictures are numbered from 1, so tab index 0 becomes settings-1.png.
            const QString name =
                QStringLiteral("%1/settings-%2.png").arg(QString::fromLocal8Bit(dir)).arg(i + 1);
            EXPECT_TRUE(shot.save(name)) << name.toStdString();
        }
    }
    form_.reject();
}

} // namespace
