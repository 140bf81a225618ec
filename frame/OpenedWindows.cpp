/*
 * Turns the open child windows into text entries, keeping the given order, and stores them in one
 * ini section under the keys 1, 2, 3 and so on with a Count that Read needs to load them again.
 */
#include "frame/OpenedWindows.h"

#include "platform/IniFile.h"

namespace {
const char* const kOpened = "Opened";
}

std::vector<std::string> TOpenedWindows::Build(const std::vector<TChildIdentity>& taskOrder)
{
    std::vector<std::string> out;
    for (const auto& child : taskOrder)
        if (std::string e = OpenedEntry(child); !e.empty())
            out.push_back(std::move(e));
    return out;
}

void TOpenedWindows::Write(IniFile& ini, const std::vector<std::string>& entries)
{
    IniBatch batch(ini);
    // Without this, a shorter list would leave old numbered keys behind.
    ini.EraseSection(kOpened);
    int n = 0;
    for (const auto& e : entries)
        ini.WriteString(kOpened, std::to_string(++n), e);
    if (n > 0)
        ini.WriteInteger(kOpened, "Count", n);
}

std::vector<std::string> TOpenedWindows::Read(const IniFile& ini)
{
    std::vector<std::string> out;
    const int32_t count = ini.ReadInteger(kOpened, "Count", 0);
    // The cap bounds the loop when Count is damaged; missing numbers are skipped.
    for (int32_t n = 1; n <= count && n <= 10000; ++n)
        if (std::string v = ini.ReadString(kOpened, std::to_string(n)); !v.empty())
            out.push_back(std::move(v));
    return out;
}
