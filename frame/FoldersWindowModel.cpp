/*
 * Carries out the folders window's commands on a folder list it shares by reference with its
 * owner. Execute checks Enabled first; deleting, renaming and changing the file then go through
 * EditableRow, which turns away the two fixed folders and an open one. After a change
 * UpdateFolders publishes the list and RefreshList gives the host the new row count. A row number
 * is directly an index into the list, so the first two entries must remain Outbox and Sent.
 */
#include "frame/FoldersWindowModel.h"

#include "model/Startup.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::string_view kBadNameChars = "\\/:*?\"<>|,";
constexpr int32_t kFixedFolders = 2; // Outbox and Sent

std::string FoldersDir()
{
    return DataDir + "folders/";
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Renames only onto a free name: the system's rename would replace a file.
bool RenameFree(const std::string& from, const std::string& to)
{
    return !Exists(to) && std::rename(from.c_str(), to.c_str()) == 0;
}

bool LessAnyCase(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast to unsigned puts bytes above 127 after the ASCII characters; as signed char
        // values they would sort first.
        return uint8_t(UpperAscii(x)) < uint8_t(UpperAscii(y));
    });
}

std::string Normal(const std::string& path)
{
    // Works on the text alone, so "a/../b.mbx" and "b.mbx" compare equal without either file
    // having to exist.
    return std::filesystem::path(path).lexically_normal().string();
}

} // namespace

std::string FolderIndexName(const std::string& Mailbox, TMailboxKind Kind)
{
    std::filesystem::path p(Mailbox);
    // Only the last extension is replaced: "Work.old.mbx" gives "Work.old.hdr" for an archive and
    // "Work.old.qdr" for a queue.
    p.replace_extension(Kind == mkFolder ? ".hdr" : ".qdr");
    return p.string();
}

TFolderInfo* TFoldersWindowModel::At(int32_t Row) const
{
    if (Row < 0 || Row >= RowCount())
        return nullptr;
    return folders_[size_t(Row)].second.get();
}

void TFoldersWindowModel::RefreshList()
{
    host_.SetRowCount(RowCount());
}

std::string TFoldersWindowModel::NameCell(int32_t Row) const
{
    const TFolderInfo* f = At(Row);
    return f ? f->Name : std::string();
}

std::string TFoldersWindowModel::FileCell(int32_t Row) const
{
    const TFolderInfo* f = At(Row);
    if (!f)
        return {};
    std::filesystem::path rel = std::filesystem::path(f->FileName).lexically_relative(FoldersDir());
    // lexically_relative yields an empty path when the two cannot be related, for instance one
    // absolute and one relative; the full path is shown then. A mailbox one level above the
    // folders folder appears as "../name.mbx".
    return rel.empty() ? f->FileName : rel.string();
}

TFolderImage TFoldersWindowModel::ImageOf(int32_t Row) const
{
    const TFolderInfo* f = At(Row);
    if (!f || f->Kind == mkOutbox || f->Kind == mkSent)
        return TFolderImage::Fixed;
    return f->Kind == mkQueue ? TFolderImage::Queue : TFolderImage::Archive;
}

bool TFoldersWindowModel::Enabled(TFoldersCommand Command)
{
    const bool one = host_.SelectedCount() == 1;
    if (Command == TFoldersCommand::NewArchive || Command == TFoldersCommand::NewQueue)
        return one;
    return one && host_.FocusedRow() >= kFixedFolders && host_.FocusedRow() < RowCount();
}

void TFoldersWindowModel::Execute(TFoldersCommand Command)
{
    if (!Enabled(Command))
        return;
    switch (Command) {
    case TFoldersCommand::NewArchive:
    case TFoldersCommand::NewQueue:
        if (opener_.NewFolder(Command == TFoldersCommand::NewQueue, {})) {
            RefreshList();
            host_.FocusRow(RowCount() - 1);
        }
        break;
    case TFoldersCommand::Delete:
        Delete();
        break;
    case TFoldersCommand::Rename:
        Rename();
        break;
    case TFoldersCommand::ChangeFile:
        ChangeFile();
        break;
    }
}

int32_t TFoldersWindowModel::EditableRow()
{
    const int32_t row = host_.FocusedRow();
    TFolderInfo* f = At(row);
    if (!f || row < kFixedFolders)
        return -1;
    if (opener_.IsFolderOpen(*f)) {
        ShowError("You cannot make change to folder when it is opened");
        return -1;
    }
    return row;
}

void TFoldersWindowModel::OpenFocused()
{
    // Not routed through Enabled, so Outbox and Sent can be opened too; a focus of -1 makes At
    // return null and nothing happens.
    if (TFolderInfo* f = At(host_.FocusedRow()))
        opener_.OpenFolderWindow(*f);
}

