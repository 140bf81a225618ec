/*
 * Uses the combo box's own items as the history, so History and SetHistory copy between the items
 * and a plain list on which the HistoryList functions work. Stored entries are read on
 * construction and written back in the destructor.
 */
#include "controls/MyComboBox.h"

#include "controls/HistoryList.h"

#include <QLineEdit>

TMyComboBox::TMyComboBox(QWidget* parent, std::string regKey, int32_t maxItems)
    : QComboBox(parent), RegKey(std::move(regKey)), MaxItems(maxItems)
{
    setEditable(true);
    // The owner decides when a text becomes history, not the Enter key.
    setInsertPolicy(QComboBox::NoInsert);
    Loaded();
}

TMyComboBox::~TMyComboBox()
{
    // Runs while the combo box part still exists, so the items can be read.
    SaveHistory();
}

void TMyComboBox::Loaded()
{
    if (!RegKey.empty()) {
        QStringList history = History();
        // Entries already present stay in front; stored ones follow behind.
        for (const QString& entry : ::LoadHistory(RegKey))
            if (FindHistoryEntry(history, entry) < 0)
                history.append(entry);
        // Refilling the items changes the edit text, so it is kept aside and put back.
        QString text = currentText();
        SetHistory(history);
        setEditText(text);
    }
    if (MaxItems <= 0)
        MaxItems = 10;
}

void TMyComboBox::AddToHistory()
{
    QString text = currentText();
    if (text.isEmpty())
        return;
    QStringList history = History();
    AddHistoryEntry(history, text, MaxItems);
    SetHistory(history);
    setEditText(text);
}

void TMyComboBox::SaveHistory()
{
    if (!RegKey.empty())
        ::SaveHistory(RegKey, History());
}

QStringList TMyComboBox::History() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TMyComboBox::SetHistory(const QStringList& history)
{
    clear();
    addItems(history);
}

void TMyComboBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    if (lineEdit())
        lineEdit()->selectAll();
}
