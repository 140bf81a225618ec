/*
 * Turns a composed message into its stored text and its folder-index record, and converts the X-ID
 * and X-Attachments values to and from text. WriteStoredMessage does the main work in one pass: it
 * splits the body first, because the Lines header needs the count, then writes the headers while
 * filling the record from the same values, and appends the body last. Values from the message pass
 * through SafeHeaderValue or SafeFieldValue on the way, so that line breaks and TABs inside them
 * cannot upset the layout that the parsers rely on.
 */
#include "model/StoredMessage.h"

#include "model/HeaderText.h"
#include "model/TextUtils.h"
#include "platform/Clock.h"
#include "platform/Convert.h"
#include "platform/IniFile.h"
#include "platform/NameCheck.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The name of a header line: the text before its colon, blanks trimmed.
std::string_view HeaderNameOf(std::string_view line)
{
    // Without a colon, find gives npos and the whole line counts as the name. Blanks before the
    // colon go too, so "Subject : x" is still recognised as Subject.
    auto colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return name;
}

void AppendLine(std::string& out, std::string_view line)
{
    out.append(line);
    out.append(kCrLf);
}

void AppendHeader(std::string& out, std::string_view name, std::string_view value)
{
    // Only the value is cleaned. The name goes in as given, with its colon and blank, so the
    // caller must pass one without line breaks.
    out.append(name);
    out.append(SafeHeaderValue(value));
    out.append(kCrLf);
}

// The body as stored lines: a line holding a line break becomes several
// (CR LF, CR and LF each end one), so that every stored line ends in CR LF
// and the count matches what a reader finds.
std::vector<std::string_view> BodyLines(const std::vector<std::string>& lines)
{
    // The views point into the strings of the caller's list, which must stay unchanged while the
    // result is in use.
    std::vector<std::string_view> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        std::string_view rest = line;
        while (true) {
            auto brk = rest.find_first_of("\r\n");
            if (brk == std::string_view::npos) {
                out.push_back(rest);
                break;
            }
            out.push_back(rest.substr(0, brk));
            // CR LF is skipped as one break, so "a\r\nb" gives "a" and "b" with no empty line
            // between them.
            size_t skip = rest[brk] == '\r' && brk + 1 < rest.size() && rest[brk + 1] == '\n' ? 2 : 1;
            rest.remove_prefix(brk + skip);
        }
    }
    // An empty last line of the box is not part of the text.
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

bool ReadNumber(TCursor& c, int64_t& value)
{
    std::string_view rest = c.Rest();
    // The cursor stops in front of the ";" or TAB, which the caller checks itself. On failure
    // neither the cursor nor the value changes.
    size_t end = rest.find_first_of(";\t");
    std::string_view field = rest.substr(0, end);
    auto v = TryStrToInt64(field);
    if (!v)
        return false;
    value = *v;
    c.Skip(field.size());
    return true;
}

} // namespace

std::string_view TStoredMessage::Text() const
{
    // The size check keeps the subtraction below from wrapping round on an empty stream. The view
    // returned points into Stream and ends with it.
    if (!Stream || Stream->Size() == 0)
        return {};
    std::string_view all = Stream->Bytes();
    return all.substr(0, all.size() - 1);
}

std::string SafeHeaderValue(std::string_view Value)
{
    if (!HasLineBreakOrNul(Value))
        return std::string(Value);
    std::string out(Value);
    // Each character is replaced one for one, so the length stays the same: "a\r\nb" becomes "a",
    // two blanks and "b".
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

std::string SafeFieldValue(std::string_view Value)
{
    std::string out = SafeHeaderValue(Value);
    // A TAB left inside a field would shift every field behind it when the value is split again.
    for (char& c : out)
        if (c == '\t')
            c = ' ';
    return out;
}

bool IsStorableAttachmentPath(std::string_view Path)
{
    // The explicit length 4 is needed because the literal holds a NUL: without it the set would
    // end there and a NUL in the path would go unnoticed.
    return !Path.empty() && Path.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string_view::npos;
}

std::string FormatGmtDate(TDateTime Gmt)
{
    // No zone conversion happens here, so the argument must already be in UTC, like the NowUtc()
    // value the writer passes.
    return FormatDateTime("ddd, dd mmm yyyy hh:nn:ss", Gmt, EnglishDateNames()) + " GMT";
}

std::string IdentityText(const TID& Identity)
{
    // The first six must keep the order of the list in ParseIdentityText. The signature file
    // stands last, where the parser can leave it unread.
    const std::array<const std::string*, 7> fields = {&Identity.IDName,       &Identity.Name,
                                                      &Identity.Email,        &Identity.PublicEmail,
                                                      &Identity.Organization, &Identity.IDToken,
                                                      &Identity.SigFile};
    std::string out;
    // Empty fields keep their TAB, so there are always six TABs and a field's position tells what
    // it is.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += '\t';
        out += SafeFieldValue(*fields[i]);
    }
    return out;
}

