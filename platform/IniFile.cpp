/*
 * Holds INI files as parsed documents, which IniFile objects with the same path string share
 * through a registry. Reads call Refresh, which parses the file again when its stat data has
 * changed. Writes call RefreshForWrite, edit the lines in memory and end in Changed, which saves
 * at once or leaves the save to the outermost IniBatch. Lines that are not keys are kept as read,
 * so comments and blank lines survive a save. The registry and the documents carry no lock, so use
 * from several threads needs one outside.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/Convert.h"
#include "platform/MessageBoxes.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

char LowerAscii(char c)
{
    // Bytes outside A to Z pass unchanged whatever the locale, so names with accented letters
    // match only when those letters have the same case.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string LowerKey(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        c = LowerAscii(c);
    return r;
}

std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

bool HasBreak(std::string_view s)
{
    // The length 3 is spelled out because the set includes a NUL, which would end a plain C string
    // early.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Two equal stamps are taken to mean unchanged contents. The inode is included because a file
// replaced by rename gets a new one, even if size and time agree.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// A missing file gives the default stamp, so a file that stays missing compares equal and is not
// read again.
FileStamp StampOf(const std::string& path)
{
    FileStamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

// The files whose failed read the user has been told of; told again only
// after the file was read once more.
std::set<std::string>& ReportedUnreadable()
{
    static std::set<std::string> r;
    return r;
}

} // namespace

// Separates a missing file, which may be created, from one that exists but cannot be read and so
// must not be replaced. After a failure out is empty, so a partial read cannot pass for the whole.
TFileRead ReadFileForRewrite(const std::string& path, std::string& out, std::string* error)
{
    out.clear();
    auto fail = [&](int code) {
        out.clear();
        if (error)
            *error = "Cannot read " + path + ": " + std::strerror(code);
        return TFileRead::Failed;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        return code == ENOENT ? TFileRead::Missing : fail(code);
    }
    struct stat st;
    // Opening a folder for reading succeeds, so it is turned into an error here. The code is kept
    // in a variable because close may change errno.
    const int code = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (code != 0) {
        ::close(fd);
        return fail(code);
    }
    // The size is just a hint for the allocation; the loop reads until end of file, even if the
    // file has grown.
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int code = errno;
            ::close(fd);
            return fail(code);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return TFileRead::Read;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// One line of a section: a key line, or any other line kept as it stands.
struct IniLine {
    bool isKey = false;
    std::string raw;   // the line as read, for lines that are not keys
    std::string key;   // as spelled in the file
    std::string value; // trimmed
};

// The index stores positions in lines, so removing a line, or inserting one before a key, makes it
// stale until Reindex runs.
struct IniSection {
    bool hasHeader = true; // false for the lines before the first header
    std::string name;
    std::string rawHeader;
    std::vector<IniLine> lines;
    std::unordered_map<std::string, size_t> index; // lower-case key -> first line

    void Reindex()
    {
        index.clear();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].isKey)
                index.emplace(LowerKey(lines[i].key), i);
    }
    const IniLine* Find(std::string_view key) const
    {
        auto it = index.find(LowerKey(key));
        return it == index.end() ? nullptr : &lines[it->second];
    }
};

// The memory copy of one file. While dirty is set it is ahead of the disk and is not reloaded;
// while unreadable is set it may be saved by no new write.
struct IniDocument {
    std::string path;
    std::vector<IniSection> sections;
    FileStamp stamp;
    bool loaded = false;
    bool unreadable = false; // the file exists but its last read failed
    bool dirty = false;
    int batchDepth = 0;
    int fileMode = kKeepMode;

    void Parse(const std::string& text)
    {
        sections.clear();
        // This section without a header is present even for empty text, so sections.back() is
        // valid and lines before the first header have a place.
        sections.push_back(IniSection{false, {}, {}, {}, {}});
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            size_t end = nl == std::string::npos ? text.size() : nl;
            std::string_view line(text.data() + pos, end - pos);
            // A final CR is dropped here and Serialize writes CR LF, so a file with bare LF
            // endings changes them at its first save.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            pos = nl == std::string::npos ? text.size() : nl + 1;

            std::string_view t = Trim(line);
            if (!t.empty() && t.front() == '[') {
                auto close = t.find(']');
                if (close != std::string_view::npos) {
                    IniSection s;
                    // "[ Main ] x" gives the name "Main", while rawHeader keeps the line whole for
                    // saving.
                    s.name = std::string(Trim(t.substr(1, close - 1)));
                    s.rawHeader = std::string(line);
                    sections.push_back(std::move(s));
                    continue;
                }
            }
            IniLine l;
            auto eq = t.find('=');
            // The first "=" splits the line, so "a = b=c" gives key "a" and value "b=c". Comment
            // lines and lines before the first header stay raw even when they contain "=".
            if (!t.empty() && t.front() != ';' && eq != std::string_view::npos && eq > 0
                && sections.back().hasHeader) {
                l.isKey = true;
                l.key = std::string(Trim(t.substr(0, eq)));
                l.value = std::string(Trim(t.substr(eq + 1)));
                if (l.key.empty())
                    l.isKey = false;
            }
            if (!l.isKey)
                l.raw = std::string(line);
            sections.back().lines.push_back(std::move(l));
        }
        for (auto& s : sections)
            s.Reindex();
    }

    void Refresh()
    {
        if (dirty)
            return; // our own unsaved changes win
        // Taken before the read, so a change made while reading leaves an older stamp behind and
        // the next access reads again.
        FileStamp now = StampOf(path);
        if (loaded && !unreadable && now == stamp)
            return;
        std::string text, error;
        // A missing file is no failure: its empty text parses to an empty document, which a later
        // write can save.
        if (ReadFileForRewrite(path, text, &error) == TFileRead::Failed) {
            // Whatever was read before stays; the next access tries again.
            if (!loaded)
                Parse({});
            loaded = true;
            unreadable = true;
            // insert reports true just for a path not yet in the set, which limits the message to
            // one until a read succeeds.
            if (ReportedUnreadable().insert(path).second)
                Boxes().ShowError(error + ". Settings are not saved to it until it can be read.");
            return;
        }
        Parse(text);
        stamp = now;
        loaded = true;
        unreadable = false;
        ReportedUnreadable().erase(path);
    }

    // Before every change: an unread file is never replaced by what we hold.
    void RefreshForWrite()
    {
        Refresh();
        if (unreadable)
            throw EFileError("Cannot save " + path + ": the file could not be read");
    }

    // Key lines are rebuilt without spaces around "=", so "a = 1" is saved as "a=1" even when
    // another key was changed.
    std::string Serialize() const
    {
        std::string out;
        for (const auto& s : sections) {
            if (s.hasHeader) {
                out += s.rawHeader;
                out += "\r\n";
            }
            for (const auto& l : s.lines) {
                if (l.isKey) {
                    out += l.key;
                    out += '=';
                    out += l.value;
                } else {
                    out += l.raw;
                }
                out += "\r\n";
            }
        }
        return out;
    }

    void Save()
    {
        // If this throws, dirty stays set, so the changes remain in memory for a later save. The
        // stamp is renewed afterwards so that our own write does not cause a reload.
        WriteFileAtomic(path, Serialize(), fileMode);
        stamp = StampOf(path);
        dirty = false;
    }

    void Changed()
    {
        dirty = true;
        if (batchDepth == 0)
            Save();
    }

    // Returns the first match, so keys in a later section of the same name are not found. The
    // pointer is invalid once sections grows, shrinks or is parsed again.
    IniSection* FindSection(std::string_view name)
    {
        for (auto& s : sections)
            if (s.hasHeader && SameTextAscii(s.name, name))
                return &s;
        return nullptr;
    }
};

namespace {

// The weak pointers let a document go with its last owner instead of keeping it for the whole run.
std::map<std::string, std::weak_ptr<IniDocument>>& Registry()
{
    static std::map<std::string, std::weak_ptr<IniDocument>> r;
    return r;
}

// A "]" inside the name would end it early when the saved header is parsed again.
void CheckSection(std::string_view section)
{
    if (HasBreak(section) || section.find(']') != std::string_view::npos)
        throw EIniError("Invalid INI section name");
}

// Refuses what Parse would read back differently: "a=b" would split at the wrong place, and a
// leading ";" would make a comment.
void CheckKey(std::string_view key)
{
    std::string_view t = Trim(key);
    if (t.empty() || HasBreak(key) || key.find('=') != std::string_view::npos || t.front() == '['
        || t.front() == ';')
        throw EIniError("Invalid INI key name");
}

} // namespace

// The path is compared as text, so "a.ini" and "./a.ini" get separate documents that know nothing
// of each other's pending changes.
IniFile::IniFile(const std::string& path)
{
    auto& reg = Registry();
    auto it = reg.find(path);
    if (it != reg.end())
        doc_ = it->second.lock();
    if (!doc_) {
        doc_ = std::make_shared<IniDocument>();
        doc_->path = path;
        reg[path] = doc_;
    }
    // Registry entries whose documents are gone are cleared as they are met.
    for (auto i = reg.begin(); i != reg.end();)
        i = i->second.expired() ? reg.erase(i) : std::next(i);
}

IniFile::~IniFile() = default;

const std::string& IniFile::FileName() const
{
    return doc_->path;
}

bool IniFile::Unreadable() const
{
    doc_->Refresh();
    return doc_->unreadable;
}

// Existing IniFile objects keep the document they hold, while one made afterwards for the same
// path starts a new document.
void IniFile::ForgetAll()
{
    Registry().clear();
    ReportedUnreadable().clear();
}

// The default stands in for a missing section or key; a key present with an empty value gives the
// empty text.
std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const
{
    doc_->Refresh();
    if (auto* s = doc_->FindSection(Trim(section)))
        if (auto* l = s->Find(Trim(key)))
            return l->value;
    return std::string(def);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    std::string v = ReadString(section, key);
    if (v.empty())
        return def;
    return StrToIntDef(v, def);
}

// The default travels as 1 or 0, and a stored number other than 0 counts as true, so "2" does too.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // The checks come before the refresh, so a bad argument raises before the document is touched.
    CheckSection(section);
    CheckKey(key);
    if (HasBreak(value))
        throw EIniError("An INI value cannot hold a line break");
    section = Trim(section);
    key = Trim(key);
    value = Trim(value);
    doc_->RefreshForWrite();
    IniSection* s = doc_->FindSection(section);
    if (!s) {
        // A blank line keeps sections apart in a file read by people.
        auto& last = doc_->sections.back();
        bool fileEmpty = doc_->sections.size() == 1 && last.lines.empty();
        bool endsBlank = !last.lines.empty() && !last.lines.back().isKey
                         && Trim(last.lines.back().raw).empty();
        if (!fileEmpty && !endsBlank)
            last.lines.push_back(IniLine{false, {}, {}, {}});
        IniSection ns;
        ns.name = std::string(section);
        ns.rawHeader = "[" + ns.name + "]";
        doc_->sections.push_back(std::move(ns));
        // Taken after push_back, which may move the sections and so invalidates earlier pointers
        // and references, last among them.
        s = &doc_->sections.back();
    }
    auto it = s->index.find(LowerKey(key));
    if (it != s->index.end()) {
        // An unchanged value ends here without a save. A section just added has an empty index and
        // so cannot take this path.
        if (s->lines[it->second].value == value)
            return;
        s->lines[it->second].value = std::string(value);
    } else {
        // New keys go after the section's last non-blank line.
        size_t at = s->lines.size();
        // With the lines "a=1" and "", at goes from 2 to 1, so the new key lands under "a=1" and
        // the blank line still ends the section.
        while (at > 0 && !s->lines[at - 1].isKey && Trim(s->lines[at - 1].raw).empty())
            --at;
        s->lines.insert(s->lines.begin() + static_cast<ptrdiff_t>(at),
                        IniLine{true, {}, std::string(key), std::string(value)});
        // Only blank lines follow, and they are not in the index.
        s->index.emplace(LowerKey(key), at);
    }
    doc_->Changed();
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const
{
    doc_->Refresh();
    return doc_->FindSection(Trim(section)) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    doc_->Refresh();
    auto* s = doc_->FindSection(Trim(section));
    return s && s->Find(Trim(key));
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const
{
    doc_->Refresh();
    std::vector<std::string> keys;
    if (auto* s = doc_->FindSection(Trim(section)))
        for (size_t i = 0; i < s->lines.size(); ++i)
            if (s->lines[i].isKey && s->index.at(LowerKey(s->lines[i].key)) == i)
                keys.push_back(s->lines[i].key);
    return keys;
}

// Sections that repeat a name, ignoring ASCII case, are listed once, in the spelling of the first.
std::vector<std::string> IniFile::ReadSections() const
{
    doc_->Refresh();
    std::vector<std::string> names;
    for (const auto& s : doc_->sections) {
        if (!s.hasHeader)
            continue;
        bool seen = false;
        for (const auto& n : names)
            seen = seen || SameTextAscii(n, s.name);
        if (!seen)
            names.push_back(s.name);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>>
IniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> out;
    doc_->Refresh();
    if (auto* s = doc_->FindSection(Trim(section)))
        for (size_t i = 0; i < s->lines.size(); ++i)
            if (s->lines[i].isKey && s->index.at(LowerKey(s->lines[i].key)) == i)
                out.emplace_back(s->lines[i].key, s->lines[i].value);
    return out;
}

// Removes all sections of that name; stopping at the first would let a later duplicate show
// through in reads.
void IniFile::EraseSection(std::string_view section)
{
    doc_->RefreshForWrite();
    section = Trim(section);
    bool any = false;
    auto& secs = doc_->sections;
    for (size_t i = 0; i < secs.size();) {
        if (secs[i].hasHeader && SameTextAscii(secs[i].name, section)) {
            secs.erase(secs.begin() + static_cast<ptrdiff_t>(i));
            any = true;
        } else {
            ++i;
        }
    }
    if (any)
        doc_->Changed();
}

void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    doc_->RefreshForWrite();
    auto* s = doc_->FindSection(Trim(section));
    if (!s)
        return;
    std::string lk = LowerKey(Trim(key));
    size_t before = s->lines.size();
    // Repeats of the key go too, or the next one would become the value read. The search covers
    // the first section of that name.
    std::erase_if(s->lines, [&](const IniLine& l) { return l.isKey && LowerKey(l.key) == lk; });
    if (s->lines.size() != before) {
        // Lines after a removed one have moved up, so their stored positions are wrong until this
        // runs.
        s->Reindex();
        doc_->Changed();
    }
}

// Saves pending changes even inside an open batch, and also those left over from a save that
// failed.
void IniFile::UpdateFile()
{
    if (doc_->dirty)
        doc_->Save();
}

// Applies from the next save on and causes none itself; the mode belongs to the shared document,
// so other IniFile objects on it are affected too.
void IniFile::SetFileMode(int mode)
{
    doc_->fileMode = mode;
}

// Batches nest by counting, so with two open on one document the inner one's end leaves the save
// to the outer.
IniBatch::IniBatch(IniFile& file) : doc_(file.doc_)
{
    ++doc_->batchDepth;
}

// Destructors are noexcept by default, and an exception from Save would then end the program;
// noexcept(false) lets it reach the caller.
IniBatch::~IniBatch() noexcept(false)
{
    if (--doc_->batchDepth == 0 && doc_->dirty) {
        // Never throw while another exception unwinds; the changes stay
        // pending and the next write or UpdateFile saves them.
        if (std::uncaught_exceptions() > 0) {
            try {
                doc_->Save();
            } catch (...) {
            }
        } else {
            doc_->Save();
        }
    }
}
