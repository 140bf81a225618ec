#pragma once
// The folders window without its widgets: the rows of the folder registry
// (Outbox and Sent first, then the user's archive and queue folders), and
// the commands that create, open, delete, rename, point a folder at another
// mailbox and sort. The registry is the main window's; every change is
// published through it (folders.ini, the menus, this window's rows).
#include "model/Mailbox.h"
#include "model/TextUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

// What the model asks of its window.
class IFoldersWindowHost {
public:
    virtual ~IFoldersWindowHost() = default;
    virtual void SetRowCount(int32_t Count) = 0;
    // -1 when no row is focused.
    virtual int32_t FocusedRow() = 0;
    virtual void FocusRow(int32_t Row) = 0;
    virtual int32_t SelectedCount() = 0;
    // The file dialog for a mailbox ("Mbx files|*.mbx|All files|*.*", the
    // file must exist), starting at Start; false when cancelled.
    virtual bool ChooseMailbox(const std::string& Start, std::string& Chosen) = 0;
};

// What the model needs of the main window.
class IFoldersWindowOpener {
public:
    virtual ~IFoldersWindowOpener() = default;
    // Asks for a name when Name is empty, checks it and registers the
    // folder; true when one was created.
    virtual bool NewFolder(bool IsQueue, const std::string& Name) = 0;
    // The registry changed: folders.ini, the menus and the folders window follow.
    virtual void UpdateFolders() = 0;
    virtual void OpenFolderWindow(TFolderInfo& Folder) = 0;
    // An articles window shows this folder.
    virtual bool IsFolderOpen(const TFolderInfo& Folder) = 0;
};

enum class TFolderImage : uint8_t { Archive, Queue, Fixed };

enum class TFoldersCommand : uint8_t {
    NewArchive, // acfNewArchive
    NewQueue,   // acfNewQueue
    Delete,     // acfDel
    Rename,     // acfRename
    ChangeFile, // acfChangeFile
};

class TFoldersWindowModel {
public:
    TFoldersWindowModel(TStringObjects<TFolderInfo>& Folders, IFoldersWindowHost& Host,
                        IFoldersWindowOpener& Opener)
        : folders_(Folders), host_(Host), opener_(Opener)
    {
    }

    // The registry changed: the rows follow.
    void RefreshList();
    int32_t RowCount() const { return int32_t(folders_.size()); }
    // Cells: the name, and the mailbox path relative to the folders folder.
    std::string NameCell(int32_t Row) const;
    std::string FileCell(int32_t Row) const;
    TFolderImage ImageOf(int32_t Row) const;

    bool Enabled(TFoldersCommand Command);
    void Execute(TFoldersCommand Command);
    // Double-click or Enter.
    void OpenFocused();
    // A click on the "Name" column header.
    void SortByName();
    // Type-ahead: the first row from Start whose name starts with Text.
    int32_t FindRowByPrefix(std::string_view Text, int32_t Start, bool Wrap) const;

    // The focused row when it may change, else -1 (with the error box when
    // the folder is open).
    int32_t EditableRow();

private:
    void Delete();
    void Rename();
    void ChangeFile();
    TFolderInfo* At(int32_t Row) const;

    TStringObjects<TFolderInfo>& folders_;
    IFoldersWindowHost& host_;
    IFoldersWindowOpener& opener_;
};

// The index file beside a mailbox: ".hdr" for an archive, ".qdr" otherwise.
std::string FolderIndexName(const std::string& Mailbox, TMailboxKind Kind);
