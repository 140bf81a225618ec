#pragma once
// Keyboard shortcuts as the key files store them: a 16-bit value of a
// virtual-key code with Shift (0x2000), Ctrl (0x4000) and Alt (0x8000) bits,
// written as texts like "Ctrl+N" or "Shift+Ctrl+PgDn".
#include <cstdint>
#include <string>
#include <string_view>

using TShortCut = uint16_t;

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// Empty for 0 or a key without a name.
std::string ShortCutToText(TShortCut shortCut);
// 0 for an empty or unknown text; letters compared without regard to case.
TShortCut TextToShortCut(std::string_view text);

// The same key as Qt's key code with its modifiers (a QKeyCombination's int),
// and back; 0 where the key has no counterpart.
int ShortCutToQtKey(TShortCut shortCut);
TShortCut QtKeyToShortCut(int qtKey);
