/*
 * Sorts the patterns of all rules by how cheaply they can be tested and builds the search
 * structures for them. The TScoreMatcher constructor gives equal tests one shared slot and asks
 * ParseLiteralPattern whether a pattern is plain text. Plain Message-ID and References tokens go
 * to a hash table in TTokenIndex, other plain text goes to a TLiteralSet for its field, and a real
 * regular expression contributes the text that RequiredLiterals finds certain. Everything is added
 * first and built once at the end, because the tables take shape only in the Build calls.
 */
#include "scoring/ScoreMatcher.h"

#include "scoring/ScoreFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters with a meaning of their own outside a class. "]" and "}" stand
// for themselves in the library too, but a pattern that holds them is left
// to it: nothing is lost but speed.
bool IsMeta(char c)
{
    // strchr also finds the zero that ends its list, so without the second test a zero byte would
    // count as special.
    return std::strchr("\\^$.[]|()?*+{}", c) != nullptr && c != '\0';
}

} // namespace

// Splits a plain-text pattern at its bars and removes the escapes: "a\.b|c" gives "a.b" and "c".
// On false the list may already hold some pieces, so a caller must not use it then.
bool ParseLiteralPattern(std::string_view pattern, std::vector<std::string>& alternatives)
{
    alternatives.clear();
    std::string cur;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\') {
            if (i + 1 >= pattern.size() || IsAsciiAlnum(static_cast<unsigned char>(pattern[i + 1])))
                return false; // an escape sequence, or a lone backslash
            cur += pattern[++i];
        } else if (c == '|') {
            // An empty alternative matches any text, which a list of literals cannot express.
            if (cur.empty())
                return false;
            alternatives.push_back(std::move(cur));
            cur.clear();
        } else if (IsMeta(c)) {
            return false;
        } else {
            cur += c;
        }
    }
    if (cur.empty())
        return false;
    alternatives.push_back(std::move(cur));
    return true;
}

