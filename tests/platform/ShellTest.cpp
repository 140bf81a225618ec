// What may be handed to the desktop's programs, and in what form.
#include "platform/Shell.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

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
        EXPECT_EQ(shell.Calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
            << c.file;
    }
}

} // namespace