void ParseIdentityText(std::string_view Text, TID& Identity)
{
    std::array<std::string*, 6> fields = {&Identity.IDName,      &Identity.Name,         &Identity.Email,
                                          &Identity.PublicEmail, &Identity.Organization, &Identity.IDToken};
    // A short text clears the fields it lacks: "Work\tAnn" sets IDName and Name and empties the
    // other four. SigFile keeps its value.
    std::string_view rest = Text;
    for (std::string* field : fields) {
        auto tab = rest.find('\t');
        field->assign(rest.substr(0, tab));
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    }
}

std::string AttachmentText(const TStoredAttachments& List)
{
    // Two files sent together with MIME on give "0;1;8000;5120;-1;-1", then a TAB and a path for
    // each file, if they hold 5120 bytes and are cut at 8000 lines.
    std::string out = std::to_string(List.Option) + ";" + std::to_string(List.Flags) + ";" +
                      std::to_string(List.CutSize) + ";" + std::to_string(List.Total) + ";" +
                      std::to_string(List.FileNo) + ";" + std::to_string(List.FileCount);
    for (const std::string& path : List.Paths) {
        if (!IsStorableAttachmentPath(path))
            continue;
        out += '\t';
        out += path;
    }
    return out;
}

bool ParseAttachmentText(std::string_view Text, TStoredAttachments& List)
{
    // Cleared first so that no old path survives. After a false return the list may be only partly
    // filled and must not be used.
    List = TStoredAttachments();
    TCursor c(Text);
    int64_t numbers[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (c.Peek() != ';')
                return false;
            c.Skip();
        }
        if (!ReadNumber(c, numbers[i]))
            return false;
    }
    // The total at index 3 may need all 64 bits. The other five must fit 32 bits, or the casts
    // below would change them.
    auto small = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!small(numbers[0]) || !small(numbers[1]) || !small(numbers[2]) || !small(numbers[4]) ||
        !small(numbers[5]))
        return false;
    List.Option = int32_t(numbers[0]);
    List.Flags = int32_t(numbers[1]);
    List.CutSize = int32_t(numbers[2]);
    List.Total = numbers[3];
    List.FileNo = int32_t(numbers[4]);
    List.FileCount = int32_t(numbers[5]);
    std::string_view rest = c.Rest();
    // Behind the sixth number only a TAB or the end may follow, so a seventh ";" field is refused.
    while (!rest.empty()) {
        if (rest.front() != '\t')
            return false;
        rest.remove_prefix(1);
        auto tab = rest.find('\t');
        std::string_view path = rest.substr(0, tab);
        if (!path.empty())
            List.Paths.emplace_back(path);
        // The TAB stays at the front for the check at the top of the loop: "\ta\tb" yields "a" and
        // leaves "\tb".
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab);
    }
    return true;
}

bool IsPrivateStoredField(std::string_view Name)
{
    return SameTextAscii(Name, "x-id") || SameTextAscii(Name, "x-status") || SameTextAscii(Name, "x-attachments");
}

bool IsReservedHeaderName(std::string_view Name)
{
    static constexpr std::string_view kReserved[] = {
        "newsgroups", "from",    "to",          "followup-to", "message-id",   "path",
        "received",   "nntp-posting-host",      "cancel",      "supersedes",   "user-agent",
        "x-status",   "cc",      "bcc",         "x-attachments", "subject",    "date",
        "lines",      "references", "organization", "x-newsreader", "x-no-archive", "x-id",
    };
    for (std::string_view r : kReserved)
        if (SameTextAscii(Name, r))
            return true;
    return false;
}

