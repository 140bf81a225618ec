#pragma once
// The keyboard as the program sees it at this moment, and synthetic key
// presses. Without a GUI application no key is held and nothing is sent.
#include <cstdint>

bool CtrlDown();
bool ShiftDown();

// A key press and its release, as the virtual-key code would make them, sent
// to the object that has the keyboard focus. The scan code is passed along.
void PressKey(int32_t virtualKey, int32_t scanCode);
