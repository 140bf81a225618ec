/*
 * Lets the user pick the folder for a decode run and whether to launch the results, working on the
 * caller's TDecodeDirData by reference. The constructor copies that data into the widgets, and
 * done() writes it back only on acceptance, so cancelling leaves the caller's values as they were.
 */
#include "dialogs/ui/DecodeDirForm.h"

#include "dialogs/ui/FormBits.h"
#include "platform/TextCodec.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDecodeDirForm::TDecodeDirForm(TDecodeDirData& Data, QWidget* parent) : QDialog(parent), data_(Data)
{
    setWindowTitle(QStringLiteral("Select directory"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(PlainLabel(QStringLiteral("Decode into:"), this));
    auto* dirRow = new QHBoxLayout;
    edDir = new QLineEdit(BytesToText(Data.Dir), this);
    edDir->setMinimumWidth(320);
    bBrowse = new QPushButton(QStringLiteral("..."), this);
    dirRow->addWidget(edDir, 1);
    dirRow->addWidget(bBrowse);
    top->addLayout(dirRow);
    cbLaunch = new QCheckBox(QStringLiteral("&Launch decoded files"), this);
    cbLaunch->setChecked(Data.Launch);
    top->addWidget(cbLaunch);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bOk->setDefault(true);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    top->addLayout(buttons);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // No folder, nothing to decode into.
    auto okState = [this] { bOk->setEnabled(!edDir->text().trimmed().isEmpty()); };
    connect(edDir, &QLineEdit::textChanged, this, okState);
    // Called once by hand because the starting text was set before the signal was connected.
    okState();
    connect(bBrowse, &QPushButton::clicked, this, [this] {
        const QString d =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Select directory"), edDir->text());
        // A cancelled folder picker returns an empty string; the path already typed then stays.
        if (!d.isEmpty())
            edDir->setText(d);
    });
}

void TDecodeDirForm::done(int r)
{
    if (r == QDialog::Accepted) {
        const QString dir = edDir->text().trimmed();
        // Returning without the base call keeps the dialog open, and it leaves back() below a
        // non-empty path.
        if (dir.isEmpty())
            return;
        // The stored folder ends in a slash: "/tmp/out" becomes "/tmp/out/", while "/tmp/out/" is
        // kept as it is.
        data_.Dir = TextToBytes(dir);
        if (data_.Dir.back() != '/')
            data_.Dir += '/';
        data_.Launch = cbLaunch->isChecked();
    }
    QDialog::done(r);
}
