// The kill list, plonker.ini: read as found, then saved and read again,
// which must give the same list.
#include "FuzzSupport.h"

#include "scoring/Plonker.h"

#include <vector>

namespace {

bool SameList(const std::vector<TKillRec>& a, const std::vector<TKillRec>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Email != b[i].Email || a[i].Expiry != b[i].Expiry)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    std::string path = FuzzFile("plonker.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<TKillRec> first;
    {
        TPlonker list(path);
        for (size_t i = 1; i < list.Entries().size(); ++i) {
            const TKillRec& a = list.Entries()[i - 1];
            const TKillRec& b = list.Entries()[i];
            if (std::tie(a.Name, a.Email) > std::tie(b.Name, b.Email))
                std::abort(); // the editor's order is broken
        }
        for (const TKillRec& e : list.Entries())
            if (!list.IsPlonked(e.Name, e.Email))
                std::abort();
        list.Add("Some Body", "some@body.example", 0, false);
        first = list.Entries();
        if (!list.Save())
            return 0;
    }
    TPlonker again(path);
    if (!SameList(first, again.Entries()))
        std::abort(); // the saved list reads back differently
    return 0;
}
