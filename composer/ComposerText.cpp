/*
 * Reshapes message text for the composer: it counts and wraps lines, quotes an article, reformats
 * paragraphs, and adds or removes the posted-and-mailed mark and the signature. The functions
 * share no state; each works on its arguments, and those taking a non-const string change it in
 * place. Columns count UTF-8 characters while positions are byte offsets, so the loops step and
 * cut at character starts. AppendSignature writes the delimiter in the exact form RemoveSignature
 * looks for.
 */
#include "composer/ComposerText.h"

#include "model/Perlre.h"
#include "model/TextUtils.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// UTF-8 continuation bytes have the top bits 10. In the two bytes C3 A9, C3 counts as a start and
// A9 does not, making one character.
bool IsLead(char c) { return (uint8_t(c) & 0xC0) != 0x80; }

// Bytes of the character that starts at i.
size_t CharLen(std::string_view s, size_t i)
{
    // Starting at i + 1 makes the length at least 1, even on a stray continuation byte, so
    // callers' loops advance.
    size_t j = i + 1;
    while (j < s.size() && !IsLead(s[j]))
        ++j;
    return j - i;
}

bool IsPrefixChar(char c) { return c == ' ' || c == ':' || c == '<' || c == '>' || c == ']' || c == '|'; }
bool IsEol(char c) { return c == '\n' || c == '\r'; }

std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && uint8_t(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

} // namespace

const char* const kPostedAndMailed = "[posted and mailed]";

int32_t CharCount(std::string_view Text)
{
    int32_t n = 0;
    for (char c : Text)
        n += IsLead(c);
    return n;
}

std::vector<std::string> DisplayLines(std::string_view Text, int32_t Width, bool Wrap)
{
    std::vector<std::string> lines;
    // At width 0 no character would be taken and the wrapping loop below could not move on.
    if (Width < 1)
        Width = 1;
    size_t pos = 0;
    // Stopping at the end of the text means a final line end opens no further line: "a\n" gives
    // one line, "a\n\n" two.
    while (pos < Text.size()) {
        size_t end = Text.find('\n', pos);
        std::string_view para = Text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (!para.empty() && para.back() == '\r')
            para.remove_suffix(1);
        pos = end == std::string_view::npos ? Text.size() : end + 1;
        if (!Wrap || CharCount(para) <= Width) {
            lines.emplace_back(para);
            continue;
        }
        // At width 7, "hello world" is walked to "hello w"; the last blank sets cut to 6, giving
        // "hello " and "world". The blank stays on the upper line, so the pieces joined give the
        // paragraph back.
        while (!para.empty()) {
            // Walk Width characters; the break follows the last blank seen.
            size_t i = 0, cut = 0;
            int32_t col = 0;
            while (i < para.size() && col < Width) {
                if (para[i] == ' ')
                    cut = i + 1;
                i += CharLen(para, i);
                ++col;
            }
            if (i >= para.size()) {
                lines.emplace_back(para);
                break;
            }
            // Blanks right at the edge stay on this line, as the box shows them.
            while (i < para.size() && para[i] == ' ')
                cut = ++i;
            // No blank was seen, so the word is cut at the width, on a character boundary.
            if (cut == 0)
                cut = i;
            lines.emplace_back(para.substr(0, cut));
            para.remove_prefix(cut);
        }
    }
    return lines;
}

std::string QuoteArticleText(std::string_view Body, bool NoSelection, bool Supersede, int32_t WrapColumn,
                             TPerlre* SigDash, bool& LongLine)
{
    LongLine = false;
    std::string out;
    size_t crlf = Body.find("\r\n\r\n"), lf = Body.find("\n\n");
    size_t start;
    // The earlier empty line of either kind ends the header block, so one further down in the body
    // is not taken for it.
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf + 1 <= lf))
        start = crlf + 4;
    else if (lf != std::string_view::npos)
        start = lf + 2;
    else
        return out;
    size_t i = start;
    while (i < Body.size()) {
        size_t eol = i;
        while (eol < Body.size() && !IsEol(Body[eol]))
            ++eol;
        std::string line(Body.substr(i, eol - i));
        // Tested on the raw line, before ">" is added. A selection is quoted past a delimiter,
        // since the user chose that text.
        if (NoSelection && SigDash && SigDash->IsCompiled() && SigDash->Match(line))
            break;
        int32_t col = 0;
        if (!Supersede) {
            out += '>';
            col = 1;
        }
        for (size_t k = 0; k < line.size(); ++k) {
            if (line[k] == '\t') {
                // A TAB adds five columns wherever it stands; there are no tab stops.
                out.append(5, ' ');
                col += 5;
            } else {
                out += line[k];
                col += IsLead(line[k]);
            }
        }
        if (eol >= Body.size())
            break;
        // CR LF, a lone CR and a lone LF each end one line and come out as "\n".
        if (Body[eol] == '\r')
            ++eol;
        if (eol < Body.size() && Body[eol] == '\n')
            ++eol;
        out += '\n';
        if (col >= WrapColumn)
            LongLine = true;
        i = eol;
    }
    return out;
}

