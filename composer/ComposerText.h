#pragma once
// The text routines of the composer, on the message text as the window keeps
// it: "\n" line ends, columns counted in characters (UTF-8 sequences count
// as one). CR LF exists only in the stored form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TPerlre;

// Characters of a UTF-8 text (bytes that start a character).
int32_t CharCount(std::string_view Text);

// Lines as the message box shows them: each paragraph, when Wrap, broken at
// Width characters after the last blank that fits (a word longer than the
// width is cut). An empty last line is not part of the text.
std::vector<std::string> DisplayLines(std::string_view Text, int32_t Width, bool Wrap);

// The quote of an answer: Body is a header block (possibly empty) ended by
// an empty line, then the text. Every line gets ">" in front (none for a
// supersede), a TAB becomes five blanks. With NoSelection the quote stops at
// the signature delimiter (SigDash, first line only; none when null). A NUL
// is text. LongLine tells that a quoted line reached WrapColumn characters.
// Without the empty line nothing is quoted.
std::string QuoteArticleText(std::string_view Body, bool NoSelection, bool Supersede,
                             int32_t WrapColumn, TPerlre* SigDash, bool& LongLine);

// The run of blanks, ":", "<", ">", "]" and "|" at the start of a line, at
// most 32 characters.
std::string_view QuotePrefix(std::string_view Line);

// Reformat: over-long lines are broken at blanks and the cut-off words join
// the following line of the same prefix; with Join every run of lines with
// the same prefix becomes one paragraph. No result for an empty text.
std::optional<std::string> RewrapText(std::string_view Text, int32_t Width, bool Join);

// "[posted and mailed]" on top of the text while an answer is both posted
// and mailed, and away again otherwise. True when the text changed.
extern const char* const kPostedAndMailed;
bool ApplyPostedAndMailed(std::string& Text, bool PostAndMail);

// The signature appended to Text: an empty line first unless the file's
// first line is blank, "-- " before the lines unless the file has its own
// delimiter ("--" or "-- "), at most 11 lines after it. CR LF and LF both
// end a line. False when the file cannot be read (Text unchanged).
bool AppendSignature(std::string& Text, const std::string& SigFile);
// Cuts Text from its last line "-- " on; false when there is none.
bool RemoveSignature(std::string& Text);

// The signature file's full name: a name without a folder is in DataDir.
std::string SignaturePath(const std::string& SigFile, const std::string& DataDir);

// Splits a comma list, items trimmed, empty ones dropped.
std::vector<std::string> SplitGroupList(std::string_view List);
// Groups of Dropped that List does not hold (any case) appended to List.
std::string MergeGroupLists(std::string_view List, std::string_view Dropped);

// Prefixed paste: Prefix before the text and after each of its line ends.
std::string PrefixLines(std::string_view Text, std::string_view Prefix);
