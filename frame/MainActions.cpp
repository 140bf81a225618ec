/*
 * Keeps a constant table of actions and hands it out as a span, which stays valid for the whole
 * run because the table has static storage.
 */
#include "frame/MainActions.h"

namespace {

// The character code doubles as the key code, so letters must be capitals.
constexpr TShortCut Key(char c, TShortCut mods)
{
    return TShortCut(TShortCut(c) | mods);
}
// Function keys are numbered in sequence: 0x70 + 11 = 0x7B.
constexpr TShortCut kF1 = 0x70;
constexpr TShortCut kF12 = 0x7B;

// K serves three actions, told apart only by their modifiers.
const TActionDef kMainActions[] = {
    {"acmEnableScoring", "Enable Scoring", Key('Y', scCtrl), true},
    {"acmEditScore", "Edit Score File", Key('E', scCtrl)},
    {"acmReloadScore", "Reload Score File", 0},
    {"acmRescore", "Rescore this Window", Key('R', scCtrl)},
    {"acmHardKill", "Hard Kill", Key('K', scShift | scCtrl), true},
    {"acmViewPlonk", "View Plonk File", Key('K', scCtrl)},
    {"acmSaveNewsrc", "Save Newsrc", Key('S', scCtrl)},
    {"acmExportNewsRC", "Export Standard Newsrc", 0},
    {"acmIgnoreChanges", "Ignore Changes to Newsrc", Key('J', scCtrl), true},
    {"acmFind", "Search in Folders", Key('F', scCtrl)},
    {"acmDeja", "Goto Deja News", Key('D', scCtrl)},
    {"acmConfig", "Setup Dovra", TShortCut(kF1 | scCtrl)},
    {"acmKeys", "Keyboard Mapping", Key('K', scAlt)},
    {"acmTestRegex", "Test Regex", 0},
    {"acmTabs", "Show Tabs", Key('Z', scCtrl), true},
    {"acmFolders", "Open Folders", TShortCut(kF12 | scShift)},
};

} // namespace

std::span<const TActionDef> MainActionDefs()
{
    return kMainActions;
}
