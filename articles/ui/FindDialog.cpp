/*
 * Passes the typed pattern to the window's search and shows, below the box, why a pattern was
 * refused. The Find Next button and outside callers both go through FindNext, which tests the text
 * with CheckSearchPattern before calling OnFind. The box holds Qt text while callers use bytes, so
 * SetText, Text and ShowProblem convert at the border.
 */
#include "articles/ui/FindDialog.h"

#include "articles/PatternSearch.h"
#include "platform/TextCodec.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find"));
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    label->setTextFormat(Qt::PlainText);
    edit_ = new QLineEdit(this);
    edit_->setMaxLength(int(kMaxSearchPattern));
    label->setBuddy(edit_);
    problem_ = new QLabel(this);
    // Plain text keeps a message that contains markup characters from being rendered as rich text.
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->hide();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* next = buttons->addButton(QStringLiteral("&Find Next"), QDialogButtonBox::AcceptRole);
    next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    // Connected to FindNext rather than QDialog::accept, which would close the dialog after a hit.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { FindNext(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    // A complaint belongs to the text it was raised for, so an edit, or a SetText that changes the
    // text, hides it.
    connect(edit_, &QLineEdit::textChanged, problem_, &QLabel::hide);
}

void TFindDialog::SetText(const std::string& Text)
{
    edit_->setText(BytesToText(Text));
    edit_->selectAll();
}

std::string TFindDialog::Text() const
{
    return TextToBytes(edit_->text());
}

void TFindDialog::ShowProblem(const std::string& Message)
{
    problem_->setText(BytesToText(Message));
    problem_->show();
}

void TFindDialog::FindNext()
{
    const std::string text = Text();
    if (text.empty())
        return;
    const std::string problem = CheckSearchPattern(text);
    if (!problem.empty()) {
        ShowProblem(problem);
        return;
    }
    if (OnFind)
        OnFind(text);
}
