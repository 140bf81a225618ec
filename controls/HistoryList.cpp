/*
 * Keeps a history as a string list without case-insensitive duplicates and moves it to and from
 * numbered registry values. Adding and loading both look for equal entries through
 * FindHistoryEntry, so the first match decides in both.
 */
#include "controls/HistoryList.h"

#include "platform/Convert.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"

int FindHistoryEntry(const QStringList& history, const QString& text)
{
    for (qsizetype i = 0; i < history.size(); ++i)
        if (history[i].compare(text, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void AddHistoryEntry(QStringList& history, const QString& text, int maxItems)
{
    if (text.isEmpty())
        return;
    // Looked up before the insert, which moves the old entry one place down: found at 2, it is
    // removed at 3.
    int found = FindHistoryEntry(history, text);
    history.insert(0, text);
    if (found >= 0)
        history.removeAt(found + 1);
    // Drops one entry at most, so a list far over maxItems is not cut to size by one call.
    if (history.size() > maxItems)
        history.removeLast();
}

QStringList LoadHistory(std::string_view key)
{
    QStringList history;
    TRegistry reg;
    if (!reg.ValueExists(key, "Count"))
        return history;
    auto count = TryStrToInt(reg.ReadString(key, "Count"));
    if (!count)
        return history;
    for (int32_t i = 0; i < *count; ++i) {
        std::string name = std::to_string(i);
        if (!reg.ValueExists(key, name))
            break;
        QString entry = BytesToText(reg.ReadString(key, name));
        if (FindHistoryEntry(history, entry) < 0)
            history.append(entry);
    }
    return history;
}

void SaveHistory(std::string_view key, const QStringList& history)
{
    TRegistry reg;
    reg.WriteInteger(key, "Count", int32_t(history.size()));
    for (qsizetype i = 0; i < history.size(); ++i)
        reg.WriteString(key, std::to_string(i), TextToBytes(history[i]));
    reg.Flush();
}
