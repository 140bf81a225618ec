// The subscription-folder file beside a newsrc: folder lines, group lines
// with storage modes, groups missing from the newsrc, junk. Read over a
// small newsrc, saved and read again.
#include "FuzzSupport.h"

#include "frame/GroupsModel.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    std::string newsrc = FuzzFile("srv.newsrc", "alt.one: 1-10\nalt.two! 1-3,5\ncomp.three: \n");
    FuzzFile("srv.Dovrarc", std::string_view(reinterpret_cast<const char*>(data), size));
    RemoveFuzzFile("srv.Dovrarc.bak");
    TProfile profile;
    profile.Alias = "srv";
    profile.NewsRC = newsrc;
    size_t subscribed = 0;
    {
        TGroupsModel m(nullptr);
        m.OpenServer(profile);
        for (const TTreeItem& t : m.Tree)
            if (t.Folder)
                for (TGrpInfo* g : t.Folder->Groups)
                    if (!g)
                        std::abort();
        subscribed = m.Subscribed.size();
        m.FoldersDirty = true;
        m.SetNewsrcDirty(true);
        try {
            m.SaveNewsRC(false);
        } catch (const EFileError&) {
            return 0;
        }
        m.ReloadDovraRC();
    }
    TGroupsModel again(nullptr);
    again.OpenServer(profile);
    if (again.Subscribed.size() != subscribed)
        std::abort(); // the saved files read back with other subscriptions
    return 0;
}