std::string_view QuotePrefix(std::string_view Line)
{
    size_t n = 0;
    while (n < Line.size() && n < 32 && IsPrefixChar(Line[n]))
        ++n;
    return Line.substr(0, n);
}

// Copies the text line by line while col holds the column on the current output line; 0 means the
// next text starts a new one. Line ends are written late, when the next output line begins, so a
// line can still be continued. At width 10 without Join, "aaaa bbbb cccc" followed by "dd" becomes
// "aaaa bbbb" and "cccc dd".
std::optional<std::string> RewrapText(std::string_view in, int32_t W, bool Join)
{
    if (in.empty())
        return std::nullopt;
    const size_t n = in.size();
    std::string out;
    out.reserve(n + n / 8 + 16);
    std::string lastPrefix;
    int32_t col = 0;
    bool first = true;
    size_t i = 0;
    auto atEol = [&] { return i >= n || IsEol(in[i]); };
    auto stepEol = [&] {
        if (i < n && in[i] == '\r')
            ++i;
        if (i < n && in[i] == '\n')
            ++i;
    };
    auto writeChar = [&] {
        size_t len = CharLen(in, i);
        out.append(in.substr(i, len));
        i += len;
        ++col;
    };
    while (i < n) {
        std::string_view prefix = QuotePrefix(in.substr(i));
        i += prefix.size();
        const int32_t plen = int32_t(prefix.size());
        bool join = Join;
        // One input line; a break inside it goes round again as a continuation.
        for (;;) {
            // A changed quote prefix ends the paragraph, so text of different quote levels is not
            // mixed. A line with no room left ends too.
            if (prefix != lastPrefix || W - plen - col <= 0)
                col = 0;
            if (!first && col == 0)
                out += '\n';
            first = false;
            if (atEol()) {
                // An open paragraph must first be closed, or the blank line would merge with it.
                // With col 0 the line end was already written above.
                if (col != 0)
                    out += '\n';
                out += prefix;
                stepEol();
                if (i >= n)
                    out += '\n';
                col = 0;
                break;
            }
            if (col == 0) {
                out += prefix;
                // The prefix counts towards the width.
                col = plen;
            }
            lastPrefix.assign(prefix);
            // Limits the stepping back below to this pass; words already joined from an earlier
            // line stay where they are.
            const size_t start = i;
            bool broke = false;
            while (!atEol()) {
                writeChar();
                // The width is reached with text still to come, so copying is undone back to a
                // blank. Output and input step back together, one character at a time, to stay in
                // line.
                if (col >= W && i < n && !IsEol(in[i])) {
                    while (col > plen && i > start && !(IsEol(in[i]) || in[i] == ' ')) {
                        // Take the last character back, in the output and the input.
                        size_t len = 1;
                        while (len < out.size() && !IsLead(out[out.size() - len]))
                            ++len;
                        out.resize(out.size() - len);
                        do {
                            --i;
                        } while (i > start && !IsLead(in[i]));
                        --col;
                    }
                    // Stepping back used up nearly the whole line, so the word is too long for
                    // one. It is written out again and cut at W + 1 columns at the latest. A word
                    // that follows joined text moves to the next line instead.
                    if (col - plen <= 1)
                        while (col < W + 1 && !atEol())
                            writeChar();
                    broke = true;
                    break;
                }
            }
            if (broke) {
                col = 0;
                if (i < n && in[i] == ' ')
                    ++i;
                // Nothing is left of this input line; going round again would write a line holding
                // only the prefix.
                if (i < n && IsEol(in[i])) {
                    stepEol();
                    break;
                }
                // The cut-off rest takes in the following line of the same prefix even when Join
                // is off.
                join = true;
                continue;
            }
            if (join) {
                // The line end becomes a blank between words, unless the line already ends in one.
                if (out.empty() || out.back() != ' ') {
                    out += ' ';
                    ++col;
                }
            } else {
                col = 0;
            }
            stepEol();
            break;
        }
    }
    return out;
}

