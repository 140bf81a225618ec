#pragma once
// Handing links and files to the desktop's own programs. Nothing here builds
// a command line: links and files go to the desktop services, and a program
// is started directly with its argument list.
#include <string>
#include <string_view>
#include <vector>

class IShell {
public:
    virtual ~IShell() = default;
    // A link (the caller has checked its scheme); false when nothing took it.
    virtual bool OpenUrl(std::string_view url) = 0;
    // A local file, opened with the program the desktop associates with it.
    virtual bool OpenFile(std::string_view path) = 0;
    // A program started on its own, with these arguments and no shell.
    virtual bool StartProgram(std::string_view program, const std::vector<std::string>& args) = 0;
};

// The current implementation: the desktop services of a running GUI
// application (without one, links and files are refused).
IShell& Shell();
// Installs an implementation (not owned); nullptr goes back to the desktop one.
void SetShell(IShell* shell);

// Opens a http, https, ftp, news, nntp or mailto link, or an existing file,
// with the desktop's programs. With parameters, fileName must be an existing
// program, which is started with the parameters as its one argument. Anything
// else is refused; false when nothing was opened. A mailto link loses its
// attachment fields, so a link cannot make the mail program attach a local
// file.
bool ShellOpen(std::string_view fileName, std::string_view parameters = {});
