/*
 * Loads a profile's newsrc and folder file into memory and writes them back. OpenServer reads the
 * newsrc first, because ReloadDovraRC then hangs those groups into the tree and rebuilds
 * Subscribed in tree order. AllGroups owns the group records, while Subscribed, the folders and
 * the tree hold plain pointers into it, so a record must leave those before it is freed. A failed
 * read sets a flag that makes the later save throw instead of overwriting the file. Killed
 * articles are appended to the read field behind a "0," mark as they come and tidied once, on a
 * save in the program's own form.
 */
#include "frame/GroupsModel.h"

#include "model/BitSet.h"
#include "model/Ranges.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/FileBackup.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unordered_set>

namespace {

constexpr std::string_view kNewsrcExt = ".newsrc";

// Character classes of the newsrc scanner, one table look-up per byte.
enum : uint8_t {
    kLineBreak = 1, // CR, LF
    kLineEnd = 2,   // CR, LF, NUL
    kNameStop = 4,  // a line end, "!" or ":"
    kFieldStop = 8, // a line end or "/"
};

// Filled at compile time. A byte may belong to several classes: CR and LF end up as 1+2+4+8 = 15,
// NUL as 14, so one test answers for any mix of classes.
struct TCharClasses {
    uint8_t Of[256] = {};
    constexpr TCharClasses()
    {
        for (unsigned char c : {'\r', '\n'})
            Of[c] |= kLineBreak;
        for (unsigned char c : {'\r', '\n', '\0'})
            Of[c] |= kLineEnd | kNameStop | kFieldStop;
        Of[uint8_t('!')] |= kNameStop;
        Of[uint8_t(':')] |= kNameStop;
        Of[uint8_t('/')] |= kFieldStop;
    }
};
constexpr TCharClasses kClasses;

bool Is(char c, uint8_t cls)
{
    // The cast matters where char is signed: a byte above 127 would otherwise index in front of
    // the table.
    return kClasses.Of[uint8_t(c)] & cls;
}

// Returns end when no byte of the class is left, so callers must test for end before they look at
// the result.
const char* SkipTo(const char* p, const char* end, uint8_t cls)
{
    while (p != end && !Is(*p, cls))
        ++p;
    return p;
}

// A name that could not be read back as it is (one holding a line end, a
// mark or, in the folder file, a blank) is not written.
bool Writable(std::string_view name, bool noBlanks = false)
{
    // "alt.test" passes; "alt:test" fails, since the reader would take the colon for the
    // subscription mark and cut the name there.
    const char* end = name.data() + name.size();
    if (name.empty() || SkipTo(name.data(), end, kNameStop) != end)
        return false;
    return !noBlanks || name.find_first_of(" \t") == std::string::npos;
}

// A missing or empty file whose backup holds something: the backup comes
// back when the user says so.
void OfferBackup(const std::string& path, const std::string& backup)
{
    // A size of 0 or less covers both an empty and a missing file. A backup that is itself empty
    // is not offered.
    if (GetFileSizeByName(path) > 0 || GetFileSizeByName(backup) <= 0)
        return;
    std::string text = "The file " + path + " is missing or empty, but its backup " + backup +
                       " is not.\r\n\r\nRestore the backup?";
    if (Boxes().MessageDlg(text, TMsgDlgType::Confirmation, mbYesNo) != mrYes)
        return;
    try {
        // A failed copy is reported and loading goes on with the file as it stands.
        CopyFileAtomic(backup, path);
    } catch (const EFileError& e) {
        ShowError(e.what());
    }
}

// Nothing at the path: no file to read, unlike one that cannot be read.
bool Missing(const std::string& path)
{
    struct stat st {};
    // ENOTDIR means that a parent in the path is no directory, so there is no file either. Other
    // errors, such as denied access, count as a file that cannot be read.
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// A file whose read failed is never written: the model lacks what it holds,
// and two saves would put that over the file and then over its backup.
[[noreturn]] void RefuseToSave(const std::string& path)
{
    throw EFileError("Not saved: " + path + " could not be read, and saving now would lose what it holds");
}

// The backup is made only from a file that holds something, so that an
// empty file never replaces a good backup.
void BackUpIfNotEmpty(const std::string& path, const std::string& backup)
{
    if (GetFileSizeByName(path) > 0)
        BackUpFile(path, backup);
}

// "1-5" and "9" give "1-5,9"; a field that already ends in a comma, as "0," does, gets no second
// one and gives "0,9".
std::string JoinRanges(const std::string& field, std::string_view more)
{
    if (field.empty())
        return std::string(more);
    std::string out = field;
    if (out.back() != ',')
        out += ',';
    out.append(more);
    return out;
}

// The bare mark "0," counts; "0" and "0-5" do not.
bool StartsWithKilledMark(std::string_view field)
{
    return field.size() >= 2 && field[0] == '0' && field[1] == ',';
}

void ReportUnreadable(const std::vector<std::string>& names)
{
    if (names.empty())
        return;
    constexpr size_t kListed = 10;
    std::string list;
    for (size_t i = 0; i < names.size() && i < kListed; ++i)
        list += (i ? ", " : "") + names[i];
    // Of 12 names, ten are listed, followed by "and 2 more".
    if (names.size() > kListed)
        list += " and " + std::to_string(names.size() - kListed) + " more";
    ShowError("The read articles of " + list + " could not be read; " +
              (names.size() == 1 ? "its line is kept as it was" : "their lines are kept as they were") +
              " in the newsrc.");
}

// The bounds a group's read field is tidied or rewritten over: the group's
// own numbers when known, else those the text names. False when there is no
// article number to go by.
bool RangeBounds(const TGrpInfo& g, int32_t& first, int32_t& last, bool& startAtFirst)
{
    if (g.High >= 0) {
        first = g.Low;
        last = g.High;
        startAtFirst = false;
    } else {
        first = -1;
        // With last at 0, a text that names no article makes the function return false.
        last = 0;
        GetReadRangeBounds(g.ReadRanges, first, last, startAtFirst);
    }
    // Articles are numbered from 1, which also keeps the 0 of the killed mark out of the range.
    first = std::max(first, 1);
    return last > 0;
}

// A status text for the length of a save.
class TStatusScope {
public:
    // Tied to a scope so that the text is taken back even when the save throws. A null host is
    // allowed.
    TStatusScope(IGroupsModelHost* host, const char* text) : host_(host)
    {
        if (host_)
            host_->ShowStatus(text);
    }
    ~TStatusScope()
    {
        if (host_)
            host_->ShowStatus({});
    }
    // A copy would clear the text when the first of the two objects ends.
    TStatusScope(const TStatusScope&) = delete;
    TStatusScope& operator=(const TStatusScope&) = delete;

private:
    IGroupsModelHost* host_;
};

} // namespace

std::string NewsrcBackupName(const std::string& newsrc)
{
    return newsrc + ".bak";
}

std::string StandardNewsrcName(const std::string& newsrc)
{
    // Looking for "/" as well keeps a dot in a directory name from being taken for the extension.
    // "news/home.newsrc" becomes "news/home.nrc", "my.dir/rc" becomes "my.dir/rc.nrc".
    size_t dot = newsrc.find_last_of("./");
    if (dot != std::string::npos && newsrc[dot] == '.' &&
        SameTextAscii(std::string_view(newsrc).substr(dot), kNewsrcExt))
        return newsrc.substr(0, dot) + ".nrc";
    return newsrc + ".nrc";
}

std::string DovraRCBackupName(const std::string& dovrarc)
{
    return dovrarc + ".bak";
}

TGroupsModel::TGroupsModel(IGroupsModelHost* host) : host_(host) {}
TGroupsModel::~TGroupsModel() = default;

std::string TGroupsModel::NewsrcPath() const
{
    return Profile ? Profile->NewsRC : std::string();
}

std::string TGroupsModel::DovraRCPath() const
{
    std::string name;
    if (Profile)
        GetDovraRCFileName(*Profile, name);
    return name;
}

// The host is told on each call, even when the value stays the same.
void TGroupsModel::SetNewsrcDirty(bool Value)
{
    NewsrcDirty = Value;
    if (host_)
        host_->NewsrcDirtyChanged(Value);
}

void TGroupsModel::OpenServer(TProfile& profile)
{
    Profile = &profile;
    ReadNewsrc();
    // The offer must come before the reload, which then reads the restored file.
    OfferBackup(DovraRCPath(), DovraRCBackupName(DovraRCPath()));
    ReloadDovraRC();
}

void TGroupsModel::ReadNewsrc()
{
    // The tree and Subscribed point into AllGroups, so they are emptied before the records are
    // freed.
    Tree.clear();
    Subscribed.clear();
    AllGroups.clear();
    SubscribedChanged();
    // Reset for each load, so that a failure with an earlier server does not block saving this
    // one.
    newsrcReadFailed_ = false;
    const std::string path = NewsrcPath();
    OfferBackup(path, NewsrcBackupName(path));
    // A missing file is no failed read: an empty one is created, the lists stay empty and saving
    // remains possible.
    if (!FileExists(path)) {
        try {
            WriteFileAtomic(path, {});
        } catch (const EFileError&) {
            ShowError("Cannot create " + path);
        }
        return;
    }
    std::string text;
    if (!ReadWholeFile(path, text)) {
        // Stays set until the next ReadNewsrc; meanwhile SaveNewsRC throws.
        newsrcReadFailed_ = true;
        ShowError("Cannot read " + path);
        return;
    }

    std::vector<std::unique_ptr<TGrpInfo>> others;
    std::vector<std::unique_ptr<TGrpInfo>> subs;
    subs.reserve(100);
    // A guess of 50 bytes a line, which affects allocation alone.
    others.reserve(text.size() / 50);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        while (p != end && (*p == '\r' || *p == '\n' || *p == ' '))
            ++p;
        if (p == end)
            break;
        const char* name = p;
        // Traced on "comp.lang.c: 1-10,15/20": the name stops at the colon, which means
        // subscribed, the read field is "1-10,15" and the kept field "20". With "!" the group is
        // unsubscribed.
        p = SkipTo(p, end, kNameStop);
        // A line without a mark, or with nothing before it, names no group.
        if (p == end || Is(*p, kLineEnd) || p == name) {
            p = SkipTo(p, end, kLineBreak);
            continue;
        }
        // Default-initialised: its constructor sets every field.
        std::unique_ptr<TGrpInfo> g(new TGrpInfo);
        g->Name.assign(name, size_t(p - name));
        g->SetSubState(*p == ':' ? gsSubscribed : gsUnsubscribed);
        ++p;
        while (p != end && *p == ' ')
            ++p;
        const char* field = p;
        // Stops at the line end as well, so a line without "/" leaves KeptRanges empty.
        p = SkipTo(p, end, kFieldStop);
        g->ReadRanges.assign(field, size_t(p - field));
        if (p != end && *p == '/') {
            const char* keep = ++p;
            p = SkipTo(p, end, kLineEnd);
            g->KeptRanges.assign(keep, size_t(p - keep));
        }
        // Whatever stands behind a NUL on its line is not read.
        p = SkipTo(p, end, kLineBreak);
        (g->GetSubState() == gsSubscribed ? subs : others).push_back(std::move(g));
    }
    Subscribed.reserve(std::max<size_t>(subs.size(), 100));
    AllGroups.reserve(subs.size() + others.size());
    // Subscribed groups go to the front of AllGroups and the others behind them, each part in file
    // order. A later save writes the lines in this order, not in the mixed one they may have had.
    for (auto& g : subs) {
        // Taken before the move; the pointer stays good, since moving a unique_ptr does not move
        // the record.
        Subscribed.push_back(g.get());
        AllGroups.push_back(std::move(g));
    }
    for (auto& g : others)
        AllGroups.push_back(std::move(g));
}

