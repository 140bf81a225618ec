/*
 * Keeps the kill list in two forms that must change together: a sorted vector for order and
 * indexes, and a hash of normalized keys for lookups. Load fills both from the file, Add and the
 * removing methods update both and set modified_, and Save writes the vector back only when that
 * flag is set. The changing methods call CheckWritable first, so a failed read is retried before
 * anything changes.
 */
#include "scoring/Plonker.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"
#include "scoring/ScoreText.h"

#include <algorithm>

namespace {

// Control characters would break the line structure of the file (a decoded
// From header may hold any byte); letters fold to lower case.
void AppendNormalized(std::string& out, std::string_view text)
{
    // The text must not be a view into out, because this resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + text.size());
    char* p = out.data() + at;
    for (char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
        // negative and turn into blanks.
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
        else if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        *p++ = c;
    }
}

bool Less(const TKillRec& e, std::string_view name, std::string_view email)
{
    int c = std::string_view(e.Name).compare(name);
    return c < 0 || (c == 0 && std::string_view(e.Email).compare(email) < 0);
}

} // namespace

std::string TPlonker::Normalize(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    AppendNormalized(s, text);
    return s;
}

TPlonker::TPlonker(std::string fileName) : fileName_(std::move(fileName))
{
    Load();
}

TPlonker::~TPlonker()
{
    Save();
}

// Returns a reference to the shared buffer key_, which the next call overwrites, even one made by
// a const lookup. Use the result before making another key, and do not run lookups from several
// threads at once. Tabs inside the parts have become blanks, so the separator is unambiguous:
// "Bob" and "B@X" give "bob", a tab, "b@x".
const std::string& TPlonker::Key(std::string_view name, std::string_view email) const
{
    key_.clear();
    AppendNormalized(key_, name);
    key_ += '\t';
    AppendNormalized(key_, email);
    return key_;
}

bool TPlonker::Load()
{
    std::string data, error;
    switch (ReadFileForRewrite(fileName_, data, &error)) {
    case TFileRead::Missing:
        return true;
    case TFileRead::Failed:
        // An empty list saved now would replace every entry on disk.
        if (!unreadable_)
            ShowError(error + ". The kill list cannot be changed until it can be read.");
        unreadable_ = true;
        return false;
    case TFileRead::Read:
        break;
    }
    unreadable_ = false;
    const int32_t today = TodayDayNumber();
    std::vector<TKillRec> read;
    read.reserve(data.size() / 30);
    for (const std::string& line : SplitLines(data)) {
        if (line.empty())
            continue;
        std::string_view s = line;
        // A line without a tab is all name; its address and day stay empty. Text after the second
        // tab is taken as the day.
        size_t tab1 = s.find('\t');
        std::string_view name = s.substr(0, tab1);
        std::string_view email, expiry;
        if (tab1 != std::string_view::npos) {
            std::string_view rest = s.substr(tab1 + 1);
            size_t tab2 = rest.find('\t');
            email = rest.substr(0, tab2);
            if (tab2 != std::string_view::npos)
                expiry = rest.substr(tab2 + 1);
        }
        TKillRec e;
        e.Expiry = StrToIntDef(expiry, 0);
        // The entry goes on the day itself: with Expiry 45000 it is kept on day 44999 and dropped
        // on day 45000.
        if (e.Expiry != 0 && today >= e.Expiry) {
            modified_ = true; // rewritten at the end without it
            continue;
        }
        e.Name = Normalize(name);
        e.Email = Normalize(email);
        read.push_back(std::move(e));
    }
    // Sorted once, and of equal pairs the first in the file kept: removing a
    // poster then removes every line of it.
    std::stable_sort(read.begin(), read.end(), [](const TKillRec& a, const TKillRec& b) {
        return Less(a, b.Name, b.Email);
    });
    entries_.reserve(read.size());
    keys_.SetSize(int32_t(std::min<size_t>(read.size(), 134217727)));
    for (auto& e : read) {
        // Sorting has put equal pairs side by side, so comparing with the last kept entry finds
        // every duplicate.
        if (!entries_.empty() && entries_.back().Name == e.Name && entries_.back().Email == e.Email)
            continue;
        // The key has to be made before the move below empties the strings.
        keys_.Add(Key(e.Name, e.Email), this);
        entries_.push_back(std::move(e));
    }
    return true;
}

// A list whose file could not be read is read again before it may change.
void TPlonker::CheckWritable()
{
    if (unreadable_ && !Load())
        throw EFileError("Cannot change the kill list: " + fileName_ + " could not be read");
}

int32_t TPlonker::FindIndex(std::string_view name, std::string_view email) const
{
    // The 0 is only a placeholder for the searched value; the comparison ignores it and uses the
    // captured name and address.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), 0,
                               [&](const TKillRec& e, int) { return Less(e, name, email); });
    return int32_t(it - entries_.begin());
}

int32_t TPlonker::Add(std::string_view name, std::string_view email, int32_t expiry, bool noCheck)
{
    CheckWritable();
    TKillRec e;
    e.Name = Normalize(name);
    e.Email = Normalize(email);
    e.Expiry = expiry;
    const std::string& key = Key(e.Name, e.Email);
    if (!noCheck && keys_.Find(key))
        return -1;
    // With noCheck an equal pair may already be in the vector; the new entry then goes in front of
    // it, as FindIndex returns the first position that is not less.
    keys_.Add(key, this);
    int32_t index = FindIndex(e.Name, e.Email);
    entries_.insert(entries_.begin() + index, std::move(e));
    modified_ = true;
    return index;
}

bool TPlonker::Remove(std::string_view name, std::string_view email)
{
    CheckWritable();
    if (!keys_.Remove(Key(name, email)))
        return false;
    // Key normalizes by itself but FindIndex compares the bytes as given, so it needs the stored
    // form.
    std::string n = Normalize(name), m = Normalize(email);
    size_t index = size_t(FindIndex(n, m));
    // FindIndex also returns a position for an absent pair, possibly the end, hence the check
    // before erasing.
    if (index < entries_.size() && entries_[index].Name == n && entries_[index].Email == m)
        entries_.erase(entries_.begin() + ptrdiff_t(index));
    modified_ = true;
    return true;
}

void TPlonker::RemoveAt(size_t index)
{
    CheckWritable();
    // Tested after CheckWritable because that call may load entries. An index past the end changes
    // nothing.
    if (index >= entries_.size())
        return;
    keys_.Remove(Key(entries_[index].Name, entries_[index].Email));
    entries_.erase(entries_.begin() + ptrdiff_t(index));
    modified_ = true;
}

bool TPlonker::IsPlonked(std::string_view name, std::string_view email) const
{
    return keys_.Find(Key(name, email)) != nullptr;
}

bool TPlonker::Save()
{
    if (!modified_)
        return true;
    if (unreadable_)
        return false; // never over a file that was not read
    std::string out;
    // Normalized parts hold no tabs or line breaks, so Load can split each line back into the same
    // three fields.
    for (const auto& e : entries_) {
        out += e.Name;
        out += '\t';
        out += e.Email;
        out += '\t';
        out += std::to_string(e.Expiry);
        out += "\r\n";
    }
    try {
        WriteFileAtomic(fileName_, out);
    } catch (const Exception& ex) {
        // modified_ stays set after a failed write, so a later call tries again.
        ShowError(ex.Message());
        return false;
    }
    modified_ = false;
    return true;
}
