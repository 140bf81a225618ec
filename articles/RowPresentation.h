#pragma once
// What the header list shows, without the widgets: per row and column the
// cell text, the row image and overlay, the score band and the read font;
// the texts of the cell labels, the title above the viewer and the counts.
// Texts are bytes; the form converts them once and shows them as plain text.
#include "articles/ListTypes.h"
#include "model/MailboxFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TArticleLists;
struct THeaders;

// Column indexes of the header list.
enum THdrsColumn : uint8_t {
    hcSubject = 0,
    hcQueue = 1,
    hcLines = 2,
    hcFrom = 3,    // "Recipient" in the outbox and sent folders
    hcDate = 4,
    hcScore = 5,   // "Server" in folder windows
    hcNumber = 6,  // "Newsgroup" in folder windows
    hcCount_ = 7,
};

// Column captions of a window of that kind.
std::string_view ColumnCaption(int32_t Column, bool IsNewsgroup, TMailboxKind FolderKind);

// Indexes into the main window's list images.
enum TRowImage : uint8_t {
    riArticle = 0,
    riThreadExpanded = 1,
    riThreadCollapsed = 2,
    riTopScore = 3,
    riKilled = 4, // deleted, or a stored score of -9999 or less
    riBusy = 5,   // being fetched or sent, or the batch's current article
    riSetComplete = 8, // also a queued message with attachments
    riSetIncomplete = 9,
    riOld = 10,   // header from the cache
    riStored = 11,
    riForceTop = 15,
    riGone = 16,
};

// Overlays over the row image: the list's overlay images 0, 1 and 2.
enum class TRowOverlay : int8_t { None = -1, Read = 0, Kept = 1, ReadKept = 2 };

// The colour band behind a score.
enum class TScoreBand : uint8_t { None, Top, Killed, Negative, High, Low, Middle };
TScoreBand ScoreBand(int32_t EffectiveScore);
// The band's background and text colours as BGR values ($00BBGGRR).
struct TBandColors {
    uint32_t Background, Text;
};
TBandColors BandColors(TScoreBand Band);

// The window facts the rows read.
struct TRowContext {
    bool IsNewsgroup = true;
    TMailboxKind FolderKind = mkFolder; // of a folder window
    const TArticle* BatchCurrent = nullptr; // the batch's current article
    int32_t MaxThreadDepth = 0;
};

struct TRowCells {
    std::array<std::string, hcCount_> Text;
    int32_t Image = riArticle;
    TRowOverlay Overlay = TRowOverlay::None;
    TScoreBand Band = TScoreBand::None; // of the Score column (newsgroup windows)
    bool ReadFont = false;
    bool IsThread = false; // the Q column is bold on thread rows
    int32_t Indent = 0;    // in image widths
};

// Nothing (an empty record) when Row is not a row.
TRowCells RowCells(const TArticleLists& Lists, int32_t Row, const TRowContext& Context);

// The full text of one cell of an article, for its label.
std::string ColumnHintText(const TArticle& Article, int32_t Column, const TRowContext& Context,
                           std::string_view DateFmtLong);
// The label text of a cell: the thread's subject, or a collapsed thread's
// first member's text.
std::string CellHintText(const TArticleLists& Lists, int32_t Row, int32_t Column, const TRowContext& Context,
                         std::string_view DateFmtLong);
// Whether the label shows over a cell CellWidth wide whose text is
// TextWidth wide.
bool CellLabelWanted(int32_t Column, int32_t Depth, int32_t CellWidth, int32_t TextWidth);

// The title above the viewer.
enum class TTitleStyle : uint8_t {
    Plain,        // lime on black
    Thread,       // yellow on black
    ThreadEnd,    // yellow on maroon: the last article of its thread
};
struct TTitle {
    std::string Text;
    TTitleStyle Style = TTitleStyle::Plain;
};
TBandColors TitleColors(TTitleStyle Style);
// With an article its line, else with parsed headers theirs, else Text.
TTitle ShowTitle(std::string_view Text, const TArticle* Article, const THeaders* Headers);

// Qt reads "[*]" in a window title as the modified mark: shown as it stands.
std::string EscapeWindowTitle(std::string_view Title);

// The counts of Panel1: unread/count top-level entries, of the view shown.
std::string ShowStats(const TArticleLists& Lists);
