/*
 * Builds a modal dialog from a prompt, a line edit and two buttons, and exchanges its text with
 * the caller as byte strings. The constructor fixes the captions and the echo mode, while Execute
 * loads the edit anew on each call, so one box can ask several times. A cancelled box leaves the
 * caller's value untouched.
 */
#include "controls/InputBox.h"

#include "platform/TextCodec.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TInputBox::TInputBox(std::string_view caption, std::string_view prompt, bool password, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption.empty() ? QStringLiteral("Dovra") : BytesToText(caption));
    Prompt = new QLabel(BytesToText(prompt), this);
    Prompt->setTextFormat(Qt::PlainText); // no markup, and no buddy: an "&" is shown, not a shortcut
    Prompt->setWordWrap(true);
    Edit = new QLineEdit(this);
    Edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Prompt);
    layout->addWidget(Edit);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

bool TInputBox::Execute(std::string& value)
{
    Edit->setText(BytesToText(value));
    Edit->selectAll();
    Edit->setFocus();
    // Closing the window counts as a refusal too.
    if (exec() != QDialog::Accepted)
        return false;
    value = TextToBytes(Edit->text());
    return true;
}
