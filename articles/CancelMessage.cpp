/*
 * Turns an article into the text of a cancel control message. Values come in by two routes, from a
 * listed article with the window's group or from the raw header text of the viewed one, and both
 * fill a TCancelSource that BuildCancelMessage writes out. The text route also returns the decoded
 * author, so that the caller can put it to IsMyIdentity before sending. No state is kept between
 * calls; only the identity list is read from outside.
 */
#include "articles/CancelMessage.h"

#include "frame/Profiles.h"
#include "model/Article.h"
#include "model/HeaderText.h"
#include "net/Mime.h"

#include <algorithm>
#include <cctype>

namespace {

// A CR or LF left in a value would end its line early and start another header, so "a\r\nb" comes
// out as "ab".
std::string Clean(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0')
            r += c;
    return r;
}

// A leading dot is doubled, ".x" becoming "..x", because a line holding a single dot ends the
// posted text.
void AddLine(std::string& out, const std::string& line)
{
    if (!line.empty() && line[0] == '.')
        out += '.';
    out += line;
    out += "\r\n";
}

} // namespace

bool IsMyIdentity(const TID& ID, std::string_view Name, std::string_view Address)
{
    if (Name == ID.Name && Address == ID.PublicEmail)
        return true;
    // The list may hold empty entries, which are passed over.
    for (size_t i = 0; i < IDList.size(); ++i) {
        const TID* id = IDList[i].second.get();
        if (id && Name == id->Name && Address == id->PublicEmail)
            return true;
    }
    return false;
}

TCancelSource BatchCancelSource(const TArticle& A, std::string_view Group)
{
    TCancelSource s;
    s.Newsgroups = std::string(Group);
    s.MessageId = std::string(A.MessageId());
    s.From = FormatAddress(A.FromName(), A.FromAddress());
    s.Subject = std::string(A.Subject());
    return s;
}

TCancelSource SingleCancelSource(const std::vector<THeader>& RawHeaders)
{
    TCancelSource s;
    // Header names match in any letter case. The casts matter because tolower is undefined for
    // negative char values.
    auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const THeader& h : RawHeaders) {
        std::string* field = same(h.Name, "Newsgroups") ? &s.Newsgroups
                             : same(h.Name, "Message-ID") ? &s.MessageId
                             : same(h.Name, "From")       ? &s.From
                             : same(h.Name, "Subject")    ? &s.Subject
                                                          : nullptr;
        // The first non-empty value wins; a repeated header does not replace it.
        if (field && field->empty())
            *field = h.Value;
    }
    return s;
}

std::vector<THeader> RawHeaderLines(std::string_view Text)
{
    std::vector<THeader> lines;
    while (!Text.empty()) {
        const size_t end = Text.find('\n');
        std::string_view line = Text.substr(0, end);
        // The line view was taken first, so moving Text past the LF does not disturb it; a last
        // line without LF uses up the rest.
        Text.remove_prefix(end == std::string_view::npos ? Text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;
        // A folded line is appended with its leading blank, which keeps the words apart. Before
        // the first header there is nothing to join it to, and it is dropped.
        if (line.front() == ' ' || line.front() == '\t') {
            if (!lines.empty())
                lines.back().Value.append(line);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        lines.push_back(THeader{std::string(line.substr(0, colon)), std::string(value), false});
    }
    return lines;
}

TSingleCancel SingleCancelOf(std::string_view Text)
{
    TSingleCancel c;
    c.Source = SingleCancelSource(RawHeaderLines(Text));
    TMime parser(false);
    std::string_view cursor = Text;
    parser.ParseHeaders(cursor);
    c.FromName = parser.Headers.FromName;
    c.FromAddress = parser.Headers.FromAddress;
    c.Subject = parser.Headers.Subject;
    return c;
}

std::string CancelRefusal(std::string_view Subject)
{
    return "Cannot cancel " + std::string(Subject) + "\r\nAuthor and email do not match";
}

std::string BatchCancelQuestion(int32_t Own, int32_t Queued)
{
    std::string text = "Send cancel requests for " + std::to_string(Own) + " of your articles?";
    // With 3 own articles of 5 queued, the second line speaks of 2.
    if (Own < Queued)
        text += "\r\n" + std::to_string(Queued - Own) + " queued articles are not yours and stay.";
    return text;
}

std::string BuildCancelMessage(const TCancelSource& Source)
{
    const std::string id = Clean(Source.MessageId);
    std::string out;
    AddLine(out, "Newsgroups: " + Clean(Source.Newsgroups));
    AddLine(out, "Subject: cmsg cancel " + id);
    AddLine(out, "From: " + Clean(Source.From));
    AddLine(out, "Control: cancel " + id);
    // The new id is made from the old one: "<a@b>" gives "<cancel.a@b>". Without the opening
    // bracket no Message-ID line is written.
    if (!id.empty() && id[0] == '<')
        AddLine(out, "Message-ID: <cancel." + id.substr(1));
    // The empty line parts the headers from the body.
    AddLine(out, "");
    AddLine(out, "Cancel " + Clean(Source.Subject));
    // The end mark bypasses AddLine, which would double its dot.
    out += ".\r\n";
    return out;
}
