/*
 * Checks how the viewer finds a link under the caret and decides what may be opened. LinkAt picks
 * the word at a column, trims it and sorts it into a kind, with K::None for text that must not
 * open. LaunchPolicy then judges a saved file by its extension, type and mode, and the last test
 * builds web addresses for an archive search.
 */
#include "articles/ViewerLinks.h"

#include "platform/MimeTypes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using K = TLinkKind;

TEST(ViewerLinks, LinkAtTheCaret)
{
    struct Case {
        const char* line;
        size_t col;
        // Decides what a Message-ID in angle brackets becomes: with true it stays a MessageId with
        // its brackets, with false it turns into a news: address without them.
        bool open;
        TLink want;
    };
    const Case cases[] = {
        {"see (http://example.com/page).",
         8,
         true,
         {K::Url, "http://example.com/page", "http://example.com/page"}},
        {"https://example.com/a?b=c",
         0,
         true,
         {K::Url, "https://example.com/a?b=c", "https://example.com/a?b=c"}},
        {"HTTP://EXAMPLE.COM", 3, true, {K::Url, "HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"}},
        {"go www.example.com, now", 5, true, {K::Url, "http://www.example.com", "www.example.com"}},
        {"ftp.example.org", 1, true, {K::Url, "ftp://ftp.example.org", "ftp.example.org"}},
        {"mail ann@example.com.", 6, true, {K::Url, "mailto:ann@example.com", "ann@example.com"}},
        {"mailto:ann@example.com?attach=/etc/passwd",
         2,
         true,
         {K::Url, "mailto:ann@example.com?attach=/etc/passwd", "mailto:ann@example.com?attach=/etc/passwd"}},
        {"read news:dovra.test today", 6, true, {K::NewsUrl, "news:dovra.test", "news:dovra.test"}},
        {"ref <abc.1@host.example> here",
         6,
         true,
         {K::MessageId, "<abc.1@host.example>", "<abc.1@host.example>"}},
        {"ref <abc.1@host.example> here",
         6,
         false,
         {K::NewsUrl, "news:abc.1@host.example", "<abc.1@host.example>"}},
        // What must never open.
        {"Attachment saved: /bin/sh", 20, true, {K::None, "/bin/sh", "/bin/sh"}},
        {"file:///etc/passwd", 3, true, {K::None, "file:///etc/passwd", "file:///etc/passwd"}},
        {"javascript:alert(1)", 3, true, {K::None, "javascript:alert(1", "javascript:alert(1"}},
        {"/usr/bin/xterm", 3, true, {K::None, "/usr/bin/xterm", "/usr/bin/xterm"}},
        {"ordinary word", 2, true, {K::None, "ordinary", "ordinary"}},
        {"a b", 1, true, {}},
        {"short", 9, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkAt(c.line, c.col, -1, c.open), c.want) << c.line << " @" << c.col;
}

TEST(ViewerLinks, AttachmentLinesCountOnlyWhereTheViewerWroteThem)
{
    // The third argument is the attachment's index, or -1 for a line the viewer did not write. The
    // caret is on the word "Attachment", yet the target is the file name and the text is the whole
    // line.
    EXPECT_EQ(LinkAt("Attachment decoded: notes.txt", 3, 2, true),
              (TLink{K::Attachment, "notes.txt", "Attachment decoded: notes.txt", 2}));
    // The same words with -1 are ordinary text, so an article that merely contains such a line
    // gets no attachment link.
    EXPECT_EQ(LinkAt("Attachment decoded: notes.txt", 3, -1, true).Kind, K::None);
    EXPECT_TRUE(IsNoticeText("attachment saved: x"));
    EXPECT_FALSE(IsNoticeText("an attachment saved: x"));
}

TEST(ViewerLinks, HoverAndTrimming)
{
    EXPECT_TRUE(LooksLikeLink("http://x"));
    EXPECT_TRUE(LooksLikeLink("www.x.org"));
    EXPECT_TRUE(LooksLikeLink("<a@b>"));
    EXPECT_FALSE(LooksLikeLink("/bin/sh"));
    EXPECT_FALSE(LooksLikeLink("word"));
    // Brackets, quotes and commas are stripped from both ends, layer by layer, until "x" is left.
    EXPECT_EQ(TrimLink("(\"<x>\"),"), "x");
    size_t s = 0, e = 0;
    // Column 5 is the "d". The word runs from 4 up to, but not including, 9, and the dot belongs
    // to it.
    WordAt("ab  cd.ef gh", 5, s, e);
    EXPECT_EQ(s, 4u);
    EXPECT_EQ(e, 9u);
}

// Replaces the system's type table, so that the results do not depend on the machine running the
// test.
class FixedTypes : public IMimeTypes {
public:
    std::string ExtensionOf(std::string_view) override { return {}; }
    std::string ContentTypeOf(std::string_view ext) override
    {
        if (ext == ".jpg" || ext == ".png")
            return "image/jpeg";
        if (ext == ".pdf")
            return "application/pdf";
        if (ext == ".sh")
            return "application/x-shellscript";
        // An empty type means unknown. ".txt" therefore opens only through the list given to
        // LaunchPolicy, and ".xyz", which is in neither, leads to Ask.
        return {};
    }
};

TEST(ViewerLinks, LaunchPolicy)
{
    FixedTypes types;
    SetMimeTypes(&types);
    TTempDir dir;
    struct Case {
        const char* name;
        bool executable;
        TLaunch want;
    };
    // A PDF opens by its type though the list lacks it. Scripts and programs warn, and so do
    // "letter.doc" and "tool.py", whose types are unknown here. The executable bit outweighs a
    // harmless extension, as "photo2.jpg" shows.
    const Case cases[] = {
        {"photo.jpg", false, TLaunch::Open}, {"paper.pdf", false, TLaunch::Open},
        {"notes.txt", false, TLaunch::Open}, {"data.xyz", false, TLaunch::Ask},
        {"README", false, TLaunch::Ask},     {"run.sh", false, TLaunch::Warn},
        {"setup.exe", false, TLaunch::Warn}, {"app.desktop", false, TLaunch::Warn},
        {"tool.py", false, TLaunch::Warn},   {"letter.doc", false, TLaunch::Warn},
        {"photo2.jpg", true, TLaunch::Warn}, {"prog", true, TLaunch::Warn},
    };
    for (const Case& c : cases) {
        std::string path = dir.File(c.name);
        std::ofstream(path) << "x";
        ::chmod(path.c_str(), c.executable ? 0755 : 0644);
        EXPECT_EQ(LaunchPolicy(path, ".TXT|.JPG|.GIF"), c.want) << c.name;
    }
    // A listed extension is not enough: the file itself has to exist to be judged.
    EXPECT_EQ(LaunchPolicy(dir.File("missing.jpg"), ".JPG"), TLaunch::Warn);
    std::string link = dir.File("link.jpg");
    ::symlink("/bin/sh", link.c_str());
    EXPECT_EQ(LaunchPolicy(link, ".JPG"), TLaunch::Warn) << "a link is not followed";
    // The table is a local object, so the pointer to it has to be withdrawn before the test ends.
    SetMimeTypes(nullptr);
}

TEST(ViewerLinks, ArchiveSearchUrl)
{
    // Only %m is replaced, and the rest of the template stays as it is. Reserved characters in the
    // ID are escaped in lower-case hex, so "<" becomes %3c and "%" becomes %25.
    EXPECT_EQ(ArchiveSearchUrl("https://a.example/s?q=%m&x", "<a b+c/d?e%\"@h>"),
              "https://a.example/s?q=%3ca%20b%2bc%2fd%3fe%25%22%40h%3e&x");
    // Without %m there is no place for the ID, and the result is empty, as it is for schemes other
    // than web ones.
    EXPECT_EQ(ArchiveSearchUrl("https://a.example/nothing", "<a@b>"), "");
    EXPECT_EQ(ArchiveSearchUrl("file:///tmp/%m", "<a@b>"), "");
    EXPECT_EQ(ArchiveSearchUrl("javascript:%m", "<a@b>"), "");
    EXPECT_EQ(MailLinkOf("news:ann@example.com"), "mailto:ann@example.com");
}

} // namespace