void TFoldersWindowModel::Delete()
{
    const int32_t row = EditableRow();
    if (row < 0)
        return;
    TFolderInfo* f = At(row);
    if (Boxes().MessageDlg("Do you really want to delete folder " + f->Name + "?", TMsgDlgType::Confirmation,
                           mbYesNoCancel) != mrYes)
        return;
    if (Exists(f->FileName) &&
        Boxes().MessageDlg("Do you want to delete " + f->FileName + " too?", TMsgDlgType::Confirmation,
                           mbYesNoCancel) == mrYes) {
        std::remove(f->FileName.c_str());
        std::remove(FolderIndexName(f->FileName, f->Kind).c_str());
    }
    // The entry owns the TFolderInfo, so erasing it frees f; the names needed for the questions
    // and the file removal are read before this.
    folders_.erase(folders_.begin() + row);
    opener_.UpdateFolders();
    RefreshList();
    // Deleting row 4 of rows 0 to 4 leaves 3 as the last row, and focus moves there; otherwise it
    // stays at the same number, now the next folder.
    host_.FocusRow(std::min(row, RowCount() - 1));
}

void TFoldersWindowModel::Rename()
{
    const int32_t row = EditableRow();
    if (row < 0)
        return;
    TFolderInfo* f = At(row);
    std::string name = f->Name;
    for (;;) {
        if (!InputText("Rename folder", "What do you want to call this folder?", name))
            return;
        const bool taken = std::any_of(folders_.begin(), folders_.end(),
                                       [&](const auto& e) { return SameTextAscii(e.first, name); });
        if (taken) {
            ShowError("A folder named " + name + " already exists!");
            continue;
        }
        if (name.find_first_of(kBadNameChars) != std::string::npos) {
            ShowError("Folder name may not contain any of these characters " + std::string(kBadNameChars));
            continue;
        }
        break;
    }
    // A mailbox at its default place moves with the name; both new names
    // must be free, and a failed index rename puts the mailbox back.
    const std::string oldBox = FoldersDir() + f->Name + ".mbx";
    // A mailbox placed elsewhere keeps its file; just the folder's name changes then.
    if (f->FileName == oldBox) {
        const std::string newBox = FoldersDir() + name + ".mbx";
        const std::string oldIndex = FolderIndexName(oldBox, f->Kind);
        const std::string newIndex = FolderIndexName(newBox, f->Kind);
        const bool hasIndex = Exists(oldIndex);
        if (!Exists(newBox) && !(hasIndex && Exists(newIndex)) && RenameFree(oldBox, newBox)) {
            // Mailbox and index must end up with matching names, since the index path is derived
            // from the mailbox path; FileName is switched only after the needed moves worked.
            if (!hasIndex || RenameFree(oldIndex, newIndex))
                f->FileName = newBox;
            else
                std::rename(newBox.c_str(), oldBox.c_str());
        }
    }
    // The name changes even when the files could not be moved; FileName then still holds the old
    // path. Name and the entry's key are set together, since the searches here use the key and
    // NameCell uses Name.
    f->Name = name;
    folders_[size_t(row)].first = name;
    opener_.UpdateFolders();
    RefreshList();
}

void TFoldersWindowModel::ChangeFile()
{
    const int32_t row = EditableRow();
    if (row < 0)
        return;
    TFolderInfo* f = At(row);
    std::string chosen;
    if (!host_.ChooseMailbox(f->FileName, chosen) || chosen == f->FileName)
        return;
    // Two folders on one mailbox would overwrite each other's index.
    for (size_t i = 0; i < folders_.size(); ++i) {
        const TFolderInfo* other = folders_[i].second.get();
        if (int32_t(i) == row || !other || Normal(other->FileName) != Normal(chosen))
            continue;
        if (opener_.IsFolderOpen(*other))
            ShowError("You cannot make change to folder when it is opened");
        else
            ShowError(chosen + " is already the file of folder " + other->Name);
        return;
    }
    f->FileName = chosen;
    opener_.UpdateFolders();
    RefreshList();
}

void TFoldersWindowModel::SortByName()
{
    if (Boxes().MessageDlg("Sort folders?", TMsgDlgType::Confirmation, mbYesNoCancel) != mrYes)
        return;
    // The sort starts behind Outbox and Sent and is stable, so names equal but for letter case
    // keep their order.
    if (RowCount() > kFixedFolders)
        std::stable_sort(folders_.begin() + kFixedFolders, folders_.end(), [](const auto& a, const auto& b) {
            return LessAnyCase(a.first, b.first);
        });
    opener_.UpdateFolders();
    RefreshList();
}

int32_t TFoldersWindowModel::FindRowByPrefix(std::string_view Text, int32_t Start, bool Wrap) const
{
    const int32_t rows = RowCount();
    // std::clamp needs a lower bound no greater than the upper one, so an empty list has to leave
    // before it.
    if (rows == 0)
        return -1;
    Start = std::clamp(Start, 0, rows - 1);
    auto matches = [&](int32_t r) {
        const std::string& n = folders_[size_t(r)].first;
        return n.size() >= Text.size() && SameTextAscii(std::string_view(n).substr(0, Text.size()), Text);
    };
    // With five rows, Start 3 and Wrap set, the rows are tried in the order 3, 4, 0, 1, 2. An
    // empty Text matches the row at Start.
    for (int32_t r = Start; r < rows; ++r)
        if (matches(r))
            return r;
    if (Wrap)
        for (int32_t r = 0; r < Start; ++r)
            if (matches(r))
                return r;
    return -1;
}
