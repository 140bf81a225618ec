/*
 * Keeps a window's actions and their current shortcuts in two parallel lists, exchanges the
 * shortcuts with a bag, and turns a comma list of names into popup items. After construction
 * shortcuts change through SetShortCut alone, so loading and clearing both reach the listener by
 * OnShortCutChanged. A popup item points at the registry it was found in, which must therefore
 * outlive it. TKeySnapshot works on the key bags, not on the registries.
 */
#include "frame/ActionRegistry.h"

#include "model/Bag.h"
#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/IniFile.h"

#include <array>

TActionRegistry::TActionRegistry(std::span<const TActionDef> defs) : defs_(defs.begin(), defs.end())
{
    keys_.reserve(defs_.size());
    for (const auto& d : defs_)
        keys_.push_back(d.Key);
}

int32_t TActionRegistry::Find(std::string_view name) const
{
    // With duplicate names the lowest index wins.
    for (size_t i = 0; i < defs_.size(); ++i)
        if (SameTextAscii(defs_[i].Name, name))
            return int32_t(i);
    return -1;
}

void TActionRegistry::SetShortCut(size_t i, TShortCut key)
{
    // An equal key returns before the callback, so loading a bag that changes nothing notifies
    // nobody.
    if (keys_[i] == key)
        return;
    keys_[i] = key;
    if (OnShortCutChanged)
        OnShortCutChanged(i);
}

void LoadActionShortCuts(TBag& Bag, TActionRegistry& List)
{
    for (size_t i = 0; i < List.Count(); ++i) {
        const char* name = List.Def(i).Name;
        if (Bag.Exists(name))
            List.SetShortCut(i, TextToShortCut(Bag.ReadString(name)));
        else
            Bag.WriteString(name, ShortCutToText(List.ShortCut(i)));
    }
}

void ClearActionShortCuts(TActionRegistry& List)
{
    for (size_t i = 0; i < List.Count(); ++i)
        List.SetShortCut(i, 0);
}

std::vector<TPopupItem> PopupItems(std::string_view Names, const TActionRegistry& Own,
                                   const TActionRegistry& Main)
{
    std::vector<TPopupItem> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = Names.find(',', start);
        const std::string_view piece =
            TrimBlankAndControl(Names.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                     : comma - start));
        if (piece == "-") {
            out.push_back({});
        } else if (int32_t i = Own.Find(piece); i >= 0) {
            out.push_back({&Own, size_t(i)});
        } else if (int32_t m = Main.Find(piece); m >= 0 && !piece.empty()) {
            out.push_back({&Main, size_t(m)});
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

namespace {

std::array<TBag*, 3> KeyBags()
{
    return {MainKeysBag, GroupKeysBag, ArticleKeysBag};
}

} // namespace

TKeySnapshot TKeySnapshot::Take()
{
    TKeySnapshot s;
    for (TBag* b : KeyBags()) {
        // A missing bag still gets an empty entry, so that index i means the same bag here and in
        // SaveChanged.
        s.names_.push_back(b ? b->Names() : std::vector<std::string>{});
        s.values_.push_back(b ? b->Values() : std::vector<std::string>{});
    }
    return s;
}

int TKeySnapshot::SaveChanged() const
{
    int written = 0;
    const auto bags = KeyBags();
    for (size_t i = 0; i < bags.size(); ++i) {
        TBag* b = bags[i];
        // The snapshot is not renewed after a save, so a later call compares with the same old
        // state.
        if (!b || (b->Names() == names_[i] && b->Values() == values_[i]))
            continue;
        b->Save(false);
        ++written;
    }
    return written;
}
