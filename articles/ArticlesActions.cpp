/*
 * Holds one constant table that gives the articles window's actions their name, caption and
 * default shortcut, and hands it out as a read-only view. A shortcut is one number: a key code
 * with modifier bits ORed in by the two small helpers, all before the program runs. A shortcut of
 * 0 stands for no built-in key. Some rows end with a fourth value, true; the rows that omit it
 * leave that member at its default.
 */
#include "articles/ArticlesActions.h"

namespace {

// Virtual-key codes of the keys the table uses.
constexpr TShortCut kBack = 0x08, kLeft = 0x25, kRight = 0x27, kDel = 0x2E;
// Function key codes run in sequence from F1 at 0x70, so F5 is 0x70 + 4 = 0x74. F10 (0x79) has no
// constant because no row uses it.
constexpr TShortCut kF2 = 0x71, kF3 = 0x72, kF4 = 0x73, kF5 = 0x74, kF6 = 0x75, kF7 = 0x76,
                    kF8 = 0x77, kF9 = 0x78, kF11 = 0x7A, kF12 = 0x7B;
// These codes name keys, not characters: the period key is 190 with or without Shift. A shifted
// character is therefore written as its base key plus scShift, as in With(kPeriod, scShift) for
// Goto Prev.
constexpr TShortCut kSemicolon = 186, kEquals = 187, kComma = 188, kMinus = 189, kPeriod = 190,
                    kSlash = 191, kGrave = 192, kOpenBracket = 219, kCloseBracket = 221, kQuote = 222;

// The modifier bits must not overlap the key code; if they did, two different key combinations
// could fold into the same number.
constexpr TShortCut With(TShortCut key, TShortCut mods)
{
    // The OR may be computed in a wider integer type, so the result is converted back explicitly.
    return TShortCut(key | mods);
}
// Pass a capital letter or a digit: those characters equal their virtual-key codes. 'P' is 0x50,
// the P key, but a small 'p' is 0x70, which is the code of F1, so Ctrl('p') would bind Ctrl+F1.
constexpr TShortCut Ctrl(char c)
{
    return With(TShortCut(c), scCtrl);
}

// A bare letter such as 'E' means the key pressed without modifiers, not a capital; Shift+E is
// With('E', scShift). No two rows share a nonzero shortcut, so check the whole table before giving
// a row a new key.
const TActionDef kArticlesActions[] = {
    // Group
    {"acaRefresh", "Refresh Headers", kF5},
    {"acaRefreshEx", "Refresh Headers Special", With(kF5, scCtrl)},
    {"acaThread", "(Re)Thread articles", 0},
    {"acaXPAT", "XPAT Search", With(kF2, scCtrl)},
    {"acaFind", "Find", kF2},
    {"acaFindAgain", "Find Again", kF3},
    {"acaStorage", "Storage...", kF7},
    {"acaCompact", "Compact Folder", 0},
    {"acaPurge", "Purge Folder", With(kF7, scCtrl)},
    {"acaDeleteDups", "Delete Duplicates", 0},
    {"acaSend", "Send Messages", 0},
    {"acaMarkAllRead", "Mark All Read", With(kF8, scShift)},
    {"acaMarkAllUnread", "Mark All Unread", 0},
    {"acaMarkAllDelete", "Mark All Delete", With(kDel, scCtrl)},
    {"acaMarkAllUndelete", "Mark All Undelete", 0},
    {"acaCatchUp", "CatchUp", kF8},
    {"acaCatchUpNoKeep", "CatchUp and Clear Keep", 0},
    {"acaCatchUpKillXPost", "CatchUp and Kill XPost", 0},
    {"acaCatchUpPurge", "CatchUp and Purge", 0},
    // Article
    {"acaPost", "Post to Newsgroup", 'P'},
    {"acaFollowUp", "Follow-Up to Newsgroup", 'F'},
    {"acaFollowUpMail", "Follow-Up and Mail Reply", 0},
    {"acaMail", "Reply by Mail", 'M'},
    {"acaForw", "Forward by Mail", Ctrl('M')},
    {"acaSupersede", "Supersede", 0},
    {"acaCancel", "Cancel Message", 0},
    {"acaEdit", "Edit Message", 'E'},
    {"acaEditSubject", "Edit Subject", With('E', scShift)},
    {"acaDecode", "Decode", kF4},
    {"acaFetch", "Fetch to Storage", 0},
    {"acaSaveAs", "Save As...", kF6},
    {"acaArchive", "Archive", 'A'},
    {"acaQArchive", "Q-Archive", 0},
    {"acaPrint", "Print", Ctrl('P')},
    {"acaParent", "Get Parent", With(kBack, scCtrl)},
    {"acaReConsThread", "Reconstruct Thread", Ctrl('U')},
    {"acaKill", "Killfile this poster (*plonk*)", 'K'},
    {"acaAddToScore", "Add to score file", 0},
    {"acaMarkRead", "Mark Read", kOpenBracket},
    {"acaMarkUnread", "Mark Unread", kCloseBracket},
    {"acaMarkKeep", "Mark Keep", With(kOpenBracket, scShift)},
    {"acaMarkUnkeep", "Mark Unkeep", With(kCloseBracket, scShift)},
    {"acaMarkDelete", "Delete", kDel},
    {"acaMarkUndelete", "Undelete", With(kDel, scShift)},
    {"acaMarkHiScore", "Mark as High Score", '9'},
    {"acaMark0Score", "Mark as 0 Score", '0'},
    {"acaToggleScore", "Toggle High/Zero Score", 0},
    {"acaSelectAll", "Select All", Ctrl('A')},
    {"acaInvertSelection", "Invert Selection", 0},
    // Navigation
    {"acaForward", "Go Forward", With(kRight, scAlt)},
    {"acaBack", "Go Back", With(kLeft, scAlt)},
    {"acaNext", "Goto Next", kPeriod},
    {"acaPrev", "Goto Prev", With(kPeriod, scShift)},
    {"acaNextUnread", "Goto Next Unread", kSlash},
    {"acaPrevUnread", "Goto Prev Unread", With(kSlash, scShift)},
    {"acaNextNew", "Goto Next New Header", kGrave},
    {"acaNextThread", "Goto Next Thread", kQuote},
    {"acaPrevThread", "Goto Prev Thread", kSemicolon},
    {"acaNextQueue", "Goto Next in Queue", kComma},
    {"acaSkipDown", "Skip Down", With(kQuote, scShift)},
    {"acaSkipDownOut", "Skip Down and Out", With(kSemicolon, scShift)},
    {"acaNextHiScore", "Goto Next High Score", 0},
    {"acaNextScore", "Goto Next >0 Score", 0},
    {"acaScanScore", "Scan For >0 Score", 0},
    // View
    {"acvThreaded", "Threaded View", 0, true},
    {"acvExpand", "Expand Thread", kEquals},
    {"acvCollapse", "Collapse Thread", kMinus},
    {"acvExpandAll", "Expand All Threads", 0},
    {"acvCollapseAll", "Collapse All Threads", 0},
    {"acvAllExpanded", "Toggle All Expanded", 'T', true},
    {"acvAutoBrowse", "Auto Browse", 0, true},
    {"acvFS", "Full Screen", kF12, true},
    {"acvSplitAlign", "Switch H/V Split", With(kF12, scCtrl)},
    {"acvToggleWidth", "Change Subject Width", kF11},
    {"acvShowActive", "Highlight Current Acticle", 'C'},
    {"acvMoveWithoutReading", "Move without reading", 0, true},
    {"acvStatsForm", "View stats", 'V'},
    {"acvQuoted", "Quoted Text", 0, true},
    {"acvRaw", "Raw Text", 'R', true},
    {"acvShowallheaders", "Show All Headers", 'H', true},
    {"acvFixedFont", "Use Fixed Font", With('F', scShift), true},
    {"acvWordWrap", "Word Wrap", 0, true},
    {"acvROT13", "ROT-13", 0, true},
    {"acvSwitchView", "Switch View", 0},
    // Filter
    {"acvFilter", "Filter...", kF9},
    {"acvRemoveFilter", "Remove All Filters", With(kF9, scCtrl)},
    {"acvUndoFilter", "Undo Last Filter", With(kBack, scAlt)},
    {"acvInvertFilter", "Invert Filter", 0},
    {"acvFilterBox", "Switch to Filter Box", 0},
    {"acvSwitchFilterColumn", "Switch Filter Column", 0},
    {"acvShowBin", "Hide Incomplete Binaries", 'B'},
    {"acvShowMBin", "Show Binaries Only", 0},
    {"acvShowNew", "Show New Headers Only", 'N'},
    {"acvShowQ", "Show Queued Articles Only", 'Q'},
    {"acvShowUnread", "Show Unread Articles Only", 'U'},
    {"acvShowCached", "Show Cached Articles Only", 0},
    {"acvShowThNew", "Show Threads with New Headers", 0},
    {"acvShowThQ", "Show Threads with Queued", 0},
    {"acvShowThUnread", "Show Threads with Unread", 0},
    {"acvShowThGt0Score", "Show Threads with > 0 Scores", 0},
};

} // namespace

// The span points into the static table and copies nothing, so a caller may keep it for as long as
// the program runs.
std::span<const TActionDef> ArticlesActionDefs()
{
    // The span takes its length from the array type, so a row can be added without updating a
    // count.
    return kArticlesActions;
}
