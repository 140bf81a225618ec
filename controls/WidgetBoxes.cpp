/*
 * Shows message boxes and an input prompt as Qt dialogs. MessageDlg and InputQuery block until the
 * user is done and return the outcome, while ShowError and ShowWarning queue their box on the
 * event loop and return at once. Boxes take the window that is active when they are built as
 * parent, which for the queued ones is when the event loop gets to them.
 */
#include "controls/WidgetBoxes.h"

#include "controls/InputBox.h"
#include "platform/TextCodec.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

QString Caption(std::string_view caption)
{
    return caption.empty() ? QStringLiteral("Dovra") : BytesToText(caption);
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::Warning: return QMessageBox::Warning;
    case TMsgDlgType::Error: return QMessageBox::Critical;
    case TMsgDlgType::Information: return QMessageBox::Information;
    case TMsgDlgType::Confirmation: return QMessageBox::Question;
    case TMsgDlgType::Custom: return QMessageBox::NoIcon;
    }
    // Reached only by a value outside the enumerators, which the switch lets through.
    return QMessageBox::NoIcon;
}

void PlainTextBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("Dovra"), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // text from outside is never rich text
    box.exec();
}

} // namespace

int TWidgetBoxes::MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                             std::string_view caption)
{
    // Each result has a button of its own: Qt has no "All", and its "Yes to
    // All" must not answer for it.
    struct Map {
        TMsgDlgBtn bit;
        QMessageBox::StandardButton qt; // NoButton: a button of our own
        int result;
    };
    static const Map kMap[] = {
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},
        {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
        {mbAll, QMessageBox::NoButton, mrAll},
        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
        {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    };
    QMessageBox box(IconOf(type), Caption(caption), BytesToText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // An empty set becomes a lone OK, so the loop below has a button to add.
    if (buttons == 0)
        buttons = mbOK;
    // Adds one button for each requested bit. mbYes | mbAll, for example, gives Qt's Yes carrying
    // mrYes and an own "&All" carrying mrAll.
    for (const auto& m : kMap) {
        if (!(buttons & m.bit))
            continue;
        QAbstractButton* b = m.qt != QMessageBox::NoButton
                                 ? static_cast<QAbstractButton*>(box.addButton(m.qt))
                                 : box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole);
        // The result travels on the button itself, so reading the answer needs no lookup by
        // standard button, which "All" doesn't have.
        b->setProperty(kModalResultProperty, m.result);
    }
    box.exec();
    if (QAbstractButton* pressed = box.clickedButton()) {
        QVariant result = pressed->property(kModalResultProperty);
        // Tests that the property exists, not its value, so a button without one falls through to
        // the default below.
        if (result.isValid())
            return result.toInt();
    }
    // Without a usable button the answer is mrCancel only if Cancel was among the choices;
    // otherwise the caller gets mrNone and must be ready for it.
    return (buttons & mbCancel) ? mrCancel : mrNone;
}

void TWidgetBoxes::ShowError(std::string_view text)
{
    // Converted now, because the caller's bytes may be gone by the time the queued box opens; the
    // lambda keeps its own copy of the string. The beep sounds at once, ahead of the box.
    QString t = BytesToText(text);
    QApplication::beep();
    QTimer::singleShot(0, qApp, [t] { PlainTextBox(QMessageBox::Critical, t); });
}

// Takes the same queued path as ShowError, but without a sound.
void TWidgetBoxes::ShowWarning(std::string_view text)
{
    QString t = BytesToText(text);
    QTimer::singleShot(0, qApp, [t] { PlainTextBox(QMessageBox::Warning, t); });
}

bool TWidgetBoxes::InputQuery(std::string_view caption, std::string_view prompt, std::string& value,
                              bool password)
{
    TInputBox box(caption, prompt, password, QApplication::activeWindow());
    return box.Execute(value);
}

// Qt has a single beep, so the kind asked for makes no difference.
void TWidgetBoxes::Beep(TBeep)
{
    QApplication::beep();
}
