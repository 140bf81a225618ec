// A newsrc file as a server's groups window reads it: group names, marks,
// read, killed and kept ranges, junk lines. Saved and read again, the same
// groups come back in the same order with the same marks.
#include "FuzzSupport.h"

#include "frame/GroupsModel.h"
#include "platform/Exceptions.h"

#include <vector>

namespace {

std::vector<std::pair<std::string, int>> Groups(const TGroupsModel& m)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto& g : m.AllGroups)
        out.emplace_back(g->Name, int(g->GetSubState()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    TFuzzInput in(data, size);
    QuietBoxes().SayYes = in.Byte() & 1; // restore a backup when offered
    std::string newsrc = FuzzFile("srv.newsrc", in.Rest());
    RemoveFuzzFile("srv.Dovrarc");
    RemoveFuzzFile("srv.newsrc.bak");
    TProfile profile;
    profile.Alias = "srv";
    profile.NewsRC = newsrc;
    std::vector<std::pair<std::string, int>> first;
    {
        TGroupsModel m(nullptr);
        m.OpenServer(profile);
        for (const auto& g : m.AllGroups)
            if (!g->Name.empty() && (g->Name.find_first_of("\r\n") != std::string::npos))
                std::abort(); // a line break inside a group's name
        m.NormalizeKilledRanges();
        first = Groups(m);
        m.SetNewsrcDirty(true);
        try {
            m.SaveNewsRC(false);
        } catch (const EFileError&) {
            return 0;
        }
    }
    TGroupsModel again(nullptr);
    again.OpenServer(profile);
    if (Groups(again) != first) {
        for (const auto& [n, st] : first)
            std::fprintf(stderr, "before %d [%s]\n", st, n.c_str());
        for (const auto& [n, st] : Groups(again))
            std::fprintf(stderr, "after  %d [%s]\n", st, n.c_str());
        std::abort(); // the saved newsrc reads back differently
    }
    QuietBoxes().SayYes = false;
    return 0;
}
