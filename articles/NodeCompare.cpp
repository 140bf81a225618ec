#include "articles/NodeCompare.h"

#include "model/Settings.h"
#include "model/TextUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

template <class T>
int32_t Cmp3(T a, T b)
{
    return (a > b) - (a < b);
}

// Dates compare as numbers; a date that is not a number sorts first, so
// that the order stays consistent whatever a record holds.
int32_t CompareDates(TDateTime a, TDateTime b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    return Cmp3(a, b);
}

// One entry as the sort reads it, gathered once per entry.
struct TSortEntry {
    TNode* Node = nullptr;
    const TArticle* First = nullptr; // the article, or the thread's first member
    int32_t Members = -1;            // a thread's member count; -1 for an article
    int32_t Score = 0;               // effective score of the entry itself
    TDateTime Date = 0;              // of First
    // The column's text (the subject, "Re:" stripped when sorting ignores
    // it, or First's author), in upper case in the sort's text buffer.
    size_t TextAt = 0;
    size_t TextLen = 0;
    uint64_t Prefix = 0; // its first 8 bytes, packed to compare as a number
};

// The texts of one sort, upper-cased into one buffer: comparing them is a
// comparison of bytes in a small block of memory, as CompareTextAscii
// orders the originals.
class TSortTexts {
public:
    void Add(TSortEntry& e, std::string_view text)
    {
        e.TextAt = buffer_.size();
        e.TextLen = text.size();
        uint64_t prefix = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = UpperAscii(text[i]);
            buffer_.push_back(c);
            if (i < 8)
                prefix |= uint64_t(uint8_t(c)) << (56 - 8 * i);
        }
        e.Prefix = prefix;
    }
    // A prefix that differs decides (zero past the end sorts a shorter text
    // first); equal ones leave it to the whole texts.
    int32_t Compare(const TSortEntry& a, const TSortEntry& b) const
    {
        if (a.Prefix != b.Prefix)
            return a.Prefix < b.Prefix ? -1 : 1;
        const int r = std::memcmp(buffer_.data() + a.TextAt, buffer_.data() + b.TextAt,
                                  std::min(a.TextLen, b.TextLen));
        if (r != 0)
            return r < 0 ? -1 : 1;
        return Cmp3(a.TextLen, b.TextLen);
    }
    void Reserve(size_t bytes) { buffer_.reserve(bytes); }

private:
    std::string buffer_;
};

std::string_view AuthorOf(const TArticle& a)
{
    return a.FromName().empty() ? a.FromAddress() : a.FromName();
}

TSortEntry EntryOf(const TNode& node, const TSortValues& v, bool ignoreRe, TSortTexts& texts)
{
    TSortEntry e;
    e.Node = const_cast<TNode*>(&node);
    if (const TAThread* t = AsThread(&node)) {
        e.Members = int32_t(t->Articles.size());
        e.First = t->Articles.empty() ? nullptr : t->Articles.front();
    } else {
        e.First = static_cast<const TArticle*>(&node);
    }
    e.Score = node.EffectiveScore();
    e.Date = e.First ? e.First->Date : 0;
    if (v.Column == scSubject) {
        bool hadRe = false;
        texts.Add(e, ignoreRe ? StripRe(node.Subject(), hadRe) : node.Subject());
    } else if (v.Column == scFrom && e.First) {
        texts.Add(e, AuthorOf(*e.First));
    }
    return e;
}

std::string_view ServerOf(const TArticle& a)
{
    std::string_view s;
    ArticleNewsgroupsHead(a, s);
    return s;
}

std::string_view GroupsOf(const TArticle& a)
{
    std::string_view s;
    NodeNewsgroupsTail(a, s);
    return s;
}

