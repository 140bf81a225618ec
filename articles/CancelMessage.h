#pragma once
// Cancel control messages for the user's own articles, and the test that an
// article is the user's.
#include "model/GroupRecords.h"

#include <string>
#include <string_view>

class TArticle;

// Name and Address are those of the identity, or of any identity of the
// identity list (exact comparison).
bool IsMyIdentity(const TID& ID, std::string_view Name, std::string_view Address);

// The header values a cancel is made of.
struct TCancelSource {
    std::string Newsgroups;
    std::string MessageId;
    std::string From;
    std::string Subject;
};

// The batch's cancel of A, to the window's group.
TCancelSource BatchCancelSource(const TArticle& A, std::string_view Group);
// The cancel message as sent after 340: every line with CR LF, CR, LF and
// NUL taken out of each value, dot-stuffed, ending with the "." line.
std::string BuildCancelMessage(const TCancelSource& Source);
