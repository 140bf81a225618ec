// Cancel messages: the lines in order, the cancel's own Message-ID, values
// cleaned of line breaks and NUL, and dot-stuffing; the identity test.
#include "articles/CancelMessage.h"
#include "frame/Profiles.h"
#include "model/Article.h"

#include <gtest/gtest.h>

namespace {

// Whole messages are compared, so header order, blank line and closing dot all count. The new
// Message-ID is the old one with "cancel." put in after the opening bracket: <a.1@x> gives
// <cancel.a.1@x>. In the last case the explicit lengths of 10 and 5 matter for the value with a
// NUL, which would otherwise be cut to "me". Line breaks and NULs are taken out and the text
// around them is joined.
TEST(CancelMessage, Lines)
{
    struct {
        TCancelSource in;
        std::string out;
    } cases[] = {
        {{"dovra.test", "<a.1@x>", "me@x (Me)", "Hello"},
         "Newsgroups: dovra.test\r\nSubject: cmsg cancel <a.1@x>\r\nFrom: me@x (Me)\r\n"
         "Control: cancel <a.1@x>\r\nMessage-ID: <cancel.a.1@x>\r\n\r\nCancel Hello\r\n.\r\n"},
        // No angle bracket: no Message-ID line of its own.
        {{"g", "a.1@x", "me@x", "s"},
         "Newsgroups: g\r\nSubject: cmsg cancel a.1@x\r\nFrom: me@x\r\nControl: cancel a.1@x\r\n\r\n"
         "Cancel s\r\n.\r\n"},
        // Hostile values cannot add a header, a line or end the article.
        {{"g\r\nApproved: x", std::string("<a\r\n.\r\n@x>", 10), std::string("me\0@x", 5), "s\r\n.\r\nQUIT"},
         "Newsgroups: gApproved: x\r\nSubject: cmsg cancel <a.@x>\r\nFrom: me@x\r\n"
         "Control: cancel <a.@x>\r\nMessage-ID: <cancel.a.@x>\r\n\r\nCancel s.QUIT\r\n.\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildCancelMessage(c.in), c.out);
}

// The sender is written as the address with the name in a header comment. Parentheses are syntax
// there, so those in the name get a backslash each, while the identifier and subject pass through
// unchanged.
TEST(CancelMessage, BatchSource)
{
    TArenaPtr arena = TArenaPtr::Create();
    TArticle a(arena);
    a.SetMessageId("<b@x>");
    a.SetFromName("Me (really)");
    a.SetFromAddress("me@x");
    a.SetSubject("Subj");
    const TCancelSource s = BatchCancelSource(a, "dovra.test.g");
    EXPECT_EQ(s.Newsgroups, "dovra.test.g");
    EXPECT_EQ(s.MessageId, "<b@x>");
    EXPECT_EQ(s.From, "me@x (Me \\(really\\))");
    EXPECT_EQ(s.Subject, "Subj");
}

TEST(CancelMessage, SingleCancelFromTheRawHeaders)
{
    // The lower-case "from" stands before "From" to show two rules at once: header names match in
    // any case, and the first match wins. The encoded subject must stay as it is, because the
    // source carries values as received.
    const std::vector<THeader> raw = {{"Subject", "=?UTF-8?Q?caf=C3=A9?="},
                                      {"from", "\"Me\" <me@x>"},
                                      {"Newsgroups", "a.b,c.d"},
                                      {"Message-ID", "<s@x>"},
                                      {"From", "second@x"}};
    const TCancelSource s = SingleCancelSource(raw);
    EXPECT_EQ(s.From, "\"Me\" <me@x>") << "as received, the first one";
    EXPECT_EQ(s.Subject, "=?UTF-8?Q?caf=C3=A9?=");
    EXPECT_EQ(s.Newsgroups, "a.b,c.d");
    EXPECT_EQ(s.MessageId, "<s@x>");
    // The arguments are the number of own articles and the number queued. With 2 of 2 the second
    // sentence is absent; with 1 of 3 it reports 3 - 1 = 2 that stay.
    EXPECT_EQ(BatchCancelQuestion(2, 2), "Send cancel requests for 2 of your articles?");
    EXPECT_EQ(BatchCancelQuestion(1, 3),
              "Send cancel requests for 1 of your articles?\r\n2 queued articles are not yours and stay.");
}

TEST(CancelMessage, SingleCancelFromTheArticleText)
{
    // Each case expects two views of one text. The source keeps encoded words as received, while
    // name, address and subject are decoded for display. A folded header is joined with a space,
    // both "name <address>" and "address (name)" are understood, and empty text gives empty
    // fields. Decoding keeps the bytes of the charset: =E9 becomes the single byte E9, not its
    // UTF-8 form.
    struct {
        const char* text;
        TCancelSource source;
        const char *name, *address, *subject;
    } cases[] = {
        {"Path: x\r\nFrom: =?UTF-8?Q?Ann_Caf=C3=A9?= <ann@x>\r\nNewsgroups: a.b,\r\n c.d\r\n"
         "Subject: Hi\r\nMessage-ID: <m@x>\r\n\r\nFrom: body@x\r\n",
         {"a.b, c.d", "<m@x>", "=?UTF-8?Q?Ann_Caf=C3=A9?= <ann@x>", "Hi"},
         "Ann Caf\xC3\xA9",
         "ann@x",
         "Hi"},
        // LF line ends; the body's header-like lines are not headers.
        {"From: me@x (Me)\nSubject: =?ISO-8859-1?Q?caf=E9?=\n\nMessage-ID: <no@x>\n",
         {"", "", "me@x (Me)", "=?ISO-8859-1?Q?caf=E9?="},
         "Me",
         "me@x",
         "caf\xE9"},
        {"", {}, "", "", ""},
    };
    for (const auto& c : cases) {
        // The cases share the same checks, so a failure needs the text to tell which case it came
        // from.
        SCOPED_TRACE(c.text);
        const TSingleCancel s = SingleCancelOf(c.text);
        EXPECT_EQ(s.Source.Newsgroups, c.source.Newsgroups);
        EXPECT_EQ(s.Source.MessageId, c.source.MessageId);
        EXPECT_EQ(s.Source.From, c.source.From);
        EXPECT_EQ(s.Source.Subject, c.source.Subject);
        EXPECT_EQ(s.FromName, c.name);
        EXPECT_EQ(s.FromAddress, c.address);
        EXPECT_EQ(s.Subject, c.subject);
    }
    EXPECT_EQ(CancelRefusal("his"), "Cannot cancel his\r\nAuthor and email do not match");
}

TEST(CancelMessage, IsMyIdentity)
{
    TID id;
    id.Name = "Me";
    id.PublicEmail = "me@x";
    id.Email = "private@x";
    // The list is global. It is emptied before the test so that leftovers cannot match, and again
    // at the end so that "alt" does not reach other tests.
    IDList.clear();
    auto other = std::make_unique<TID>();
    other->Name = "Alt";
    other->PublicEmail = "alt@x";
    IDList.emplace_back("alt", std::move(other));
    // Name and address must match within one identity, so "Me" with "alt@x" fails although both
    // are known. Case counts in the name, the private Email does not match, and an empty pair is
    // nobody's.
    struct {
        const char *name, *address;
        bool mine;
    } cases[] = {
        {"Me", "me@x", true},      {"Alt", "alt@x", true},  {"me", "me@x", false},
        {"Me", "private@x", false}, {"Me", "alt@x", false}, {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMyIdentity(id, c.name, c.address), c.mine) << c.name << " " << c.address;
    IDList.clear();
}

} // namespace
