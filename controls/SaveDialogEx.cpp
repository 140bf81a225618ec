/*
 * Prepares a save dialog from plain fields and reports back through them. The caller fills the
 * fields and calls Execute, which hands them to the dialog, runs it, and stores the chosen path
 * and the state of the box for the next run. The extra row depends on the grid layout of the
 * toolkit's own dialog.
 */
#include "controls/SaveDialogEx.h"

#include "platform/TextCodec.h"

#include <QCheckBox>
#include <QGridLayout>

QStringList NameFiltersFromPairs(std::string_view filter)
{
    QStringList parts = BytesToText(filter).split(QLatin1Char('|'));
    QStringList out;
    // Takes caption and pattern two at a time: "Mbx|*.mbx;*.txt|All" gives "Mbx (*.mbx *.txt)",
    // and the last caption is dropped for want of a pattern. An empty filter splits into one part
    // and gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out.append(parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")"));
    }
    return out;
}

TSaveDialogEx::TSaveDialogEx(QWidget* parent)
    : QFileDialog(parent), panel_(new QWidget(this)), launchBox_(new QCheckBox(panel_))
{
    setAcceptMode(QFileDialog::AcceptSave);
    // Set before layout() is asked for, because the grid belongs to the widget-based dialog and
    // not to the platform's.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The strip below the standard controls: the box 108 pixels in.
    panel_->setFixedHeight(30);
    launchBox_->setGeometry(108, 0, 250, 30);
    launchBox_->setText(QStringLiteral("&Launch file after saving"));
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel_, grid->rowCount(), 0, 1, grid->columnCount());
}

void TSaveDialogEx::SetLaunch(bool value)
{
    launch_ = value;
    launchBox_->setChecked(value);
}

bool TSaveDialogEx::Execute()
{
    // The platform's own dialog can't hold the box.
    bool withBox = !OldStyleDialog && qobject_cast<QGridLayout*>(layout()) != nullptr;
    // Decided anew on each run, since OldStyleDialog may have changed since the last one.
    setOption(QFileDialog::DontUseNativeDialog, withBox);
    panel_->setVisible(withBox);
    launchBox_->setChecked(launch_);
    // An empty field is skipped, not reset, so a title or folder from an earlier run stays in
    // effect.
    if (!Title.empty())
        setWindowTitle(BytesToText(Title));
    if (!InitialDir.empty())
        setDirectory(BytesToText(InitialDir));
    QStringList filters = NameFiltersFromPairs(Filter);
    if (!filters.isEmpty())
        setNameFilters(filters);
    if (!DefaultExt.empty())
        setDefaultSuffix(BytesToText(DefaultExt));
    if (!FileName.empty())
        selectFile(BytesToText(FileName));
    bool ok = exec() == QDialog::Accepted && !selectedFiles().isEmpty();
    // The box is read even after a cancel, while FileName changes only when a file was chosen.
    if (withBox)
        launch_ = launchBox_->isChecked();
    if (ok)
        FileName = TextToBytes(selectedFiles().first());
    return ok;
}
