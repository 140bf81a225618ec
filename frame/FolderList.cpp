/*
 * Rebuilds the folder list with its two fixed folders in front; other code treats indexes below 2
 * as fixed, so the AddFixed calls must stay first.
 */
#include "frame/FolderList.h"

#include "model/Startup.h"

TStringObjects<TFolderInfo> FolderList;

namespace {

void AddFixed(const char* name, TMailboxKind kind)
{
    auto f = std::make_unique<TFolderInfo>();
    f->Name = name;
    f->FileName = DataDir + "folders/" + name + ".mbx";
    f->Kind = kind;
    FolderList.emplace_back(name, std::move(f));
}

} // namespace

void ResetFolderList()
{
    FolderList.clear();
    AddFixed("Outbox", mkOutbox);
    AddFixed("Sent", mkSent);
}