void TGroupsModel::ReloadDovraRC()
{
    // Category points at a folder that Tree.clear() is about to free.
    for (TGrpInfo* g : Subscribed)
        g->Category = nullptr;
    Tree.clear();
    std::unordered_set<const TGrpInfo*> placed;
    const std::string path = DovraRCPath();
    std::string text;
    const bool read = ReadWholeFile(path, text);
    // A profile without a folder file is normal and may be saved; a file that exists but cannot be
    // read may not.
    foldersReadFailed_ = !read && !Missing(path);
    if (foldersReadFailed_)
        ShowError("Cannot read " + path);
    if (read) {
        // The subscribed groups of each name in Subscribed order, and the
        // first record of each name.
        std::unordered_map<std::string_view, std::vector<TGrpInfo*>> subscribedByName;
        // The keys are views of the names inside the records. They survive a growing AllGroups,
        // because that moves the pointers and not the records. A repeated name keeps its first
        // record, as emplace does not overwrite.
        std::unordered_map<std::string_view, TGrpInfo*> allByName;
        subscribedByName.reserve(Subscribed.size());
        allByName.reserve(AllGroups.size());
        for (TGrpInfo* g : Subscribed)
            subscribedByName[g->Name].push_back(g);
        for (const auto& g : AllGroups)
            allByName.emplace(g->Name, g.get());

        // Null means top level; otherwise the folder that following indented lines belong to.
        TGrpCat* folder = nullptr;
        auto place = [&](TGrpInfo* g) {
            if (folder)
                folder->Groups.push_back(g);
            else
                Tree.push_back(TTreeItem{nullptr, g});
            g->Category = folder;
            placed.insert(g);
        };
        // Takes a mark and a name, as in "#comp.lang.c", and looks for the group in three steps: a
        // subscribed record not placed yet, then a record of that name, then a new one. The first
        // step lets two subscribed records of one name go to two lines.
        auto readGroupLine = [&](std::string_view line) {
            const char mark = line.front();
            TCursor c(line.substr(1));
            std::string_view name = NextWord(c);
            // A name the newsrc cannot hold would be lost at the next save.
            if (!Writable(name, true))
                return;
            TGrpInfo* g = nullptr;
            if (auto it = subscribedByName.find(name); it != subscribedByName.end())
                for (TGrpInfo* candidate : it->second)
                    if (!placed.count(candidate)) {
                        g = candidate;
                        break;
                    }
            if (!g) {
                if (auto it = allByName.find(name); it != allByName.end()) {
                    g = it->second;
                    // The folder file outranks the newsrc here: a group listed in it becomes
                    // subscribed even if the newsrc says otherwise.
                    g->SetSubState(gsSubscribed);
                }
            }
            if (!g) {
                std::unique_ptr<TGrpInfo> added(new TGrpInfo);
                added->Name = std::string(name);
                added->SetSubState(gsSubscribed);
                g = added.get();
                AllGroups.push_back(std::move(added));
                allByName.emplace(g->Name, g);
                if (host_)
                    host_->GroupAdded(*g);
            }
            place(g);
            // Must match the marks that WriteDovraRC puts out; a mark not named here means the
            // default mode.
            g->SetStorageMode(mark == '#' ? smHeaders : mark == '@' ? smBodies : mark == '~' ? smNothing : smDefault);
        };

        TCursor lines(text);
        while (!lines.AtEnd()) {
            std::string_view line = NextLine(lines);
            if (line.empty())
                continue;
            switch (line.front()) {
            case '+':
            case '=': {
                auto cat = std::make_unique<TGrpCat>();
                cat->Name = std::string(line.substr(1));
                cat->Expanded = line.front() == '+';
                // Taken before the folder moves into the tree. The folder lives on the heap, so
                // the pointer holds while Tree grows.
                folder = cat.get();
                Tree.push_back(TTreeItem{std::move(cat), nullptr});
                break;
            }
            case '\t':
            case ',':
                // An indented line that comes before any folder is skipped.
                if (folder) {
                    size_t at = line.find_first_not_of("\t,");
                    if (at != std::string_view::npos)
                        readGroupLine(line.substr(at));
                }
                break;
            case ':':
            case '#':
            case '@':
            case '~':
                // A group line without indent closes the folder, so indented lines behind it are
                // skipped until the next folder line.
                folder = nullptr;
                readGroupLine(line);
                break;
            default:
                break;
            }
        }
    }
    // Subscribed groups the file does not mention go to the end of the top level. Without a
    // readable file that is where all of them land, in their former order.
    for (TGrpInfo* g : Subscribed)
        if (!placed.count(g)) {
            g->Category = nullptr;
            Tree.push_back(TTreeItem{nullptr, g});
            placed.insert(g);
        }
    // Rebuilt from the tree, which by now holds the former members as well as the groups
    // subscribed or added above.
    Subscribed.clear();
    for (const TTreeItem& item : Tree) {
        if (item.Folder)
            Subscribed.insert(Subscribed.end(), item.Folder->Groups.begin(), item.Folder->Groups.end());
        else
            Subscribed.push_back(item.Group);
    }
    SubscribedChanged();
    if (host_)
        host_->SubscribedRowsChanged();
}

