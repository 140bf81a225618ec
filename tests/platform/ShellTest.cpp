// What may be handed to the desktop's programs, and in what form.
#include "platform/Shell.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Records what would have been handed to the desktop. It installs itself when built and takes
// itself out when destroyed, so only one may live at a time, and a new one for each case starts
// with an empty list.
class TFakeShell : public IShell {
public:
    TFakeShell() { SetShell(this); }
    ~TFakeShell() override { SetShell(nullptr); }
    bool OpenUrl(std::string_view url) override
    {
        Calls.push_back("url " + std::string(url));
        return true;
    }
    bool OpenFile(std::string_view path) override
    {
        Calls.push_back("file " + std::string(path));
        return true;
    }
    bool StartProgram(std::string_view program, const std::vector<std::string>& args) override
    {
        // The brackets show where each argument begins and ends, so "a; rm -rf ~" is seen to
        // arrive as one argument and not as words for a command line.
        std::string c = "run " + std::string(program);
        for (const auto& a : args)
            c += " [" + a + "]";
        Calls.push_back(c);
        return true;
    }
    std::vector<std::string> Calls;
};

TEST(Shell, ShellOpenOpensOnlyLinksAndExistingFiles)
{
    TTempDir dir;
    dir.Write("doc.txt", "x");
    dir.Write("editor", "#!/bin/sh\n");
    ::chmod(dir.File("editor").c_str(), 0755);
    const std::string doc = dir.File("doc.txt"), editor = dir.File("editor");
    struct Case {
        std::string file, params;
        std::string call; // empty: refused
    };
    // Without parameters the text must be a link of an accepted scheme with no blank or line break
    // in it, or an existing file that is not a folder. With parameters it must be a program: the
    // editor has mode 0755 and runs, the document is refused, and so is the bare name "sh".
    const Case cases[] = {
        {"http://example.com/a?b=c", "", "url http://example.com/a?b=c"},
        {"HTTPS://example.com/", "", "url HTTPS://example.com/"},
        {"ftp://host/f", "", "url ftp://host/f"},
        {"news:comp.lang.c", "", "url news:comp.lang.c"},
        {"nntp://host/group", "", "url nntp://host/group"},
        {"mailto:a@b.c", "", "url mailto:a@b.c"},
        {"file:///etc/passwd", "", ""},
        {"javascript:alert(1)", "", ""},
        {"http://a b", "", ""},
        {"http://a\nb", "", ""},
        {"http:", "", ""},
        {"rm -rf ~", "", ""},
        {doc, "", "file " + doc},
        {dir.File("missing.txt"), "", ""},
        {dir.Path(), "", ""},
        {editor, doc, "run " + editor + " [" + doc + "]"},
        {editor, "a; rm -rf ~", "run " + editor + " [a; rm -rf ~]"},
        {doc, doc, ""}, // not a program
        {"sh", "-c", ""},
    };
    for (const auto& c : cases) {
        TFakeShell shell;
        bool opened = ShellOpen(c.file, c.params);
        EXPECT_EQ(opened, !c.call.empty()) << c.file;
        // A refusal must leave the list empty, so a call that returns false after reaching the
        // desktop fails here too.
        EXPECT_EQ(shell.Calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
            << c.file;
    }
}

// A link must not make the mail program attach a local file, however the
// field is spelt or escaped; the other fields reach it as they were.
TEST(Shell, MailtoLinksLoseTheirAttachmentFields)
{
    struct Case {
        const char* link;
        const char* opened;
    };
    // Field names are compared after repeated unescaping: %2561ttach becomes %61ttach and then
    // attach. The decoded form only serves the check, so cc=%41 goes out unchanged. A semicolon or
    // a second question mark also starts a field, and an escaped "&attach=" inside the body
    // removes that whole body field. The word in an ordinary value does no harm, and http links
    // are left alone.
    const Case cases[] = {
        {"mailto:a@b.c?subject=Hi&attach=/etc/passwd", "mailto:a@b.c?subject=Hi"},
        {"mailto:a@b.c?attachment=~/.ssh/id_rsa&body=x", "mailto:a@b.c?body=x"},
        {"MAILTO:a@b.c?ATTACH=%2Fetc%2Fpasswd", "MAILTO:a@b.c"},
        {"mailto:a@b.c?%61ttach=/x", "mailto:a@b.c"},
        {"mailto:a@b.c?%2561ttach=/x", "mailto:a@b.c"},
        {"mailto:a@b.c?%252561tt%2561ch=/x&cc=%41", "mailto:a@b.c?cc=%41"},
        {"mailto:a@b.c?X-Attachment=/x;subject=s", "mailto:a@b.c?subject=s"},
        {"mailto:a@b.c?subject=x?attach=/y", "mailto:a@b.c?subject=x"},
        {"mailto:a@b.c?body=x%26attach%3D/y&cc=d@e.f", "mailto:a@b.c?cc=d@e.f"},
        {"mailto:a@b.c?attach", "mailto:a@b.c"},
        {"mailto:?attach=/x&to=a@b.c", "mailto:?to=a@b.c"},
        {"mailto:a@b.c?subject=attach%20this&body=see%20the%20attachment",
         "mailto:a@b.c?subject=attach%20this&body=see%20the%20attachment"},
        {"mailto:a@b.c?cc=d@e.f;bcc=g@h.i&&body=x", "mailto:a@b.c?cc=d@e.f;bcc=g@h.i&body=x"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"http://h/?attach=x", "http://h/?attach=x"},
    };
    for (const auto& c : cases) {
        TFakeShell shell;
        EXPECT_TRUE(ShellOpen(c.link)) << c.link;
        // The whole link is compared, which also pins the separators: no question mark is left
        // when the last field goes, and the empty field in "&&" disappears.
        EXPECT_EQ(shell.Calls, std::vector<std::string>{std::string("url ") + c.opened}) << c.link;
    }
}

} // namespace
