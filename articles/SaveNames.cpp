/*
 * Strips and shortens a subject to a base name, which is then joined to directory, number and
 * extension to create the file.
 */
#include "articles/SaveNames.h"

#include "model/TextUtils.h"

std::string SaveEachBaseName(std::string_view Subject, int32_t Number)
{
    std::string clean;
    // Uncast, UTF-8 bytes would be negative where char is signed, and dropped.
    for (char c : Subject)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            clean += c;
    std::string base = MakeFileNameSafe(clean);
    // Room for the suffix and for a numbered variant ("_99") of the name.
    const size_t suffix = 1 + std::to_string(Number).size() + 4 + 8;
    // Number 7 reserves 1 + 1 + 4 + 8 = 14 bytes, leaving 241.
    const size_t room = kMaxFileNameBytes - suffix;
    if (base.size() > room) {
        base.resize(room);
        // Never end in the middle of a UTF-8 sequence.
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
            base.pop_back();
        // The lead byte goes too, even if its sequence was whole.
        if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0)
            base.pop_back();
    }
    if (base.empty() || base == "." || base == "..")
        base = "untitled";
    return base;
}

std::unique_ptr<TPartFile> CreateSaveEachFile(const std::string& Dir, std::string_view Subject, int32_t Number)
{
    std::string dir = Dir;
    // An empty Dir stays relative instead of becoming the root.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return CreateUniqueFile(dir + SaveEachBaseName(Subject, Number) + "." + std::to_string(Number) + ".txt");
}
