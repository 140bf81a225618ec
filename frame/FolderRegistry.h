#pragma once
// folders.ini and the commands over the folder registry (FolderList): read
// and written, new archive and queue folders, the entries of the Folder and
// Transfer menus and which of them may be chosen.
//
// folders.ini: [Folders] count and "1".."count" = "name,file"; a line
// without a comma is both; a file without a folder part, or a relative one,
// lives in the data folder's "folders/". [Queues] name = 1 marks a queue.
// Outbox and Sent are never written. Old "\" separators are read as "/".
#include "model/Mailbox.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The Folder and Transfer menus list this many folders, then "&more...".
inline constexpr int kMenuFolders = 30;

struct TFolderMenuEntry {
    int32_t Registry = -1; // index in FolderList; -1 for "&more..."
    std::string FolderCaption;   // "name" or "/name/"
    std::string TransferCaption; // "-> name" or "-> /name/"
};

// What the active child offers to a transfer into a folder.
struct TTransferSource {
    bool IsArticles = false;    // the active child is an articles window
    bool CanTransfer = false;   // its selection can be transferred
    bool QueueEnabled = false;  // its "Queue" command is enabled
    bool ShowsNewsgroup = false;
    const TFolderInfo* Shows = nullptr; // the folder it shows, if any
};

struct TTransferStates {
    bool NewArchive = false;
    bool NewQueue = false;
    bool ToOutbox = false;
    bool ToSent = false;
    std::vector<bool> Entries; // per menu entry, "&more..." included
};

class TFolderRegistry {
public:
    // The folders folder of the data folder, ending in "/".
    static std::string FoldersDir();
    // The mailbox path of a folders.ini file field.
    static std::string ResolveFile(std::string_view file);

    // folders.ini into FolderList after Outbox and Sent. Empty lines, names
    // that are not usable and repeated names are skipped.
    static void Read();
    // FolderList from entry 2 on into folders.ini, crash-safe, in one save.
    static void Write();

    // Why a typed folder name is refused; empty when it can be used.
    static std::string NameProblem(std::string_view name);
    // A name made from server text (a group name, a rule's archive name):
    // the characters a folder name may not hold become "_", and "." and
    // ".." the untitled name, so it neither breaks folders.ini nor leaves
    // the folders folder.
    static std::string SafeName(std::string_view name);
    // A new archive or queue. Without a name the user is asked (and asked
    // again after a refused name); a name handed in is made safe first.
    // True when a folder was added; a handed-in name already registered
    // gives false without a message. Writes folders.ini.
    static bool NewFolder(bool IsQueue, std::string_view Name);
    static int32_t IndexOf(std::string_view name);

    static std::vector<TFolderMenuEntry> MenuEntries();
    static TTransferStates TransferStates(const TTransferSource& source,
                                          const std::vector<TFolderMenuEntry>& entries);
    // Whether the picker's "O&kay" may take this folder; no source: opening.
    static bool PickerAccepts(const TFolderInfo& folder, const TTransferSource* source);
    // The picker's "File" column: the path below the folders folder.
    static std::string RelativeFile(const TFolderInfo& folder);
};