bool ApplyPostedAndMailed(std::string& Text, bool PostAndMail)
{
    // The first line that is not blank on its left.
    size_t pos = 0, lineStart = std::string::npos, lineEnd = 0;
    while (pos <= Text.size()) {
        size_t end = Text.find('\n', pos);
        if (end == std::string::npos)
            end = Text.size();
        std::string_view line(Text.data() + pos, end - pos);
        size_t k = 0;
        while (k < line.size() && uint8_t(line[k]) <= ' ')
            ++k;
        if (k < line.size()) {
            lineStart = pos;
            lineEnd = end;
            break;
        }
        if (end >= Text.size())
            break;
        pos = end + 1;
    }
    // Only the first line with text counts, and it must match exactly; the mark further down or
    // inside a quote is left alone.
    const bool present =
        lineStart != std::string::npos && std::string_view(Text).substr(lineStart, lineEnd - lineStart) == kPostedAndMailed;
    if (PostAndMail) {
        // Repeated calls do not stack marks, so this can run each time the choice changes.
        if (present)
            return false;
        Text.insert(0, std::string(kPostedAndMailed) + "\n\n");
        return true;
    }
    if (!present)
        return false;
    // Takes the mark's line end too, and then one empty line, which undoes the two line ends of
    // the insertion.
    size_t eraseEnd = lineEnd < Text.size() ? lineEnd + 1 : lineEnd;
    // The empty line that then stands in its place goes too.
    if (eraseEnd < Text.size() && Text[eraseEnd] == '\n')
        ++eraseEnd;
    else if (eraseEnd + 1 < Text.size() && Text[eraseEnd] == '\r' && Text[eraseEnd + 1] == '\n')
        eraseEnd += 2;
    Text.erase(lineStart, eraseEnd - lineStart);
    return true;
}

std::string SignaturePath(const std::string& SigFile, const std::string& DataDir)
{
    // An empty name stays empty, which AppendSignature refuses; with DataDir in front it would
    // name the folder.
    if (SigFile.empty() || SigFile.find('/') != std::string::npos)
        return SigFile;
    // Joined as is, so DataDir must end with a slash.
    return DataDir + SigFile;
}

bool AppendSignature(std::string& Text, const std::string& SigFile)
{
    if (SigFile.empty())
        return false;
    std::ifstream f(SigFile, std::ios::binary);
    if (!f)
        return false;
    // Read in full before Text is touched. An empty file is no failure: it adds just the delimiter
    // line.
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    if (!Text.empty() && Text.back() != '\n')
        Text += '\n';
    // Remembers where a delimiter goes if the file turns out to have none, which is known only
    // after the loop.
    size_t p = Text.size();
    bool delimiter = false;
    int n = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        if (k == 0 && !TrimView(line).empty()) {
            Text += '\n';
            p = Text.size();
        }
        // Both spellings become "-- ", the only one RemoveSignature finds. The line count restarts
        // here, and a second delimiter is plain text.
        if (!delimiter && (line == "--" || line == "-- ")) {
            Text += "-- \n";
            delimiter = true;
            n = 0;
            continue;
        }
        Text += line;
        Text += '\n';
        // The eleventh line is still added and then ends the loop.
        if (++n > 10)
            break;
    }
    if (!delimiter)
        Text.insert(p, "-- \n");
    return true;
}

// Walks the lines from the end, so an earlier "-- " in the text survives. "Hi\n\n-- \nBob\n"
// becomes "Hi\n\n"; the empty line before the delimiter stays.
bool RemoveSignature(std::string& Text)
{
    size_t end = Text.size();
    while (true) {
        // The test for end 0 keeps end - 1 from wrapping round when the text begins with a line
        // end.
        size_t start = end == 0 ? 0 : Text.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : (end == 0 ? 0 : start + 1);
        if (start > end)
            start = end;
        std::string_view line(Text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line == "-- ") {
            Text.erase(start);
            return true;
        }
        if (start == 0)
            return false;
        // The position of the line end before this line, which is where the previous line stops.
        end = start - 1;
    }
}

std::vector<std::string> SplitGroupList(std::string_view List)
{
    std::vector<std::string> out;
    size_t pos = 0;
    // pos may equal the size, as after a final comma; that empty item is dropped and the next step
    // ends the loop.
    while (pos <= List.size()) {
        size_t comma = List.find(',', pos);
        if (comma == std::string_view::npos)
            comma = List.size();
        std::string_view item = TrimView(List.substr(pos, comma - pos));
        if (!item.empty())
            out.emplace_back(item);
        pos = comma + 1;
    }
    return out;
}

std::string MergeGroupLists(std::string_view List, std::string_view Dropped)
{
    std::vector<std::string> groups = SplitGroupList(List);
    for (const std::string& g : SplitGroupList(Dropped)) {
        bool have = false;
        // groups grows as names are added, so a name repeated in Dropped is added once. "a.b" with
        // "A.B, c.d" gives "a.b,c.d", keeping the spelling of List.
        for (const std::string& h : groups)
            have = have || SameNoCase(g, h);
        if (!have)
            groups.push_back(g);
    }
    std::string out;
    for (const std::string& g : groups)
        out += (out.empty() ? "" : ",") + g;
    return out;
}

std::string PrefixLines(std::string_view Text, std::string_view Prefix)
{
    std::string out(Prefix);
    for (char c : Text) {
        out += c;
        // A text ending in a line end gets a last prefix with nothing after it: "a\n" with "> "
        // gives "> a\n> ".
        if (c == '\n')
            out += Prefix;
    }
    return out;
}