int32_t CompareEntries(const TSortEntry& a, const TSortEntry& b, const TSortValues& v,
                       const TSortTexts& texts)
{
    const int32_t dir = v.Dir < 0 ? -1 : 1;
    int32_t r = 0;
    switch (v.Column) {
    case scSubject:
        r = texts.Compare(a, b);
        break;
    case scLines:
        if (v.FirstArticleLines)
            break;
        if (a.Members >= 0 && b.Members >= 0)
            r = Cmp3(a.Members, b.Members);
        else if (a.Members >= 0)
            r = 1;
        else if (b.Members >= 0)
            r = -1;
        else
            r = Cmp3(a.First->Lines, b.First->Lines);
        break;
    case scScoreOrServer:
        if (v.IsNewsgroup)
            r = Cmp3(a.Score, b.Score);
        break;
    default:
        break;
    }
    if (r != 0)
        return r * dir;

    // From here on a thread stands for its first member.
    const TArticle* x = a.First;
    const TArticle* y = b.First;
    if (x && y) {
        switch (v.Column) {
        case scQueue:
            r = Cmp3(x->QueuePos, y->QueuePos);
            break;
        case scLines:
            if (v.FirstArticleLines)
                r = Cmp3(x->Lines, y->Lines);
            break;
        case scFrom:
            r = texts.Compare(a, b);
            break;
        case scDate:
            return CompareDates(a.Date, b.Date) * dir;
        case scScoreOrServer:
            if (!v.IsNewsgroup) {
                r = CompareTextAscii(ServerOf(*x), ServerOf(*y));
                if (r == 0)
                    r = CompareTextAscii(GroupsOf(*x), GroupsOf(*y));
            }
            break;
        case scNumberOrNewsgroup:
            if (v.IsNewsgroup) {
                r = Cmp3(x->Number, y->Number);
            } else {
                r = CompareTextAscii(GroupsOf(*x), GroupsOf(*y));
                if (r == 0)
                    r = CompareTextAscii(ServerOf(*x), ServerOf(*y));
            }
            break;
        default:
            break;
        }
    }
    if (r != 0)
        return r * dir;
    return CompareDates(a.Date, b.Date) * dir;
}

template <class P>
void SortList(std::vector<P>& list, const TSortValues& v)
{
    const bool ignoreRe = Settings.IgnoreReWhenSorting;
    std::vector<TSortEntry> entries;
    entries.reserve(list.size());
    TSortTexts texts;
    if (v.Column == scSubject || v.Column == scFrom)
        texts.Reserve(list.size() * 32);
    const size_t n = list.size();
    for (size_t k = 0; k < n; ++k) {
        // Entries and first members lie anywhere in memory: ask ahead.
        if (k + 16 < n)
            __builtin_prefetch(list[k + 16]);
        if (k + 8 < n)
            if (const TAThread* t = AsThread(list[k + 8]); t && !t->Articles.empty())
                __builtin_prefetch(t->Articles.front());
        entries.push_back(EntryOf(*list[k], v, ignoreRe, texts));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const TSortEntry& a, const TSortEntry& b) { return CompareEntries(a, b, v, texts) < 0; });
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = static_cast<P>(entries[i].Node);
}

} // namespace

int32_t CompareTextAscii(std::string_view A, std::string_view B)
{
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = uint8_t(UpperAscii(A[i]));
        const auto cb = uint8_t(UpperAscii(B[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return Cmp3(A.size(), B.size());
}

int32_t CompareNodes(const TNode& A, const TNode& B, const TSortValues& Values)
{
    const bool ignoreRe = Settings.IgnoreReWhenSorting;
    TSortTexts texts;
    const TSortEntry a = EntryOf(A, Values, ignoreRe, texts);
    const TSortEntry b = EntryOf(B, Values, ignoreRe, texts);
    return CompareEntries(a, b, Values, texts);
}

void SortNodes(TNodeList& List, const TSortValues& Values)
{
    SortList(List, Values);
}

void SortNodes(TArticleRefs& List, const TSortValues& Values)
{
    SortList(List, Values);
}
