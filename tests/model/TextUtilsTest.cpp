/*
 * Runs tables of input and expected output through the text helpers, without a fixture or state
 * shared between tests. The readers take a cursor by reference and move it on, so their tests
 * check where the cursor stops as well as what is returned. The remaining tests cover file names,
 * extension lists, subject prefixes, shortcuts and the order in which owned objects are freed.
 */
#include "model/TextUtils.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using Reader = std::string_view (*)(TCursor&);

// Makes a fixed number of calls instead of stopping at an empty result, because an empty line and
// the end of the text both read as "". The caller passes the length of its expected list, so extra
// "" entries there test reading past the end.
std::vector<std::string> ReadAll(std::string_view text, Reader reader, int calls)
{
    TCursor c(text);
    std::vector<std::string> out;
    for (int i = 0; i < calls; ++i)
        out.emplace_back(reader(c));
    return out;
}

using Words = std::vector<std::string>;

TEST(TextUtils, LineAndWordReaders)
{
    struct Case {
        const char* name;
        std::string text;
        Reader reader;
        Words expected;
    };
    // NextLine takes CR LF as one line end, but LF CR as two. NextWord ends a word at one
    // separator and then passes over further blanks, but not over a TAB: "one \ttwo" gives an
    // empty word in the middle, and "one\t two" does not. NextWordSkipWhite first drops any white
    // space ahead of the word.
    const Case cases[] = {
        {"lines: CR LF, LF, empty line, then the end", "x\r\ny\n\nz", NextLine, {"x", "y", "", "z", "", ""}},
        {"lines: CR alone ends one", "a\rb", NextLine, {"a", "b", ""}},
        {"lines: LF CR leaves an empty line", "a\n\rb", NextLine, {"a", "", "b"}},
        {"lines: a NUL is data", std::string("a\0b\nc", 5), NextLine, {std::string("a\0b", 3), "c"}},
        {"words: three blanks", "one   two", NextWord, {"one", "two", ""}},
        {"words: TAB then blank", "one\t two", NextWord, {"one", "two"}},
        {"words: blank then TAB", "one \ttwo", NextWord, {"one", "", "two"}},
        {"words: CR LF is two separators", "a\r\nb", NextWord, {"a", "", "b"}},
        {"skip-white words", "  \t\r\n one \t two", NextWordSkipWhite, {"one", "two", ""}},
        {"skip-white steps past one separator only", "a  b", NextWordSkipWhite, {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAll(c.text, c.reader, int(c.expected.size())), c.expected) << c.name;
}

TEST(TextUtils, ReadersStopAtTheEnd)
{
    TCursor c(std::string_view("ab"));
    EXPECT_EQ(NextWord(c), "ab");
    EXPECT_TRUE(c.AtEnd());
    EXPECT_EQ(NextLine(c), "");
    EXPECT_EQ(NextToken(c, TCharSet(",")), "");
    EXPECT_TRUE(c.AtEnd());
    TCursor empty;
    EXPECT_EQ(NextLine(empty), "");
    EXPECT_TRUE(empty.AtEnd());
}

TEST(TextUtils, NextInt)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
        const char* rest; // where the cursor stays
    };
    // A blank after the number is consumed with it, while other text stays. Failure does not put
    // the cursor back: "- 12" and the values out of range are used up entirely, and "x" is left
    // because nothing in it could start a number.
    const Case cases[] = {
        {"-12 x", true, -12, "x"},
        {"+7", true, 7, ""},
        {"42abc", true, 42, "abc"},
        {"- 12", false, 0, ""},
        {"x", false, 0, "x"},
        {"", false, 0, ""},
        {"-", false, 0, ""},
        {"2147483647", true, 2147483647, ""},
        {"-2147483648", true, INT32_MIN, ""},
        {"2147483648", false, 0, ""},
        {"99999999999999999999", false, 0, ""},
    };
    for (const auto& c : cases) {
        TCursor a{std::string_view(c.text)};
        // The copy is made before the first read moves the cursor, so both functions start at the
        // same place.
        TCursor b = a;
        int32_t v = 0;
        EXPECT_EQ(TryNextInt(a, v), c.ok) << c.text;
        EXPECT_EQ(a.Rest(), c.rest) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(NextInt(b), c.value) << c.text;
        } else {
            EXPECT_THROW(NextInt(b), EConvertError) << c.text;
        }
    }
}

TEST(TextUtils, NextToken)
{
    TCursor c{std::string_view("a,b\r\n")};
    TCharSet comma(",");
    EXPECT_EQ(NextToken(c, comma), "a");
    EXPECT_EQ(NextToken(c, comma), "b");
    // A line end also closes a token, one character at a time: reading "b" took the CR, and the LF
    // left over gives an empty token on the next call.
    EXPECT_EQ(c.Rest(), "\n");
    EXPECT_EQ(NextToken(c, comma), "");
    EXPECT_TRUE(c.AtEnd());
    EXPECT_EQ(NextToken(c, comma), "");

    // Blanks between a separator and its token are dropped, so the value is "v" and not "  v".
    TCursor d{std::string_view("k=  v;w")};
    EXPECT_EQ(NextToken(d, TCharSet("=;")), "k");
    EXPECT_EQ(NextToken(d, TCharSet("=;")), "v");
    EXPECT_EQ(NextToken(d, TCharSet("=;")), "w");
}

