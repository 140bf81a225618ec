#include "platform/Shell.h"

#include "platform/TextCodec.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>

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

} // namespace

IShell& Shell()
{
    return *current;
}

void SetShell(IShell* shell)
{
    current = shell ? shell : &desktopShell;
}