void TGroupsModel::SaveNewsRC(bool Export)
{
    // Holds for an export too, and comes before anything is written, so the folder file is not
    // saved either.
    if (newsrcReadFailed_)
        RefuseToSave(NewsrcPath());
    // An export is written even when nothing has changed, and it leaves the dirty mark and the
    // folder file alone.
    if (Export || NewsrcDirty) {
        TStatusScope status(host_, "Saving newsrc");
        const std::string path = NewsrcPath();
        if (!Export && Settings.BackUpNewsRC)
            BackUpIfNotEmpty(path, NewsrcBackupName(path));
        const bool standard = Export || Settings.ForceStandardNewsRC;
        // Tidying changes the fields in memory and serves the form that keeps the killed part; the
        // standard form rewrites each field by itself.
        if (!standard)
            NormalizeKilledRanges();
        WriteNewsrc(standard, Export ? StandardNewsrcName(path) : path);
        // Reached when WriteNewsrc has returned; if it throws, the changes still count as unsaved.
        if (!Export)
            SetNewsrcDirty(false);
    }
    if (!Export && FoldersDirty) {
        // By now a changed newsrc has been saved; this refusal concerns the folder file alone.
        if (foldersReadFailed_)
            RefuseToSave(DovraRCPath());
        WriteDovraRC();
    }
}

