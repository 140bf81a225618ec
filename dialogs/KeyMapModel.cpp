/*
 * Keeps the key rows behind the keyboard mapping dialog and moves keys between them. AddActions
 * fills the rows, Choose picks one, Press records a key and finds its present holder, and Set
 * gives that key to the chosen row; Okay then writes the rows out. chosen_ and usedBy_ are row
 * indexes with -1 for none, so Clear resets them together with the rows.
 */
#include "dialogs/KeyMapModel.h"

#include "model/Bag.h"

void TKeyMapModel::Clear()
{
    rows_.clear();
    chosen_ = -1;
    usedBy_ = -1;
    hotKey_ = 0;
    setEnabled_ = false;
    okEnabled_ = false;
}

namespace {

// A caption as the menus show it: "&" marks the access key, "&&" is one "&".
std::string Shown(const char* caption)
{
    std::string out;
    for (const char* p = caption; p && *p; ++p) {
        if (*p == '&') {
            // A lone mark is dropped, while a doubled one leaves a single character: "&Cut &&
            // Paste" becomes "Cut & Paste".
            if (p[1] != '&')
                continue;
            ++p;
        }
        out += *p;
    }
    return out;
}

} // namespace

void TKeyMapModel::AddActions(std::string_view Window, const TActionRegistry& List)
{
    for (size_t i = 0; i < List.Count(); ++i) {
        const TActionDef& d = List.Def(i);
        rows_.push_back({std::string(Window), List.ShortCut(i), Shown(d.Caption), d.Name ? d.Name : ""});
    }
}

std::string TKeyMapModel::Describe(size_t Row) const
{
    return rows_[Row].Window + " | " + rows_[Row].Function;
}

void TKeyMapModel::Choose(int32_t Row)
{
    if (Row < 0 || size_t(Row) >= rows_.size())
        return;
    chosen_ = Row;
    setEnabled_ = false;
    usedBy_ = -1;
    hotKey_ = rows_[size_t(Row)].Key;
}

void TKeyMapModel::Press(TShortCut Key)
{
    hotKey_ = Key;
    usedBy_ = -1;
    setEnabled_ = chosen_ >= 0;
    if (Key == 0)
        return;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Key == Key) {
            usedBy_ = int32_t(i);
            break;
        }
}

void TKeyMapModel::Set()
{
    if (chosen_ < 0)
        return;
    setEnabled_ = false;
    if (hotKey_ != 0)
        for (TKeyRow& r : rows_)
            if (r.Key == hotKey_)
                r.Key = 0;
    // Has to follow the loop, which may just have cleared this very row's key.
    rows_[size_t(chosen_)].Key = hotKey_;
    usedBy_ = -1;
    okEnabled_ = true;
}

void TKeyMapModel::Okay(TBag& Main, TBag* Group, TBag* Article) const
{
    TBag* child = nullptr;
    if (!rows_.empty()) {
        // The first row alone decides, so the child's rows must be added before Main's; otherwise
        // child stays null and they land in Main.
        if (rows_.front().Window == "Groups")
            child = Group;
        else if (rows_.front().Window == "Articles")
            child = Article;
    }
    for (const TKeyRow& r : rows_) {
        TBag& to = child && r.Window != "Main" ? *child : Main;
        to.WriteString(r.Id, ShortCutToText(r.Key));
    }
}
