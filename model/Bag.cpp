/*
 * Holds names and values in two vectors of equal length, plus an index from the lower-case name to
 * the position in both. The typed writers turn their value into text and hand it to WriteString,
 * which checks it and calls Put; the readers fetch the text through Find and parse it on each
 * call, so a value of the wrong kind shows up only when read. Load and Save carry the pairs from
 * and to one INI section and need IniFile and IniSect set beforehand.
 */
#include "model/Bag.h"

#include "platform/Convert.h"
#include "platform/IniFile.h"
#include "platform/NameCheck.h"

namespace {

// Folds A to Z only and leaves other bytes alone, so names that differ in the case of an accented
// letter stay two separate entries.
std::string Lower(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return r;
}

void CheckName(std::string_view name)
{
    if (name.empty())
        throw EBagError("No item specified");
}

// Rounds to the nearest whole number, halves away from zero, for a positive c. The product is
// formed in 64 bits because two ints can overflow 32.
int MulDiv(int a, int b, int c)
{
    int64_t p = int64_t(a) * b;
    int64_t half = c / 2;
    return int((p >= 0 ? p + half : p - half) / c);
}

} // namespace

// The minus sign marks a character height. For 10 points: 10 * 96 = 960, plus half of 72 gives
// 996, divided by 72 gives 13, so Height becomes -13.
void TFontDesc::SetSize(int points)
{
    Size = points;
    Height = -MulDiv(points, kScreenPixelsPerInch, 72);
}

// The pointer leads into values_ and holds only until the next Put, which may overwrite the text
// or move the vector. Null means the name is absent, while a present but empty value gives a valid
// pointer.
const std::string* TBag::Find(std::string_view name) const
{
    auto it = index_.find(Lower(name));
    return it == index_.end() ? nullptr : &values_[it->second];
}

// A known name gets the new value but keeps its position and the spelling it was first stored
// with, so Save writes the pairs in order of first appearance.
void TBag::Put(std::string_view name, std::string_view value)
{
    auto key = Lower(name);
    auto it = index_.find(key);
    if (it != index_.end()) {
        values_[it->second] = std::string(value);
        return;
    }
    // The size is taken before the name is appended, so it equals the position the new pair is
    // about to get.
    index_.emplace(std::move(key), names_.size());
    names_.emplace_back(name);
    values_.emplace_back(value);
}

void TBag::Load()
{
    if (IniFile.empty())
        throw EBagError("No INI file specified");
    if (IniSect.empty())
        throw EBagError("No INI file section specified");
    ::IniFile ini(IniFile);
    // Pairs already in the bag stay unless the section holds the same name, in which case the
    // file's value wins.
    for (auto& [name, value] : ini.ReadSectionValues(IniSect))
        Put(name, value);
}

void TBag::Save(bool eraseFirst)
{
    if (IniFile.empty())
        throw EBagError("No INI file specified");
    if (IniSect.empty())
        throw EBagError("No INI file section specified");
    // Refused before the section is erased, so an empty bag cannot wipe stored settings.
    if (names_.empty())
        throw EBagError("No items to write to INI file");
    ::IniFile ini(IniFile);
    IniBatch batch(ini);
    if (eraseFirst)
        ini.EraseSection(IniSect);
    for (size_t i = 0; i < names_.size(); ++i)
        ini.WriteString(IniSect, names_[i], values_[i]);
}

bool TBag::Exists(std::string_view name) const
{
    return !name.empty() && Find(name) != nullptr;
}

void TBag::ReadString(std::string_view name, std::string_view def, std::string& value) const
{
    CheckName(name);
    const std::string* v = Find(name);
    value = v ? *v : std::string(def);
}

std::string TBag::ReadString(std::string_view name, std::string_view def) const
{
    std::string v;
    ReadString(name, def, v);
    return v;
}

void TBag::WriteString(std::string_view name, std::string_view value)
{
    CheckName(name);
    // INI entries are single lines, so a break inside a name or value would spill into a further
    // entry on the next load.
    if (HasLineBreakOrNul(name) || HasLineBreakOrNul(value))
        throw EBagError("The value of " + std::string(name) + " cannot hold a line break");
    Put(name, value);
}

bool TBag::ReadBool(std::string_view name, bool def) const
{
    CheckName(name);
    const std::string* v = Find(name);
    // Only the exact text "1" counts as true; any other stored text, even an empty one, is false.
    // The default serves absent names alone.
    return v ? *v == "1" : def;
}

void TBag::WriteBool(std::string_view name, bool value)
{
    WriteString(name, value ? "1" : "0");
}

int32_t TBag::ReadInteger(std::string_view name, int32_t def) const
{
    CheckName(name);
    const std::string* v = Find(name);
    if (!v)
        return def;
    // Text that is no number gives 0, not the default, which is kept for an absent name.
    return TryStrToInt(*v).value_or(0);
}

