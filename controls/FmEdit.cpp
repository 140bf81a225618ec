/*
 * Runs a frameless modal dialog that holds one line edit inside a raised frame. The constructor
 * builds the parts once, Execute positions and fills them for each call and then blocks in exec,
 * and the key filter on the edit ends that wait with mrOk or mrCancel. The caller's string is
 * written only after a confirmed change.
 */
#include "controls/FmEdit.h"

#include "controls/ColorFont.h"
#include "platform/MessageBoxes.h"
#include "platform/TextCodec.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>

TfmEdit::TfmEdit(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setObjectName(QStringLiteral("Panel"));
    TextBox = new QLineEdit(panel);
    TextBox->setFrame(false);
    TextBox->move(6, 6);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    TextBox->setFont(font);
    TextBox->installEventFilter(this);
}

int TfmEdit::Execute(std::string& text, QPoint pos, int width, int height, const QFont& font)
{
    TextBox->setFont(font);
    QPalette pal = TextBox->palette();
    pal.setColor(QPalette::Text, ToQColor(clWindowText));
    TextBox->setPalette(pal);
    // The edit sits at (6, 6) in the dialog, so it lands exactly on pos: for (100, 50) the dialog
    // goes to (94, 44). Adding 12 to the size leaves the same margin on the far sides.
    move(pos.x() - 6, pos.y() - 6);
    TextBox->resize(width, height);
    resize(width + 12, height + 12);
    if (auto* panel = findChild<QFrame*>(QStringLiteral("Panel")))
        panel->setGeometry(0, 0, width + 12, height + 12);
    const QString before = BytesToText(text);
    TextBox->setText(before);
    int result = exec();
    if (result == mrOk) {
        // Compared as shown, so that bytes that are not UTF-8 stay as they
        // were when nothing was typed.
        if (TextBox->text() == before)
            return mrCancel;
        text = TextToBytes(TextBox->text());
        return mrOk;
    }
    return result;
}

void TfmEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TextBox->selectAll();
    TextBox->setFocus();
}

bool TfmEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TextBox && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            done(mrOk);
            // Stops the key here, so neither the edit nor the dialog handles it again.
            return true;
        }
        if (key == Qt::Key_Escape) {
            done(mrCancel);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
