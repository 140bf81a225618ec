/*
 * Carries out the kill-list editor's commands on a TPlonker that it refers to but does not own.
 * Rows are plain indexes into the list's entries, so an add, a change or a delete can shift them;
 * the adding and changing methods therefore return the new row. Refusals and exceptions become
 * message boxes and a -1, or for a delete the count reached so far.
 */
#include "dialogs/PlonkEditor.h"

#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"

#include <algorithm>

namespace {

const char* const kDuplicate = "Duplicate entry";

} // namespace

std::array<std::string, 3> TPlonkEditor::RowTexts(size_t Row) const
{
    const auto& e = list_.Entries();
    if (Row >= e.size())
        return {};
    const TKillRec& r = e[Row];
    std::string expiry;
    if (r.Expiry != 0) {
        try {
            expiry = FormatDateTime(ShortDateFormat, TDateTime(r.Expiry));
        } catch (const std::exception&) {
            // A day number that cannot be formatted as a date is shown as the bare number.
            expiry = std::to_string(r.Expiry);
        }
    }
    return {r.Name, r.Email, expiry};
}

// Looks at each row at most once. With 5 rows, Start 3 and Wrap the order is 3, 4, 0, 1, 2;
// without Wrap it stops after row 4.
int32_t TPlonkEditor::FindRow(std::string_view Typed, int32_t Start, bool Wrap) const
{
    const auto& e = list_.Entries();
    const int32_t n = int32_t(e.size());
    if (n == 0)
        return -1;
    const std::string want = TPlonker::Normalize(Typed);
    // Start may equal n, one past the last row: the loop then wraps to row 0 or gives up at once.
    int32_t i = std::clamp(Start, 0, n);
    for (int32_t seen = 0; seen < n; ++seen, ++i) {
        if (i >= n) {
            if (!Wrap)
                return -1;
            i = 0;
        }
        if (std::string_view(e[size_t(i)].Name).starts_with(want))
            return i;
    }
    return -1;
}

int32_t TPlonkEditor::Refuse()
{
    ShowError(kDuplicate);
    return -1;
}

int32_t TPlonkEditor::Add()
{
    std::string name, email;
    int32_t days = 100;
    if (!InputText("Add to plonker", "Enter name of poster", name) ||
        !InputText("Add to plonker", "Enter email of poster", email) ||
        !InputInteger("Add to plonker", "Expire after how many days? (0=never)", 0, 365, days))
        return -1;
    return AddEntry(name, email, days);
}

int32_t TPlonkEditor::AddEntry(std::string_view Name, std::string_view Email, int32_t Days)
{
    if (list_.IsPlonked(Name, Email))
        return Refuse();
    // Expiry is an absolute day number, and 0 is kept for entries that never expire.
    const int32_t expiry = Days == 0 ? 0 : TodayDayNumber() + Days;
    try {
        return list_.Add(Name, Email, expiry, true);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return -1;
    }
}

int32_t TPlonkEditor::ChangeCell(size_t Row, int Column, std::string_view Text)
{
    if (Row >= RowCount() || (Column != 0 && Column != 1))
        return -1;
    // A copy, not a reference: the entry is removed below while its name, address and expiry are
    // still needed.
    const TKillRec old = list_.Entries()[Row];
    const std::string text = TPlonker::Normalize(TrimBlankAndControl(Text));
    if (text.empty())
        return -1;
    const std::string& name = Column == 0 ? text : old.Name;
    const std::string& email = Column == 1 ? text : old.Email;
    if (list_.IsPlonked(name, email))
        return Refuse();
    try {
        list_.Remove(old.Name, old.Email);
        return list_.Add(name, email, old.Expiry, true);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return -1;
    }
}

size_t TPlonkEditor::DeleteRows(std::vector<size_t> Rows)
{
    if (Rows.empty())
        return 0;
    if (Boxes().MessageDlg("Confirm delete?", TMsgDlgType::Confirmation, mbYesNoCancel) != mrYes)
        return 0;
    std::sort(Rows.begin(), Rows.end());
    // A row listed twice would otherwise delete its neighbour as well, because the next entry
    // moves into the freed place.
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    size_t removed = 0;
    try {
        // From the last to the first, so the rows still to go keep their places.
        for (auto it = Rows.rbegin(); it != Rows.rend(); ++it)
            if (*it < RowCount()) {
                list_.RemoveAt(*it);
                ++removed;
            }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    return removed;
}
