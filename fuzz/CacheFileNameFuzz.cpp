// Cache file names from any host and group name a server can send: always
// one file in the data folder, short enough for every temporary name beside
// it, the same name each time, and a name that needs no change kept as it is.
#include "FuzzSupport.h"

#include "model/CacheBox.h"
#include "platform/DurableFile.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size, 4096))
        return 0;
    TFuzzInput in(data, size);
    const std::string host(in.Piece());
    const std::string group(in.Rest());
    const std::string path = CacheFileName(host, group);
    const std::string folder = DataDir + "data/";
    if (path.compare(0, folder.size(), folder) != 0)
        std::abort();
    const std::string name = path.substr(folder.size());
    // ".pending.tmp" and eight digits go behind the longest name.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
        name.size() + 20 > 255 || name.substr(name.size() - 4) != ".mbx")
        std::abort();
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '\\')
            std::abort();
    if (CacheFileName(host, group) != path)
        std::abort();
    const std::string whole = "[" + host + "] " + group + ".mbx";
    bool plain = whole.size() <= 235 && whole.find_first_of("/\\") == std::string::npos;
    for (unsigned char c : whole)
        plain = plain && c >= 32 && c != 127;
    if (plain && name != whole)
        std::abort(); // an existing cache would be lost
    if (!plain && name == whole)
        std::abort();
    return 0;
}
