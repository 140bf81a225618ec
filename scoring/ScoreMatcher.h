#pragma once
// What makes scoring fast without changing a result: every distinct test of
// the score file (field, pattern, case) becomes one slot, evaluated at most
// once per article; a pattern that is plain text (as the add-score dialog
// writes them) is searched for without the regex engine; the plain texts a
// pattern's every match contains are looked for first, and the engine runs
// only where all are there; all literals of a field are found in one pass
// over it; and the Message-IDs that thread rules pile up in Message-ID and
// References tests are looked up in a hash, one lookup per Message-ID of the
// article.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TPerlre;
class TScoreSectionList;

// The alternatives of a pattern that is plain text: letters, digits and other
// characters that stand for themselves, metacharacters escaped with "\", and
// alternatives joined by "|". False for anything else (character classes,
// escapes such as "\d", anchors, repeats, groups, an empty alternative).
bool ParseLiteralPattern(std::string_view Pattern, std::vector<std::string>& Alternatives);

// Texts that every match of a regular pattern contains: the runs of plain
// characters that are neither optional nor repeated (repeated with "+", the
// character still counts once). Empty when nothing is certain: alternatives
// at the top, option settings, quoting, escapes other than the character
// types and word boundaries, or Extended mode. A text without one of them
// cannot match, so the search is skipped. Caseless runs come folded.
void RequiredLiterals(std::string_view Pattern, int Options, std::vector<std::string>& Runs);

// A literal of the form "<" text ">" with no other "<" or ">" in it: it
// occurs in a text exactly where it equals one of the text's tokens (each
// "<" up to the first ">" after it, with no "<" between).
bool IsTokenLiteral(std::string_view Literal);

// Calls Hit(token) for every such token of Text, from left to right.
template <class F>
void ForEachToken(std::string_view Text, F&& Hit)
{
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < Text.size(); ++i) {
        char c = Text[i];
        if (c == '<') {
            open = i;
        } else if (c == '>' && open != std::string_view::npos) {
            Hit(Text.substr(open, i - open + 1));
            open = std::string_view::npos;
        }
    }
}

// ASCII letters fold, as in the regex library's built-in tables.
inline char FoldChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
std::string FoldText(std::string_view Text);

// Whether Needle occurs in Text; with Fold, Needle must be folded already and
// Text is compared folded.
bool FindLiteral(std::string_view Text, std::string_view Needle, bool Fold);

// Tokens to the slots that test for them, exact or folded.
class TTokenIndex {
public:
    void Add(std::string_view Token, bool Fold, uint32_t Slot);
    void Build();
    bool Empty() const { return exact_.Empty() && folded_.Empty(); }

    // Calls Hit(slot) for every slot that one of Text's tokens satisfies.
    template <class F>
    void ForEachHit(std::string_view Text, F&& Hit) const
    {
        ForEachToken(Text, [&](std::string_view token) {
            exact_.ForEach(token, Hit);
            folded_.ForEach(token, Hit);
        });
    }

private:
    class TTable {
    public:
        explicit TTable(bool fold) : fold_(fold) {}
        void Add(std::string_view token, uint32_t slot);
        void Build();
        bool Empty() const { return staged_.empty() && entries_.empty(); }
        template <class F>
        void ForEach(std::string_view token, F& hit) const
        {
            if (entries_.empty())
                return;
            uint64_t h = Hash(token);
            for (size_t i = h & mask_;; i = (i + 1) & mask_) {
                const Entry& e = entries_[i];
                if (e.hitCount == 0)
                    return;
                if (e.hash == h && Equal(token, e))
                    for (uint32_t k = 0; k < e.hitCount; ++k)
                        hit(hits_[e.firstHit + k]);
            }
        }

    private:
        struct Entry {
            uint64_t hash = 0;
            uint32_t keyOff = 0, keyLen = 0;
            uint32_t firstHit = 0, hitCount = 0; // hitCount 0: a free place
        };
        uint64_t Hash(std::string_view s) const;
        bool Equal(std::string_view token, const Entry& e) const;

        bool fold_;
        std::vector<std::pair<std::string, uint32_t>> staged_;
        std::vector<Entry> entries_;
        size_t mask_ = 0;
        std::string keys_;
        std::vector<uint32_t> hits_;
    };
    TTable exact_{false};
    TTable folded_{true};
};

