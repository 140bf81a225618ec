// The widget message boxes: every button answers its own result (no two
// results share a button or a caption), closing without a button answers
// Cancel where there is one, and outside text in a box or an input box is
// shown literally, never as markup.
#include "controls/WidgetBoxes.h"
#include "controls/InputBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs `act` on the modal box of type Box once it is open; the box must be
// closed by `act`. Polls, since the box opens inside the call under test.
template <class Box>
void WhenShown(std::function<void(Box*)> act)
{
    // The box runs its own event loop inside the call under test, so the timer has to be started
    // before that call and fires from within the loop. `act` is copied into the timer's handler,
    // but what it captures by reference must live until the box has closed.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The cast gives null when no modal widget is open or when it is of another type; the
        // timer then simply tries again.
        if (auto* box = dynamic_cast<Box*>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, so that a further tick cannot call it twice. deleteLater
            // is needed because this code runs inside the timer's own signal, and deleting the
            // timer here would destroy the handler while it is executing.
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start();
}

// Finds the button by the result stored in its property, not by its caption, so a wrong caption
// does not hide a button. The answer is null if no button carries the result.
QAbstractButton* ButtonFor(QMessageBox* box, int result)
{
    for (QAbstractButton* b : box->buttons())
        if (b->property(kModalResultProperty).toInt() == result)
            return b;
    return nullptr;
}

// The name becomes part of a test name, so it may hold only letters, digits and underscores.
struct TBoxKind {
    const char* Name;
    TMsgDlgButtons Buttons;
};

const TBoxKind kKinds[] = {
    {"Ok", mbOK},
    {"OkCancel", mbOKCancel},
    {"YesNo", mbYesNo},
    {"YesNoCancel", mbYesNoCancel},
    {"AbortRetryIgnore", mbAbort | mbRetry | mbIgnore},
    {"ToAll", mbYes | mbNo | mbAll | mbNoToAll | mbYesToAll | mbCancel},
};

struct TButtonResult {
    const char* Name;
    TMsgDlgBtn Bit;
    int Result;
};

const TButtonResult kResults[] = {
    {"Yes", mbYes, mrYes},
    {"No", mbNo, mrNo},
    {"Ok", mbOK, mrOk},
    {"Cancel", mbCancel, mrCancel},
    {"Abort", mbAbort, mrAbort},
    {"Retry", mbRetry, mrRetry},
    {"Ignore", mbIgnore, mrIgnore},
    {"All", mbAll, mrAll},
    {"NoToAll", mbNoToAll, mrNoToAll},
    {"YesToAll", mbYesToAll, mrYesToAll},
};

struct TBoxButton {
    TBoxKind Kind;
    TButtonResult Button;
};

// Pairs each kind with the results whose bit is in its mask. The ToAll kind gives six tests,
// AbortRetryIgnore three.
std::vector<TBoxButton> EveryButtonOfEveryKind()
{
    std::vector<TBoxButton> all;
    for (const auto& kind : kKinds)
        for (const auto& button : kResults)
            if (kind.Buttons & button.Bit)
                all.push_back({kind, button});
    return all;
}

class WidgetBoxButton : public ::testing::TestWithParam<TBoxButton> {};

TEST_P(WidgetBoxButton, AnswersItsOwnResult)
{
    const TBoxButton& p = GetParam();
    TWidgetBoxes boxes;
    // -1 is a count that no box can report, so a matching count must have been set by the
    // callback.
    int buttonCount = -1;
    QSet<QString> captions;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        buttonCount = int(box->buttons().size());
        for (QAbstractButton* b : box->buttons())
            captions.insert(b->text());
        // Without the button the box still has to be closed by hand, or its modal loop would never
        // return and the test would hang.
        if (QAbstractButton* b = ButtonFor(box, p.Button.Result))
            b->click();
        else
            box->done(0), ADD_FAILURE() << "no button";
    });
    EXPECT_EQ(boxes.MessageDlg("Go on?", TMsgDlgType::Confirmation, p.Kind.Buttons, {}), p.Button.Result);
    // One button for each bit set in the mask: Abort, Retry and Ignore make three.
    EXPECT_EQ(buttonCount, std::popcount(p.Kind.Buttons));
    // The set keeps equal captions once, so the sizes agree only when every caption is different.
    EXPECT_EQ(int(captions.size()), buttonCount);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, WidgetBoxButton, ::testing::ValuesIn(EveryButtonOfEveryKind()),
                         [](const ::testing::TestParamInfo<TBoxButton>& param) {
                             return std::string(param.param.Kind.Name) + "_" + param.param.Button.Name;
                         });

