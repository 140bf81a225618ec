/*
 * Translates a keyboard shortcut between its 16-bit value, its text and Qt's key int. The low byte
 * holds the key and the top three bits Shift, Ctrl and Alt, so each conversion handles key and
 * modifiers separately. Digits, letters, numpad digits and function keys are computed from their
 * ranges; the other keys come from one table that serves both directions. Nothing is kept between
 * calls, and 0 or an empty text means there is no such shortcut.
 */
#include "platform/ShortCut.h"

#include "platform/IniFile.h"

#include <Qt>

namespace {

// The Qt code alone does not identify a row: 109 "Num -" and 0xBD "-" both carry Qt::Key_Minus,
// and only the keypad flag tells them apart on the way back from Qt.
struct KeyName {
    uint8_t vk;
    const char* name;
    int qt;       // Qt::Key
    bool keypad;  // needs Qt's keypad modifier
};

// Virtual-key codes, their names and Qt's keys.
const KeyName kKeys[] = {
    {8, "BkSp", Qt::Key_Backspace, false},
    {9, "Tab", Qt::Key_Tab, false},
    {13, "Enter", Qt::Key_Return, false},
    {19, "Pause", Qt::Key_Pause, false},
    {20, "Caps Lock", Qt::Key_CapsLock, false},
    {27, "Esc", Qt::Key_Escape, false},
    {32, "Space", Qt::Key_Space, false},
    {33, "PgUp", Qt::Key_PageUp, false},
    {34, "PgDn", Qt::Key_PageDown, false},
    {35, "End", Qt::Key_End, false},
    {36, "Home", Qt::Key_Home, false},
    {37, "Left", Qt::Key_Left, false},
    {38, "Up", Qt::Key_Up, false},
    {39, "Right", Qt::Key_Right, false},
    {40, "Down", Qt::Key_Down, false},
    {45, "Ins", Qt::Key_Insert, false},
    {46, "Del", Qt::Key_Delete, false},
    {93, "Application", Qt::Key_Menu, false},
    {106, "Num *", Qt::Key_Asterisk, true},
    {107, "Num +", Qt::Key_Plus, true},
    {109, "Num -", Qt::Key_Minus, true},
    {110, "Num Del", Qt::Key_Period, true},
    {111, "Num /", Qt::Key_Slash, true},
    {144, "Num Lock", Qt::Key_NumLock, false},
    {145, "Scroll Lock", Qt::Key_ScrollLock, false},
    {0xBA, ";", Qt::Key_Semicolon, false},
    {0xBB, "=", Qt::Key_Equal, false},
    {0xBC, ",", Qt::Key_Comma, false},
    {0xBD, "-", Qt::Key_Minus, false},
    {0xBE, ".", Qt::Key_Period, false},
    {0xBF, "/", Qt::Key_Slash, false},
    {0xC0, "`", Qt::Key_QuoteLeft, false},
    {0xDB, "[", Qt::Key_BracketLeft, false},
    {0xDC, "\\", Qt::Key_Backslash, false},
    {0xDD, "]", Qt::Key_BracketRight, false},
    {0xDE, "'", Qt::Key_Apostrophe, false},
};

// Both text conversions go through here, so a name that can be written can also be read back. An
// empty result marks a code without a name.
std::string KeyText(uint8_t vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return std::string(1, char(vk));
    std::string name;
    // 96 gives "Num 0" and 105 gives "Num 9".
    if (vk >= 96 && vk <= 105) {
        name = "Num ";
        name += char('0' + vk - 96);
        return name;
    }
    // 112 gives "F1" and 135 gives "F24".
    if (vk >= 112 && vk <= 135) {
        name = "F";
        name += std::to_string(vk - 111);
        return name;
    }
    for (const auto& k : kKeys)
        if (k.vk == vk)
            return k.name;
    return {};
}

bool TakePrefix(std::string_view& text, std::string_view prefix)
{
    // The text must be longer than the prefix, so something is left to name the key. A bare
    // "Ctrl+" is not consumed and then matches no key name.
    if (text.size() > prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix)) {
        text.remove_prefix(prefix.size());
        return true;
    }
    return false;
}

} // namespace

