// A server's group list (LIST or NEWGROUPS lines: name, last, first,
// posting flag) read against the groups a window knows. Every group kept
// must have a safe name; a list that names a group twice, or in two letter
// cases, adds it once; a forgotten group is not found again.
#include "FuzzSupport.h"

#include "frame/GroupListParser.h"
#include "frame/GroupsModel.h"
#include "platform/NameCheck.h"

#include <set>
#include <string>

namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    TGroupsModel groups(nullptr);
    for (const char* name : {"alt.test", "comp.lang.c", "Alt.Binaries.X"}) {
        auto g = std::make_unique<TGrpInfo>();
        g->Name = name;
        groups.AllGroups.push_back(std::move(g));
    }
    const size_t known = groups.AllGroups.size();
    TGroupListParser parser;
    parser.Begin(groups);
    std::string_view text = in.Rest();
    int32_t lines = 0;
    bool forgot = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        parser.ParseLine(line);
        ++lines;
        // Now and then the first group is freed halfway.
        if ((flags & 1) && !forgot && lines == 2) {
            parser.Forget(*groups.AllGroups.front());
            forgot = true;
        }
    }
    if (parser.ListLines() != lines || parser.ListNew() != int32_t(groups.AllGroups.size() - known))
        std::abort();
    std::set<std::string> added;
    for (size_t i = known; i < groups.AllGroups.size(); ++i) {
        const TGrpInfo& g = *groups.AllGroups[i];
        if (!IsSafeGroupName(g.Name) || !added.insert(Lower(g.Name)).second)
            std::abort(); // an unsafe name, or one group twice
        if (!forgot && (Lower(g.Name) == "alt.test" || Lower(g.Name) == "comp.lang.c" ||
                        Lower(g.Name) == "alt.binaries.x"))
            std::abort(); // a known group was added again
        if (g.TotalCount < 0)
            std::abort();
    }
    parser.End();
    return 0;
}
