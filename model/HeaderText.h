#pragma once
// Text routines around message headers: mailboxes (From, To, Reply-To),
// the Date header, the header list's dates, References, Message-IDs,
// attribution lines, folded lists and the identity's ID token.
//
// ParseAddress, ParseArticleDate and LastReference run once per overview
// line: they allocate nothing (beyond what the caller's strings already
// hold), use no regular expression, no locale and throw nothing.
#include "platform/DateTime.h"

#include <string>
#include <string_view>

// Splits a mailbox in the forms "addr (Name)", "Name <addr>" and "addr".
// Unreadable text gives two empty parts. Name is unescaped ("\x" gives x).
void ParseAddress(std::string_view text, std::string& name, std::string& address);
// "addr (Name)" with "(", ")" and "\" of the name escaped by "\"; the address
// alone when the name is empty.
std::string FormatAddress(std::string_view name, std::string_view address);

// An RFC 822 / RFC 1036 date, with or without a weekday, as GMT. Text that
// cannot be read gives 0, or the part read before the failing field (the date
// without a time, or without its zone).
TDateTime ParseArticleDate(std::string_view text);

// A local date in the header list's format for its distance from today:
// DateFmtDay (same day), DateFmtWeek (1-6 days), DateFmtYear (7-364 days) or
// DateFmtShort, counting whole days either way.
std::string FormatListDate(TDateTime date);
std::string FormatListDate(TDateTime date, TDateTime today);

// Cuts everything behind the last ">" off refs (all of it without one) and
// returns the last "<...>" of what remains, empty when there is none. The view
// points into refs.
std::string_view LastReference(std::string_view& refs);

// "Message-ID: <...token@domain>": the local day number and the time of day
// mixed with random bits in hexadecimal, then a counter and further random
// bits from the system's generator, so that no two calls give the same ID.
std::string MakeMessageIdHeader(std::string_view token, std::string_view domain);

// The attribution line of a reply: the template with %a name, %e address, %f
// the formatted address, %g groups, %m Message-ID, %d and %D the date in the
// short and long formats, %z the date as GMT, %% "%". Followed by two CR LF
// pairs unless empty. date is local time.
std::string ExpandAttribution(std::string_view templ, std::string_view name, std::string_view address,
                              std::string_view messageId, std::string_view groups, TDateTime date);

// name (with its ": ") and a comma list, folded with CR LF TAB so that no
// line reaches 998 characters unless one item alone is that long. CR, LF and
// NUL of the list become blanks.
std::string FoldHeader(std::string_view name, std::string_view list);

// "References: " with the first Message-ID and as many of the last ones as
// fit in 997 characters; pieces that are no Message-ID are dropped. Without
// any Message-ID the text is kept, its CR, LF and NUL turned into blanks.
std::string MakeReferencesHeader(std::string_view refs);

// wordOnly: a non-empty text without blanks. Otherwise a mail address
// local@domain whose domain holds a dot and does not end in ".invalid".
// Control characters are refused in both.
bool IsValidAddress(std::string_view text, bool wordOnly);
// Holds one of ( ) < >.
bool HasAddressBrackets(std::string_view text);
// The identity's ID token: trimmed, at most 20 characters, every character
// other than an ASCII letter or digit becoming ".", without doubled or
// trailing dots.
std::string CleanIdToken(std::string_view text);