TEST(TextUtils, FileNamesAndPaths)
{
    struct Case {
        std::string name, safe;
    };
    // Reserved characters become "-" and control characters "_", one for one, so the length is
    // kept. Names that are empty or mean a directory are replaced altogether, and bytes above
    // ASCII pass through.
    const Case cases[] = {
        {"a:b/c?.txt", "a-b-c-.txt"},
        {"\"x\"*<y>|z\\", "-x---y--z-"},
        {std::string("nul\0and\x01", 8), "nul_and_"},
        {"", "untitled"},
        {".", "untitled"},
        {"..", "untitled"},
        {"caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeFileNameSafe(c.name), c.safe) << c.name;
    EXPECT_LE(MakeFileNameSafe(std::string(5000, 'n') + ".jpg").size(), 255u);
    // The long name is cut in its stem and keeps its extension: 196 letters plus ".jpg" make 200,
    // so ten characters remain from position 190.
    EXPECT_EQ(MakeFileNameSafe(std::string(5000, 'n') + ".jpg").substr(190), std::string(6, 'n') + ".jpg");

    // An empty path has to stay empty, since adding a slash would turn it into the root directory.
    EXPECT_EQ(IncludeBackslash(""), "");
    EXPECT_EQ(IncludeBackslash("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeBackslash("/tmp/"), "/tmp/");
}

TEST(TextUtils, ExtInListComparesWholeExtensions)
{
    struct Case {
        const char* file;
        const char* list;
        bool in;
    };
    // Part of an extension does not count, in either direction: ".jpeg" and ".JP" both miss
    // ".JPG". A dot in a directory name is no extension, and blanks around list entries are
    // ignored.
    const Case cases[] = {
        {"picture.jpg", ".JPG|.GIF", true},
        {"PICTURE.Gif", ".JPG|.GIF", true},
        {"picture.jpeg", ".JPG|.GIF", false},
        {"picture.JP", ".JPG|.GIF", false},
        {"x.J", ".JPG", false},
        {"noext", ".JPG|.GIF", false},
        {"dir.d/noext", ".D", false},
        {"a.txt", " .TXT | .JPG ", true},
        {"a.txt", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtInList(c.file, c.list), c.in) << c.file << " in " << c.list;
}

TEST(TextUtils, StripRe)
{
    struct Case {
        const char* subject;
        bool hadRe;
        const char* rest;
    };
    // One prefix is removed per call, together with the blanks and control characters behind it. A
    // bare "Re:" is kept, because removing it would leave an empty subject.
    const Case cases[] = {
        {"RE: hello", true, "hello"},
        {"re:\t\x01 x", true, "x"},
        {"Re:", false, "Re:"},
        {"Re: Re: x", true, "Re: x"},
        {"Rex: y", false, "Rex: y"},
        {"Re:y", true, "y"},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so the test fails if StripRe leaves the
        // flag unwritten.
        bool had = !c.hadRe;
        EXPECT_EQ(StripRe(c.subject, had), c.rest) << c.subject;
        EXPECT_EQ(had, c.hadRe) << c.subject;
    }
}

TEST(TextUtils, PlainShortcuts)
{
    struct Case {
        TShortCut shortCut;
        bool plain;
    };
    // Shift leaves a key plain, while Ctrl or Alt does not. The numbers sit at the edges of what
    // is accepted: 111 is plain and 112 is not, 37 is plain and 36 is not.
    const Case cases[] = {
        {'A', true},           {TShortCut('A' | scShift), true}, {TShortCut('A' | scCtrl), false},
        {TShortCut('5' | scAlt), false}, {8, true},              {37, true},
        {46, true},            {96, true},                       {111, true},
        {186, true},           {222, true},                      {112, false}, // F1
        {13, false},           {27, false},                      {9, false},
        {32, false},           {45, false},                      {36, false},
        {33, false},           {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainShortCut(c.shortCut), c.plain) << c.shortCut;
    // Plain entries are set to 0 in place and not erased, so the other shortcuts keep their
    // positions.
    std::vector<TShortCut> list = {'N', TShortCut('N' | scCtrl), 113, TShortCut(40 | scShift)};
    StripPlainShortcuts(list);
    EXPECT_EQ(list, (std::vector<TShortCut>{0, TShortCut('N' | scCtrl), 113, 0}));
}

TEST(TextUtils, ObjectListsFreeFromTheLast)
{
    std::vector<int> freed;
    struct TObj {
        std::vector<int>* Log;
        int Id;
        ~TObj() { Log->push_back(Id); }
    };
    std::vector<std::unique_ptr<TObj>> list;
    for (int i = 1; i <= 3; ++i)
        list.push_back(std::make_unique<TObj>(TObj{&freed, i}));
    freed.clear(); // the temporaries
    ClearObjectList(&list);
    EXPECT_EQ(freed, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(list.empty());
    // A null list is accepted. The type has to be spelled out because nullptr gives the compiler
    // nothing to deduce it from.
    ClearObjectList<TObj>(nullptr);

    auto strings = std::make_unique<TStringObjects<TObj>>();
    strings->emplace_back("a", std::make_unique<TObj>(TObj{&freed, 1}));
    strings->emplace_back("b", std::make_unique<TObj>(TObj{&freed, 2}));
    freed.clear();
    // This takes the owning pointer itself and leaves it null, where ClearObjectList keeps the
    // emptied list.
    FreeStringObjects(strings);
    EXPECT_EQ(freed, (std::vector<int>{2, 1}));
    EXPECT_EQ(strings, nullptr);
}

TEST(TextUtils, KeyStateWithoutAGuiApplication)
{
    EXPECT_FALSE(CtrlDown());
    EXPECT_FALSE(ShiftDown());
    PressKey('A', 30); // nothing to send to, and no crash
}

} // namespace