void TGroupsModel::WriteNewsrc(bool standard, const std::string& target)
{
    // Only a standard save of the newsrc itself changes the groups in memory.
    const bool rewriteInMemory = standard && target == NewsrcPath();
    std::vector<std::string> unreadable;
    TAtomicFile file(target);
    std::string line;
    // Shared by all groups to spare allocations, hence the ClearAll before each parse.
    TBitSet bits;
    for (const auto& gp : AllGroups) {
        TGrpInfo& g = *gp;
        if (!Writable(g.Name))
            continue;
        line = g.Name;
        line += g.GetSubState() == gsSubscribed ? ':' : '!';
        // The program's own form writes both fields as they stand, such as "comp.lang.c:
        // 1-10,0,15/20". The standard form below leaves out the part behind the slash.
        if (!standard) {
            if (!g.ReadRanges.empty())
                line.append(" ").append(g.ReadRanges);
            if (!g.KeptRanges.empty())
                line.append("/").append(g.KeptRanges);
        } else if (!g.ReadRanges.empty()) {
            int32_t first, last;
            bool startAtFirst;
            // Starts as the raw text and is replaced after both parsing and formatting have
            // succeeded, so an unreadable field is written back unchanged.
            std::string field = g.ReadRanges;
            // Without article numbers to go by, the field stays as it is.
            if (RangeBounds(g, first, last, startAtFirst)) {
                try {
                    bits.ClearAll();
                    ParseRanges(g.ReadRanges, bits, first, last);
                    field = FormatReadRanges(bits, first, last, startAtFirst);
                    if (rewriteInMemory)
                        g.ReadRanges = field;
                } catch (const EConvertError&) {
                    unreadable.push_back(g.Name);
                }
            }
            if (!field.empty())
                line.append(" ").append(field);
        }
        line += "\r\n";
        file.Write(line);
    }
    file.Commit();
    // Shown after Commit, so the save does not wait behind an open message box.
    ReportUnreadable(unreadable);
}

