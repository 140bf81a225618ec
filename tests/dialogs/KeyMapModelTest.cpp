// The keyboard mapping rows: choosing a row, pressing a key and seeing who
// holds it, setting and clearing, and what Okay writes into which section.
#include "dialogs/KeyMapModel.h"

#include "frame/ActionRegistry.h"
#include "model/Bag.h"
#include "platform/ShortCut.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr TShortCut kCtrlK = scCtrl | 'K';
constexpr TShortCut kCtrlM = scCtrl | 'M';

const std::array<TActionDef, 2> kMainDefs = {{
    {"acmViewPlonk", "View Plonk File", kCtrlK},
    {"acmSaveNewsrc", "Save Newsrc", scCtrl | 'S'},
}};
const std::array<TActionDef, 2> kArticleDefs = {{
    {"acaMarkAllRead", "Mark all read", kCtrlM},
    {"acaKill", "Kill", 0},
}};

class KeyMapModelTest : public ::testing::Test {
protected:
    // Articles rows first, then Main, as the dialog lists them.
    void Fill(bool withChild)
    {
        model_.Clear();
        if (withChild)
            model_.AddActions("Articles", articles_);
        model_.AddActions("Main", main_);
    }
    int32_t Row(const char* id) const
    {
        const auto& r = model_.Rows();
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i].Id == id)
                return int32_t(i);
        return -1;
    }
    TShortCut KeyOf(const char* id) const { return model_.Rows()[size_t(Row(id))].Key; }

    TActionRegistry main_{kMainDefs};
    TActionRegistry articles_{kArticleDefs};
    TKeyMapModel model_;
};

TEST_F(KeyMapModelTest, RowsInListOrder)
{
    Fill(true);
    ASSERT_EQ(model_.Rows().size(), 4u);
    EXPECT_EQ(model_.Rows()[0].Window, "Articles");
    EXPECT_EQ(model_.KeyText(0), "Ctrl+M");
    EXPECT_EQ(model_.Describe(2), "Main | View Plonk File");
    EXPECT_FALSE(model_.OkEnabled());
    EXPECT_FALSE(model_.SetEnabled());
    EXPECT_FALSE(model_.HotKeyEnabled());
}

TEST_F(KeyMapModelTest, SettingAKeyHeldElsewhereTakesItFromThere)
{
    Fill(true);
    model_.Choose(Row("acaKill"));
    EXPECT_EQ(model_.ChangingText(), "Articles | Kill");
    EXPECT_EQ(model_.HotKey(), 0);
    model_.Press(kCtrlK);
    EXPECT_EQ(model_.UsedText(), "Main | View Plonk File");
    EXPECT_STREQ(model_.SetCaption(), "Change");
    ASSERT_TRUE(model_.SetEnabled());
    model_.Set();
    EXPECT_EQ(KeyOf("acaKill"), kCtrlK);
    EXPECT_EQ(KeyOf("acmViewPlonk"), 0);
    EXPECT_TRUE(model_.OkEnabled());
    EXPECT_FALSE(model_.SetEnabled());

    // A free key: "Set", nobody named.
    model_.Choose(Row("acmViewPlonk"));
    model_.Press(scShift | scAlt | 'P');
    EXPECT_EQ(model_.UsedText(), "");
    EXPECT_STREQ(model_.SetCaption(), "Set");
    model_.Set();
    EXPECT_EQ(model_.KeyText(size_t(Row("acmViewPlonk"))), "Shift+Alt+P");
}

TEST_F(KeyMapModelTest, EmptyHotKeyRemovesTheShortcut)
{
    Fill(false);
    model_.Choose(Row("acmSaveNewsrc"));
    model_.Press(0);
    model_.Set();
    EXPECT_EQ(KeyOf("acmSaveNewsrc"), 0);
    // The other rows without a key keep theirs.
    EXPECT_EQ(KeyOf("acmViewPlonk"), kCtrlK);
}

TEST_F(KeyMapModelTest, OkayWritesEveryRowToItsSection)
{
    struct TCase {
        bool WithChild;
        size_t MainCount, ArticleCount;
    };
    for (const TCase c : {TCase{true, 2, 2}, TCase{false, 2, 0}}) {
        SCOPED_TRACE(c.WithChild);
        Fill(c.WithChild);
        model_.Choose(Row("acmSaveNewsrc"));
        model_.Press(0);
        model_.Set();
        TBag mainBag, groupBag, articleBag;
        model_.Okay(mainBag, &groupBag, &articleBag);
        EXPECT_EQ(mainBag.Count(), int(c.MainCount));
        EXPECT_EQ(articleBag.Count(), int(c.ArticleCount));
        EXPECT_EQ(groupBag.Count(), 0);
        EXPECT_EQ(mainBag.ReadString("acmViewPlonk"), "Ctrl+K");
        EXPECT_TRUE(mainBag.Exists("acmSaveNewsrc"));
        EXPECT_EQ(mainBag.ReadString("acmSaveNewsrc", "none"), "");
        if (c.WithChild)
            EXPECT_EQ(articleBag.ReadString("acaKill", "none"), "");
    }
}

TEST(KeyMapCaptions, ShowTheCaptionWithoutAccessKeyMarks)
{
    const std::array<TActionDef, 3> defs = {{{"a", "Mark All &Read", 0}, {"b", "R&&D", 0}, {"c", "Plain", 0}}};
    TActionRegistry reg(defs);
    TKeyMapModel model;
    model.AddActions("Groups", reg);
    EXPECT_EQ(model.Describe(0), "Groups | Mark All Read");
    EXPECT_EQ(model.Rows()[1].Function, "R&D");
    EXPECT_EQ(model.Rows()[2].Function, "Plain");
}

// Keys are compared as values: every key that has a name reads back as the
// same key from its text, with any modifiers.
TEST(ShortCutTextTest, EveryNamedKeyRoundTrips)
{
    int named = 0;
    for (TShortCut mods : {TShortCut(0), scShift, scCtrl, scAlt, TShortCut(scShift | scCtrl | scAlt)})
        for (int vk = 1; vk < 256; ++vk) {
            const TShortCut key = TShortCut(mods | vk);
            const std::string text = ShortCutToText(key);
            if (text.empty())
                continue;
            ++named;
            EXPECT_EQ(TextToShortCut(text), key) << text;
        }
    EXPECT_GT(named, 5 * 90);
}

} // namespace
