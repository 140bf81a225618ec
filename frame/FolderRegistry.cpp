/*
 * Keeps the folder list and folders.ini in step and works out which folders a menu or the picker
 * may offer. Read appends to FolderList without emptying it, so ResetFolderList must have run
 * first; NewFolder adds an entry and calls Write at once. Menu entries carry indexes into
 * FolderList, and TransferStates uses them to find the folders again, so entries have to be built
 * anew after the list is reordered or shortened.
 */
#include "frame/FolderRegistry.h"

#include "frame/ConfigNames.h"
#include "frame/FolderList.h"
#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/MessageBoxes.h"
#include "platform/IniFile.h"
#include "platform/NameCheck.h"

#include <algorithm>

namespace {

const char* const kFolders = "Folders";
const char* const kQueues = "Queues";
const char* const kForbiddenText = "Folder name may not contain any of these characters \\/:*?\"<>|,";

std::string IniPath()
{
    return DataDir + "folders.ini";
}

std::string Slashes(std::string_view s)
{
    std::string out(s);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string QueueCaption(const TFolderInfo& f)
{
    return f.Kind == mkQueue ? "/" + f.Name + "/" : f.Name;
}

void Add(std::string name, std::string file, TMailboxKind kind)
{
    auto f = std::make_unique<TFolderInfo>();
    f->Name = name;
    f->FileName = std::move(file);
    f->Kind = kind;
    FolderList.emplace_back(std::move(name), std::move(f));
}

} // namespace

std::string TFolderRegistry::FoldersDir()
{
    return DataDir + "folders/";
}

std::string TFolderRegistry::ResolveFile(std::string_view file)
{
    // Slashes are turned before the test for a leading one, so "\mail\a.mbx" counts as absolute,
    // while "old\a.mbx" becomes "old/a.mbx" below the folders folder.
    std::string f = Slashes(TrimBlankAndControl(file));
    if (!f.empty() && f.front() == '/')
        return f;
    return FoldersDir() + f;
}

void TFolderRegistry::Read()
{
    IniFile ini(IniPath());
    const int32_t count = ini.ReadInteger(kFolders, "count", 0);
    // Numbers in the file start at 1, and the cap bounds the loop when count is absurdly large.
    for (int32_t n = 1; n <= count && n <= 100000; ++n) {
        const std::string line = ini.ReadString(kFolders, std::to_string(n));
        if (line.empty())
            continue;
        const size_t comma = line.find(',');
        std::string name(TrimBlankAndControl(std::string_view(line).substr(0, comma)));
        // Only the first comma splits, so a file path may hold commas itself; the line "Work"
        // alone gives name and file "Work", with no extension added.
        std::string file = comma == std::string::npos ? name : line.substr(comma + 1);
        // Once the list holds Outbox and Sent, a line that repeats either name is dropped here as
        // a duplicate.
        if (!NameProblem(name).empty() || IndexOf(name) >= 0 || TrimBlankAndControl(file).empty())
            continue;
        const bool queue = ini.ReadBool(kQueues, name, false);
        Add(std::move(name), ResolveFile(file), queue ? mkQueue : mkFolder);
    }
}

void TFolderRegistry::Write()
{
    IniFile ini(IniPath());
    IniBatch batch(ini);
    // Both sections are emptied because only queues get a key below: a flag left from an earlier
    // save would turn an archive of that name into a queue at the next Read.
    ini.EraseSection(kFolders);
    ini.EraseSection(kQueues);
    const size_t count = FolderList.size() > 2 ? FolderList.size() - 2 : 0;
    ini.WriteInteger(kFolders, "count", int32_t(count));
    for (size_t i = 2; i < FolderList.size(); ++i) {
        const TFolderInfo& f = *FolderList[i].second;
        // Entry 2 of the list is written under key "1", matching the count and the numbering Read
        // expects.
        ini.WriteString(kFolders, std::to_string(i - 1), f.Name + "," + f.FileName);
        if (f.Kind == mkQueue)
            ini.WriteString(kQueues, f.Name, "1");
    }
}

std::string TFolderRegistry::NameProblem(std::string_view name)
{
    if (name.find_first_of(kFileNameForbidden) != std::string_view::npos)
        return kForbiddenText;
    if (name == "." || name == ".." || HasControlChar(name))
        return kForbiddenText;
    return FolderNameProblem(name);
}

std::string TFolderRegistry::SafeName(std::string_view name)
{
    std::string out(TrimBlankAndControl(name));
    for (char& c : out)
        if (kFileNameForbidden.find(c) != std::string_view::npos || c == '[' || c == ']' || c == '=')
            c = '_';
    out = SafePathComponent(out, "untitled", 120);
    // Checked after SafePathComponent so that the test sees the final first character; the name
    // can become a key in the ini file, where a leading semicolon usually starts a comment.
    if (!out.empty() && out.front() == ';')
        out.front() = '_';
    return out;
}

int32_t TFolderRegistry::IndexOf(std::string_view name)
{
    for (size_t i = 0; i < FolderList.size(); ++i)
        if (FolderList[i].first == name)
            return int32_t(i);
    return -1;
}

bool TFolderRegistry::NewFolder(bool IsQueue, std::string_view Name)
{
    const std::string kind = IsQueue ? "queue" : "archive";
    std::string name;
    if (!Name.empty()) {
        name = SafeName(Name);
        if (IndexOf(name) >= 0)
            return false;
    } else {
        for (;;) {
            if (!InputText("Create new " + kind + " folder", "What do you want to call this folder?", name))
                return false;
            if (IndexOf(name) >= 0) {
                ShowError("A folder named " + name + " already exists!");
                continue;
            }
            if (std::string problem = NameProblem(name); !problem.empty()) {
                ShowError(problem);
                continue;
            }
            break;
        }
    }
    // Only the path is registered; no mailbox file is created at this point.
    Add(name, FoldersDir() + name + ".mbx", IsQueue ? mkQueue : mkFolder);
    Write();
    return true;
}

std::vector<TFolderMenuEntry> TFolderRegistry::MenuEntries()
{
    std::vector<TFolderMenuEntry> out;
    for (size_t i = 2; i < FolderList.size(); ++i) {
        // Tested before adding, so exactly 30 user folders give no "&more..." entry, while a 31st
        // is replaced by it.
        if (out.size() == size_t(kMenuFolders)) {
            out.push_back({-1, "&more...", "&more..."});
            break;
        }
        const std::string cap = QueueCaption(*FolderList[i].second);
        out.push_back({int32_t(i), cap, "-> " + cap});
    }
    return out;
}

TTransferStates TFolderRegistry::TransferStates(const TTransferSource& s,
                                                const std::vector<TFolderMenuEntry>& entries)
{
    TTransferStates st;
    st.Entries.assign(entries.size(), false);
    if (!s.IsArticles)
        return st;
    const bool t = s.CanTransfer;
    // mkCache stands in when no folder is shown; it equals none of the kinds compared below.
    const TMailboxKind shown = s.Shows ? s.Shows->Kind : mkCache;
    st.NewArchive = t;
    st.NewQueue = s.QueueEnabled && (s.ShowsNewsgroup || shown == mkQueue);
    st.ToOutbox = t && shown == mkSent;
    st.ToSent = t && shown == mkOutbox;
    for (size_t i = 0; i < entries.size(); ++i) {
        // For an articles window "&more..." stays enabled whatever can be transferred, since it
        // names no folder itself.
        if (entries[i].Registry < 0) {
            st.Entries[i] = true;
            continue;
        }
        const TFolderInfo* f = FolderList[size_t(entries[i].Registry)].second.get();
        const bool own = f == s.Shows;
        st.Entries[i] = !own && (f->Kind == mkQueue ? st.NewQueue : st.NewArchive);
    }
    return st;
}

bool TFolderRegistry::PickerAccepts(const TFolderInfo& f, const TTransferSource* s)
{
    if (!s)
        return true;
    const bool t = s->CanTransfer;
    const TMailboxKind shown = s->Shows ? s->Shows->Kind : mkCache;
    switch (f.Kind) {
    case mkFolder:
    case mkQueue:
        return t && &f != s->Shows;
    case mkOutbox:
        return t && shown == mkSent;
    case mkSent:
        return t && shown == mkOutbox;
    default:
        return false;
    }
}

std::string TFolderRegistry::RelativeFile(const TFolderInfo& f)
{
    const std::string dir = FoldersDir();
    if (f.FileName.compare(0, dir.size(), dir) == 0)
        return f.FileName.substr(dir.size());
    return f.FileName;
}
