#pragma once
// The kill list, plonker.ini: the posters whose articles get the lowest
// score. Each entry is a name and an e-mail address, stored in lower case,
// with the day after which it lapses (0 never). The list is kept sorted by
// name, then address, for the editor; lookups go through a hash of the keys.
// One list exists for the whole run; it is written at the end, and only when
// it changed.
#include "model/Hash.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TKillRec {
    std::string Name;  // lower case
    std::string Email; // lower case
    int32_t Expiry = 0; // day number (days since 1899-12-30); 0 never
};

class TPlonker {
public:
    // Loads the file (a missing one gives an empty list). Entries whose day
    // has come are dropped, and so the list counts as changed; duplicate
    // lines are dropped. A file that exists but cannot be read is reported
    // and leaves the list unreadable: empty, never saved, and every change
    // raises EFileError unless the file reads by then.
    explicit TPlonker(std::string FileName);
    // Saves when changed (a failure goes to the error box).
    ~TPlonker();
    TPlonker(const TPlonker&) = delete;
    TPlonker& operator=(const TPlonker&) = delete;

    const std::string& FileName() const { return fileName_; }
    const std::vector<TKillRec>& Entries() const { return entries_; }
    // The list differs from the file.
    bool Modified() const { return modified_; }
    // The file exists but could not be read.
    bool Unreadable() const { return unreadable_; }

    // The first entry not less than (Name, Email): its index, or where it
    // would go. Both are compared byte by byte, as given.
    int32_t FindIndex(std::string_view Name, std::string_view Email) const;
    // Adds an entry (name and address lower-cased, control characters made
    // blanks); the index it went to, or -1 when the pair is already there
    // and NoCheck is false.
    int32_t Add(std::string_view Name, std::string_view Email, int32_t Expiry, bool NoCheck);
    // False when the pair is not on the list.
    bool Remove(std::string_view Name, std::string_view Email);
    // Removes the entry at Index (the editor deletes selected rows so).
    void RemoveAt(size_t Index);
    // Whether the pair is on the list, letter case ignored.
    bool IsPlonked(std::string_view Name, std::string_view Email) const;

    // Writes the file when the list changed; false after the error box.
    bool Save();

    // A name or address as the list stores it.
    static std::string Normalize(std::string_view Text);

private:
    const std::string& Key(std::string_view name, std::string_view email) const;
    bool Load();
    void CheckWritable();

    std::string fileName_;
    THash<TPlonker> keys_; // name TAB email; the values are only markers
    std::vector<TKillRec> entries_;
    bool modified_ = false;
    bool unreadable_ = false;
    mutable std::string key_; // the last key made, reused by lookups
};
