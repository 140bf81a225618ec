#pragma once
// Switching the machine off at the end of an idle shut-down: the session
// manager (logind over the system bus) is asked; its refusal comes back as
// the text to show.
#include <string>

// Empty when the power-off was accepted; else why not.
std::string PowerOffMachine();
