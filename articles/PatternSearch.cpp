/*
 * Builds the arguments of server searches, sorts the numbers that come back, and runs the local
 * find. Text from the user or from a header is checked before it becomes part of a command, and an
 * unusable value yields an empty string or false instead of a command. The reply reader keeps its
 * hits between calls, so it can be fed piece by piece as data arrives. Reference placement only
 * decides; the caller makes the article and has it filled afterwards.
 */
#include "articles/PatternSearch.h"

#include "model/Article.h"
#include "model/Perlre.h"
#include "model/TextUtils.h"

#include <charconv>

namespace {

// The whole of s must be digits, with at most a leading minus: "12x" fails, and so does " 12". As
// n may be written even then, callers look at the result first.
bool ReadNumber(std::string_view s, int32_t& n)
{
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && p == s.data() + s.size();
}

bool HasControl(std::string_view s)
{
    // The cast keeps bytes from 128 up out of the test where char is signed; they would be
    // negative and count as control characters.
    for (char c : s)
        if (uint8_t(c) < 32 || uint8_t(c) == 127)
            return true;
    return false;
}

// A Message-ID as the server's wildmat sees it: no blank, no control
// character, no wildmat special that would widen the search.
bool IsPlainMessageId(std::string_view id)
{
    if (id.size() < 3 || id.front() != '<' || id.back() != '>')
        return false;
    for (char c : id)
        if (uint8_t(c) <= 32 || uint8_t(c) >= 127 || c == '*' || c == '?' || c == '[' || c == '\\')
            return false;
    return true;
}

} // namespace

std::string CheckSearchPattern(std::string_view Pattern)
{
    if (Pattern.size() > kMaxSearchPattern)
        return "The pattern is longer than " + std::to_string(kMaxSearchPattern) + " characters.";
    if (HasControl(Pattern))
        return "The pattern holds a line break or another control character.";
    return {};
}

std::string CaseFreePattern(std::string_view Pattern)
{
    // Digits, signs and bytes above ASCII pass unchanged: "aB1" becomes "[Aa][Bb]1".
    std::string r;
    for (char c : Pattern) {
        bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            char u = upper ? c : char(c - 'a' + 'A');
            r += '[';
            r += u;
            r += char(u - 'A' + 'a');
            r += ']';
        } else {
            r += c;
        }
    }
    return r;
}

std::string XpatFreeCommand(std::string_view Header, std::string_view Range, std::string_view Pattern,
                            bool CaseSensitive)
{
    if (Pattern.empty() || !CheckSearchPattern(Pattern).empty())
        return {};
    // The command's parts are joined by blanks, so a blank or line break in the header or range
    // would shift the arguments or end the command early.
    for (char c : Header)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return {};
    for (char c : Range)
        if (!((c >= '0' && c <= '9') || c == '-'))
            return {};
    if (Header.empty() || Range.empty())
        return {};
    std::string p = CaseSensitive ? std::string(Pattern) : CaseFreePattern(Pattern);
    // A letter grows to four characters, so a case-free pattern of 512 letters comes to 2048,
    // which is just within this limit.
    if (p.size() > 4 * kMaxSearchPattern)
        return {};
    return std::string(Header) + " " + std::string(Range) + " " + p;
}

bool ReconstructCommands(std::string_view MessageId, std::string_view References, std::string& First,
                         std::string& Second)
{
    if (MessageId.empty() || References.empty())
        return false;
    std::string_view root = MessageId;
    TPerlre re(false, 0);
    re.Compile("^\\s*(<[^>]+>)");
    if (re.Match(References)) {
        size_t pos = 0, len = 0;
        re.GetSubExp(1, pos, len);
        // Positions from GetSubExp count from 1, with 0 for no group; hence the pos - 1. For
        // "<a@h> <b@h>" the root is "<a@h>".
        if (pos > 0 && len > 0)
            root = References.substr(pos - 1, len);
    }
    // The root may come from another poster's header, so it is checked whichever way it was found.
    // First and Second stay untouched on failure.
    if (!IsPlainMessageId(root))
        return false;
    First = "Message-ID 1- " + std::string(root);
    // The star lets the root be followed by further ids, so deeper replies are found as well as
    // direct ones.
    Second = "References 1- " + std::string(root) + "*";
    return true;
}

// Reconstruct is the mode of the search, not a result, and is left as set.
void TXpatReply::Clear()
{
    Hits.clear();
    HitsFound = false;
}

