#include "platform/Shell.h"

#include "platform/AtomicFile.h"
#include "platform/Convert.h"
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

constexpr std::string_view kFieldSeparators = "&;?";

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

bool IsMailto(std::string_view url)
{
    return url.size() > 7 && SameTextAscii(url.substr(0, 7), "mailto:");
}

// The text with its %XX escapes decoded until none is left ("%2561" is "a"),
// in lower case. An escape is decoded as soon as its last digit is in place,
// so every byte is handled a bounded number of times.
std::string DecodedLower(std::string_view text)
{
    auto isEscape = [](const std::string& s) {
        size_t n = s.size();
        return n >= 3 && s[n - 3] == '%' && HexDigitValue(uint8_t(s[n - 2])) >= 0 &&
               HexDigitValue(uint8_t(s[n - 1])) >= 0;
    };
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        while (isEscape(out)) {
            char decoded = char(HexDigitValue(uint8_t(out[out.size() - 2])) * 16 +
                                HexDigitValue(uint8_t(out.back())));
            out.resize(out.size() - 3);
            out += decoded;
        }
    }
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// A field that asks for a file to be attached ("attach=", "attachment=",
// "X-Attachment=" and the like). Mail programs differ in what they decode
// before they split the fields, so the field is judged decoded as well, and
// a separator hidden in it counts.
bool IsAttachField(std::string_view field)
{
    std::string decoded = DecodedLower(field);
    std::string_view rest = decoded;
    for (;;) {
        auto end = rest.find_first_of(kFieldSeparators);
        std::string_view piece = rest.substr(0, end);
        if (piece.substr(0, piece.find('=')).find("attach") != std::string_view::npos)
            return true;
        if (end == std::string_view::npos)
            return false;
        rest.remove_prefix(end + 1);
    }
}

// A mailto link without its attachment fields; the other fields keep their
// text and separators.
std::string WithoutAttachFields(std::string_view url)
{
    auto query = url.find('?');
    if (query == std::string_view::npos)
        return std::string(url);
    std::string out(url.substr(0, query));
    std::string_view fields = url.substr(query + 1);
    char separator = '?';
    bool first = true;
    for (;;) {
        auto end = fields.find_first_of(kFieldSeparators);
        std::string_view field = fields.substr(0, end);
        if (!field.empty() && !IsAttachField(field)) {
            out += first ? '?' : separator;
            out += field;
            first = false;
        }
        if (end == std::string_view::npos)
            break;
        separator = fields[end];
        fields.remove_prefix(end + 1);
    }
    return out;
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
        return Shell().OpenUrl(IsMailto(fileName) ? WithoutAttachFields(fileName) : path);
    if (FileExists(path))
        return Shell().OpenFile(path);
    return false;
}
