/*
 * Turns an article into the request that opens the composer, either as an answer or forward or as
 * a queued message to be edited again. For an answer, the text is first split into header fields
 * and a body offset. The action then sets the news and mail flags, a Followup-To may change them,
 * and only afterwards are they copied to the request. Header fields come first for subject and
 * sender, with the article record as the fallback.
 */
#include "composer/ComposeRequest.h"

#include "model/Article.h"
#include "model/HeaderText.h"
#include "model/Mailbox.h"
#include "platform/MessageBoxes.h"

#include <cctype>
#include <map>

namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(uint8_t(c)));
    return out;
}

std::string Trim(std::string_view s)
{
    // The unsigned cast keeps bytes of 0x80 and above, as in UTF-8 names. As negative chars they
    // would compare below a blank and be stripped.
    while (!s.empty() && uint8_t(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// The header block's fields by lower-case name (the first of each), folded
// lines joined; and where the body starts.
std::map<std::string, std::string> ReadHeaderBlock(std::string_view text, size_t& bodyAt)
{
    std::map<std::string, std::string> fields;
    // Points at the field value that a folded line extends. A std::map entry stays in place when
    // others are added, so the pointer remains valid.
    std::string* last = nullptr;
    size_t pos = 0;
    // Stands when no empty line is found: the whole text is header and the body is empty.
    bodyAt = text.size();
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
        std::string_view line = text.substr(pos, (eol == std::string_view::npos ? text.size() : eol) - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = next;
        if (line.empty()) {
            bodyAt = pos;
            break;
        }
        if ((line[0] == ' ' || line[0] == '\t') && last) {
            *last += ' ';
            *last += Trim(line);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            last = nullptr;
            continue;
        }
        // emplace leaves an existing field alone, so the first of a repeated header wins. Clearing
        // last for the repeat also drops its folded lines, which would otherwise be glued to the
        // first one's value.
        auto [it, fresh] = fields.emplace(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
        last = fresh ? &it->second : nullptr;
    }
    return fields;
}

} // namespace

TComposeRequest MakeComposeRequest(TPostingAction action, TProfile* profile, const TArticle& article,
                                   std::string_view text, std::string_view openGroup, std::string_view selection,
                                   bool headersShown)
{
    TComposeRequest r;
    r.Mode = TComposeMode::Answer;
    r.Profile = profile;
    size_t bodyAt = 0;
    auto h = ReadHeaderBlock(text, bodyAt);
    auto get = [&](const char* name) {
        auto it = h.find(name);
        return it == h.end() ? std::string() : it->second;
    };
    bool news = action == TPostingAction::FollowUp || action == TPostingAction::FollowUpMail ||
                action == TPostingAction::Supersede;
    bool mail = action == TPostingAction::FollowUpMail || action == TPostingAction::Mail;
    r.Supersede = action == TPostingAction::Supersede;

    r.Newsgroups = get("newsgroups");
    // Taken before Followup-To can replace Newsgroups below, so it names a group the article was
    // posted to: "a.b,c.d" gives "a.b".
    r.PropGroup = !openGroup.empty() ? std::string(openGroup) : Trim(r.Newsgroups.substr(0, r.Newsgroups.find(',')));
    // Tests for presence, not content: an empty Subject header stays empty and the record is not
    // asked.
    r.Subject = h.count("subject") ? get("subject") : std::string(article.Subject());
    r.MessageId = get("message-id");
    std::string refs = get("references");
    // A supersede keeps the article's own References, as it takes that article's place in the
    // thread. It also ignores Followup-To and sets no addressee.
    if (r.Supersede) {
        r.References = refs;
    } else {
        // An answer goes one level deeper: references "<a> <b>" and id "<c>" become "<a> <b> <c>".
        r.References = refs.empty() ? r.MessageId : refs + " " + r.MessageId;
        if (h.count("followup-to")) {
            std::string f = get("followup-to");
            if (Lower(f) != "poster") {
                r.Newsgroups = f;
            } else {
                if (news)
                    Boxes().MessageDlg("The author of this message requested that responses\r\nbe sent via e-mail "
                                       "only.\r\nPlease comply unless you have good reasons not to.",
                                       TMsgDlgType::Information, mbOK);
                mail = true;
                news = false;
            }
        }
        std::string name, address;
        std::string replyTo = get("reply-to");
        if (!replyTo.empty())
            ParseAddress(replyTo, name, address);
        // Reply-To goes before From, and the record is used when neither yields an address. Name
        // and address are replaced together at that last step.
        if (address.empty()) {
            ParseAddress(get("from"), name, address);
            if (address.empty()) {
                name = article.FromName();
                address = article.FromAddress();
            }
        }
        r.Name = name;
        r.Address = address;
    }
    r.Date = article.Date;
    r.Followup = news;
    r.Mail = mail;
    r.Forward = !news && !mail;
    r.XNoArchive = Lower(get("x-no-archive")).find("yes") != std::string::npos;
    r.NoSelection = selection.empty();
    // Without shown headers the body starts with CR LF CR LF, an empty header block. That gives
    // the form QuoteArticleText expects, which looks for the first empty line and quotes what
    // follows.
    if (!r.NoSelection)
        r.Body = "\r\n\r\n" + std::string(selection) + "\r\n";
    else if (headersShown)
        r.Body.assign(text);
    else
        r.Body = "\r\n\r\n" + std::string(text.substr(bodyAt));
    return r;
}

TComposeRequest MakeEditQueuedRequest(const TArticle& rec, std::string_view stored, const TFolderInfo& folder)
{
    TComposeRequest r;
    r.Mode = TComposeMode::EditQueued;
    r.StoredText.assign(stored);
    // The request gets its own copies of the record and folder, so it does not depend on how long
    // the caller's objects live.
    auto a = std::make_shared<TArticle>();
    a->SetSubject(rec.Subject());
    a->SetNewsgroups(rec.Newsgroups());
    a->SetMessageId(rec.MessageId());
    a->SetFromName(rec.FromName());
    a->SetFromAddress(rec.FromAddress());
    a->SetReferences(rec.References());
    a->Flags = rec.Flags;
    a->IndexPos = rec.IndexPos;
    a->BodyOffset = rec.BodyOffset;
    a->Lines = rec.Lines;
    a->Bytes = rec.Bytes;
    a->Date = rec.Date;
    r.Source = std::move(a);
    r.SourceFolder = std::make_shared<TFolderInfo>(folder);
    r.Subject.assign(rec.Subject());
    return r;
}
