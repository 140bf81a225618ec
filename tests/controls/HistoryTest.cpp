// Input histories: the rules of adding an entry, the stored form, and the
// combo box that loads, adds and stores them.
#include "controls/HistoryList.h"
#include "controls/MyComboBox.h"
#include "platform/Registry.h"

#include "tests/controls/WidgetTestUtil.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Tests input histories from the bare list up to the combo box. L builds the expected lists, and
// Store writes a history to the registry by hand, so that loading can be tried on counts and
// entries that do not agree. The combo tests then go the whole way: load, add, destroy the box and
// read the key again.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out.append(QString::fromUtf8(i));
    return out;
}

TEST(HistoryRules, AddEntry)
{
    struct Case {
        QStringList before;
        const char* text;
        int max;
        QStringList after;
    };
    // Entries match without regard to case, and at most one is dropped per addition: with a limit
    // of 2, adding "e" to four entries makes five and leaves four, not two.
    const Case cases[] = {
        {L({"a", "b", "c"}), "B", 10, L({"B", "a", "c"})}, // the new form replaces the old and moves up
        {L({"a", "b", "c"}), "d", 10, L({"d", "a", "b", "c"})},
        {L({"a", "b", "c"}), "", 10, L({"a", "b", "c"})}, // an empty text adds nothing
        {L({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), "new", 10,
         L({"new", "1", "2", "3", "4", "5", "6", "7", "8", "9"})},
        {L({"a", "b", "c"}), "c", 3, L({"c", "a", "b"})},     // a move drops nothing
        {L({"a", "b", "c", "d"}), "e", 2, L({"e", "a", "b", "c"})}, // one entry goes per addition
        {L({}), "x", 10, L({"x"})},
        {L({"Straße"}), "STRASSE", 10, L({"STRASSE", "Straße"})}, // whole-entry comparison only
    };
    for (const auto& c : cases) {
        // A copy, because the entry is added in place.
        QStringList h = c.before;
        AddHistoryEntry(h, QString::fromUtf8(c.text), c.max);
        EXPECT_EQ(h, c.after) << c.text;
    }
    // Case is ignored beyond ASCII as well.
    EXPECT_EQ(FindHistoryEntry(L({"abc", "ÄBC"}), QStringLiteral("äbc")), 1);
}

// Deletes the key first, so no entry of an earlier case can be read by a later one. A null count
// leaves the Count value out altogether.
void Store(const std::string& key, const char* count, QStringList entries)
{
    TRegistry reg;
    reg.DeleteKey(key);
    if (count)
        reg.WriteString(key, "Count", count);
    for (qsizetype i = 0; i < entries.size(); ++i)
        reg.WriteString(key, std::to_string(i), entries[i].toStdString());
}

TEST(HistoryStore, Loading)
{
    struct Case {
        const char* count;
        QStringList stored;
        QStringList loaded;
    };
    // Entry 0 is the newest, so of "x" and "X" the one at the lower index stays.
    const Case cases[] = {
        {"3", L({"x", "X", "y"}), L({"x", "y"})}, // the newest form wins
        {nullptr, L({"x", "y"}), L({})},          // no count
        {"two", L({"x", "y"}), L({})},            // a count that is not a number
        {"5", L({"x", "y", "z"}), L({"x", "y", "z"})}, // a missing entry ends the reading
        {"2", L({"x", "y", "z"}), L({"x", "y"})},
        {"-1", L({"x"}), L({})},
    };
    const std::string key = "Software\\Dovra\\coTestLoad";
    for (const auto& c : cases) {
        Store(key, c.count, c.stored);
        EXPECT_EQ(LoadHistory(key), c.loaded) << (c.count ? c.count : "(none)");
    }
}

TEST(HistoryStore, ShorterHistoryLeavesOldValuesBehind)
{
    const std::string key = "Software\\Dovra\\coTestShrink";
    SaveHistory(key, L({"1", "2", "3", "4", "5"}));
    SaveHistory(key, L({"a", "b", "c"}));
    TRegistry reg;
    // The second save overwrites entries 0 to 2 and the count, while 3 and 4 keep their old texts;
    // only the count keeps them out of the loaded list.
    EXPECT_EQ(reg.ReadString(key, "Count"), "3");
    EXPECT_EQ(reg.ReadString(key, "3"), "4");
    EXPECT_EQ(reg.ReadString(key, "4"), "5");
    EXPECT_EQ(LoadHistory(key), L({"a", "b", "c"}));
}

TEST(HistoryCombo, LoadsAddsAndStoresOnDestruction)
{
    const std::string key = "Software\\Dovra\\coTestCombo";
    Store(key, "3", L({"alpha", "beta", "ALPHA"}));
    {
        // The inner block ends the box's life, since its destructor is what writes the history
        // read back below.
        TMyComboBox box(nullptr, key);
        EXPECT_EQ(box.History(), L({"alpha", "beta"}));
        box.setEditText(QStringLiteral("Beta"));
        box.AddToHistory();
        EXPECT_EQ(box.History(), L({"Beta", "alpha"}));
        EXPECT_EQ(box.currentText(), QStringLiteral("Beta"));
        // Text that looks like markup must come through adding, storing and loading unchanged.
        box.setEditText(QStringLiteral("<b>gamma</b>"));
        box.AddToHistory();
        EXPECT_EQ(box.currentText(), QStringLiteral("<b>gamma</b>"));
    }
    EXPECT_EQ(LoadHistory(key), L({"<b>gamma</b>", "Beta", "alpha"}));

    // Without a key the history still works in memory.
    TMyComboBox unstored;
    unstored.setEditText(QStringLiteral("x"));
    unstored.AddToHistory();
    EXPECT_EQ(unstored.History(), L({"x"}));
}

TEST(HistoryCombo, MaxItemsDefaultAndLimit)
{
    // A limit of 0 stands for the default of 10.
    TMyComboBox zero(nullptr, {}, 0);
    EXPECT_EQ(zero.MaxItems, 10);
    TMyComboBox three(nullptr, {}, 3);
    for (const char* t : {"a", "b", "c", "d"}) {
        three.setEditText(QString::fromUtf8(t));
        three.AddToHistory();
    }
    // The fourth addition pushes out "a", the oldest.
    EXPECT_EQ(three.History(), L({"d", "c", "b"}));
}

TEST(HistoryCombo, FocusSelectsTheWholeText)
{
    QWidget window;
    auto* box = new TMyComboBox(&window);
    auto* other = new QLineEdit(&window);
    box->setEditText(QStringLiteral("pattern"));
    // The other field takes the focus first, so that the box really gains it in the next step and
    // gets the event that selects its text.
    ASSERT_TRUE(GiveFocus(other));
    ASSERT_TRUE(GiveFocus(box));
    EXPECT_EQ(box->lineEdit()->selectedText(), QStringLiteral("pattern"));
}

} // namespace
