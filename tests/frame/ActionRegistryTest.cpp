// Named actions, their shortcuts from keys.ini, and popups built from names.
#include "frame/ActionRegistry.h"
#include "frame/MainActions.h"
#include "model/Bag.h"
#include "model/Startup.h"
#include "platform/IniFile.h"
#include "tests/frame/FrameTestSupport.h"

namespace {

// Two actions with a key and one without; the tests use their indexes 0 to 2.
const TActionDef kOwn[] = {
    {"acgSubs", "Subscribe", TShortCut('S' | scCtrl)},
    {"acgPost", "Post", TShortCut('P' | scCtrl)},
    {"acgCatchUp", "Catch up", 0},
};

// Find gives an index, or -1 for an empty name or an action of another window. The check on
// ACMTABS matters, since two failed lookups would also be equal.
TEST(ActionRegistry, FindIgnoresCase)
{
    TActionRegistry main(MainActionDefs());
    EXPECT_EQ(main.Find("acmSaveNewsRC"), main.Find("acmSaveNewsrc"));
    EXPECT_GE(main.Find("ACMTABS"), 0);
    EXPECT_EQ(main.Find("acgSubs"), -1);
    EXPECT_EQ(main.Find(""), -1);
    EXPECT_EQ(ShortCutToText(main.ShortCut(size_t(main.Find("acmHardKill")))), "Shift+Ctrl+K");
    EXPECT_EQ(ShortCutToText(main.ShortCut(size_t(main.Find("acmFolders")))), "Shift+F12");
    EXPECT_EQ(ShortCutToText(main.ShortCut(size_t(main.Find("acmConfig")))), "Ctrl+F1");
}

TEST(ActionRegistry, ShortCutsFromTheBag)
{
    TTempDir dir;
    // One case each: a new key, an empty value and a text that is no key.
    dir.Write("keys.ini", "[Group]\r\nacgSubs=Alt+B\r\nacgPost=\r\nacgCatchUp=Nonsense+Q\r\n");
    IniFile::ForgetAll();
    TBag bag;
    bag.IniFile = dir.File("keys.ini");
    bag.IniSect = "Group";
    bag.Load();
    TActionRegistry own(kOwn);
    std::vector<size_t> changed;
    own.OnShortCutChanged = [&](size_t i) { changed.push_back(i); };
    LoadActionShortCuts(bag, own);
    EXPECT_EQ(ShortCutToText(own.ShortCut(0)), "Alt+B");
    EXPECT_EQ(own.ShortCut(1), 0); // an empty value removes it
    EXPECT_EQ(own.ShortCut(2), 0); // unreadable: none
    // Index 2 is absent because it had no key before and has none after, so nothing changed to
    // report.
    EXPECT_EQ(changed, (std::vector<size_t>{0, 1}));
    ClearActionShortCuts(own);
    EXPECT_EQ(own.ShortCut(0), 0);

    // Actions missing from the bag keep their own key, and the bag learns it.
    TBag empty;
    TActionRegistry fresh(kOwn);
    LoadActionShortCuts(empty, fresh);
    EXPECT_EQ(ShortCutToText(fresh.ShortCut(1)), "Ctrl+P");
    EXPECT_EQ(empty.ReadString("acgPost"), "Ctrl+P");
    // The default "x" tells a stored empty value from a missing one: getting "" back means the key
    // was written.
    EXPECT_EQ(empty.ReadString("acgCatchUp", "x"), "");
}

// Names are split at commas and trimmed, with empty parts dropped. Each is matched, ignoring case,
// against the window's own actions or the main ones.
TEST(ActionRegistry, PopupItems)
{
    TActionRegistry own(kOwn), main(MainActionDefs());
    const int32_t save = main.Find("acmSaveNewsrc");
    const struct {
        const char* names;
        std::vector<std::pair<const TActionRegistry*, int32_t>> items; // list, index; null: separator
    } cases[] = {
        {"acgSubs, acgPost ,-,acmSaveNewsRC", {{&own, 0}, {&own, 1}, {nullptr, 0}, {&main, save}}},
        {"-", {{nullptr, 0}}},
        {"acaMarkAllRead,acgCatchUp", {{&own, 2}}}, // another window's action is left out
        {"", {}},
        {" , ,", {}},
    };
    for (const auto& c : cases) {
        const auto items = PopupItems(c.names, own, main);
        // ASSERT, as the loop indexes both lists with one counter.
        ASSERT_EQ(items.size(), c.items.size()) << c.names;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].List, c.items[i].first) << c.names;
            // For a separator only the null list counts; its index is not compared.
            if (items[i].List) {
                EXPECT_EQ(int32_t(items[i].Index), c.items[i].second) << c.names;
            }
        }
    }
}

TEST(ActionRegistry, OnlyChangedKeySectionsAreWritten)
{
    TTempDir dir;
    StartIn(dir);
    TActionRegistry main(MainActionDefs());
    // Taken before the changes, as SaveChanged compares the key sections with this state.
    TKeySnapshot before = TKeySnapshot::Take();
    LoadActionShortCuts(*MainKeysBag, main); // fills [Main] in memory
    ArticleKeysBag->WriteString("acaMarkAllRead", "Ctrl+M");
    GroupKeysBag->WriteString("acgSubs", "Ctrl+U");
    // One each for Main, Article and Group.
    EXPECT_EQ(before.SaveChanged(), 3);
    IniFile::ForgetAll();
    IniFile keys(dir.File("keys.ini"));
    EXPECT_EQ(keys.ReadString("Main", "acmTabs"), "Ctrl+Z");
    EXPECT_EQ(keys.ReadString("Main", "acmReloadScore", "x"), "");
    EXPECT_EQ(keys.ReadString("Article", "acaMarkAllRead"), "Ctrl+M");
    EXPECT_EQ(keys.ReadString("Group", "acgSubs"), "Ctrl+U");
    // A snapshot taken now already holds the changes, so there is nothing to write.
    EXPECT_EQ(TKeySnapshot::Take().SaveChanged(), 0);
    DoneStartup();
}

} // namespace