namespace {

// How many bytes the escape at Pattern[I] takes: "\c" takes the next one as
// well, whatever it is ("\c]" does not end a class, "\c)" no group).
size_t EscapeLength(std::string_view p, size_t i)
{
    return i + 1 < p.size() && p[i + 1] == 'c' ? 3 : 2;
}

// Past a POSIX class name such as "[:alpha:]" at Pattern[I], read as the
// library reads it (a "]" before the end means it is none); npos if none.
size_t SkipPosixName(std::string_view p, size_t i)
{
    const char t = p[i + 1];
    for (size_t j = i + 2; j < p.size(); ++j) {
        if (p[j] == '\\' && j + 1 < p.size() && (p[j + 1] == ']' || p[j + 1] == '\\'))
            ++j;
        else if ((p[j] == '[' && j + 1 < p.size() && p[j + 1] == t) || p[j] == ']')
            return std::string_view::npos;
        else if (p[j] == t && j + 1 < p.size() && p[j + 1] == ']')
            return j + 2;
    }
    return std::string_view::npos;
}

// Past the class that starts at Pattern[I] ("["); npos when it does not end.
size_t SkipClass(std::string_view p, size_t i)
{
    ++i;
    if (i < p.size() && p[i] == '^')
        ++i;
    if (i < p.size() && p[i] == ']')
        ++i; // a "]" first stands for itself
    while (i < p.size()) {
        char c = p[i];
        if (c == '\\') {
            // An escape at the very end can move i past the size, which ends the loop with npos.
            i += EscapeLength(p, i);
        } else if (c == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
            const size_t end = SkipPosixName(p, i);
            i = end == std::string_view::npos ? i + 1 : end;
        } else if (c == ']') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// Past the group that starts at Pattern[I] ("("); npos when it does not end.
size_t SkipGroup(std::string_view p, size_t i)
{
    int depth = 0;
    while (i < p.size()) {
        char c = p[i];
        if (c == '\\') {
            i += EscapeLength(p, i);
        } else if (c == '[') {
            i = SkipClass(p, i);
            if (i == std::string_view::npos)
                return i;
        } else {
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return i + 1;
            ++i;
        }
    }
    return std::string_view::npos;
}

} // namespace

// Collects text that any match must contain, so that a missing run rules the pattern out without
// running the regex. Giving up is harmless, as an early return leaves runs empty and merely loses
// the shortcut, but a run that is not certain would lose matches. For "ab?c+d." the runs are "a",
// "c" and "d".
void RequiredLiterals(std::string_view p, int options, std::vector<std::string>& runs)
{
    runs.clear();
    // What changes how the rest reads is not followed: option settings,
    // verbs, comments, quoting, and Extended mode.
    if ((options & PCRE_EXTENDED) || p.find("(?") != std::string_view::npos ||
        p.find("(*") != std::string_view::npos || p.find("\\Q") != std::string_view::npos ||
        p.find("\\E") != std::string_view::npos)
        return;
    const bool fold = (options & PCRE_CASELESS) != 0;
    std::vector<std::string> found;
    std::string cur;
    auto end = [&] {
        if (!cur.empty())
            found.push_back(std::move(cur));
        cur.clear();
    };
    for (size_t i = 0; i < p.size();) {
        char c = p[i];
        switch (c) {
        case '|':
        case ')':
            return; // alternatives at the top: nothing is certain
        // A group may hold alternatives or be optional, so its content adds nothing. Ending the
        // run first leaves cur empty, so a "?" after the group takes no character from the text
        // before it.
        case '(':
            end();
            i = SkipGroup(p, i);
            if (i == std::string_view::npos)
                return;
            continue;
        case '[':
            end();
            i = SkipClass(p, i);
            if (i == std::string_view::npos)
                return;
            continue;
        case '.':
        case '^':
        case '$':
            end();
            ++i;
            continue;
        case '?':
        case '*':
            // The character before may be absent.
            if (!cur.empty())
                cur.pop_back();
            end();
            ++i;
            continue;
        // The character occurs at least once and stays in the run, but the run stops here: "ac+d"
        // also matches "accd", which holds "ac" and "d" but not "acd".
        case '+':
            end();
            ++i;
            continue;
        case '{': {
            size_t close = p.find('}', i);
            std::string_view body = close == std::string_view::npos ? std::string_view{} : p.substr(i + 1, close - i - 1);
            if (close != std::string_view::npos && body.find_first_not_of("0123456789, ") == std::string_view::npos) {
                // A repeat, perhaps of none.
                if (!cur.empty())
                    cur.pop_back();
                end();
                i = close + 1;
            } else {
                end(); // left to the library to read
                ++i;
            }
            continue;
        }
        case '\\': {
            if (i + 1 >= p.size())
                return;
            char e = p[i + 1];
            // Other letters and digits, as in "\x41" or "\1", may take more characters than these
            // two or stand for text not known here, so the whole pattern is given up.
            if (IsAsciiAlnum(static_cast<unsigned char>(e))) {
                if (!std::strchr("dDwWsSbB", e))
                    return;
                end(); // a character type or a boundary
            } else {
                cur += fold ? FoldChar(e) : e;
            }
            i += 2;
            continue;
        }
        default:
            cur += fold ? FoldChar(c) : c;
            ++i;
            continue;
        }
    }
    end();
    runs = std::move(found);
}

// With no angle bracket between its ends, such a text can occur only as one whole token, so
// looking up whole tokens in a hash table is enough. "<a@b>" qualifies; "<a><b>" and "a@b" do not.
bool IsTokenLiteral(std::string_view lit)
{
    if (lit.size() < 2 || lit.front() != '<' || lit.back() != '>')
        return false;
    std::string_view inner = lit.substr(1, lit.size() - 2);
    return inner.find_first_of("<>") == std::string_view::npos;
}

std::string FoldText(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        c = FoldChar(c);
    return s;
}

namespace {

// The needle must be folded already and the text must have at least as many bytes; neither is
// checked.
bool EqualFolded(const char* text, std::string_view needle)
{
    for (size_t k = 0; k < needle.size(); ++k)
        if (FoldChar(text[k]) != needle[k])
            return false;
    return true;
}

} // namespace

// With fold set, the needle must already be folded as FoldText does it, because only the text is
// folded during the search.
bool FindLiteral(std::string_view text, std::string_view needle, bool fold)
{
    const size_t m = needle.size();
    if (m == 0)
        return true;
    // This also keeps the subtraction for last from wrapping below zero.
    if (m > text.size())
        return false;
    if (!fold)
        return text.find(needle) != std::string_view::npos;
    const char* t = text.data();
    const size_t last = text.size() - m; // the last place the needle can start
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen places at a time: where the first and the last byte of the
    // needle both match, with bit 0x20 set on both sides (which folds the
    // letters and lets a few other bytes through), the place is checked.
    {
        const __m128i bit = _mm_set1_epi8(0x20);
        const __m128i first = _mm_set1_epi8(char(needle[0] | 0x20));
        const __m128i lastByte = _mm_set1_epi8(char(needle[m - 1] | 0x20));
        // The bound keeps the second load, whose last byte is at i + m + 14, inside the text. With
        // 50 bytes and a needle of 5, last is 45: blocks start at 0 and 16, and the plain loop
        // below takes places 32 to 45.
        for (; i + 16 <= last + 1; i += 16) {
            __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), bit);
            __m128i b =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1)), bit);
            unsigned mask = unsigned(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
            while (mask) {
                unsigned k = unsigned(__builtin_ctz(mask));
                if (EqualFolded(t + i + k, needle))
                    return true;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; i <= last; ++i)
        if (FoldChar(t[i]) == needle[0] && EqualFolded(t + i, needle))
            return true;
    return false;
}

