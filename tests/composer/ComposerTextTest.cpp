/*
 * Checks the text functions behind the composer and the model of the group picker, without a
 * window or a server. Most tests walk a table: each row gives the input and the exact output, and
 * the row's name or text is printed on a failure. The text functions take their settings, such as
 * the width, as arguments, so rows do not depend on each other. Only the signature test touches
 * the disk, in a temporary directory. Line ends matter throughout: input may have CR LF or LF,
 * while the expected text has LF.
 */
#include "composer/ComposerText.h"
#include "composer/GrpPicker.h"
#include "model/Perlre.h"
#include "net/Codec.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(ComposerText, QuotingTable)
{
    TPerlre sig(true, 0);
    sig.Compile("^\\-\\-\\s$");
    struct Case {
        const char* name;
        std::string body;
        bool noSelection, supersede;
        std::string quote;
        bool longLine;
    };
    // 75 characters, which the quote mark brings to 76 columns. That equals the wrap column passed
    // below, and the table expects it to count as long already.
    const std::string w76(75, 'x');
    // Text starts after the first empty line, so input without one yields nothing. A TAB becomes
    // five spaces wherever it stands, not a jump to a tab stop. The NUL row passes explicit
    // lengths, 10 and 7, because a string built from the bare literal would end at the NUL.
    const Case cases[] = {
        {"plain lines", "H: v\r\n\r\nline one\r\n\r\n>old\r\nend", true, false, ">line one\n>\n>>old\n>end", false},
        {"LF article", "H: v\n\nA\nB\n", true, false, ">A\n>B\n", false},
        {"no header block", "\r\n\r\nA\r\n", true, false, ">A\n", false},
        {"nothing without the empty line", "only text", true, false, "", false},
        {"signature stops the whole article", "\r\n\r\ntext\r\n-- \r\nsig\r\n", true, false, ">text\n", false},
        {"a selection is quoted to its end", "\r\n\r\ntext\r\n-- \r\nsig\r\n", false, false, ">text\n>-- \n>sig\n",
         false},
        {"supersede copies without prefix", "\r\n\r\na\r\nb", true, true, "a\nb", false},
        {"TAB widened", "\r\n\r\na\tb\r\n", true, false, ">a     b\n", false},
        {"line of WrapColumn columns is long", "\r\n\r\n" + w76 + "\r\n", true, false, ">" + w76 + "\n", true},
        {"NUL is text", std::string("\r\n\r\na\0b\r\nc", 10), true, false, std::string(">a\0b\n>c", 7), false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that forgets to set it fails the
        // row.
        bool longLine = !c.longLine;
        EXPECT_EQ(QuoteArticleText(c.body, c.noSelection, c.supersede, 76, &sig, longLine), c.quote) << c.name;
        EXPECT_EQ(longLine, c.longLine) << c.name;
    }
}

TEST(ComposerText, RewrapTable)
{
    struct Case {
        const char* name;
        std::string in;
        int width;
        bool join;
        std::string out;
    };
    // With width 16, "> aaa bbb ccc" has 13 columns and " ddd" would make 17, so ddd moves down,
    // takes the prefix and is joined by eee. With width 12, "> ccc ddd eee" would have 13, so eee
    // stays on its own line. A word without spaces is cut at one more than the width: 12 letters
    // at width 5 give two pieces of 6.
    const Case cases[] = {
        // A last line that is not empty gets no line break; an empty one keeps it.
        {"fitting lines stay", "> short\n> lines\n", 20, false, "> short\n> lines"},
        {"ending in an empty line", "> a\n\n", 20, false, "> a\n\n"},
        {"long line carries into the next", "> aaa bbb ccc ddd\n> eee\n", 16, false, "> aaa bbb ccc\n> ddd eee"},
        {"no room left starts a new line", "> aaa bbb ccc ddd\n> eee\n", 12, false, "> aaa bbb\n> ccc ddd \n> eee"},
        {"join makes a paragraph", "> a b\n> c d\n\n> e\n", 20, true, "> a b c d \n\n> e "},
        {"prefix change ends a paragraph", "> a\n>> b\n", 20, true, "> a \n>> b "},
        {"hard break of a long word", "xxxxxxxxxxxx\n", 5, false, "xxxxxx\nxxxxxx"},
        {"no final break after a last line", "abc", 10, false, "abc"},
        {"characters, not bytes", "\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\n", 6, false,
         "\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9"},
        {"a multi-byte word is cut whole", "\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9\n", 6, false,
         "\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9\xc3\xa9 "},
    };
    for (const Case& c : cases) {
        auto out = RewrapText(c.in, c.width, c.join);
        ASSERT_TRUE(out.has_value()) << c.name;
        EXPECT_EQ(*out, c.out) << c.name;
    }
    // Empty input gives no value at all, which is different from an empty string.
    EXPECT_FALSE(RewrapText("", 70, false).has_value());
}

TEST(ComposerText, RewrapOfAVeryLongLineIsALoop)
{
    // One line of 1,000,000 characters. At width 70 it becomes over 14,000 lines, so code that
    // called itself once for each of them could exhaust the stack.
    std::string in;
    for (int i = 0; i < 200000; ++i)
        in += "word ";
    auto out = RewrapText(in, 70, false);
    ASSERT_TRUE(out.has_value());
    // Breaking may trim a little white space but must not lose words, so the length may drop by
    // fewer than 10 characters.
    EXPECT_GT(out->size(), in.size() - 10);
    for (size_t pos = 0, end; pos < out->size(); pos = end + 1) {
        end = out->find('\n', pos);
        if (end == std::string::npos)
            end = out->size();
        // One more than the width, the same allowance as in the hard break of a long word.
        EXPECT_LE(end - pos, 71u);
    }
}

TEST(ComposerText, DisplayLinesWrapAtTheColumn)
{
    struct Case {
        std::string text;
        int width;
        bool wrap;
        std::vector<std::string> lines;
    };
    // Empty text has no lines, and a final line break opens no further one. The space at a break
    // stays on the upper line, so "one two " fills its 8 columns exactly. A long word is cut at
    // the width itself, 4 here, not one later as in RewrapText.
    const Case cases[] = {
        {"", 10, true, {}},
        {"a\n", 10, true, {"a"}},
        {"a\n\nb", 10, true, {"a", "", "b"}},
        {"one two three", 8, true, {"one two ", "three"}},
        {"one two three", 8, false, {"one two three"}},
        {"abcdefghij", 4, true, {"abcd", "efgh", "ij"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayLines(c.text, c.width, c.wrap), c.lines) << c.text;
}

TEST(ComposerText, PostedAndMailedLine)
{
    // The text starts with two line breaks of its own. Adding the mark puts two more after it, and
    // removing it must take just those two away. The return value tells whether the text changed,
    // so repeating a call gives false.
    std::string t = "\n\nbody\n";
    EXPECT_TRUE(ApplyPostedAndMailed(t, true));
    EXPECT_EQ(t, "[posted and mailed]\n\n\n\nbody\n");
    EXPECT_FALSE(ApplyPostedAndMailed(t, true));
    EXPECT_TRUE(ApplyPostedAndMailed(t, false));
    EXPECT_EQ(t, "\n\nbody\n");
    EXPECT_FALSE(ApplyPostedAndMailed(t, false));
}

TEST(ComposerText, SignatureFiles)
{
    TTempDir dir;
    std::string twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += "l" + std::to_string(i) + "\r\n";
    struct Case {
        const char* name;
        std::string file;
        std::string text;
    };
    // An empty line goes before the delimiter unless the file's first line is blank. A file that
    // brings its own "--" gets no second delimiter, and that line becomes "-- " with the space. Of
    // the twenty lines, l1 to l11 are kept.
    const Case cases[] = {
        {"CR LF lines, delimiter added", "Ann\r\nweb\r\n", "body\n\n-- \nAnn\nweb\n"},
        {"LF lines", "Ann\nweb\n", "body\n\n-- \nAnn\nweb\n"},
        {"own delimiter --", "--\nAnn\n", "body\n\n-- \nAnn\n"},
        {"blank first line adds no empty line", " \nAnn\n", "body\n-- \n \nAnn\n"},
        {"eleven lines at most", twenty, [] {
             std::string s = "body\n\n-- \n";
             for (int i = 1; i <= 11; ++i)
                 s += "l" + std::to_string(i) + "\n";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        dir.Write("sig.txt", c.file);
        std::string text = "body\n";
        EXPECT_TRUE(AppendSignature(text, dir.File("sig.txt"))) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_TRUE(RemoveSignature(text)) << c.name;
    }
    std::string text = "body\n";
    // A file that cannot be read leaves the text as it was.
    EXPECT_FALSE(AppendSignature(text, dir.File("missing.txt")));
    EXPECT_EQ(text, "body\n");
    // A relative name is looked up under the given directory; an absolute path ignores it.
    EXPECT_EQ(SignaturePath("sig.txt", "/data/"), "/data/sig.txt");
    EXPECT_EQ(SignaturePath("/a/sig.txt", "/data/"), "/a/sig.txt");
}

TEST(ComposerText, Rot13IsItsOwnInverse)
{
    EXPECT_EQ(Rot13("Hello, World 123"), "Uryyb, Jbeyq 123");
    EXPECT_EQ(Rot13(Rot13("abcXYZ")), "abcXYZ");
}

TEST(ComposerText, GroupListsAndPrefixes)
{
    // Blanks are trimmed, empty entries dropped and duplicates found regardless of case. The first
    // spelling and the first position win, so C.D adds nothing after c.d.
    EXPECT_EQ(MergeGroupLists(" a.b , c.d", "C.D,e.f, ,a.b"), "a.b,c.d,e.f");
    EXPECT_EQ(PrefixLines("a\nb", ">"), ">a\n>b");
    EXPECT_EQ(QuotePrefix(">> | text"), ">> | ");
    // The prefix is cut at 32 characters, so a line of 40 quote marks does not hand all of them
    // on.
    EXPECT_EQ(QuotePrefix(std::string(40, '>')).size(), 32u);
}

TEST(GrpPicker, Table)
{
    struct Case {
        const char* name;
        std::string offered, result;
        bool followup;
        std::vector<bool> ticks; // after set-up, changed to this when not empty
        std::string answer;
        std::vector<std::string> rows;
    };
    // An empty answer stands for no change: ticking every group says no more than the group list
    // does. For a follow-up, the third tick of four is dropped, and a group in the result that was
    // not offered gets a row of its own.
    const Case cases[] = {
        {"first group ticked by default", "a,b,c,d", "", true, {}, "a", {"a", "b", "c", "d"}},
        {"at most two follow-up groups", "a,b,c,d", "", true, {true, true, true, false}, "a,b", {}},
        {"all taken gives nothing", "a,b", "", true, {true, true}, "", {}},
        {"a foreign follow-up group is a row", "a,b", "x", true, {}, "x", {"a", "b", "x"}},
        {"newsgroups all ticked keep the list", "a,b,c", "a,b,c", false, {}, "", {}},
        {"newsgroups one unticked", "a,b,c", "a,b,c", false, {true, false, true}, "a,c", {}},
    };
    for (const Case& c : cases) {
        TGrpPickerModel m;
        m.SetUp(c.offered, c.result, c.followup);
        if (!c.rows.empty()) {
            // An empty rows list in the table skips this check. The sizes must agree first,
            // because the loop indexes both lists.
            ASSERT_EQ(m.Rows.size(), c.rows.size()) << c.name;
            for (size_t i = 0; i < c.rows.size(); ++i)
                EXPECT_EQ(m.Rows[i].Group, c.rows[i]) << c.name;
        }
        for (size_t i = 0; i < c.ticks.size(); ++i)
            m.Rows[i].Checked = c.ticks[i];
        m.Okay();
        EXPECT_EQ(m.Result, c.answer) << c.name;
    }
    TGrpPickerModel m;
    m.SetUp("a,b", "", true);
    // Sets the result directly, without Okay. ClearAll followed by Okay must then remove it, so
    // "poster" does not survive as a leftover choice.
    m.FollowupToPoster();
    EXPECT_EQ(m.Result, "poster");
    m.ClearAll();
    m.Okay();
    EXPECT_EQ(m.Result, "");
}
