#include "articles/CancelMessage.h"

#include "frame/Profiles.h"
#include "model/Article.h"
#include "model/HeaderText.h"

namespace {

std::string Clean(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0')
            r += c;
    return r;
}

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

std::string BuildCancelMessage(const TCancelSource& Source)
{
    const std::string id = Clean(Source.MessageId);
    std::string out;
    AddLine(out, "Newsgroups: " + Clean(Source.Newsgroups));
    AddLine(out, "Subject: cmsg cancel " + id);
    AddLine(out, "From: " + Clean(Source.From));
    AddLine(out, "Control: cancel " + id);
    if (!id.empty() && id[0] == '<')
        AddLine(out, "Message-ID: <cancel." + id.substr(1));
    AddLine(out, "");
    AddLine(out, "Cancel " + Clean(Source.Subject));
    out += ".\r\n";
    return out;
}
