#pragma once
// The one place where bytes become display text and back. Article text,
// headers and files are bytes; valid UTF-8 is read as UTF-8, anything else as
// Windows-1252. Typed text goes back as UTF-8.
#include <QString>

#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);
QString BytesToText(std::string_view bytes);
std::string TextToBytes(const QString& text);
// Windows-1252 bytes as UTF-8 (the bytes of an invalid UTF-8 text).
std::string Cp1252ToUtf8(std::string_view bytes);