// ---------------------------------------------------------------- token index

uint64_t TTokenIndex::TTable::Hash(std::string_view s) const
{
    uint64_t h = 1469598103934665603ull;
    if (fold_) {
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(FoldChar(c))) * 1099511628211ull;
    } else {
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

bool TTokenIndex::TTable::Equal(std::string_view token, const Entry& e) const
{
    if (token.size() != e.keyLen)
        return false;
    const char* key = keys_.data() + e.keyOff;
    if (!fold_)
        return std::memcmp(token.data(), key, token.size()) == 0;
    for (size_t i = 0; i < token.size(); ++i)
        if (FoldChar(token[i]) != key[i])
            return false;
    return true;
}

void TTokenIndex::TTable::Add(std::string_view token, uint32_t slot)
{
    staged_.emplace_back(fold_ ? FoldText(token) : std::string(token), slot);
}

// Builds from the staged tokens and then empties that list, so all tokens must be added before one
// single call; a second call would know only those added since.
void TTokenIndex::TTable::Build()
{
    entries_.clear();
    keys_.clear();
    hits_.clear();
    if (staged_.empty())
        return;
    // One entry per distinct key, its slots side by side and each slot once.
    std::map<std::string, std::vector<uint32_t>> byKey;
    for (auto& [key, slot] : staged_) {
        auto& v = byKey[key];
        // A slot adds its alternatives in a row, so comparing with the last entry is enough to
        // drop a repeat such as "<a@b>|<a@b>".
        if (v.empty() || v.back() != slot)
            v.push_back(slot);
    }
    staged_.clear();
    size_t size = 16;
    // The mask needs a power of two, and a table at most half full lets every probe reach a free
    // entry: 10 keys give 32 places.
    while (size < byKey.size() * 2)
        size *= 2;
    entries_.assign(size, Entry{});
    mask_ = size - 1;
    for (auto& [key, slots] : byKey) {
        Entry e;
        e.hash = Hash(key);
        e.keyOff = uint32_t(keys_.size());
        e.keyLen = uint32_t(key.size());
        e.firstHit = uint32_t(hits_.size());
        e.hitCount = uint32_t(slots.size());
        keys_ += key;
        hits_.insert(hits_.end(), slots.begin(), slots.end());
        size_t i = e.hash & mask_;
        // A hit count of zero marks a free entry, which works because each stored key has at least
        // one slot.
        while (entries_[i].hitCount != 0)
            i = (i + 1) & mask_;
        entries_[i] = e;
    }
}

// Exact and caseless tokens live in separate tables, since their keys are stored and hashed
// differently.
void TTokenIndex::Add(std::string_view token, bool fold, uint32_t slot)
{
    (fold ? folded_ : exact_).Add(token, slot);
}

void TTokenIndex::Build()
{
    exact_.Build();
    folded_.Build();
}

// ---------------------------------------------------------------- literal sets

uint32_t TLiteralSet::Add(std::string_view lit)
{
    for (size_t k = 0; k < literals_.size(); ++k)
        if (literals_[k] == lit)
            return uint32_t(k);
    literals_.emplace_back(lit);
    return uint32_t(literals_.size() - 1);
}

// Groups the literals by a hash of their first three bytes. Those with hash h lie in byStart_ from
// start_[h] up to start_[h + 1], and bits_ tells whether there are any. Shorter literals have no
// three bytes to hash and are listed in short_.
void TLiteralSet::Build()
{
    short_.clear();
    byStart_.clear();
    std::fill(std::begin(bits_), std::end(bits_), 0);
    start_.assign((1u << kHashBits) + 1, 0);
    std::vector<std::pair<unsigned, uint32_t>> starts;
    for (uint32_t k = 0; k < literals_.size(); ++k) {
        const std::string& lit = literals_[k];
        if (lit.size() < 3) {
            short_.push_back(k);
            continue;
        }
        // Folded literals are stored folded, so their bytes hash as the text's do.
        auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(lit[i])); };
        unsigned h = StartHash(byte(0) | byte(1) << 8 | byte(2) << 16);
        starts.emplace_back(h, k);
        bits_[h >> 6] |= uint64_t(1) << (h & 63);
    }
    std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [h, k] : starts) {
        ++start_[h + 1];
        byStart_.push_back(k);
    }
    // Turns counts into starting places: with 0, 2 and 1 literals for the first three hashes,
    // start_ begins 0, 0, 2, 3.
    for (size_t h = 0; h < (1u << kHashBits); ++h)
        start_[h + 1] += start_[h];
    startCount_ = starts.size();
}