void TGroupsModel::WriteDovraRC()
{
    TStatusScope status(host_, "Saving Dovrarc");
    const std::string path = DovraRCPath();
    const std::string backup = DovraRCBackupName(path);
    // Without BackUpNewsRC the first backup stays for good.
    if (Settings.BackUpNewsRC || !FileExists(backup))
        BackUpIfNotEmpty(path, backup);
    TAtomicFile file(path);
    std::string line;
    // Unsubscribed groups are passed over even if a folder still points at them. Inside a folder
    // the leading comma is what ties the line to the folder line above it on the next load.
    auto groupLine = [&](const TGrpInfo& g, bool inFolder) {
        if (g.GetSubState() != gsSubscribed || !Writable(g.Name, true))
            return;
        line.clear();
        if (inFolder)
            line += ',';
        switch (g.GetStorageMode()) {
        case smNothing: line += '~'; break;
        case smHeaders: line += '#'; break;
        case smBodies: line += '@'; break;
        default: line += ':'; break;
        }
        line.append(g.Name).append("\r\n");
        file.Write(line);
    };
    for (const TTreeItem& item : Tree) {
        if (item.Folder) {
            line = item.Folder->Expanded ? "+" : "=";
            line.append(item.Folder->Name);
            // A line break in the name would end the folder early.
            for (size_t i = 1; i < line.size(); ++i)
                if (Is(line[i], kLineEnd))
                    line[i] = ' ';
            line.append("\r\n");
            file.Write(line);
            for (const TGrpInfo* g : item.Folder->Groups)
                groupLine(*g, true);
        } else if (item.Group) {
            groupLine(*item.Group, false);
        }
    }
    file.Commit();
    // Cleared after Commit, so a failed write leaves the folders marked as unsaved.
    FoldersDirty = false;
}