std::string ShortCutToText(TShortCut shortCut)
{
    // Without a named key the modifiers alone give no text. 0x6022 has key 34 and becomes
    // "Shift+Ctrl+PgDn".
    std::string key = KeyText(uint8_t(shortCut & 0xFF));
    if (key.empty())
        return {};
    std::string out;
    if (shortCut & scShift)
        out += "Shift+";
    if (shortCut & scCtrl)
        out += "Ctrl+";
    if (shortCut & scAlt)
        out += "Alt+";
    return out + key;
}

TShortCut TextToShortCut(std::string_view text)
{
    // Modifiers may come in any order and may repeat, since their bits are OR-ed: "Ctrl+Shift+N"
    // and "Shift+Ctrl+N" both give 0x604E.
    TShortCut mods = 0;
    for (;;) {
        if (TakePrefix(text, "Shift+"))
            mods |= scShift;
        else if (TakePrefix(text, "Ctrl+"))
            mods |= scCtrl;
        else if (TakePrefix(text, "Alt+"))
            mods |= scAlt;
        else
            break;
    }
    if (text.empty())
        return 0;
    // 8 is the lowest code with a name. The counter is an int because a byte would wrap from 255
    // to 0 and never end the loop.
    for (int vk = 8; vk <= 255; ++vk) {
        std::string name = KeyText(uint8_t(vk));
        if (!name.empty() && SameTextAscii(name, text))
            return TShortCut(mods | vk);
    }
    return 0;
}

int ShortCutToQtKey(TShortCut shortCut)
{
    uint8_t vk = uint8_t(shortCut & 0xFF);
    int key = 0;
    bool keypad = false;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = vk; // Qt's keys for digits and letters are their ASCII codes
    else if (vk >= 96 && vk <= 105) {
        // 97 becomes Qt::Key_1; the keypad modifier keeps it distinct from the digit on the main
        // row.
        key = Qt::Key_0 + (vk - 96);
        keypad = true;
    } else if (vk >= 112 && vk <= 135)
        key = Qt::Key_F1 + (vk - 112);
    else
        for (const auto& k : kKeys)
            if (k.vk == vk) {
                key = k.qt;
                keypad = k.keypad;
                break;
            }
    if (key == 0)
        return 0;
    int mods = 0;
    if (shortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (shortCut & scAlt)
        mods |= Qt::AltModifier;
    if (keypad)
        mods |= Qt::KeypadModifier;
    return key | mods;
}

TShortCut QtKeyToShortCut(int qtKey)
{
    // The modifier bits must go before the range tests, or Ctrl+A would lie far above Qt::Key_Z.
    // Qt::Key_Enter then joins Qt::Key_Return on code 13, so converting back gives Qt::Key_Return.
    int key = qtKey & ~int(Qt::KeyboardModifierMask);
    bool keypad = qtKey & Qt::KeypadModifier;
    int vk = 0;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9))
        vk = keypad ? 96 + (key - Qt::Key_0) : key;
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = key;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = 112 + (key - Qt::Key_F1);
    else if (key == Qt::Key_Enter)
        vk = 13;
    else
        for (const auto& k : kKeys)
            if (k.qt == key && k.keypad == keypad) {
                // The keypad flag has to match too: Qt::Key_Plus has only a keypad row, so without
                // that modifier it gives 0.
                vk = k.vk;
                break;
            }
    if (vk == 0)
        return 0;
    TShortCut sc = TShortCut(vk);
    if (qtKey & Qt::ShiftModifier)
        sc |= scShift;
    if (qtKey & Qt::ControlModifier)
        sc |= scCtrl;
    if (qtKey & Qt::AltModifier)
        sc |= scAlt;
    return sc;
}