// The literals searched for in one field, exact or folded, found in one pass
// over a text: a bit per three leading bytes (hashed) says where one may
// start, and only there the literals with those bytes are compared. Shorter
// literals are searched for one by one.
class TLiteralSet {
public:
    explicit TLiteralSet(bool Fold) : fold_(Fold) {}
    // The index of Literal (folded already when the set is), added once.
    uint32_t Add(std::string_view Literal);
    void Build();
    size_t Count() const { return literals_.size(); }

    // Calls Hit(index) for every literal that occurs in Text (perhaps more
    // than once for one literal).
    template <class F>
    void ForEachFound(std::string_view Text, F&& Hit) const
    {
        for (uint32_t k : short_)
            if (FindLiteral(Text, literals_[k], fold_))
                Hit(k);
        if (!startCount_ || Text.size() < 3)
            return;
        if (fold_)
            Scan<true>(Text, Hit);
        else
            Scan<false>(Text, Hit);
    }

private:
    static constexpr unsigned kHashBits = 14;
    static unsigned StartHash(uint32_t three) { return (three * 2654435761u) >> (32 - kHashBits); }
    template <bool Fold>
    static uint32_t Byte(char c)
    {
        return static_cast<unsigned char>(Fold ? FoldChar(c) : c);
    }
    template <bool Fold, class F>
    void Scan(std::string_view text, F& hit) const
    {
        const char* t = text.data();
        const size_t n = text.size();
        uint32_t three = Byte<Fold>(t[0]) | Byte<Fold>(t[1]) << 8;
        for (size_t i = 0; i + 2 < n; ++i) {
            three = (three & 0xffff) | Byte<Fold>(t[i + 2]) << 16;
            const unsigned h = StartHash(three);
            if (bits_[h >> 6] >> (h & 63) & 1) [[unlikely]] {
                for (uint32_t j = start_[h]; j < start_[h + 1]; ++j) {
                    const std::string& lit = literals_[byStart_[j]];
                    if (lit.size() <= n - i && Equal<Fold>(t + i, lit))
                        hit(byStart_[j]);
                }
            }
            three >>= 8;
        }
    }
    template <bool Fold>
    static bool Equal(const char* text, const std::string& lit)
    {
        for (size_t k = 0; k < lit.size(); ++k)
            if (char(Byte<Fold>(text[k])) != lit[k])
                return false;
        return true;
    }

    bool fold_;
    std::vector<std::string> literals_;
    std::vector<uint32_t> short_; // under three bytes
    size_t startCount_ = 0;
    uint64_t bits_[(1u << kHashBits) / 64] = {};
    std::vector<uint32_t> start_;   // per hash: its first place in byStart_
    std::vector<uint32_t> byStart_; // literals of three bytes or more, by hash
};

// The texts of an article that literal sets are run over.
enum TScoreText : uint8_t { stSubject, stFromName, stFromAddress, stMessageId, stReferences, stXRef, stCount };

enum class TSlotKind : uint8_t {
    Regex,   // the compiled pattern
    Literal, // any of Literals occurs in the field
    Token,   // found through the token index of the field
};

struct TScoreSlot {
    TSlotKind Kind = TSlotKind::Regex;
    int32_t Key = 0;   // TScoreKey, never Lines
    bool Fold = false; // caseless; Literals are folded then
    TPerlre* Regex = nullptr; // not owned: the first field with this test
    std::vector<std::string> Literals; // Literal, Token: the alternatives; Regex: what a match needs
    // Literal and Regex: the set of the field's texts (From: the name's; the
    // address has a set of the same literals) and the Literals' indexes in it.
    uint32_t Set = 0;
    std::vector<uint32_t> Found;
};

// Built by TScoreSectionList::Prepare; sets every field's Slot.
class TScoreMatcher {
public:
    explicit TScoreMatcher(TScoreSectionList& List);

    size_t SlotCount() const { return slots_.size(); }
    const TScoreSlot& Slot(uint32_t i) const { return slots_[i]; }
    const TTokenIndex& MessageIdTokens() const { return messageIds_; }
    const TTokenIndex& ReferenceTokens() const { return references_; }
    // The literal sets: for each text, the exact one and the folded one.
    static uint32_t SetOf(TScoreText Text, bool Fold) { return uint32_t(Text) * 2 + Fold; }
    const TLiteralSet& Set(uint32_t I) const { return sets_[I]; }
    // Where set I's literals begin in a numbering of all of them.
    uint32_t SetBase(uint32_t I) const { return base_[I]; }
    uint32_t LiteralCount() const { return base_[stCount * 2]; }

private:
    std::vector<TScoreSlot> slots_;
    std::vector<TLiteralSet> sets_;
    std::vector<uint32_t> base_;
    TTokenIndex messageIds_;
    TTokenIndex references_;
};
