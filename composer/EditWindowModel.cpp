/*
 * Holds one message while it is composed and carries it from set-up to sending, saving or closing.
 * Open fills the fields for a new post, an answer or a queued message, after which the form's
 * edits arrive through the setters. Sending and queueing both pass CheckBeforeSend; Describe then
 * turns the fields into stored_, which goes to the poster or is appended to a folder. The poster
 * reports back through PosterStatus, which records Mailed and Posted, and a non-null
 * poster_->Article marks a send in progress. FormCloseQuery weighs Modified, Mailed and Posted to
 * decide about saving, and FormClose hands Saved to whoever opened a queued message.
 */
#include "composer/EditWindowModel.h"

#include "composer/ComposerText.h"
#include "frame/Configuration.h"
#include "frame/FolderList.h"
#include "frame/GroupRules.h"
#include "frame/Profiles.h"
#include "model/Folder.h"
#include "model/HeaderText.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/MessageBoxes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Bytes up to and including the space are cut at both ends, so tabs, CR, LF and NUL go too. The
// uint8_t casts keep UTF-8 bytes from 0x80 up, which a signed char would make negative, from being
// taken for blanks. A text of blanks alone gives an empty string.
std::string Trimmed(std::string_view s)
{
    while (!s.empty() && uint8_t(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ')
        s.remove_suffix(1);
    return std::string(s);
}

bool StartsNoCase(std::string_view s, std::string_view head)
{
    if (s.size() < head.size())
        return false;
    // std::tolower is undefined for negative values other than EOF, hence the uint8_t casts on
    // both sides. An empty head matches any text.
    for (size_t i = 0; i < head.size(); ++i)
        if (std::tolower(uint8_t(s[i])) != std::tolower(uint8_t(head[i])))
            return false;
    return true;
}

bool SameNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsNoCase(a, b); }

// Without a comma, find gives npos and substr takes the whole list, so "a.b, c.d" yields "a.b" and
// "a.b" yields itself.
std::string FirstGroup(const std::string& groups) { return Trimmed(std::string_view(groups).substr(0, groups.find(','))); }

// Commas in a group list: "(.+,){N,}" matches N commas or more.
int CommaCount(std::string_view s) { return int(std::count(s.begin(), s.end(), ',')); }

// Names stand in lower case with a bar on both sides, so that CheckManualHeaders can look for
// "|name|" and hit whole names alone: "|newsreader|" is not found although x-newsreader is listed.
// A new entry needs its closing bar.
const char* const kReservedHeaders =
    "|newsgroups|from|to|followup-to|message-id|path|received|nntp-posting-host|cancel|supersedes|user-agent|"
    "x-status|cc|bcc|x-attachments|subject|date|lines|references|organization|x-newsreader|x-no-archive|x-id|"
    "control|approved|";

// Gives -1 for a missing path, a directory or any other non-regular file, which keeps 0 free for
// an empty file. stat follows symbolic links, so a link to a regular file counts as one.
int64_t RegularFileSize(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

// Rounds up for non-negative a: 401 over 200 is 2 with a remainder, so 3, while 400 over 200 stays
// 2. A divisor of zero or less gives 0 instead of a division fault.
int64_t CeilDiv(int64_t a, int64_t b) { return b <= 0 ? 0 : a / b + (a % b ? 1 : 0); }

} // namespace

TEditWindowModel::TEditWindowModel(IEditWindowHost& Host, IPosterHost& PosterHost)
    : host_(Host), poster_(std::make_unique<TPoster>(PosterHost))
{
    // The callback captures this, so it must not outlive the model; the destructor takes it away
    // again.
    poster_->OnStatus = [this](TPoster& s, TPosterEvent k, const std::string& t, int32_t p) { PosterStatus(s, k, t, p); };
    KeepCopy = Settings.KeepCopies;
    ShowFileCount = Settings.ShowFileCount;
    // A setting of zero or less falls back to 200 before the limits apply; 50 becomes 100 and
    // 20000 becomes 15000.
    CutSize = std::clamp(Settings.CutSize > 0 ? Settings.CutSize : 200, 100, 15000);
    for (const auto& [name, h] : CustomHeaderList)
        if (h)
            CustomHeaders.push_back({h->Name, h->Value, h->Starred, false});
}

TEditWindowModel::~TEditWindowModel()
{
    // Cleared before Stop, so that a status raised while stopping cannot call into a model that is
    // being destroyed.
    poster_->OnStatus = nullptr;
    poster_->Stop();
}

void TEditWindowModel::Open(const TComposeRequest& r)
{
    switch (r.Mode) {
    case TComposeMode::NewPost:
        NewPost(r.Profile, r.Newsgroups, r.FollowupTo);
        // An empty subject in the request leaves the field as it is.
        if (!r.Subject.empty())
            Subject = r.Subject;
        break;
    case TComposeMode::Answer:
        StartReply(r);
        break;
    case TComposeMode::EditQueued:
        EditQueued(r);
        break;
    }
    // The set-up routines assign Text directly, so the host is told here, once the message is
    // complete.
    host_.TextReplaced();
    host_.StateChanged();
}

// The order matters: Groups and Profile must be set before LoadIdentity looks them up, and the
// identity must be known before its signature is added. Modified is cleared near the end, so an
// untouched new post closes without a question and CheckBeforeSend refuses to send it.
void TEditWindowModel::NewPost(TProfile* profile, const std::string& groups, const std::string& followupTo)
{
    Caption = "Post to: " + groups;
    Groups = groups;
    FollowUp = followupTo;
    Profile = profile;
    LoadIdentity(true);
    References.clear();
    XNA = Settings.AlwaysXNoArchive;
    GroupsDown = !groups.empty();
    AddSignature();
    bGroupsClick();
    PromptFollowupTo();
    Modified = false;
    Saved = false;
    Caret = 0;
}

// With FromGroup the identity and the group properties are looked up for the first group in
// Groups. Without it Identity stays as the caller set it, as EditQueued needs, and just the
// indexes and the editable fields are brought into line with it.
void TEditWindowModel::LoadIdentity(bool FromGroup)
{
    if (FromGroup) {
        std::string group = FirstGroup(Groups);
        if (Profile) {
            GetGroupID(*Profile, group, Identity);
            // "Your name" marks an identity that was not filled in yet. The user gets one chance
            // to edit it, then the lookup runs again and its result is taken whatever it holds.
            if (Identity.Name == "Your name") {
                Boxes().MessageDlg("Please enter your name and email address", TMsgDlgType::Information, mbOK);
                host_.EditIdentities();
                GetGroupID(*Profile, group, Identity);
            }
        }
        GetGroupProps(group, props_);
    }
    // The index is found by IDName and stays -1 when no entry matches, which Describe takes as a
    // sign to use Identity's own name. With equal names the last entry wins, as the loop does not
    // stop early.
    IdentityIndex = -1;
    for (size_t i = 0; i < IDList.size(); ++i)
        if (IDList[i].second && IDList[i].second->IDName == Identity.IDName)
            IdentityIndex = int32_t(i);
    // The form edits these copies, not Identity; Describe lays them over Identity again when the
    // message is written.
    PubEMail = Identity.PublicEmail;
    EMail = Identity.Email;
    Name = Identity.Name;
    Org = Identity.Organization;
    ProfileIndex = -1;
    for (size_t i = 0; i < ProfileList.size(); ++i)
        if (ProfileList[i].second.get() == Profile)
            ProfileIndex = int32_t(i);
}

void TEditWindowModel::AddSignature()
{
    // The resolved path replaces the one in Identity, so Describe passes on the resolved form as
    // well.
    Identity.SigFile = SignaturePath(Identity.SigFile, DataDir);
    if (AppendSignature(Text, Identity.SigFile))
        SigAdded = true;
}

// The global function of the same name works on Text. Clearing SigAdded keeps a later identity
// change from trying to cut a signature that is already gone.
void TEditWindowModel::RemoveSignature()
{
    ::RemoveSignature(Text);
    SigAdded = false;
}

// Text is put together in order: the posted-and-mailed notice, the attribution, then the quoted or
// forwarded body, with the signature last. Later steps depend on this, as the caret position is
// taken between the body and the signature.
void TEditWindowModel::StartReply(const TComposeRequest& r)
{
    // The row is read-only because its value must stay the id of the message being replaced.
    if (r.Supersede)
        CustomHeaders.push_back({"Supersedes", r.MessageId, true, true});
    Groups = r.Newsgroups;
    Profile = r.Profile;
    // Also loads props_, from which the attribution templates below are taken, so it has to come
    // first.
    LoadIdentity(true);
    XNA = Settings.AlwaysXNoArchive;
    XNAHighlight = r.XNoArchive;
    forward_ = r.Forward;
    std::string text;
    std::string attribution;
    if (r.Forward) {
        Caption = "Forwarding: " + r.Subject;
        Subject = "FORW: " + r.Subject;
        attribution = props_.Attribs.ForwAttrib;
    } else {
        // "re: plans" is kept as it is, since the prefix is compared without case, and "plans"
        // becomes "Re: plans". A superseding message keeps its subject unchanged.
        Subject = (r.Supersede || StartsNoCase(r.Subject, "Re:")) ? r.Subject : "Re: " + r.Subject;
        To = FormatAddress(r.Name, r.Address);
        if (r.Supersede) {
            Caption = "Supersede: " + r.Subject;
        } else if (r.Followup) {
            if (r.Mail)
                text += std::string(kPostedAndMailed) + "\n\n";
            Caption = "FollowUp to: " + r.Subject;
            attribution = props_.Attribs.NewsAttrib;
        } else {
            Caption = "Reply to: " + r.Subject;
            attribution = props_.Attribs.MailAttrib;
        }
    }
    if (!r.Supersede && !attribution.empty()) {
        std::string line = ExpandAttribution(attribution, r.Name, r.Address, r.MessageId, r.PropGroup, r.Date);
        // Text uses bare LF line ends inside the model, so carriage returns are dropped here and
        // from a forwarded body below.
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        text += line;
    }
    if (r.Forward)
        text += "== BEGIN forwarded message ==\n\n";
    References = r.References;
    GroupsDown = r.Followup;
    MailToDown = r.Forward || r.Mail;
    bool longLine = false;
    if (r.Forward) {
        GroupsEnabled = false;
        Wrap = false;
        std::string body = r.Body;
        body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
        text += body;
        text += "\n== END forwarded message ==\n\n";
        FocusTo = true;
    } else {
        text += QuoteArticleText(r.Body, r.NoSelection, r.Supersede, Settings.WrapColumn, SigDashRegex, longLine);
    }
    // Text has to be assigned before bGroupsClick, which works on it to fit the notice to the two
    // toggles.
    Text = text;
    bGroupsClick();
    PromptFollowupTo();
    if (!r.Forward)
        Text += '\n';
    // Marks the end of the quoted part before a signature is added. The rewrap below stops here,
    // and the caret of an answer ends up here.
    size_t q = Text.size();
    if (!(r.Supersede && !r.NoSelection))
        AddSignature();
    // A forwarded message may be sent as it stands, so it counts as modified at once. An answer
    // does not, and CheckBeforeSend turns it down until the user has written something.
    Modified = r.Forward;
    // Only the part before the signature is rewrapped. bPrettyClick moves end to where the new
    // text stops: if the first 500 bytes become 520, the caret goes to 520, still in front of the
    // signature. The newline appended above keeps the range from being empty, which would mean the
    // whole text.
    if (longLine && Settings.AutoRewrap && !r.Forward) {
        size_t start = 0, end = q;
        bPrettyClick(start, end, false);
        q = end;
    }
    Caret = r.Forward ? 0 : q;
}

void TEditWindowModel::EditQueued(const TComposeRequest& r)
{
    source_ = r.Source;
    sourceFolder_ = r.SourceFolder;
    queuedSaved_ = r.QueuedMessageSaved;
    // Stands in when the request has no source article, so that the reads below need no null
    // checks.
    TArticle empty;
    const TArticle& a = source_ ? *source_ : empty;
    Caption = "Edit message " + std::string(a.Subject());
    Subject = a.Subject();
    To = FormatAddress(a.FromName(), a.FromAddress());
    // A delivery that was already made is switched off: a message meant for both mail and news
    // whose mail has gone opens with MailToDown false, Mailed true and GroupsDown true, so that
    // just the post is left.
    MailToDown = a.HasFlag(afMail) && !a.HasFlag(afMailed);
    GroupsDown = a.HasFlag(afPost) && !a.HasFlag(afPosted);
    Mailed = a.HasFlag(afMailed);
    Posted = a.HasFlag(afPosted);
    {
        // The stored target and identity; no server when none serves it.
        struct TNoHost : IPosterHost {
            TProfile* FindProfile(std::string_view alias) override
            {
                for (auto& [n, p] : ProfileList)
                    if (p && SameNoCase(p->Alias, alias))
                        return p.get();
                return nullptr;
            }
            TProfile* FirstProfile() override { return ProfileList.empty() ? nullptr : ProfileList.front().second.get(); }
            // The interface demands this method, but this object serves profile lookups alone and
            // has no connection to give.
            TNNTP& AcquireNNTP(TProfile&) override { throw std::logic_error("no connection here"); }
        } lists;
        TProfile* server = nullptr;
        ParseStoredTarget(a, Identity, lists, server, Groups, FollowUp);
        Profile = server ? server : r.Profile;
    }
    References = a.References();
    // Called with false, because the identity just read from the stored message must not be
    // replaced by the one set for the group.
    LoadIdentity(false);

    // The header block of the stored text.
    std::string_view text = r.StoredText;
    if (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    size_t bodyAt = text.find("\r\n\r\n");
    // The header block keeps the CRLF of its last line. In "A: b", blank line, "Hi" the double
    // CRLF starts at 4, so the headers end at 6 and the body starts at 8. Without a blank line the
    // whole text is read as headers and the body stays empty.
    size_t headEnd = bodyAt == std::string_view::npos ? text.size() : bodyAt + 2;
    // The constructor switched rows on by their starred setting; here just the headers found in
    // the stored text may be on.
    for (auto& row : CustomHeaders)
        row.On = false;
    size_t pos = 0;
    int32_t status = 0;
    while (pos < headEnd) {
        size_t eol = text.find("\r\n", pos);
        if (eol == std::string_view::npos || eol > headEnd)
            eol = headEnd;
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 2;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string name(line.substr(0, colon));
        std::string value = Trimmed(line.substr(colon + 1));
        // Most of these were read from the article or its stored target above. Falling through,
        // they would land in MoreHeaders, and CheckManualHeaders would then refuse them as
        // reserved names.
        static const char* const handled[] = {"Subject", "References", "Date", "Lines", "To", "Newsgroups",
                                              "Followup-To", "X-ID"};
        bool isHandled = false;
        for (const char* h : handled)
            isHandled = isHandled || SameNoCase(name, h);
        if (isHandled)
            continue;
        if (SameNoCase(name, "X-No-Archive")) {
            XNA = true;
        } else if (SameNoCase(name, "X-Status")) {
            status = std::atoi(value.c_str());
        } else if (SameNoCase(name, "X-Attachments")) {
            TStoredAttachments list;
            if (ParseAttachmentText(value, list)) {
                AttachOption = std::clamp(list.Option, 0, 3);
                UseMime = list.Flags & kAttachMime;
                ShowFileCount = list.Flags & kAttachShowCount;
                CutSize = std::clamp(list.CutSize, 100, 15000);
                // The result is not checked: a file that has since vanished or is listed twice is
                // left out and the others are still added.
                for (const std::string& p : list.Paths)
                    AddAttachment(p);
            }
        } else if (SameNoCase(name, "Supersedes")) {
            CustomHeaders.push_back({"Supersedes", value, true, true});
        } else {
            bool custom = false;
            for (size_t i = 0; i < CustomHeaderList.size() && i < CustomHeaders.size(); ++i)
                if (SameNoCase(CustomHeaderList[i].first, name) ||
                    (CustomHeaderList[i].second && SameNoCase(CustomHeaderList[i].second->Name, name))) {
                    CustomHeaders[i].Value = value;
                    CustomHeaders[i].On = true;
                    custom = true;
                    break;
                }
            // An unknown header is kept as a manual line, so that it is not lost when the message
            // is saved again.
            if (!custom)
                MoreHeaders.push_back(name + ": " + value);
        }
    }
    // Without an X-Status line status is 0, which means no kept copy and word wrap on, as the wrap
    // bit is stored inverted.
    KeepCopy = status & xsKeepCopy;
    Wrap = !(status & xsNoWrap);
    if (status & xsNewThread)
        NewThreadEnabled = NewThread = true;
    UpdateAttachmentInfo();
    Text.clear();
    if (bodyAt != std::string_view::npos) {
        std::string_view body = text.substr(bodyAt + 4);
        Text.reserve(body.size());
        // Turns CRLF into the LF used by Text. A carriage return that is not followed by a line
        // feed is kept.
        for (size_t i = 0; i < body.size(); ++i)
            if (!(body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n'))
                Text += body[i];
    }
    bGroupsClick();
    Caret = 0;
    // Lets a queued message be sent without further edits, as CheckBeforeSend demands Modified. It
    // also means that closing asks about saving.
    Modified = true;
}

void TEditWindowModel::SetField(TEditField f, const std::string& v)
{
    switch (f) {
    case TEditField::Groups: Groups = v; break;
    case TEditField::FollowUp: FollowUp = v; break;
    case TEditField::Subject:
        Subject = v;
        // A new subject on an answer makes the new-thread choice available but does not take it.
        if (!References.empty())
            NewThreadEnabled = true;
        break;
    case TEditField::To: To = v; break;
    case TEditField::Name: Name = v; break;
    case TEditField::PubEMail: PubEMail = v; break;
    case TEditField::EMail: EMail = v; break;
    case TEditField::Org: Org = v; break;
    }
    Modified = true;
}

void TEditWindowModel::SetToggle(TEditToggle t, bool down)
{
    switch (t) {
    case TEditToggle::Groups:
        GroupsDown = down;
        bGroupsClick();
        break;
    case TEditToggle::MailTo:
        MailToDown = down;
        bGroupsClick();
        break;
    case TEditToggle::NewThread: NewThread = down; break;
    case TEditToggle::XNA: XNA = down; break;
    case TEditToggle::KeepCopy: KeepCopy = down; break;
    case TEditToggle::Mime: UseMime = down; break;
    case TEditToggle::ShowFileCount: ShowFileCount = down; break;
    case TEditToggle::Wrap:
        // Asks just on the change from on to off. Any answer but Yes sets down back to true, and
        // the StateChanged call at the end lets the form show the box checked again.
        if (!down && Wrap &&
            Boxes().MessageDlg("Are you sure you want to turn off word wrap?\r\nThis may make your text unreadble on "
                               "some newsreaders",
                               TMsgDlgType::Warning, mbYesNoCancel) != mrYes)
            down = true;
        Wrap = down;
        break;
    }
    host_.StateChanged();
}

void TEditWindowModel::MemoChange(const std::string& text)
{
    // Guards Modified: a form that reports back the text it was just given does not turn a program
    // change into a user edit.
    if (text == Text)
        return;
    Text = text;
    Modified = true;
}

void TEditWindowModel::SetMoreHeaders(const std::string& lines)
{
    MoreHeaders.clear();
    size_t pos = 0;
    while (pos <= lines.size()) {
        size_t eol = lines.find('\n', pos);
        if (eol == std::string::npos)
            eol = lines.size();
        std::string line = lines.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A final line break does not add an empty row: "a\n" gives one row, "a\nb" gives two.
        // Blank lines in between are kept here and removed by CheckManualHeaders.
        if (eol < lines.size() || !line.empty())
            MoreHeaders.push_back(line);
        pos = eol + 1;
    }
    Modified = true;
}

void TEditWindowModel::SetCustomHeader(size_t row, const std::string& value)
{
    // ReadOnly protects the value alone; CustomHeaderCheckClick can still switch such a row on or
    // off.
    if (row < CustomHeaders.size() && !CustomHeaders[row].ReadOnly) {
        CustomHeaders[row].Value = value;
        Modified = true;
    }
}

void TEditWindowModel::CustomHeaderCheckClick(size_t row, bool down)
{
    if (row < CustomHeaders.size()) {
        CustomHeaders[row].On = down;
        Modified = true;
        host_.StateChanged();
    }
}

void TEditWindowModel::SelectIdentity(int32_t index)
{
    if (index < 0 || size_t(index) >= IDList.size() || !IDList[size_t(index)].second)
        return;
    Identity = *IDList[size_t(index)].second;
    IdentityIndex = index;
    PubEMail = Identity.PublicEmail;
    EMail = Identity.Email;
    Name = Identity.Name;
    Org = Identity.Organization;
    // Swapping signatures does not count as an edit by the user, so Modified is put back
    // afterwards. The old signature must be cut before the new one is appended, or the text would
    // carry both.
    const bool modified = Modified;
    if (SigAdded)
        RemoveSignature();
    AddSignature();
    Modified = modified;
    host_.TextReplaced();
    host_.StateChanged();
}

void TEditWindowModel::SelectProfile(int32_t index)
{
    if (index < 0 || size_t(index) >= ProfileList.size())
        return;
    Profile = ProfileList[size_t(index)].second.get();
    // The identity is looked up again for the new profile, which overwrites name and addresses
    // typed by hand.
    LoadIdentity(true);
    host_.StateChanged();
}

void TEditWindowModel::SetAttachOption(int32_t option)
{
    AttachOption = std::clamp(option, 0, 3);
    Modified = true;
}

void TEditWindowModel::SetCutSize(int32_t lines)
{
    CutSize = std::clamp(lines, 100, 15000);
    // The number of lines per part decides whether attachments may stay together, so that choice
    // is weighed again.
    UpdateAttachmentInfo();
}

// The notice belongs in the text just while both toggles are down. ApplyPostedAndMailed reports
// whether Text changed, and the host replaces its text only then.
void TEditWindowModel::bGroupsClick()
{
    if (ApplyPostedAndMailed(Text, GroupsDown && MailToDown))
        host_.TextReplaced();
    host_.StateChanged();
}

void TEditWindowModel::PromptFollowupTo()
{
    if (!GroupsDown)
        return;
    // The setting counts commas, not groups: at 2, "a,b,c" asks and "a,b" does not. A followup
    // already given suppresses the question.
    if (CommaCount(Groups) >= Settings.FollowupPrompt && !Groups.empty() && FollowUp.empty()) {
        // Cleared before the picker opens, so that a cancelled picker is not shown again by
        // CheckBeforeSend. DropGroups calls this method directly and can still bring it up.
        FollowupPromptPending = false;
        std::string result;
        if (host_.PickFollowupTo(Groups, "", result) == 1)
            FollowUp = result;
        host_.StateChanged();
    }
}

// The checks run in order and the first failure reports itself and returns false, leaving the user
// in the editor. The cheap field checks come before the questions about the text. Fields are
// trimmed in place first, so the trimmed values are the ones stored later.
bool TEditWindowModel::CheckBeforeSend()
{
    for (std::string* s : {&Groups, &FollowUp, &Subject, &Name, &PubEMail, &EMail, &Org})
        *s = Trimmed(*s);
    host_.StateChanged();
    auto error = [](const std::string& text) {
        ShowError(text);
        return false;
    };
    const std::vector<std::string> lines = StoredLines();
    if (!Modified)
        return error("You did not make any change to your message");
    if (lines.empty() && Atts.empty())
        return error("Your message is blank!");
    if (Subject.empty())
        return error("Subject is blank");
    if (!GroupsDown && !MailToDown)
        return error("You need to either post to newgroup or reply by mail");
    if (MailToDown) {
        std::string name, address;
        ParseAddress(To, name, address);
        // When no address could be parsed out, the whole field is tried as a bare address.
        if (address.empty())
            address = Trimmed(To);
        if (address.find(',') != std::string::npos)
            return error("Sorry, this program cannot mail to multiple addresses");
        if (HasAddressBrackets(name))
            return error("To: name cannot contain ( ) < >");
        if (!IsValidAddress(address, false))
            return error("Missing or invalid To email");
        if (!IsValidAddress(EMail, false))
            return error("Missing or invalid private email");
    }
    if (GroupsDown) {
        if (Groups.empty())
            return error("Missing newsgroups");
        // Ten commas are eleven groups, which is refused; from five commas, or six groups, the
        // user has to confirm.
        if (CommaCount(Groups) >= 10)
            return error("Sorry, you are not allowed to crosspost to more than 10 groups");
        if (CommaCount(Groups) >= 5 &&
            Boxes().MessageDlg("Do you really want to crosspost to so many groups?\r\n(If you choose yes, please set "
                               "a followup)",
                               TMsgDlgType::Warning, mbYesNoCancel) != mrYes)
            return false;
        // Still pending if the set-up had too few groups to ask about, for example when more were
        // typed in since.
        if (FollowupPromptPending)
            PromptFollowupTo();
        if (!IsValidAddress(PubEMail, true))
            return error("Missing or invalid public email");
    }
    if (HasAddressBrackets(Name))
        return error("Your name may not contain ( ) < >");
    // A forwarded message is left out, since its body is not the user's to reformat or trim.
    if (ReformatEnabled() && (Settings.WarnBadWrap || Settings.WarnExcessiveQuote > 0)) {
        int quoted = 0;
        bool ask = Settings.WarnBadWrap, inQuote = false;
        for (const std::string& line : lines) {
            if (!line.empty() && line[0] == '>') {
                ++quoted;
                inQuote = true;
                continue;
            }
            size_t k = 0;
            while (k < line.size() && uint8_t(line[k]) <= ' ')
                ++k;
            // Takes a short line directly below a quoted one as the broken-off tail of a quote: ">
            // a long quoted line" followed by "the end", 7 characters, triggers the question.
            // Blank lines do not count, and a ReformatLength other than 0 means the text was
            // reformatted already, so the question is not repeated.
            if (ReformatLength == 0 && ask && inQuote && k < line.size() && CharCount(line) < 15) {
                int answer = Boxes().MessageDlg("There seems to be badly wrapped quoted text\r\nDo you want it fixed?",
                                                TMsgDlgType::Confirmation, mbYesNoCancel);
                if (answer == mrCancel)
                    return false;
                if (answer == mrYes) {
                    size_t start = 0, end = 0;
                    // The empty range 0, 0 makes bPrettyClick take the whole text. The send ends
                    // here, so that the user can look at the result first; lines no longer matches
                    // Text either.
                    bPrettyClick(start, end, false);
                    return false;
                }
                // After a No, the remaining lines are still counted for the quote share but not
                // asked about.
                ask = false;
            }
            inQuote = false;
        }
        // Only a text with lines has a share to weigh.
        if (Settings.WarnExcessiveQuote > 0 && !lines.empty()) {
            // 30 quoted lines out of 40 give 75, which asks when the limit is 70. Just No goes on
            // with the send; Yes and Cancel both return to the editor.
            int share = int(std::lround(double(quoted) * 100.0 / double(lines.size())));
            if (share > Settings.WarnExcessiveQuote &&
                Boxes().MessageDlg("Your quoted text exceeds " + std::to_string(Settings.WarnExcessiveQuote) +
                                       "% of total lines\r\nDo you want to trim quoted text?",
                                   TMsgDlgType::Warning, mbYesNoCancel) != mrNo)
                return false;
        }
    }
    if (!CheckManualHeaders())
        return false;
    host_.StateChanged();
    return true;
}

bool TEditWindowModel::CheckManualHeaders()
{
    // Runs from the last row to the first, so that erasing an empty one does not shift the rows
    // still to be visited.
    for (size_t k = MoreHeaders.size(); k-- > 0;) {
        std::string line = Trimmed(MoreHeaders[k]);
        if (line.empty()) {
            MoreHeaders.erase(MoreHeaders.begin() + std::ptrdiff_t(k));
            continue;
        }
        MoreHeaders[k] = line;
        // Match has to succeed before the groups are read, as they belong to its last match.
        // Without a pattern no manual header is accepted.
        bool ok = CustomHeaderPattern && CustomHeaderPattern->Match(MoreHeaders[k]) &&
                  CustomHeaderPattern->GetSubExpCount() > 5 && CustomHeaderPattern->GetSubExpStr(1).empty();
        if (!ok) {
            ShowError("Invalid manual header: " + line);
            return false;
        }
        std::string name = CustomHeaderPattern->GetSubExpStr(3);
        bool configured = false;
        for (const auto& [n, h] : CustomHeaderList)
            configured = configured || SameNoCase(n, name) || (h && SameNoCase(h->Name, name));
        std::string lower = name;
        for (char& c : lower)
            c = char(std::tolower(uint8_t(c)));
        // The name is put between bars and compared in lower case, so "Followup-To" is looked up
        // as "|followup-to|".
        if (configured || std::string_view(kReservedHeaders).find("|" + lower + "|") != std::string_view::npos) {
            ShowError("Unsupported, duplicate, or reserved manual header: " + line);
            return false;
        }
    }
    return true;
}

// Start and end are byte offsets. An empty or out-of-range selection is widened to the whole text,
// and on return end marks where the rewrapped part stops, so a caller can use it as the new
// selection.
void TEditWindowModel::bPrettyClick(size_t& start, size_t& end, bool join)
{
    if (forward_)
        return;
    const bool modified = Modified;
    if (start >= end || end > Text.size()) {
        start = 0;
        end = Text.size();
    }
    auto result = RewrapText(std::string_view(Text).substr(start, end - start), Settings.WrapColumn - 3, join);
    if (result) {
        Text.replace(start, end - start, *result);
        end = start + result->size();
        ReformatLength = int32_t(result->size());
        // Zero stands for "not reformatted yet" in CheckBeforeSend, so an empty result is recorded
        // as 1.
        if (ReformatLength == 0)
            ReformatLength = 1;
        host_.TextReplaced();
    }
    // Reformatting alone does not count as an edit, so an untouched answer remains unsendable
    // after it.
    Modified = modified;
}

void TEditWindowModel::bEdFollowupClick(bool newsgroups)
{
    if (Groups.empty())
        return;
    std::string result;
    if (newsgroups) {
        // An empty answer is ignored here, since it would wipe the groups, while the followup
        // picker may return an empty one to clear the field.
        if (host_.PickNewsgroups(Groups, result) == 1 && !result.empty())
            Groups = result;
    } else if (host_.PickFollowupTo(Groups, FollowUp, result) == 1) {
        FollowUp = result;
    }
    host_.StateChanged();
}

void TEditWindowModel::DropGroups(const std::string& dropped)
{
    Groups = MergeGroupLists(Groups, dropped);
    host_.StateChanged();
    PromptFollowupTo();
}

// Leaves the summary to the caller, so that several files can be added before one
// UpdateAttachmentInfo. Names that differ only in case count as the same file.
bool TEditWindowModel::AddAttachment(const std::string& fileName)
{
    if (!IsStorableAttachmentPath(fileName))
        return false;
    for (const auto& row : Atts)
        if (SameNoCase(row.FileName, fileName))
            return false;
    int64_t size = RegularFileSize(fileName);
    if (size < 0)
        return false;
    Atts.push_back({fileName, size});
    // AttachTotal is the sum of the sizes in Atts; code that adds or removes rows must keep the
    // two in step.
    AttachTotal += size;
    Modified = true;
    return true;
}

void TEditWindowModel::RemoveAttachment(size_t row)
{
    if (row >= Atts.size())
        return;
    // Subtracted before the erase, while the row still exists.
    AttachTotal -= Atts[row].Size;
    Atts.erase(Atts.begin() + std::ptrdiff_t(row));
    Modified = true;
    UpdateAttachmentInfo();
}

void TEditWindowModel::ClearAttachments()
{
    Atts.clear();
    AttachTotal = 0;
    Modified = true;
    UpdateAttachmentInfo();
}

void TEditWindowModel::MoveAttachment(size_t row, bool up)
{
    if (row >= Atts.size() || (up && row == 0) || (!up && row + 1 >= Atts.size()))
        return;
    std::swap(Atts[row], Atts[up ? row - 1 : row + 1]);
    Modified = true;
    host_.StateChanged();
}

std::string TEditWindowModel::AttachmentSummary() const
{
    if (Atts.empty())
        return {};
    // Whole kilobytes, rounded down: 1500 bytes show as 1KB.
    return std::to_string(Atts.size()) + " files. " + std::to_string(AttachTotal / 1024) + "KB";
}

void TEditWindowModel::UpdateAttachmentInfo()
{
    StatusText[epAttachments] = AttachmentSummary();
    // Estimates the number of parts, counting 45 attachment bytes to a line. With 100 text lines,
    // 20000 bytes and a CutSize of 200, 100 + 444 lines need 3 parts, so the files are sent
    // separately. At 13500 bytes it is 400 lines or 2 parts, and they stay together. The choice is
    // not turned back when the total shrinks.
    if (!Atts.empty() && AttachOption == aoTogether &&
        CeilDiv(int64_t(StoredLines().size()) + AttachTotal / 45, CutSize) > 2)
        AttachOption = aoSeparately;
    host_.StateChanged();
}

// Gives the text as it will be stored, broken at the wrap column while Wrap is on, so checks and
// part estimates count the same lines that Describe passes on. A column setting of zero or less
// falls back to 76.
std::vector<std::string> TEditWindowModel::StoredLines() const
{
    return DisplayLines(Text, Settings.WrapColumn > 0 ? Settings.WrapColumn : 76, Wrap);
}

TOutgoingMessage TEditWindowModel::Describe() const
{
    TOutgoingMessage m;
    m.Subject = Subject;
    m.References = References;
    m.To = To;
    m.Groups = Groups;
    m.FollowupTo = FollowUp;
    m.ServerAlias = Profile ? Profile->Alias : std::string();
    m.XNoArchive = XNA;
    m.Identity = Identity;
    // The selected entry in IDList names the identity, while the fields below come from the form,
    // so edits made for this one message do not change the list.
    m.Identity.IDName = IdentityIndex >= 0 && size_t(IdentityIndex) < IDList.size() ? IDList[size_t(IdentityIndex)].second->IDName
                                                                                   : Identity.IDName;
    m.Identity.Name = Name;
    m.Identity.Email = EMail;
    m.Identity.PublicEmail = PubEMail;
    m.Identity.Organization = Org;
    m.MailTo = MailToDown;
    m.PostTo = GroupsDown;
    m.Mailed = Mailed;
    m.Posted = Posted;
    m.KeepCopy = KeepCopy;
    m.Wrap = Wrap;
    m.NewThread = NewThread;
    for (const auto& row : CustomHeaders)
        m.CustomHeaders.push_back({row.Name, row.Value, row.On});
    m.ManualHeaders = MoreHeaders;
    m.Lines = StoredLines();
    for (const auto& row : Atts)
        m.Attachments.push_back(row.FileName);
    m.AttachOption = AttachOption;
    m.UseMime = UseMime;
    m.ShowFileCount = ShowFileCount;
    m.CutSize = CutSize;
    m.AttachTotal = AttachTotal;
    return m;
}

// Rebuilds stored_ from the current fields. Part -1 stands for the whole message, any other value
// is the index of one attachment.
void TEditWindowModel::WriteStoredMessage(int32_t part) { ::WriteStoredMessage(Describe(), part, stored_); }

void TEditWindowModel::SetStatusText(const std::string& text)
{
    StatusText[epStatus] = text;
    host_.StateChanged();
}

void TEditWindowModel::bSendClick()
{
    if (Busy() || !CheckBeforeSend())
        return;
    // A file may have vanished since it was added, so all are looked at again before anything goes
    // out.
    for (const auto& row : Atts)
        if (RegularFileSize(row.FileName) < 0) {
            ShowError("The attachment " + row.FileName + " cannot be read; the message was not sent");
            return;
        }
    if (AttachTotal > 3000000 && Atts.size() > 1) {
        int answer = Boxes().MessageDlg(
            "You're posting large files.  Do you want to save to \r\nthe outbox and send from there?\r\n\r\nYes = Save "
            "to outbox (RECOMMENDED)\r\nNo = Go ahead and send.\r\nCancel = Oops, return to editor.",
            TMsgDlgType::Warning, mbYesNoCancel);
        if (answer == mrCancel)
            return;
        if (answer == mrYes) {
            // Runs the checks, saves to the outbox and posts the close itself; nothing is sent
            // from this window.
            bQueueClick();
            host_.OpenOutbox();
            return;
        }
    }
    // Must come before the two assignments below: the poster gets plain pointers into stored_,
    // which has to stay unchanged while the send runs.
    WriteStoredMessage(-1);
    poster_->Article = stored_.Outgoing.get();
    poster_->Stored = stored_.Stream.get();
    // Article is set by now, so Busy is true and the form can disable Send before the work starts.
    host_.StateChanged();
    poster_->Send();
}

void TEditWindowModel::bQueueClick()
{
    if (Busy() || !CheckBeforeSend())
        return;
    // On failure the window stays open with the message still in it.
    if (SaveToFolder(0))
        host_.PostClose();
}

void TEditWindowModel::bStopClick()
{
    poster_->Stop();
    // Stop may already have raised a status that cleared Article and ended the send through
    // PosterStatus. This covers the case where it did not, without ending twice.
    if (poster_->Article) {
        poster_->Article = nullptr;
        EndSend();
    }
}

bool TEditWindowModel::SaveSourceFlags()
{
    // A negative IndexPos means the article has no place in the folder's index, so there is
    // nothing to rewrite.
    if (!source_ || !sourceFolder_ || source_->IndexPos < 0)
        return false;
    TFolder folder(*sourceFolder_);
    // The header's dead-space mark is rewritten with the flags: read it first.
    TArticleList list;
    if (!folder.LoadIndex(list))
        return false;
    if (source_->HasFlag(afDeleted))
        folder.HasDeadSpace = true;
    return folder.SaveFlags(*source_);
}

bool TEditWindowModel::SaveToFolder(int32_t index)
{
    if (index < 0 || size_t(index) >= FolderList.size() || !FolderList[size_t(index)].second)
        return false;
    TFolder folder(*FolderList[size_t(index)].second);
    std::vector<int32_t> parts;
    // Several attachments that are not kept together make one message each: three files give parts
    // 0, 1 and 2. Otherwise there is a single pass with -1.
    if (Atts.size() > 1 && AttachOption != aoTogether)
        for (size_t i = 0; i < Atts.size(); ++i)
            parts.push_back(int32_t(i));
    else
        parts.push_back(-1);
    for (int32_t part : parts) {
        WriteStoredMessage(part);
        TMemoryStream& s = *stored_.Stream;
        // Writing left the stream wherever it ended, so it is rewound before it is appended. The
        // length counts all bytes but the last.
        s.Seek(0, soBeginning);
        const int32_t length = int32_t(s.Size() - 1);
        std::string target(stored_.Outgoing->Newsgroups());
        if (!folder.AppendMessage(*stored_.Outgoing, &s, length, target))
            return false;
        Saved = true;
        Modified = false;
    }
    // The old copy goes only once the new one is stored.
    if (source_) {
        source_->SetFlag(afDeleted, true);
        SaveSourceFlags();
    }
    return true;
}

// Callers clear poster_->Article first, so that the form already sees the model as idle when it
// refreshes.
void TEditWindowModel::EndSend()
{
    host_.StateChanged();
}

void TEditWindowModel::PosterStatus(TPoster&, TPosterEvent kind, const std::string& text, int32_t percent)
{
    switch (kind) {
    case peMailProgress:
    case pePostProgress:
        SetStatusText(std::to_string(percent) + "% " + text);
        break;
    case peMailDone:
        if (!text.empty())
            SetStatusText(text);
        // Article stays set, since mail being done does not end the send: a post may still follow.
        Mailed = true;
        if (stored_.Outgoing)
            stored_.Outgoing->SetFlag(afMailed, true);
        if (source_) {
            // Saved at once: a later send of this queued message does not mail again.
            source_->SetFlag(afMailed, true);
            SaveSourceFlags();
        }
        break;
    case peDone:
    case peDoneKeepCopy:
        if (!text.empty())
            SetStatusText(text);
        Posted = true;
        if (stored_.Outgoing && stored_.Outgoing->HasFlag(afPost))
            stored_.Outgoing->SetFlag(afPosted, true);
        if (source_) {
            if (source_->HasFlag(afPost))
                source_->SetFlag(afPosted, true);
            SaveSourceFlags();
        }
        // Cleared before the close is posted. With Article still set, FormCloseQuery would see a
        // running send and refuse to close.
        poster_->Article = nullptr;
        EndSend();
        host_.PostClose();
        break;
    case peError:
    case peStopped:
        if (!text.empty())
            SetStatusText(text);
        // The window stays open so that the user can try again. A stop shows its text in the
        // status panel alone, an error also in a box.
        poster_->Article = nullptr;
        EndSend();
        if (kind == peError)
            ShowError(text);
        break;
    default:
        if (!text.empty())
            SetStatusText(text);
        break;
    }
}

bool TEditWindowModel::FormCloseQuery()
{
    // Closing during a send stops it and keeps the window; a second request then goes through the
    // questions below.
    if (Busy()) {
        bStopClick();
        return false;
    }
    if (Modified) {
        // Compares what was asked for with what was done: with both toggles down and just the mail
        // sent, GroupsDown && !Posted holds and the user is asked. With nothing sent the first
        // term holds, whatever the toggles say.
        const bool notSent = (!Mailed && !Posted) || (MailToDown && !Mailed) || (GroupsDown && !Posted);
        if (notSent) {
            int answer = Boxes().MessageDlg("Message not sent.  Do you want to save it?", TMsgDlgType::Confirmation,
                                            mbYesNoCancel);
            if (answer == mrCancel)
                return false;
            if (answer == mrYes) {
                // The checks of the header block run here too, so that the
                // stored form reads back; the questions about the text do not.
                if (!CheckManualHeaders() || !SaveToFolder(0))
                    return false;
            }
        } else {
            // The message went out, so a failed copy to folder 1 does not hold the window open.
            if (KeepCopy)
                SaveToFolder(1);
            Saved = true;
        }
    }
    return true;
}

void TEditWindowModel::FormClose()
{
    if (source_ && queuedSaved_) {
        // Moved out and cleared before the call, so it runs once even if the receiver closes the
        // window again from inside it.
        auto call = std::move(queuedSaved_);
        queuedSaved_ = nullptr;
        call(*source_, Saved);
    }
}
