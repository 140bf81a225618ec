#pragma once
// The rules of an input history (newest entry first) and its stored form in
// the per-user registry: "Count" and the entries under "0", "1", ...
// Widget-free, so that the rules are tested without a display.
#include <QStringList>

#include <string>
#include <string_view>

// Index of the entry equal to `text` ignoring letter case, -1 when none.
int FindHistoryEntry(const QStringList& history, const QString& text);
// Puts `text` first, drops its older form (any letter case) and, when the
// history then holds more than maxItems entries, the last one. An empty text
// changes nothing.
void AddHistoryEntry(QStringList& history, const QString& text, int maxItems);

// Reads "Count" and then "0" .. Count-1; an entry equal (ignoring case) to
// one read before is skipped. A missing or non-numeric count, or a missing
// entry, ends the reading quietly with what was read so far.
QStringList LoadHistory(std::string_view key);
// Writes "Count" and every entry under its position. Entries beyond the new
// count that a longer history left stay; "Count" bounds the reading.
void SaveHistory(std::string_view key, const QStringList& history);
