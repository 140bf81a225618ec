#pragma once
// The articles window's actions ([Article] of keys.ini) with their captions
// and built-in keys, in the order of its menus.
#include "frame/ActionRegistry.h"

#include <span>

std::span<const TActionDef> ArticlesActionDefs();