TGrpInfo* TGroupsModel::FindSubscribed(std::string_view name)
{
    // The first pass may meet an index that no longer fits the list; it is then dropped and the
    // second pass searches a new one. A name that is not in the index returns at once without a
    // rebuild, so a change that adds to Subscribed has to invalidate the index.
    for (int pass = 0; pass < 2; ++pass) {
        if (!indexValid_) {
            subscribedIndex_.clear();
            subscribedIndex_.reserve(Subscribed.size());
            // With repeated names, emplace keeps the position of the first.
            for (size_t i = 0; i < Subscribed.size(); ++i)
                subscribedIndex_.emplace(Subscribed[i]->Name, i);
            indexValid_ = true;
        }
        auto it = subscribedIndex_.find(name);
        if (it == subscribedIndex_.end())
            return nullptr;
        // An index older than the list is noticed and made again.
        if (it->second < Subscribed.size() && Subscribed[it->second]->Name == name)
            return Subscribed[it->second];
        indexValid_ = false;
    }
    return nullptr;
}

// Appends numbers to the killed part of a field and creates its mark when needed. "7" turns an
// empty field into "0,7" and "1-5" into "1-5,0,7"; a further "9" then gives "1-5,0,7,9".
void TGroupsModel::AddKilledRanges(std::string_view Group, std::string_view Numbers)
{
    TGrpInfo* g = FindSubscribed(Group);
    if (!g)
        return;
    std::string& field = g->ReadRanges;
    // A pending field got its mark from an earlier kill, so the numbers can be appended without
    // searching the text.
    if (g->GetNormalizePending()) {
        field = JoinRanges(field, Numbers);
    } else {
        // A field that starts with "0," holds a killed part already, even
        // when nothing follows the mark.
        if (field.empty())
            field = "0," + std::string(Numbers);
        else if (StartsWithKilledMark(field) || field.find(",0,") != std::string::npos)
            field = JoinRanges(field, Numbers);
        else
            field = JoinRanges(field, "0," + std::string(Numbers));
        // The appended numbers may be out of order or repeated until NormalizeGroup sorts them.
        g->SetNormalizePending(true);
    }
    SetNewsrcDirty(true);
}

