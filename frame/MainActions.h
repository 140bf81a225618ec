#pragma once
// The main window's actions ([Main] of keys.ini) with their built-in keys.
#include "frame/ActionRegistry.h"

#include <span>

std::span<const TActionDef> MainActionDefs();
