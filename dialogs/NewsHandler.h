#pragma once
// Making Dovra the desktop's handler of news: and nntp: links: a desktop
// entry in the user's applications folder, made the default through the
// user's MIME associations (xdg-mime, started without a shell). Only our own
// desktop entry is ever replaced.
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kNewsHandlerFile = "dovra-news.desktop";
inline constexpr const char* kNewsSchemes[] = {"x-scheme-handler/news", "x-scheme-handler/nntp"};

// One argument of a desktop entry's Exec key: quoted, with the characters
// the Desktop Entry rules reserve inside quotes escaped, and % doubled.
std::string QuoteExecArgument(std::string_view arg);
// The desktop entry for the program at programPath; the link is handed over
// as the "/url=" switch of the command line.
std::string NewsHandlerEntry(const std::string& programPath);
// $XDG_DATA_HOME/applications/ (default ~/.local/share/applications/).
std::string UserApplicationsDir();

struct TCommand {
    std::string Program;
    std::vector<std::string> Args;
    bool operator==(const TCommand&) const = default;
};
// The association that makes the entry the default for both schemes.
TCommand NewsHandlerAssociation();

// Runs a program with its arguments and no shell; the exit code, or -1 when
// it could not be started or did not end (what it said goes into output).
class IProcessRunner {
public:
    virtual ~IProcessRunner() = default;
    virtual int Run(const TCommand& command, std::string& output) = 0;
};
// QProcess, waiting up to 30 seconds.
IProcessRunner& DefaultProcessRunner();

// Writes the entry and runs the association. Empty on success, else what
// went wrong, for the user.
std::string RegisterNewsHandler(const std::string& programPath, IProcessRunner& runner);