// Rewrites the killed part of a pending field as sorted ranges. The bits come from parsing, so
// repeated numbers and the order of the kills do not matter.
void TGroupsModel::NormalizeGroup(TGrpInfo& g, std::vector<std::string>& unreadable)
{
    // A reference to the live field, so nothing may be read through f once ReadRanges has been
    // assigned.
    const std::string& f = g.ReadRanges;
    if (f.empty() || !g.GetNormalizePending())
        return;
    int32_t first, last;
    bool startAtFirst;
    // With no article number to go by, the field is left alone and stays pending.
    if (!RangeBounds(g, first, last, startAtFirst) && g.High < 0)
        return;
    // Without known numbers, a range that starts at 1 must be parsed from 1,
    // or its numbers below the lowest other one would be dropped.
    if (g.High < 0 && !startAtFirst)
        first = 1;
    try {
        // Killed numbers without a read part: "0,9,7,8" becomes "0,7-9". A bare "0," is too short
        // for this branch and stays as it is.
        if (f.size() > 2 && StartsWithKilledMark(f)) {
            TBitSet killed;
            ParseRanges(f, killed, first, last);
            std::string rest = FormatReadRanges(killed, first, last, true);
            // Nothing read and nothing killed left: an empty field, which the
            // next kill extends as "0,n".
            g.ReadRanges = rest.empty() ? std::string() : "0," + rest;
            g.SetNormalizePending(false);
        } else if (size_t mark = f.find(",0,"); mark != std::string::npos) {
            std::string readPart = f.substr(0, mark);
            TBitSet read, killed;
            ParseRanges(readPart, read, first, last);
            // Skips the three characters of ",0,". The read part in front is kept letter for
            // letter.
            ParseRanges(std::string_view(f).substr(mark + 3), killed, first, last);
            // An article that is already read need not be killed as well: "1-5,0,4,7" becomes
            // "1-5,0,7".
            read.ForEachRun([&](int64_t a, int64_t b) { killed.ClearRange(a, b); });
            std::string rest = FormatReadRanges(killed, first, last, true);
            // When no killed number is left, the mark goes too.
            g.ReadRanges = rest.empty() ? readPart : readPart + ",0," + rest;
            g.SetNormalizePending(false);
        }
    } catch (const EConvertError&) {
        // Kept as it is, and reported once.
        unreadable.push_back(g.Name);
        // Another save does not report this field again unless a new kill makes it pending.
        g.SetNormalizePending(false);
    }
}

void TGroupsModel::NormalizeKilledRanges()
{
    std::vector<std::string> unreadable;
    // Subscribed is enough, since AddKilledRanges finds its groups there. The names are collected
    // first, so one message covers them all.
    for (TGrpInfo* g : Subscribed)
        NormalizeGroup(*g, unreadable);
    ReportUnreadable(unreadable);
}
