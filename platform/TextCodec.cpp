/*
 * Converts between raw bytes and display text. BytesToText judges the string as a whole: one
 * malformed sequence sends every byte through the Windows-1252 table, so a result never mixes the
 * two encodings. Cp1252ToUtf8 uses the same table without testing its input first, and reaches
 * UTF-8 through TextToBytes.
 */
#include "platform/TextCodec.h"

namespace {

// Windows-1252 0x80..0x9F; the five holes map to their C1 code points.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t Cp1252(unsigned char c)
{
    return (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : char16_t(c);
}

} // namespace

bool IsValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // The lead byte gives the length and the top bits of the code point; each later byte adds
        // six bits. C3 A9 starts with cp = 3 and ends as (3 << 6) | 0x29 = 0xE9.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string is invalid, and stopping here keeps p[i + k]
        // inside the data.
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)
            || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString BytesToText(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QString out;
    // Each byte becomes exactly one UTF-16 unit, so the length is known beforehand.
    out.resize(qsizetype(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        out[qsizetype(i)] = QChar(Cp1252(static_cast<unsigned char>(bytes[i])));
    return out;
}

std::string TextToBytes(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    QString t;
    t.resize(qsizetype(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        t[qsizetype(i)] = QChar(Cp1252(static_cast<unsigned char>(bytes[i])));
    return TextToBytes(t);
}
