/*
 * Works out the ordered steps of a start without carrying any of them out, and holds two separate
 * rules: which articles count as unsent and how large the first window is. Make stores positions
 * in the given name lists, so its steps fit only those lists in that order.
 */
#include "frame/StartPlan.h"

#include "model/Article.h"
#include "platform/IniFile.h"

#include <algorithm>

namespace {

int32_t IndexOfNoCase(const std::vector<std::string>& names, std::string_view name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (SameTextAscii(names[i], name))
            return int32_t(i);
    return -1;
}

int32_t IndexOfExact(const std::vector<std::string>& names, std::string_view name)
{
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int32_t(it - names.begin());
}

} // namespace

std::vector<TStartStep> TStartPlan::Make(const TStartInput& in)
{
    std::vector<TStartStep> steps;
    std::vector<bool> serverOpened(in.ProfileAliases.size(), false);
    auto openServer = [&](int32_t i) {
        // One flag per profile keeps a server named by StartAlias, an entry and the default from
        // being opened twice. The range test lets callers pass the -1 of a failed look-up.
        if (i < 0 || size_t(i) >= serverOpened.size() || serverOpened[size_t(i)])
            return;
        serverOpened[size_t(i)] = true;
        steps.emplace_back(TStartStepKind::OpenServer, i);
    };
    if (in.ProfileAliases.empty())
        steps.emplace_back(TStartStepKind::NewServer, -1);
    if (!in.StartAlias.empty())
        openServer(IndexOfNoCase(in.ProfileAliases, in.StartAlias));
    bool defaultNamed = false;
    for (const auto& e : in.Opened) {
        if (e == "Folders") {
            steps.emplace_back(TStartStepKind::OpenFolders, -1);
        } else if (e.compare(0, 2, "F:") == 0) {
            if (int32_t f = IndexOfExact(in.FolderNames, std::string_view(e).substr(2)); f >= 0)
                steps.emplace_back(TStartStepKind::OpenFolder, f);
        } else if (e.compare(0, 2, "S:") == 0) {
            int32_t p = IndexOfNoCase(in.ProfileAliases, std::string_view(e).substr(2));
            if (p >= 0 && p == in.DefaultProfile)
                defaultNamed = true;
            openServer(p);
        }
    }
    if (!defaultNamed)
        openServer(in.DefaultProfile);
    steps.emplace_back(TStartStepKind::CheckOutbox, 0);
    if (!in.StartUrl.empty())
        steps.emplace_back(TStartStepKind::OpenUrl, -1, in.StartUrl);
    return steps;
}

bool IsUnsent(const TArticle& m)
{
    if (m.HasFlag(afDeleted))
        return false;
    // Mailing and posting count separately: an article meant for both that was mailed but not yet
    // posted is still unsent.
    return (m.HasFlag(afMail) && !m.HasFlag(afMailed)) || (m.HasFlag(afPost) && !m.HasFlag(afPosted));
}

TFrameSize FirstStartSize(int32_t AvailWidth, int32_t AvailHeight)
{
    constexpr int32_t kLeastWidth = 900, kLeastHeight = 640;
    auto one = [](int32_t avail, int32_t least) {
        if (avail <= 0)
            return least;
        // Nine tenths of the space, raised to the least size but never beyond what is available:
        // width 1920 gives 1728, 950 gives 900 and 800 gives 800. The product is taken in 64 bits
        // so it cannot overflow.
        const int32_t share = int32_t(int64_t(avail) * 9 / 10);
        return std::min(avail, std::max(least, share));
    };
    return {one(AvailWidth, kLeastWidth), one(AvailHeight, kLeastHeight)};
}