TEST(WidgetBoxes, ClosedWithoutAButton)
{
    struct Case {
        TMsgDlgButtons Buttons;
        int Result;
    };
    // done(0) closes the box with no button clicked. The Yes/No box has no Cancel to fall back on,
    // so it answers mrNone.
    const Case cases[] = {{mbYesNoCancel, mrCancel}, {mbOKCancel, mrCancel}, {mbYesNo, mrNone}};
    for (const auto& c : cases) {
        TWidgetBoxes boxes;
        WhenShown<QMessageBox>([](QMessageBox* box) { box->done(0); });
        EXPECT_EQ(boxes.MessageDlg("Go on?", TMsgDlgType::Warning, c.Buttons, {}), c.Result) << c.Buttons;
    }
}

TEST(WidgetBoxes, NoButtonsMeansOk)
{
    TWidgetBoxes boxes;
    WhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->buttons().size(), 1);
        if (QAbstractButton* b = ButtonFor(box, mrOk))
            b->click();
        else
            box->done(0), ADD_FAILURE() << "no OK button";
    });
    // An empty mask still has to give the user a way out, so the box gets a single OK button.
    EXPECT_EQ(boxes.MessageDlg("Done.", TMsgDlgType::Information, 0, {}), mrOk);
}

TEST(WidgetBoxes, MarkupIsShownLiterally)
{
    TWidgetBoxes boxes;
    QString text;
    // Starts as a format other than the expected one, so PlainText can only have come from the
    // box.
    Qt::TextFormat format = Qt::AutoText;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        format = box->textFormat();
        box->buttons().front()->click();
    });
    boxes.MessageDlg("<b>x</b> & y", TMsgDlgType::Error, mbOK, {});
    EXPECT_EQ(text, QStringLiteral("<b>x</b> & y"));
    // The text reads back unchanged even from a box that would render it as markup, so only the
    // format shows that it is displayed literally.
    EXPECT_EQ(format, Qt::PlainText);

    TInputBox input("Caption", "<b>x</b> & y", false);
    // The constructor already fills the prompt, so the input box can be checked without being
    // shown.
    EXPECT_EQ(input.Prompt->text(), QStringLiteral("<b>x</b> & y"));
    EXPECT_EQ(input.Prompt->textFormat(), Qt::PlainText);
}

TEST(WidgetBoxes, InputQuery)
{
    struct Case {
        const char* Name;
        bool Password;
        const char* Typed;
        bool Confirm;
        bool Result;
        const char* Value;
    };
    // Confirming an empty edit is an answer too: it returns true and replaces "old" with "". Only
    // Cancel leaves the caller's string alone.
    const Case cases[] = {
        {"confirmed", false, "alt.test", true, true, "alt.test"},
        {"confirmed empty", false, "", true, true, ""},
        {"cancelled keeps the value", false, "alt.test", false, false, "old"},
        {"password", true, "s3cret", true, true, "s3cret"},
    };
    for (const auto& c : cases) {
        TWidgetBoxes boxes;
        QString shownPrompt, shownValue;
        QLineEdit::EchoMode echo = QLineEdit::NoEcho;
        WhenShown<TInputBox>([&](TInputBox* box) {
            // Prompt, value and echo mode are read before the typing, because they are checked as
            // the user first sees them.
            shownPrompt = box->Prompt->text();
            shownValue = box->Edit->text();
            echo = box->Edit->echoMode();
            box->Edit->setText(QString::fromUtf8(c.Typed));
            auto* buttons = box->findChild<QDialogButtonBox*>();
            buttons->button(c.Confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        // Set anew for each case, so that an unchanged value can be told from a stored one.
        std::string value = "old";
        EXPECT_EQ(boxes.InputQuery("Caption", "Group <name>:", value, c.Password), c.Result) << c.Name;
        EXPECT_EQ(value, c.Value) << c.Name;
        EXPECT_EQ(shownPrompt, QStringLiteral("Group <name>:")) << c.Name;
        EXPECT_EQ(shownValue, QStringLiteral("old")) << c.Name;
        EXPECT_EQ(echo, c.Password ? QLineEdit::Password : QLineEdit::Normal) << c.Name;
    }
}

} // namespace
