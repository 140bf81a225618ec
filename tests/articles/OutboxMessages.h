#pragma once
// The two Outbox messages the sending tests store: one to mail to Bob, one
// to post to a group, both from Ann, with a line that needs dot-stuffing.
#include "model/StoredMessage.h"

#include <string>

struct TOutboxPair {
    TOutgoingMessage Mail, Post;
};

inline TOutboxPair OutboxPair(const std::string& Tag, const std::string& Alias, const std::string& Group)
{
    auto message = [&](const std::string& subject) {
        TOutgoingMessage m;
        m.Subject = subject;
        m.ServerAlias = Alias;
        m.Identity.Name = "Ann Example";
        m.Identity.Email = "ann@dovra.test";
        m.Identity.PublicEmail = "ann@dovra.test";
        m.Identity.IDToken = "ann";
        m.Lines = {"Hello.", ".dot line", "Bye"};
        return m;
    };
    TOutboxPair p{message("Mail " + Tag), message("Post " + Tag)};
    p.Mail.To = "Bob Reader <bob@dovra.test>";
    p.Mail.MailTo = true;
    p.Post.Groups = Group;
    p.Post.PostTo = true;
    return p;
}
