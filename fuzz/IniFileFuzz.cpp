// A settings file in the profile format, damaged or hostile: every section
// and key read, one value written, and the file read again from disk, which
// must hold the new value and everything else as before.
#include "FuzzSupport.h"

#include "platform/IniFile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    IniFile::ForgetAll();
    std::string path = FuzzFile("Dovra.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    using TValues = std::vector<std::pair<std::string, std::string>>;
    std::vector<std::pair<std::string, TValues>> before;
    {
        IniFile ini(path);
        for (const std::string& s : ini.ReadSections()) {
            before.emplace_back(s, ini.ReadSectionValues(s));
            for (const std::string& k : ini.ReadSection(s)) {
                ini.ReadString(s, k);
                ini.ReadInteger(s, k, -1);
                ini.ReadBool(s, k, false);
                if (!ini.ValueExists(s, k))
                    std::abort(); // a listed key that cannot be found
            }
        }
        ini.WriteString("Fuzz", "Written", "value 1");
    }
    IniFile::ForgetAll();
    IniFile again(path);
    if (again.ReadString("Fuzz", "Written") != "value 1")
        std::abort();
    for (const auto& [section, values] : before) {
        if (SameTextAscii(section, "Fuzz"))
            continue;
        if (again.ReadSectionValues(section) != values)
            std::abort(); // writing one key changed another section
    }
    IniFile::ForgetAll();
    return 0;
}
