/*
 * Passes each call on to the attached groups model, where it changes killed ranges or sets a dirty
 * mark, and drops it when none is attached.
 */
#include "frame/ServerNewsrcLink.h"

#include "frame/GroupsModel.h"

void TServerNewsrcLink::AddKilledRanges(std::string_view Group, std::string_view Numbers)
{
    if (groups_)
        groups_->AddKilledRanges(Group, Numbers);
}

void TServerNewsrcLink::NormalizeKilledRanges()
{
    if (groups_)
        groups_->NormalizeKilledRanges();
}

void TServerNewsrcLink::NewsrcChanged()
{
    if (groups_)
        groups_->SetNewsrcDirty(true);
}

void TServerNewsrcLink::FoldersChanged()
{
    if (groups_)
        groups_->FoldersDirty = true;
}
