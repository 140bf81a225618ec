#pragma once
// Server searches and the local find, without the window: the XPAT
// commands of a free search and of a thread reconstruction, the reading of
// the XPAT reply, where a reference fetched by Message-ID goes in the list,
// and the find over the list's rows and the viewer's text. Patterns pass
// their limits here before they reach the server or the matcher.
#include "articles/ListTypes.h"
#include "net/Headers.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TArticle;
class TPerlre;

// Longest pattern sent to the server or compiled for Find.
constexpr size_t kMaxSearchPattern = 512;

// Empty when Pattern may be used; otherwise the reason (for the error box):
// too long, or holding a line break, NUL or another control character.
std::string CheckSearchPattern(std::string_view Pattern);

// Every ASCII letter as "[" upper lower "]", so the server ignores case.
std::string CaseFreePattern(std::string_view Pattern);

// The argument of a free search: header, range and pattern (the pattern
// made case-free unless CaseSensitive). Empty when the header, the range or
// the pattern is unusable.
std::string XpatFreeCommand(std::string_view Header, std::string_view Range, std::string_view Pattern,
                            bool CaseSensitive);

// The two arguments of a reconstruction: "Message-ID 1- " + root, then
// "References 1- " + root + "*". Root is the first Message-ID of
// References, or the article's own id when References starts with none.
// False (nothing to search) without a Message-ID or References.
bool ReconstructCommands(std::string_view MessageId, std::string_view References, std::string& First,
                         std::string& Second);

// The XPAT reply being read (ParseXPat).
class TXpatReply {
public:
    // Numbers reported that are not present, as text.
    std::vector<std::string> Hits;
    bool HitsFound = false;
    bool Reconstruct = false; // present numbers are passed over (else scored)

    // Takes the complete lines of Cursor; a line starting with "." sets Eof.
    // IsPresent tells whether a number is in the list; Score is called for a
    // present number in a free search. Returns the unconsumed rest.
    std::string_view Parse(std::string_view Cursor, bool& Eof, const std::function<bool(int32_t)>& IsPresent,
                           const std::function<void(int32_t)>& Score);
    void Clear();
};

// The number of this group's entry in an Xref text ("group:number ..."),
// -1 when none matches or it is unreadable.
int32_t XrefNumber(std::string_view Xref, std::string_view Group);

// Where a reference fetched by Message-ID goes (AddRefArt).
struct TRefPlacement {
    enum TKind : uint8_t {
        StayReference, // shown as a reference only; no list changes
        Existing,      // the article of that number and Message-ID
        New,           // a new article is made from the headers
    } Kind = StayReference;
    TArticle* Article = nullptr;
    int32_t Number = -1;
};
// Number is the server's number (0 or below: taken from Xref). ByNumber finds a
// present article by number. A present article is taken only when its
// Message-ID is the fetched one.
TRefPlacement PlaceReference(int32_t Number, const THeaders& Headers, std::string_view Group, int32_t Low,
                             int32_t High, const std::function<TArticle*(int32_t)>& ByNumber);
// A new article's fields from the reference's headers.
void FillReferenceArticle(TArticle& Article, int32_t Number, const THeaders& Headers);

// ---- Find

// The row to focus for a find in the list, searching from the row after
// From (from the first row when From < 0): a row whose subject (without
// "Re:"), author name or address matches. A collapsed thread's members are
// searched too; Member is then the member to bring into view. False: none.
bool FindInRows(const TNodeList& Rows, int32_t From, TPerlre& Pattern, int32_t& Row, TArticle*& Member);

// The next match in the viewer's Text from byte offset From; Pos and Len in
// bytes.
bool FindInText(TPerlre& Pattern, std::string_view Text, size_t From, size_t& Pos, size_t& Len);
