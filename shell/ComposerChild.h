#pragma once
// A composer as a child of the main window: its form inside a child form,
// closing through the composer's own rules.
#include "frame/WindowOpener.h"

#include <functional>

class TActionBinder;
class TChildForm;

// EditIdentities opens the settings on the identities when the composer
// finds the default name.
TChildForm* MakeComposerChild(const TComposeRequest& Request, const TActionBinder& MainActions,
                              std::function<void()> EditIdentities = {});
