#pragma once
// Reading one overview line (RFC 3977 OVER, RFC 2980 XOVER): the fields,
// the numbers in them, the cross-post text of the Xref field and the reply
// notification rule. Pure functions over views: the parser of the header
// download runs them once per line and allocates only what it keeps.
#include <cstdint>
#include <string>
#include <string_view>

enum TOverviewField : uint8_t {
    ofNumber = 0,
    ofSubject = 1,
    ofFrom = 2,
    ofDate = 3,
    ofMessageId = 4,
    ofReferences = 5,
    ofBytes = 6,
    ofLines = 7,
    ofXref = 8,
    ofCount = 9,
};

struct TOverviewLine {
    std::string_view Fields[ofCount];
};

// Splits a line (its LF already cut off) at TABs into the first nine fields;
// a CR ends a field's text, missing fields are empty, later ones ignored.
void SplitOverviewLine(std::string_view Line, TOverviewLine& Out);

// A decimal number with blanks around it; false without digits, with any
// other character, or when it does not fit in 32 bits.
bool ParseOverviewNumber(std::string_view Field, int32_t& Value);

// The Xref field ("Xref: server group:number ..."; the "Xref:" word may be
// missing): Others receives the entries of the groups other than OwnGroup,
// in their order, separated by single blanks; the first entry of OwnGroup
// is left out. True when the article is killed as an excessive cross-post:
// MaxXPostKill above 0 and the own entry plus the colons of the others
// reaching it.
bool ReadXref(std::string_view Field, std::string_view OwnGroup, int32_t MaxXPostKill,
              std::string& Others);

// Whether a reply whose References hold the user's identity token counts
// for the reply notification: ReplyNotify below 0 counts any depth, n above
// 0 a reply at most n levels below the user's post (the last occurrence of
// the token, counted by the ">" behind it), 0 none.
bool ReplyNotifies(std::string_view References, std::string_view Token, int32_t ReplyNotify);
