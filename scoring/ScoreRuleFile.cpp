/*
 * Rules reach the score file in two stages. Pattern text is first put into a form that fits on one
 * line, and AddScoreRule then reads the file, has InsertScoreRule place the rule among its lines,
 * and writes the result over the old file. InsertScoreRule works on strings alone, so the steps
 * that touch the disk are all in AddScoreRule.
 */
#include "scoring/ScoreRuleFile.h"

#include "model/Perlre.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/FileBackup.h"
#include "platform/IniFile.h"
#include "scoring/ScoreText.h"

#include <cstdio>
#include <vector>

namespace {

void AppendHex(std::string& out, unsigned char c)
{
    static const char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

// Blanks before the prefix are skipped, but letter case counts. A start past the last line gives
// npos, so callers may pass at + 1 without a check.
size_t FindLineStart(const std::vector<std::string>& lines, size_t from, std::string_view prefix)
{
    for (size_t i = from; i < lines.size(); ++i) {
        std::string_view s = lines[i];
        while (!s.empty() && IsBlank(s.front()))
            s.remove_prefix(1);
        if (s.starts_with(prefix))
            return i;
    }
    return std::string::npos;
}

} // namespace

std::string ScoreLinePattern(std::string_view Pattern)
{
    // In a pattern of blanks only, first and end both stop at its size, so every blank counts as
    // leading and is escaped.
    size_t first = 0, end = Pattern.size();
    while (first < end && IsBlank(Pattern[first]))
        ++first;
    while (end > first && IsBlank(Pattern[end - 1]))
        --end;
    std::string out;
    out.reserve(Pattern.size() + 8);
    for (size_t i = 0; i < Pattern.size(); ++i) {
        const auto c = static_cast<unsigned char>(Pattern[i]);
        // Inner spaces stay, but a tab is a control character and is escaped anywhere: " a b<TAB>"
        // becomes "\x20a b\x09".
        if (IsControl(c) || ((i < first || i >= end) && IsBlank(char(c)))) {
            // After an unpaired backslash the escape's own backslash is there
            // already: "\<TAB>" and "\x09" both mean the tab.
            size_t slashes = 0;
            // An odd run means the last backslash still waits for its character. After "\\" the
            // run is 2, so both stay and a tab gives "\\\x09".
            while (slashes < out.size() && out[out.size() - 1 - slashes] == '\\')
                ++slashes;
            if (slashes % 2) {
                out.pop_back();
            }
            AppendHex(out, c);
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string ScoreLiteral(std::string_view Text)
{
    // The order matters: escaping second would double the backslash of "\x09" and match those four
    // characters instead of a tab.
    return ScoreLinePattern(EscapeRegex(Text));
}

std::string FormatExpiryDate(TDateTime Date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Date, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

std::string ScoreBackupName(const std::string& FileName)
{
    const size_t slash = FileName.find_last_of('/');
    const size_t dot = FileName.find_last_of('.');
    // A dot before the last slash belongs to a directory: "conf.d/score" becomes
    // "conf.d/score.bak.ini", not "conf.bak.ini".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return FileName + ".bak.ini";
    return FileName.substr(0, dot) + ".bak.ini";
}

std::string InsertScoreRule(std::string_view FileText, std::string_view Rule,
                            std::string_view SectionLine, bool NewSection)
{
    std::vector<std::string> lines = SplitLines(FileText);
    if (NewSection) {
        lines.emplace_back(Rule);
    } else if (const size_t at = FindLineStart(lines, 0, SectionLine); at != std::string::npos) {
        // Starting after the section's own line keeps that line from being found as the next one.
        // Blank lines before the next section end up above the new rule.
        const size_t next = FindLineStart(lines, at + 1, "[");
        if (next == std::string::npos)
            lines.emplace_back(Rule);
        else
            lines.insert(lines.begin() + ptrdiff_t(next), std::string(Rule));
    } else {
        lines.push_back("\r\n" + std::string(SectionLine) + "\r\n" + std::string(Rule));
    }
    std::vector<std::string_view> views(lines.begin(), lines.end());
    return JoinCrLf(views);
}

void AddScoreRule(const std::string& FileName, std::string_view Rule, std::string_view SectionLine,
                  bool NewSection)
{
    std::string data, error;
    // A failed read or backup throws before anything is written. A missing file has nothing to
    // back up and starts as empty text.
    switch (ReadFileForRewrite(FileName, data, &error)) {
    case TFileRead::Failed:
        throw EFileError(error);
    case TFileRead::Missing:
        data.clear();
        break;
    case TFileRead::Read:
        // The old file stays as the backup; the new one replaces it whole.
        if (!BackUpFile(FileName, ScoreBackupName(FileName)))
            throw EFileError("Cannot copy " + FileName + " to " + ScoreBackupName(FileName));
        break;
    }
    WriteFileAtomic(FileName, InsertScoreRule(data, Rule, SectionLine, NewSection));
}
