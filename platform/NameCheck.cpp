#include "platform/NameCheck.h"

bool HasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool HasControlChar(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 32 || c == 127)
            return true;
    return false;
}

bool IsSafeGroupName(std::string_view name)
{
    if (name.empty() || name.front() == '.')
        return false;
    for (unsigned char c : name)
        if (c <= 32 || c == 127 || c == '/' || c == '\\' || c == ':' || c == '!' || c == ',')
            return false;
    return true;
}

namespace {

// Blanks and dots at the ends make names that are easy to lose; "", "." and
// ".." name no file of their own.
void SettleName(std::string& name, std::string_view untitled)
{
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    size_t lead = 0;
    while (lead < name.size() && name[lead] == ' ')
        ++lead;
    name.erase(0, lead);
    if (name.empty() || name == "." || name == "..")
        name = std::string(untitled);
}

} // namespace

std::string SafePathComponent(std::string_view name, std::string_view untitled, size_t maxLen)
{
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name)
        out += (c < 32 || c == 127 || c == '/' || c == '\\') ? '_' : char(c);
    SettleName(out, untitled);
    if (maxLen > 0 && out.size() > maxLen) {
        auto dot = out.rfind('.');
        std::string ext;
        if (dot != std::string::npos && dot > 0 && out.size() - dot <= 16 && out.size() - dot < maxLen)
            ext = out.substr(dot);
        out.resize(maxLen - ext.size());
        // Do not leave half of a UTF-8 sequence at the cut.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
            out.pop_back();
        if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0xC0)
            out.pop_back();
        out += ext;
        // The cut may leave dots or blanks at the end, or nothing but dots.
        SettleName(out, untitled);
    }
    return out;
}

std::string SafeDecodedFileName(std::string_view name, std::string_view untitled, size_t maxLen)
{
    auto cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    return SafePathComponent(name, untitled, maxLen);
}
