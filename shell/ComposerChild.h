#pragma once
// A composer as a child of the main window: its form inside a child form,
// closing through the composer's own rules.
#include "frame/WindowOpener.h"

class TActionBinder;
class TChildForm;

TChildForm* MakeComposerChild(const TComposeRequest& Request, const TActionBinder& MainActions);
