#pragma once
// The folder registry: every local folder with its mailbox file and kind.
// Outbox and Sent are always its first two entries; the folders of
// folders.ini follow (TFolderRegistry reads and writes that file).
#include "model/Mailbox.h"
#include "model/TextUtils.h"

// Folder name to folder, in registry order.
extern TStringObjects<TFolderInfo> FolderList;

// Empties the registry and puts Outbox and Sent back as entries 0 and 1.
void ResetFolderList();