// Call it again with the returned rest plus the new data: a line without its LF is not consumed.
// The line with the dot is consumed, and what follows it is handed back. Once Eof is set, a
// further call returns Cursor as it came.
std::string_view TXpatReply::Parse(std::string_view Cursor, bool& Eof,
                                   const std::function<bool(int32_t)>& IsPresent,
                                   const std::function<void(int32_t)>& Score)
{
    while (!Eof) {
        size_t lf = Cursor.find('\n');
        if (lf == std::string_view::npos)
            break;
        std::string_view line = Cursor.substr(0, lf);
        Cursor.remove_prefix(lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line[0] == '.') {
            Eof = true;
            break;
        }
        size_t sp = line.find_first_of(" \t");
        std::string_view word = line.substr(0, sp);
        int32_t n = 0;
        // Blank lines and lines that don't start with a number of 1 or more are passed over
        // without ending the reply.
        if (!ReadNumber(word, n) || n < 1)
            continue;
        // Without an IsPresent function each number counts as not present and goes to Hits. A
        // present number met in a reconstruction leaves HitsFound alone, so that flag then means
        // something new was reported.
        if (IsPresent && IsPresent(n)) {
            if (!Reconstruct) {
                if (Score)
                    Score(n);
                HitsFound = true;
            }
        } else {
            Hits.emplace_back(word);
            HitsFound = true;
        }
    }
    return Cursor;
}

int32_t XrefNumber(std::string_view Xref, std::string_view Group)
{
    TCursor c(Xref);
    for (;;) {
        std::string_view entry = NextWordSkipWhite(c);
        if (entry.empty())
            return -1;
        size_t colon = entry.find(':');
        // Skips the "Xref:" word and the server as well as other groups. The first entry of the
        // group decides: if its number is unreadable, the result is -1 and no later entry is
        // tried.
        if (colon == std::string_view::npos || entry.substr(0, colon) != Group)
            continue;
        int32_t n = 0;
        return ReadNumber(entry.substr(colon + 1), n) ? n : -1;
    }
}

TRefPlacement PlaceReference(int32_t Number, const THeaders& Headers, std::string_view Group, int32_t Low,
                             int32_t High, const std::function<TArticle*(int32_t)>& ByNumber)
{
    TRefPlacement r;
    // A reply by Message-ID may carry 0 for the number: Xref tells.
    if (Number <= 0)
        Number = XrefNumber(Headers.Xref, Group);
    // A failed Xref lookup leaves -1, which the test for below 1 catches even if Low is 0 or less.
    if (Number < Low || Number > High || Number < 1 || Headers.MessageId.empty())
        return r;
    r.Number = Number;
    if (TArticle* a = ByNumber ? ByNumber(Number) : nullptr) {
        // r already holds the number here, so a fresh record is returned to give StayReference
        // with Number -1.
        if (a->MessageId() != Headers.MessageId)
            return {}; // another article under that number: it stays a reference
        r.Kind = TRefPlacement::Existing;
        r.Article = a;
        return r;
    }
    r.Kind = TRefPlacement::New;
    return r;
}

void FillReferenceArticle(TArticle& Article, int32_t Number, const THeaders& Headers)
{
    Article.Number = Number;
    Article.SetMessageId(Headers.MessageId);
    Article.SetSubject(Headers.Subject);
    Article.SetFromName(Headers.FromName);
    Article.SetFromAddress(Headers.FromAddress);
    Article.SetReferences(Headers.References);
    Article.SetParentId(Headers.LastReference);
    // The newsgroups field receives the Xref text, with its group:number entries, not a plain list
    // of groups.
    Article.SetNewsgroups(Headers.Xref);
    Article.Lines = Headers.Lines;
    Article.Date = Headers.Date;
}

bool FindInRows(const TNodeList& Rows, int32_t From, TPerlre& Pattern, int32_t& Row, TArticle*& Member)
{
    Member = nullptr;
    // The author is tested for articles only; a thread row itself matches by its subject.
    auto nodeMatches = [&](const TNode& n) {
        bool hadRe = false;
        std::string_view subject = StripRe(n.Subject(), hadRe);
        if (Pattern.Match(subject))
            return true;
        if (auto* a = dynamic_cast<const TArticle*>(&n))
            return (!a->FromName().empty() && Pattern.Match(a->FromName())) ||
                   (!a->FromAddress().empty() && Pattern.Match(a->FromAddress()));
        return false;
    };
    for (size_t i = size_t(std::max(From + 1, 0)); i < Rows.size(); ++i) {
        const TNode* n = Rows[i];
        if (!n)
            continue;
        if (nodeMatches(*n)) {
            Row = int32_t(i);
            return true;
        }
        // An expanded thread is left out because its members are searched as rows of their own.
        // For a collapsed one, Row is the thread's row, since the member has none yet.
        if (auto* t = dynamic_cast<const TAThread*>(n); t && !t->Expanded) {
            for (TArticle* m : t->Articles)
                if (m && nodeMatches(*m)) {
                    Row = int32_t(i);
                    Member = m;
                    return true;
                }
        }
    }
    return false;
}

bool FindInText(TPerlre& Pattern, std::string_view Text, size_t From, size_t& Pos, size_t& Len)
{
    // From equal to the size is allowed and searches the empty rest; beyond it there is no match.
    // Pos and Len are written only on success.
    if (From > Text.size())
        return false;
    Pattern.SetSubject(Text);
    Pattern.SetOffset(From);
    if (!Pattern.MatchNext())
        return false;
    size_t p = 0, l = 0;
    Pattern.GetSubExp(0, p, l);
    if (p == 0)
        return false;
    Pos = p - 1;
    Len = l;
    return true;
}
