#pragma once
// An editable combo box that remembers what was typed: its drop-down list is
// the history, newest first; the owner adds the current text when it uses
// it, and the history is kept in the per-user registry under RegKey.
#include <QComboBox>

#include <cstdint>
#include <string>

class TMyComboBox : public QComboBox {
public:
    // Reads the history of regKey at once (see Loaded).
    explicit TMyComboBox(QWidget* parent = nullptr, std::string regKey = {}, int32_t maxItems = 10);
    // Stores the history when RegKey is set.
    ~TMyComboBox() override;

    std::string RegKey;    // empty: the history is not stored
    int32_t MaxItems = 10; // most entries AddToHistory keeps

    // Reads the stored history (when RegKey is set), adding each entry that
    // is not already there; then a MaxItems of 0 or less becomes 10.
    void Loaded();
    // Puts the edit text at the top of the history (see AddHistoryEntry);
    // the edit text stays as it was.
    void AddToHistory();
    void SaveHistory();
    QStringList History() const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void SetHistory(const QStringList& history);
};
