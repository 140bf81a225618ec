/*
 * Pins down how a TBag moves named string values between one INI section and its typed accessors.
 * BagOn writes an INI file into a temporary folder and loads a bag from it; the tests then read
 * items as booleans, numbers, fonts, shortcuts and window placements, or write them and check the
 * stored text. Items live in memory from Load until Save, so the file changes at Save and not at a
 * Write call. Misuse is reported as EBagError with a fixed message.
 */
#include "model/Bag.h"

#include "platform/Convert.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The bag keeps the path of a file inside dir, so a test that calls Load or Save again needs dir
// still in scope. The text has to be on disk before Load runs.
TBag BagOn(const TTempDir& dir, const std::string& text, const char* section = "Misc")
{
    dir.Write("Dovra.ini", text);
    IniFile::ForgetAll();
    TBag bag;
    bag.IniFile = dir.File("Dovra.ini");
    bag.IniSect = section;
    bag.Load();
    return bag;
}

TEST(Bag, LoadMergesAndFindsWithoutCase)
{
    TTempDir dir;
    TBag bag = BagOn(dir, "[Misc]\r\nMAIN=1\r\nOther=x\r\n");
    EXPECT_EQ(bag.Count(), 2);
    EXPECT_TRUE(bag.Exists("Main"));
    // An empty name is simply not found here, whereas the read and write calls in Errors throw for
    // it.
    EXPECT_FALSE(bag.Exists(""));
    bag.Load();
    EXPECT_EQ(bag.Count(), 2); // loading twice adds no names
    // Load adds to what the bag holds and does not clear it first, so a section that is not in the
    // file leaves both items in place.
    bag.IniSect = "Missing";
    bag.Load();
    EXPECT_EQ(bag.Count(), 2);
    bag.WriteString("other", "y");
    EXPECT_EQ(bag.Names()[1], "Other"); // replaced in place
    EXPECT_EQ(bag.Values()[1], "y");
}

TEST(Bag, TypedReads)
{
    TTempDir dir;
    // Numbers may be decimal or hexadecimal with a leading $: $1F reads as 1 * 16 + 15 = 31. For
    // booleans "1" is true, while the stored words "true" and "yes" read as false even when the
    // default is true.
    TBag bag = BagOn(dir, "[Misc]\r\nT=1\r\nF=true\r\nY=yes\r\nI=42\r\nH=$1F\r\nBad=abc\r\n"
                          "C=$FF0000\r\nNeg=-5\r\n");
    EXPECT_TRUE(bag.ReadBool("T", false));
    EXPECT_FALSE(bag.ReadBool("F", true));
    EXPECT_FALSE(bag.ReadBool("Y", true));
    EXPECT_TRUE(bag.ReadBool("Absent", true));
    EXPECT_EQ(bag.ReadInteger("I", 0), 42);
    EXPECT_EQ(bag.ReadInteger("H", 0), 31);
    EXPECT_EQ(bag.ReadInteger("Bad", 7), 0); // stored but not a number: 0, not the default
    EXPECT_EQ(bag.ReadInteger("Absent", 7), 7);
    EXPECT_EQ(bag.ReadCardinal("C", 0), 0xFF0000u);
    EXPECT_EQ(bag.ReadCardinal("Bad", 3), 0u);
    EXPECT_EQ(bag.ReadInteger("Neg", 0), -5);
    EXPECT_EQ(bag.ReadString("Absent", "def"), "def");
}

