/*
 * Checks the actions behind the article viewer's commands: saving the raw text, saving an
 * attachment, and adding a poster to the plonk file. The routines work on real files in a
 * temporary directory and report failure by returning false. Both ways of saving refuse a target
 * that is a symbolic link.
 */
#include "articles/ViewerActions.h"

#include "articles/ArticleView.h"
#include "model/Article.h"
#include "net/Mime.h"
#include "scoring/Plonker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(ViewerActions, SaveAsAppendsTheWholeRawText)
{
    // ".txt" is added only if the last path component has no extension; the dot in the directory
    // "a.b" does not count.
    EXPECT_EQ(SaveAsFileName("/tmp/Subject"), "/tmp/Subject.txt");
    EXPECT_EQ(SaveAsFileName("/tmp/a.b/c"), "/tmp/a.b/c.txt");
    EXPECT_EQ(SaveAsFileName("/tmp/x.eml"), "/tmp/x.eml");

    TTempDir dir;
    // The limit of 8 is far below the length of the text, so it spills and the append has to bring
    // back all of it.
    TCappedText raw(8);
    std::string text = std::string("Subject: s\r\n\r\nbody\r\n") + '\0';
    raw.WriteBuffer(text);
    ASSERT_TRUE(raw.Spilled());
    dir.Write("old.txt", "before\r\n");
    std::string error;
    ASSERT_TRUE(AppendRawText(raw, dir.File("old.txt"), error)) << error;
    EXPECT_EQ(dir.Read("old.txt"), "before\r\nSubject: s\r\n\r\nbody\r\n") << "appended, without the NUL";
    ASSERT_TRUE(AppendRawText(raw, dir.File("new.txt"), error)) << error;
    EXPECT_EQ(dir.Read("new.txt"), "Subject: s\r\n\r\nbody\r\n");
    ASSERT_EQ(::symlink(dir.File("old.txt").c_str(), dir.File("link.txt").c_str()), 0);
    EXPECT_FALSE(AppendRawText(raw, dir.File("link.txt"), error)) << "a link is not followed";
}

TEST(ViewerActions, SaveAttachmentNamesTheSavedFile)
{
    TTempDir dir;
    TMime mime(false);
    mime.Parts.push_back({"notes.txt", std::make_unique<TMemoryStream>()});
    mime.Parts[0].Stream->WriteBuffer(std::string_view("decoded"));
    std::string error;
    ASSERT_TRUE(SaveAttachment(mime, 0, dir.File("saved.txt"), error)) << error;
    EXPECT_EQ(dir.Read("saved.txt"), "decoded");
    EXPECT_EQ(mime.Parts[0].Name, dir.File("saved.txt"));
    // There is one part, so index 1 is out of range and the call fails.
    EXPECT_FALSE(SaveAttachment(mime, 1, dir.File("x"), error));
    ASSERT_EQ(::symlink("/etc/passwd", dir.File("evil").c_str()), 0);
    EXPECT_FALSE(SaveAttachment(mime, 0, dir.File("evil"), error)) << "a link is not followed";
}

TEST(ViewerActions, KillPoster)
{
    TTempDir dir;
    TPlonker plonker(dir.File("plonker.ini"));
    TArticle a;
    a.SetFromName("Spam Er");
    a.SetFromAddress("spam@example.com");
    EXPECT_EQ(KillPosterTitle(a), "Kill Spam Er:spam@example.com");
    EXPECT_EQ(KillPoster(plonker, a, 100, 45000), "Poster added to plonk file.");
    EXPECT_EQ(KillPoster(plonker, a, 100, 45000), "Poster already plonked.");
    ASSERT_EQ(plonker.Entries().size(), 1u);
    // The expiry is the current day plus the term: 45000 + 100. A term of 0 gives 0 and not the
    // current day.
    EXPECT_EQ(plonker.Entries()[0].Expiry, 45100);
    EXPECT_EQ(KillExpiryDay(0, 45000), 0);
    EXPECT_EQ(PrintQuestion("Hi"), "Ready to print Hi ?");
}

} // namespace
