// A settings section loaded into a bag and every value read as each kind
// the windows ask for: Booleans, integers, colours, fonts, shortcuts and
// window placements. Saving and loading again gives the same pairs.
#include "FuzzSupport.h"

#include "model/Bag.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    IniFile::ForgetAll();
    std::string path = FuzzFile("keys.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    TBag bag;
    bag.IniFile = path;
    {
        IniFile ini(path);
        std::vector<std::string> sections = ini.ReadSections();
        bag.IniSect = sections.empty() ? std::string("Display") : sections.front();
    }
    try {
        bag.Load();
    } catch (const Exception&) {
        return 0;
    }
    for (const std::string& name : bag.Names()) {
        bag.ReadString(name);
        bag.ReadBool(name, false);
        bag.ReadInteger(name, 7);
        bag.ReadCardinal(name, 7);
        bag.ReadShortCut(name, TShortCut());
        try {
            bag.ReadFont(name, TFontDesc()); // a malformed font is an error
        } catch (const EBagError&) {
        }
        TCreateParams params;
        try {
            bag.ReadPlacement(name, params, true); // a field that is not a number too
        } catch (const EConvertError&) {
        }
    }
    std::vector<std::string> names = bag.Names(), values = bag.Values();
    try {
        bag.Save(true);
    } catch (const Exception&) {
        return 0; // a name the file cannot hold
    }
    IniFile::ForgetAll();
    TBag again;
    again.IniFile = path;
    again.IniSect = bag.IniSect;
    again.Load();
    if (again.Values() != values)
        std::abort(); // saved values read back differently
    IniFile::ForgetAll();
    return 0;
}
