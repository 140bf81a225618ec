#include "platform/Shell.h"

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/NameCheck.h"
#include "platform/TextCodec.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <unistd.h>

namespace {

QString FileNameText(std::string_view path)
{
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

bool HaveDesktop()
{
    // The desktop services need the GUI application's platform plugin.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

class TDesktopShell : public IShell {
public:
    bool OpenUrl(std::string_view url) override
    {
        if (!HaveDesktop())
            return false;
        QUrl u(BytesToText(url), QUrl::StrictMode);
        return u.isValid() && QDesktopServices::openUrl(u);
    }
    bool OpenFile(std::string_view path) override
    {
        if (!HaveDesktop())
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(FileNameText(path)));
    }
    bool StartProgram(std::string_view program, const std::vector<std::string>& args) override
    {
        QStringList list;
        for (const auto& a : args)
            list << FileNameText(a);
        return QProcess::startDetached(FileNameText(program), list);
    }
};

TDesktopShell desktopShell;
IShell* current = &desktopShell;

bool IsUrlSchemeAllowed(std::string_view text)
{
    static constexpr std::string_view kSchemes[] = {"http", "https", "ftp", "news", "nntp", "mailto"};
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    std::string_view scheme = text.substr(0, colon);
    for (auto s : kSchemes)
        if (SameTextAscii(scheme, s))
            return text.size() > colon + 1;
    return false;
}

} // namespace

IShell& Shell()
{
    return *current;
}

void SetShell(IShell* shell)
{
    current = shell ? shell : &desktopShell;
}

bool ShellOpen(std::string_view fileName, std::string_view parameters)
{
    if (fileName.empty() || HasControlChar(fileName) || HasControlChar(parameters))
        return false;
    std::string path(fileName);
    if (!parameters.empty()) {
        // Only a program that is there, with the parameters as one argument.
        if (!FileExists(path) || ::access(path.c_str(), X_OK) != 0)
            return false;
        return Shell().StartProgram(path, {std::string(parameters)});
    }
    if (fileName.find(' ') == std::string_view::npos && IsUrlSchemeAllowed(fileName))
        return Shell().OpenUrl(fileName);
    if (FileExists(path))
        return Shell().OpenFile(path);
    return false;
}
