#pragma once
// The folder registry: every local folder with its mailbox file and kind.
// Outbox and Sent are always its first two entries; the folders of
// folders.ini follow (read by the registry itself).
#include "model/TextUtils.h"

#include <cstdint>
#include <string>

// The kind of a message store, as its index records it.
enum TMailboxKind : uint8_t {
    mkFolder = 1, // a user or archive folder
    mkOutbox = 2,
    mkSent = 3,
    mkCache = 4,  // one newsgroup of one server
    mkQueue = 5,  // a download queue
};

struct TFolderInfo {
    std::string Name;     // shown in the menus
    std::string FileName; // full path of the mailbox
    uint8_t Kind = mkFolder;
};

// Folder name to folder, in registry order.
extern TStringObjects<TFolderInfo> FolderList;

// Empties the registry and puts Outbox and Sent back as entries 0 and 1.
void ResetFolderList();
