#pragma once
// One section of a settings file held in memory as ordered name and value
// texts, with typed readers and writers: Booleans, integers, colours, fonts,
// keyboard shortcuts, plain strings and window placements.
#include "platform/Exceptions.h"
#include "platform/ShortCut.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class EBagError : public Exception {
public:
    using Exception::Exception;
};

// Font style bits as stored.
constexpr int fsBold = 1;
constexpr int fsItalic = 2;
constexpr int fsUnderline = 4;
constexpr int fsStrikeOut = 8;

// Screen resolution that relates a font's size in points to its height in pixels.
constexpr int kScreenPixelsPerInch = 96;

// A font as the settings store it; the windows turn it into a real font.
struct TFontDesc {
    int Style = 0;      // fsBold | fsItalic | ...
    int Pitch = 0;      // 0 default, 1 variable, 2 fixed
    int Size = 10;      // points
    int Height = -13;   // pixels, negative for a character height
    uint32_t Color = 0; // BBGGRR
    std::string Name = "DejaVu Sans";

    // Setting the size sets the height, as the window system does.
    void SetSize(int points);
    bool operator==(const TFontDesc&) const = default;
};

// A window's placement as stored: flags, show command (3 maximized,
// 1 normal), minimized and maximized positions, normal rectangle.
struct TWindowPlacement {
    int32_t Flags = 0;
    int32_t ShowCmd = 1;
    int32_t MinX = -1, MinY = -1;
    int32_t MaxX = -1, MaxY = -1;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What a window takes from its stored placement when it is created.
struct TCreateParams {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    bool Maximized = false;
};

class TBag {
public:
    TBag() = default;

    int Count() const { return int(names_.size()); }
    const std::vector<std::string>& Names() const { return names_; }
    const std::vector<std::string>& Values() const { return values_; }
    std::string IniFile; // path of the settings file
    std::string IniSect; // section name

    // Merges the section into the bag (a missing file or section adds nothing).
    void Load();
    // Writes every pair; with EraseFirst the section is erased before.
    void Save(bool EraseFirst);

    bool Exists(std::string_view Name) const;
    void ReadString(std::string_view Name, std::string_view Default, std::string& Value) const;
    std::string ReadString(std::string_view Name, std::string_view Default = {}) const;
    // Refuses a value holding CR, LF or NUL.
    void WriteString(std::string_view Name, std::string_view Value);
    bool ReadBool(std::string_view Name, bool Default) const;
    void WriteBool(std::string_view Name, bool Value);
    int32_t ReadInteger(std::string_view Name, int32_t Default) const;
    uint32_t ReadCardinal(std::string_view Name, uint32_t Default) const;
    void WriteInteger(std::string_view Name, int32_t Value);
    void WriteHex(std::string_view Name, int32_t Value);
    TFontDesc ReadFont(std::string_view Name, const TFontDesc& Font) const;
    void WriteFont(std::string_view Name, const TFontDesc& Font);
    TShortCut ReadShortCut(std::string_view Name, TShortCut Default) const;
    // Raises EConvertError for a field that is not a number.
    void ReadPlacement(std::string_view Name, TCreateParams& Params, bool AllowMax) const;
    void WritePlacement(std::string_view Name, const TWindowPlacement& Placement, bool IsMaximized,
                        bool ForceMax);

private:
    const std::string* Find(std::string_view name) const;
    void Put(std::string_view name, std::string_view value);

    std::vector<std::string> names_;
    std::vector<std::string> values_;
    std::unordered_map<std::string, size_t> index_; // lower-case name -> pair
};
