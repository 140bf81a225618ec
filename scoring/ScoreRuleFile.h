#pragma once
// Writing rules into score.ini. Text taken from an article goes in as a
// literal pattern, and nothing written can add a line or break one: control
// characters become \xHH escapes, and blanks at either end of a pattern
// (which the reader would skip) become escapes too. The file is replaced
// whole, after a backup of the old one.
#include "platform/DateTime.h"

#include <string>
#include <string_view>

// A pattern as it may stand on one line of the file: every control
// character as \xHH, and leading and trailing blanks as \x20 or \x09. The
// pattern's meaning is unchanged.
std::string ScoreLinePattern(std::string_view Pattern);
// Text matched literally (EscapeRegex), in its one-line form.
std::string ScoreLiteral(std::string_view Text);

// The one form the program writes Expires dates in: yyyy-mm-dd. The reader
// also takes the short date format of older files.
std::string FormatExpiryDate(TDateTime Date);

// The backup of a rewritten score file: "score.ini" keeps "score.bak.ini".
std::string ScoreBackupName(const std::string& FileName);

// The file's lines with Rule inserted: for a new section Rule (which
// begins with its own section line) goes at the end; otherwise it goes
// after the rules of the first section whose line begins with SectionLine,
// or at the end under a new copy of SectionLine when there is none. Each
// line of the result is ended with CR LF.
std::string InsertScoreRule(std::string_view FileText, std::string_view Rule,
                            std::string_view SectionLine, bool NewSection);

// Reads FileName (missing: empty), inserts the rule, backs up the old file
// and writes the new one crash-safe. Raises EFileError when the file cannot
// be read or written; the old file is then left as it was.
void AddScoreRule(const std::string& FileName, std::string_view Rule, std::string_view SectionLine,
                  bool NewSection);
