#include "controls/WidgetBoxes.h"

#include "platform/TextCodec.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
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
    struct Map {
        TMsgDlgBtn bit;
        QMessageBox::StandardButton qt;
        int result;
    };
    static const Map kMap[] = {
        {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    };
    QMessageBox box(IconOf(type), Caption(caption), BytesToText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    for (const auto& m : kMap)
        if (buttons & m.bit)
            box.addButton(m.qt);
    if (buttons == 0)
        box.addButton(QMessageBox::Ok);
    int pressed = box.exec();
    for (const auto& m : kMap)
        if (pressed == m.qt)
            return m.result;
    return (buttons & mbCancel) ? mrCancel : mrNone;
}

void TWidgetBoxes::ShowError(std::string_view text)
{
    QString t = BytesToText(text);
    QApplication::beep();
    QTimer::singleShot(0, qApp, [t] { PlainTextBox(QMessageBox::Critical, t); });
}

void TWidgetBoxes::ShowWarning(std::string_view text)
{
    QString t = BytesToText(text);
    QTimer::singleShot(0, qApp, [t] { PlainTextBox(QMessageBox::Warning, t); });
}

bool TWidgetBoxes::InputQuery(std::string_view caption, std::string_view prompt, std::string& value,
                              bool password)
{
    bool ok = false;
    QString v = QInputDialog::getText(QApplication::activeWindow(), Caption(caption), BytesToText(prompt),
                                      password ? QLineEdit::Password : QLineEdit::Normal,
                                      BytesToText(value), &ok);
    if (ok)
        value = TextToBytes(v);
    return ok;
}

void TWidgetBoxes::Beep(TBeep)
{
    QApplication::beep();
}