// ---------------------------------------------------------------- matcher

TScoreMatcher::TScoreMatcher(TScoreSectionList& list)
{
    // Each text gets two sets, an even one for exact and an odd one for caseless literals.
    for (int i = 0; i < stCount * 2; ++i)
        sets_.emplace_back(i % 2 != 0);
    std::map<std::tuple<int32_t, bool, std::string>, uint32_t> known;
    std::vector<std::string> alternatives;
    for (auto& section : list.Items) {
        for (auto& test : section->Tests) {
            for (auto& field : test.Fields) {
                if (field.Key == skLines || !field.Regex)
                    continue;
                bool fold = (field.Regex->Options & PCRE_CASELESS) != 0;
                auto key = std::make_tuple(field.Key, fold, field.Regex->Pattern());
                auto it = known.find(key);
                // The same test in another rule or section shares the slot, so one result per
                // article can serve them all.
                if (it != known.end()) {
                    field.Slot = it->second;
                    continue;
                }
                uint32_t index = uint32_t(slots_.size());
                known.emplace(std::move(key), index);
                field.Slot = index;

                TScoreSlot slot;
                slot.Key = field.Key;
                slot.Fold = fold;
                slot.Regex = field.Regex.get();
                if (ParseLiteralPattern(field.Regex->Pattern(), alternatives)) {
                    slot.Kind = TSlotKind::Literal;
                    for (auto& a : alternatives)
                        slot.Literals.push_back(fold ? FoldText(a) : a);
                    // A single alternative that is not a token, as in "<a@b>|foo", keeps the whole
                    // slot out of the token index.
                    bool tokens = field.Key == skMessageId || field.Key == skReferences;
                    for (auto& a : slot.Literals)
                        tokens = tokens && IsTokenLiteral(a);
                    if (tokens) {
                        slot.Kind = TSlotKind::Token;
                        auto& index2 = field.Key == skMessageId ? messageIds_ : references_;
                        for (auto& a : slot.Literals)
                            index2.Add(a, fold, index);
                    }
                } else {
                    // These literals must all be in the text, whereas for a plain pattern any one
                    // of them is a match.
                    RequiredLiterals(field.Regex->Pattern(), field.Regex->Options, slot.Literals);
                    // The longest first: it is the likeliest to be missing.
                    std::stable_sort(slot.Literals.begin(), slot.Literals.end(),
                                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
                }
                if (slot.Kind != TSlotKind::Token && !slot.Literals.empty()) {
                    TScoreText text = field.Key == skSubject      ? stSubject
                                      : field.Key == skFrom       ? stFromName
                                      : field.Key == skMessageId  ? stMessageId
                                      : field.Key == skReferences ? stReferences
                                                                  : stXRef;
                    slot.Set = SetOf(text, fold);
                    for (const auto& lit : slot.Literals) {
                        slot.Found.push_back(sets_[slot.Set].Add(lit));
                        // The address is searched for the same literals, under the same indexes.
                        if (text == stFromName)
                            sets_[SetOf(stFromAddress, fold)].Add(lit);
                    }
                }
                slots_.push_back(std::move(slot));
            }
        }
    }
    messageIds_.Build();
    references_.Build();
    // Numbers the literals of all sets in one range, literal k of set i being base_[i] + k. Set
    // sizes 3, 0 and 2 give 0, 3, 3, 5, and the last value is the total.
    base_.assign(sets_.size() + 1, 0);
    for (size_t i = 0; i < sets_.size(); ++i) {
        sets_[i].Build();
        base_[i + 1] = base_[i] + uint32_t(sets_[i].Count());
    }
}
