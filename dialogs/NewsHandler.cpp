/*
 * Makes the program the user's default for news links by writing a desktop entry and then running
 * xdg-mime on it. RegisterNewsHandler goes in a fixed order: check the path, check who owns an
 * existing entry, make the folder, write the file, run the association. Each step returns its own
 * message on failure, so a later step runs only when the earlier ones succeeded. The process
 * runner is passed in, which lets a caller replace the real one.
 */
#include "dialogs/NewsHandler.h"

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace {

// The line that tells our entry from one another program put there.
const char* const kMarker = "X-Dovra-NewsHandler=true";

// A line break in the path would end the Exec line and begin another key. Bytes from 0x80 up pass,
// so UTF-8 paths are accepted.
bool HasControlChars(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// "-p" makes each missing folder on the way.
bool MakePath(const std::string& dir)
{
    return QDir().mkpath(QString::fromUtf8(dir.data(), qsizetype(dir.size())));
}

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

class TQProcessRunner final : public IProcessRunner {
public:
    int Run(const TCommand& command, std::string& output) override
    {
        QProcess p;
        QStringList args;
        for (const auto& a : command.Args)
            args << Q(a);
        // Error text joins the normal output, so the caller's message can quote either.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Q(command.Program), args);
        if (!p.waitForStarted(10000)) {
            output = p.errorString().toStdString();
            return -1;
        }
        if (!p.waitForFinished(30000)) {
            p.kill();
            // Gives the killed process a moment to end before p is destroyed.
            p.waitForFinished(1000);
            output = "did not finish";
            return -1;
        }
        output = p.readAll().trimmed().toStdString();
        // After a crash exitCode() means nothing, so a crash is reported as -1.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

} // namespace

// Works in two passes, first the quoting and then the escaping of the string value. A "$" gains
// one backslash in the first pass and a second in the other, so a$b ends as "a\\$b"; a single
// backslash ends as four.
std::string QuoteExecArgument(std::string_view arg)
{
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The value of a string key escapes its backslashes once more.
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::string NewsHandlerEntry(const std::string& programPath)
{
    std::string mime;
    for (const char* scheme : kNewsSchemes)
        mime += std::string(scheme) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Dovra\n"
           "Comment=Read news: and nntp: links with Dovra\n"
           "Exec=" +
           QuoteExecArgument(programPath) +
           " /url=%u\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" +
           mime + "\n" + kMarker + "\n";
}

std::string UserApplicationsDir()
{
    std::string base;
    // A relative XDG_DATA_HOME counts as unset, as the base directory rules ask.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        base = xdg;
    else
        base = (QDir::homePath() + QStringLiteral("/.local/share")).toStdString();
    if (base.back() != '/')
        base += '/';
    return base + "applications/";
}

TCommand NewsHandlerAssociation()
{
    TCommand c{"xdg-mime", {"default", kNewsHandlerFile}};
    for (const char* scheme : kNewsSchemes)
        c.Args.push_back(scheme);
    return c;
}

IProcessRunner& DefaultProcessRunner()
{
    static TQProcessRunner runner;
    return runner;
}

std::string RegisterNewsHandler(const std::string& programPath, IProcessRunner& runner)
{
    if (programPath.empty() || programPath.front() != '/' || HasControlChars(programPath))
        return "The program's own path is not usable in a desktop entry: " + programPath;
    const std::string dir = UserApplicationsDir();
    const std::string path = dir + kNewsHandlerFile;
    std::string old;
    // An existing file that cannot be read counts as foreign too, since its marker cannot be
    // checked.
    if (FileExists(path) && (!ReadWholeFile(path, old) || old.find(kMarker) == std::string::npos))
        return path + " belongs to another program and was left as it is.";
    if (!MakePath(dir))
        return "Cannot make the folder " + dir;
    try {
        WriteFileAtomic(path, NewsHandlerEntry(programPath), 0644);
    } catch (const EFileError& e) {
        return e.what();
    }
    // The association names the entry by file name, so the entry has to be in place first. If the
    // command fails, the written entry stays.
    const TCommand cmd = NewsHandlerAssociation();
    std::string output;
    const int code = runner.Run(cmd, output);
    if (code != 0) {
        std::string what = cmd.Program + (code < 0 ? " could not be run"
                                                   : " failed (exit code " + std::to_string(code) + ")");
        if (!output.empty())
            what += ": " + output;
        return what;
    }
    return {};
}
