/*
 * Translates between content types and file extensions with Qt's MIME database, behind a pointer
 * that can be replaced. Both directions check their input and lower-case it before the lookup.
 * Input that fails the check gets the same empty answer as an unknown type, so callers have one
 * case to handle.
 */
#include "platform/MimeTypes.h"

#include <QMimeDatabase>
#include <QMimeType>

namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

QString Latin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

std::string ToBytes(const QString& s)
{
    QByteArray b = s.toLatin1();
    return std::string(b.constData(), size_t(b.size()));
}

// A name fit for a content type or an extension: printable ASCII only, so
// nothing odd reaches the database or comes back into a file name.
bool IsPlainToken(std::string_view s)
{
    if (s.empty() || s.size() > 255)
        return false;
    for (unsigned char c : s)
        if (c <= 32 || c >= 127)
            return false;
    return true;
}

class TSystemMimeTypes : public IMimeTypes {
public:
    std::string ExtensionOf(std::string_view contentType) override
    {
        if (!IsPlainToken(contentType))
            return {};
        QMimeType type = db_.mimeTypeForName(Latin1(Lower(contentType)));
        if (!type.isValid())
            return {};
        std::string suffix = ToBytes(type.preferredSuffix());
        // The suffix ends up in a file name, where a slash or backslash would start another path
        // level, so the database's answer is checked too.
        if (!IsPlainToken(suffix) || suffix.find_first_of("/\\") != std::string::npos)
            return {};
        return "." + suffix;
    }

    std::string ContentTypeOf(std::string_view extension) override
    {
        if (extension.size() < 2 || extension[0] != '.' || !IsPlainToken(extension))
            return {};
        // The lookup works on file names, so ".jpg" is asked as "x.jpg". Several types may match;
        // the first one is taken.
        const QList<QMimeType> types =
            db_.mimeTypesForFileName(QStringLiteral("x") + Latin1(Lower(extension)));
        if (types.isEmpty())
            return {};
        return ToBytes(types.first().name());
    }

private:
    QMimeDatabase db_;
};

IMimeTypes* current = nullptr;

} // namespace

IMimeTypes& MimeTypes()
{
    // Built on the first call and kept for the rest of the run, so there is a fallback whenever no
    // other implementation is installed.
    static TSystemMimeTypes system;
    return current ? *current : system;
}

void SetMimeTypes(IMimeTypes* types)
{
    current = types;
}