uint32_t TBag::ReadCardinal(std::string_view name, uint32_t def) const
{
    CheckName(name);
    const std::string* v = Find(name);
    if (!v)
        return def;
    return TryStrToUInt(*v).value_or(0);
}

void TBag::WriteInteger(std::string_view name, int32_t value)
{
    WriteString(name, std::to_string(value));
}

void TBag::WriteHex(std::string_view name, int32_t value)
{
    WriteString(name, IntToHexDollar(uint32_t(value), 6));
}

// Parses style,pitch<size>height;colour:name. An absent or empty entry returns the caller's font
// unchanged, while broken separators raise EBagError.
TFontDesc TBag::ReadFont(std::string_view name, const TFontDesc& font) const
{
    CheckName(name);
    TFontDesc f = font;
    const std::string* v = Find(name);
    if (!v || v->empty())
        return f;
    const std::string& t = *v;
    const char seps[5] = {',', '<', '>', ';', ':'};
    size_t at[5];
    for (int i = 0; i < 5; ++i) {
        // Takes the first occurrence of each separator and demands rising positions. Since the
        // name comes last, it may itself contain these characters.
        at[i] = t.find(seps[i]);
        if (at[i] == std::string::npos || (i > 0 && at[i] <= at[i - 1]))
            throw EBagError("Invalid font in INI file");
    }
    // Neither the style in front nor the name at the end may be empty.
    if (at[0] == 0 || at[4] == t.size() - 1)
        throw EBagError("Invalid font in INI file");
    // Gives the text between separator i and the one after it, so i runs from 0 to 3; style and
    // name lie outside and are cut separately.
    auto field = [&](int i) { return std::string_view(t).substr(at[i] + 1, at[i + 1] - at[i] - 1); };
    auto num = [](std::string_view s) { return TryStrToInt(s).value_or(0); };
    f.Name = t.substr(at[4] + 1, 99);
    f.Color = uint32_t(num(field(3)));
    f.Height = num(field(2));
    f.SetSize(num(field(1)));
    f.Pitch = num(field(0));
    int style = num(std::string_view(t).substr(0, at[0]));
    // Drops unknown bits: a stored 19 becomes 3, bold and italic.
    f.Style = style & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
    return f;
}

// Must keep the separator order ReadFont checks. A bold font of default pitch, 10 points and
// height -13 starts with 1,0<10>-13; and goes on with colour and name.
void TBag::WriteFont(std::string_view name, const TFontDesc& f)
{
    std::string text = std::to_string(f.Style & 15) + "," + std::to_string(f.Pitch) + "<"
                       + std::to_string(f.Size) + ">" + std::to_string(f.Height) + ";"
                       + IntToHexDollar(f.Color, 6) + ":" + f.Name;
    WriteString(name, text);
}

TShortCut TBag::ReadShortCut(std::string_view name, TShortCut def) const
{
    CheckName(name);
    const std::string* v = Find(name);
    try {
        return TextToShortCut(v ? *v : std::string());
    } catch (const EConvertError&) {
        return def;
    }
}

void TBag::ReadPlacement(std::string_view name, TCreateParams& params, bool allowMax) const
{
    CheckName(name);
    const std::string* v = Find(name);
    // The added comma ends the last field like the others. An absent name leaves just ",", whose
    // empty first field ends the loop at once.
    std::string text = (v ? *v : std::string()) + ",";
    int32_t n[10];
    size_t pos = 0;
    for (int i = 0; i < 10; ++i) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos || comma == pos)
            return; // an empty field or nothing left: leave the window as it is
        n[i] = StrToInt(std::string_view(text).substr(pos, comma - pos));
        pos = comma + 1;
    }
    // Reached only with all ten fields parsed, so a short or non-numeric entry leaves params
    // untouched.
    params.Maximized = allowMax && n[1] == 3;
    params.X = n[6];
    params.Y = n[7];
    // Turns edges into a size, Left 100 and Right 900 giving 800; the 64-bit step keeps extreme
    // stored edges from overflowing the subtraction.
    params.Width = int32_t(int64_t(n[8]) - n[6]);
    params.Height = int32_t(int64_t(n[9]) - n[7]);
}

void TBag::WritePlacement(std::string_view name, const TWindowPlacement& p, bool isMaximized,
                          bool forceMax)
{
    CheckName(name);
    // Only 3 or 1 is stored, taken from the two flags and not from p.ShowCmd.
    int32_t show = (forceMax || isMaximized) ? 3 : 1;
    // The order is the stored format: ReadPlacement picks the show command at 1 and the rectangle
    // at 6 to 9.
    const int32_t n[10] = {p.Flags, show, p.MinX, p.MinY, p.MaxX, p.MaxY, p.Left, p.Top, p.Right, p.Bottom};
    std::string text;
    for (int i = 0; i < 10; ++i) {
        if (i)
            text += ',';
        text += std::to_string(n[i]);
    }
    WriteString(name, text);
}