void WriteStoredMessage(const TOutgoingMessage& Message, int32_t Part, TStoredMessage& Out, TArenaPtr Arena)
{
    const TOutgoingMessage& m = Message;
    Out.Stream.reset();
    Out.Outgoing.reset();
    Out.Stream = std::make_unique<TMemoryStream>();
    Out.Outgoing = std::make_unique<TArticle>(std::move(Arena));
    TArticle& rec = *Out.Outgoing;

    // The whole message (-1) and the first file's part (0) carry the text; later parts do so only
    // with aoTextInEachZero. With three files and aoTextInFirstZero, parts 1 and 2 are stored with
    // "Lines: 0".
    const bool carryBody = Part < 1 || m.AttachOption == aoTextInEachZero;
    const std::vector<std::string_view> body = carryBody ? BodyLines(m.Lines) : std::vector<std::string_view>();
    rec.Lines = int32_t(std::min<size_t>(body.size(), INT32_MAX));

    std::string text;
    AppendHeader(text, "Subject: ", m.Subject);
    if (!m.References.empty())
        AppendHeader(text, "References: ", m.References);
    AppendLine(text, "Date: " + FormatGmtDate(NowUtc()));
    AppendLine(text, "Lines: " + std::to_string(rec.Lines));
    if (m.XNoArchive)
        AppendLine(text, "X-No-Archive: yes");

    // The same text goes into the record's message-id field and the X-ID line, so the index and
    // the stored text agree.
    const std::string identity = IdentityText(m.Identity);
    rec.SetMessageId(identity);
    rec.SetSubject(SafeHeaderValue(m.Subject));

    // For an outgoing message the record's From fields hold the recipient.
    if (!m.To.empty()) {
        std::string name, address;
        ParseAddress(SafeHeaderValue(m.To), name, address);
        rec.SetFromName(name);
        rec.SetFromAddress(address);
        AppendHeader(text, "To: ", m.To);
    }
    if (!m.Groups.empty()) {
        rec.SetReferences(SafeHeaderValue(m.References));
        // Alias "main", groups "a.b,a.c" and follow-up "a.b" give the record "main:a.b,a.c!a.b".
        // The text holds the part before "!" and a Followup-To line of its own.
        const std::string target = SafeHeaderValue(m.ServerAlias) + ":" + SafeHeaderValue(m.Groups);
        AppendLine(text, "Newsgroups: " + target);
        if (!m.FollowupTo.empty()) {
            rec.SetNewsgroups(target + "!" + SafeHeaderValue(m.FollowupTo));
            AppendHeader(text, "Followup-To: ", m.FollowupTo);
        } else {
            rec.SetNewsgroups(target);
        }
    }
    AppendLine(text, "X-ID: " + identity);

    // The record is dated in local time, while the Date header above is in GMT.
    rec.Date = Clock().NowLocal();
    rec.SetFlag(afMail, m.MailTo);
    rec.SetFlag(afMailed, m.Mailed);
    rec.SetFlag(afPost, m.PostTo);
    rec.SetFlag(afPosted, m.Posted);
    // The wrap bit is inverted, set when wrapping is off: mail with a kept copy is 1 + 16 = 17,
    // and 49 without wrapping. Keep-copy, wrap and new-thread are stored only here, not as record
    // flags.
    int32_t status = (m.MailTo ? xsMail : 0) | (m.Mailed ? xsMailed : 0) | (m.PostTo ? xsPost : 0) |
                     (m.Posted ? xsPosted : 0) | (m.KeepCopy ? xsKeepCopy : 0) | (m.Wrap ? 0 : xsNoWrap) |
                     (m.NewThread ? xsNewThread : 0);
    AppendLine(text, "X-Status: " + std::to_string(status));

    if (!m.Attachments.empty()) {
        TStoredAttachments list;
        list.Option = m.AttachOption;
        list.Flags = (m.UseMime ? kAttachMime : 0) | (m.ShowFileCount ? kAttachShowCount : 0);
        list.CutSize = m.CutSize;
        list.Total = m.AttachTotal;
        // The whole form leaves FileNo and FileCount at their default -1. Part 1 of three files
        // writes 2 and 3, with the second path alone.
        if (Part < 0) {
            list.Paths = m.Attachments;
        } else if (size_t(Part) < m.Attachments.size()) {
            list.FileNo = Part + 1;
            list.FileCount = int32_t(m.Attachments.size());
            list.Paths.push_back(m.Attachments[size_t(Part)]);
        }
        AppendLine(text, "X-Attachments: " + AttachmentText(list));
        rec.SetFlag(afHasAttachments, true);
    } else {
        rec.SetFlag(afHasAttachments, false);
    }

    // Custom rows are checked against the three private names only, manual lines below against the
    // full reserved list: an Organization row is written, an Organization manual line is dropped.
    for (const TCustomHeaderRow& row : m.CustomHeaders) {
        std::string name = SafeHeaderValue(TrimBlankAndControl(row.Name));
        // A second X-ID, X-Status or X-Attachments would replace the
        // message's own when it is read back.
        if (!row.On || row.Value.empty() || name.empty() || IsPrivateStoredField(name))
            continue;
        AppendHeader(text, name + ": ", row.Value);
    }
    // A blank line would end the block early, a leading blank would continue
    // the header above it.
    for (const std::string& manual : m.ManualHeaders) {
        // The trimmed line is a view into this string, which therefore has to be a named local
        // that outlives it.
        const std::string clean = SafeHeaderValue(manual);
        std::string_view line = TrimBlankAndControl(clean);
        if (line.empty() || IsReservedHeaderName(HeaderNameOf(line)))
            continue;
        AppendLine(text, line);
    }

    text.append(kCrLf);
    for (std::string_view line : body)
        AppendLine(text, line);
    // This closing NUL is the byte that Text() cuts off, so the two must change together.
    text += '\0';
    Out.Stream->WriteBuffer(text);
    // Rewound so that the next reader starts at the first header.
    Out.Stream->SetPosition(0);
}