TEST(Bag, WritesAndSaves)
{
    TTempDir dir;
    TBag bag = BagOn(dir, "[Misc]\r\nOld=1\r\n[Other]\r\nX=1\r\n");
    bag.WriteBool("B", true);
    bag.WriteInteger("I", -3);
    bag.WriteHex("Color", 0xFF);
    // Save(false) keeps the section's existing lines and puts the new items after them, ahead of
    // the next section. WriteHex pads to six digits, so 0xFF becomes $0000FF.
    bag.Save(false);
    EXPECT_EQ(dir.Read("Dovra.ini"), "[Misc]\r\nOld=1\r\nB=1\r\nI=-3\r\nColor=$0000FF\r\n[Other]\r\nX=1\r\n");

    // This bag is not loaded, so it holds one item when it saves. The erased section comes back at
    // the end of the file, after a blank line.
    TBag fresh;
    fresh.IniFile = dir.File("Dovra.ini");
    fresh.IniSect = "Misc";
    fresh.WriteString("Only", "v");
    fresh.Save(true); // erased first: Old and the rest go
    EXPECT_EQ(dir.Read("Dovra.ini"), "[Other]\r\nX=1\r\n\r\n[Misc]\r\nOnly=v\r\n");
}

TEST(Bag, Errors)
{
    struct Case {
        const char* name;
        std::function<void(TBag&)> call;
        const char* message;
    };
    // SaveNoSection uses a bag that is empty as well, so its message also shows that the section
    // name is checked before the item count.
    const Case cases[] = {
        {"ReadEmptyName", [](TBag& b) { b.ReadString("", ""); }, "No item specified"},
        {"WriteEmptyName", [](TBag& b) { b.WriteInteger("", 1); }, "No item specified"},
        {"FontEmptyName", [](TBag& b) { b.ReadFont("", TFontDesc{}); }, "No item specified"},
        {"LoadNoFile", [](TBag& b) { b.IniFile.clear(); b.Load(); }, "No INI file specified"},
        {"SaveNoSection", [](TBag& b) { b.IniSect.clear(); b.Save(false); }, "No INI file section specified"},
        {"SaveEmpty", [](TBag& b) { b.Save(true); }, "No items to write to INI file"},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        TBag bag;
        bag.IniFile = dir.File("x.ini");
        bag.IniSect = "S";
        try {
            c.call(bag);
            // Reached when the call returns without throwing; ADD_FAILURE lets the remaining cases
            // run.
            ADD_FAILURE() << c.name;
        } catch (const EBagError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(Bag, RefusesLineBreaks)
{
    TBag bag;
    // Stored as is, this value would turn into a second item, Evil=1, once written to a line-based
    // file.
    EXPECT_THROW(bag.WriteString("K", "a\r\nEvil=1"), EBagError);
    EXPECT_THROW(bag.WriteString("K", "a\nb"), EBagError);
    // The explicit length of 3 keeps the NUL in the string; built from the literal alone it would
    // end after "a".
    EXPECT_THROW(bag.WriteString("K", std::string("a\0b", 3)), EBagError);
    EXPECT_EQ(bag.Count(), 0);
}

TEST(Bag, Fonts)
{
    TTempDir dir;
    // A font is stored as style,pitch<size>height;$color:name. Good has style 3, which is bold
    // plus italic, pitch 2 and size 12.
    TBag bag = BagOn(dir, "[Display]\r\nGood=3,2<12>-16;$0000FF:Courier New\r\nNoColon=1,0<10>-13;$0\r\n"
                          "Order=1<0,10>-13;$0:A\r\nNothingAfter=1,0<10>-13;$0:\r\nLeadingComma=,0<10>-13;$0:A\r\n"
                          "BadSize=0,0<x>-13;$0:A\r\nEmpty=\r\n",
                     "Display");
    TFontDesc base;
    base.Name = "Base";
    TFontDesc f = bag.ReadFont("Good", base);
    EXPECT_EQ(f.Style, fsBold | fsItalic);
    EXPECT_EQ(f.Pitch, 2);
    EXPECT_EQ(f.Size, 12);
    EXPECT_EQ(f.Height, -16); // from the size
    EXPECT_EQ(f.Color, 0xFFu);
    EXPECT_EQ(f.Name, "Courier New");
    EXPECT_EQ(bag.ReadFont("Empty", base), base);
    EXPECT_EQ(bag.ReadFont("Absent", base), base);
    // A broken structure throws: no colon, "<" ahead of the comma, an empty name, an empty style.
    // A number that cannot be read, as in BadSize, becomes 0 instead.
    for (const char* bad : {"NoColon", "Order", "NothingAfter", "LeadingComma"})
        EXPECT_THROW(bag.ReadFont(bad, base), EBagError) << bad;
    TFontDesc zero = bag.ReadFont("BadSize", base);
    EXPECT_EQ(zero.Size, 0);

    bag.WriteFont("Out", f);
    EXPECT_EQ(bag.ReadString("Out"), "3,2<12>-16;$0000FF:Courier New");
    EXPECT_EQ(bag.ReadFont("Out", base), f);
    TFontDesc longName = base;
    // A name of 150 characters comes back from the round trip cut to 99.
    longName.Name = std::string(150, 'n');
    bag.WriteFont("Long", longName);
    EXPECT_EQ(bag.ReadFont("Long", base).Name.size(), 99u);
}

TEST(Bag, ShortCuts)
{
    TTempDir dir;
    TBag bag = BagOn(dir, "[Main]\r\nNew=Ctrl+N\r\nNone=\r\nOdd=Ctrl+Nothing\r\n", "Main");
    EXPECT_EQ(bag.ReadShortCut("New", 0), TShortCut(scCtrl | 'N'));
    // An empty or unknown shortcut text gives 0, not the default of 5.
    EXPECT_EQ(bag.ReadShortCut("None", 5), 0);
    EXPECT_EQ(bag.ReadShortCut("Odd", 5), 0);
}

TEST(Bag, Placements)
{
    TTempDir dir;
    // The last four of the ten fields are left, top, right and bottom, so the width is 810 - 10 =
    // 800 and the height 620 - 20 = 600. The second field is 3 for maximized and 1 for normal.
    TBag bag = BagOn(dir, "[Metrics]\r\nMax=0,3,-1,-1,-1,-1,10,20,810,620\r\nNormal=0,1,-1,-1,-1,-1,10,20,810,620\r\n"
                          "Nine=0,1,-1,-1,-1,-1,10,20,810\r\nGap=0,1,,-1,-1,-1,10,20,810,620\r\n"
                          "Letter=0,1,-1,-1,-1,x,10,20,810,620\r\n",
                     "Metrics");
    TCreateParams p;
    bag.ReadPlacement("Max", p, true);
    EXPECT_TRUE(p.Maximized);
    EXPECT_EQ(p.X, 10);
    EXPECT_EQ(p.Y, 20);
    EXPECT_EQ(p.Width, 800);
    EXPECT_EQ(p.Height, 600);
    // With false as the last argument the stored maximized state is ignored.
    bag.ReadPlacement("Max", p, false);
    EXPECT_FALSE(p.Maximized);
    // Known values show that p is left alone when the item has nine fields, has an empty field or
    // is absent. A field that is present but not a number throws instead.
    p = TCreateParams{1, 2, 3, 4, true};
    bag.ReadPlacement("Nine", p, true);
    bag.ReadPlacement("Gap", p, true);
    bag.ReadPlacement("Absent", p, true);
    EXPECT_EQ(p.X, 1);
    EXPECT_TRUE(p.Maximized);
    EXPECT_THROW(bag.ReadPlacement("Letter", p, true), EConvertError);

    TWindowPlacement wp;
    wp.Left = 5;
    wp.Top = 6;
    wp.Right = 105;
    wp.Bottom = 206;
    // The rectangle is written as edges, not as a size. Either of the two flags being true is
    // enough to store 3.
    bag.WritePlacement("W", wp, true, false);
    EXPECT_EQ(bag.ReadString("W"), "0,3,-1,-1,-1,-1,5,6,105,206");
    bag.WritePlacement("W", wp, false, false);
    EXPECT_EQ(bag.ReadString("W"), "0,1,-1,-1,-1,-1,5,6,105,206");
    bag.WritePlacement("W", wp, false, true);
    EXPECT_EQ(bag.ReadString("W").substr(0, 3), "0,3");
}

} // namespace
