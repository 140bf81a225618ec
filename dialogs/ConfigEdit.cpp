/*
 * Holds the state of the options dialog and puts it into force. Open copies Settings, fonts and
 * colours into Values, and these go back in WriteOk after an OK. Identities and servers work
 * differently: their boxes are working copies, but SaveIdentity, SaveServer and the methods that
 * add or delete rows change IDList and ProfileList at once. The bits in changed_ tie this
 * together: they mark unsaved typing, lists to save and groups of options to write. Validate has
 * to succeed before Close gets mrOk, since WriteOk compiles the quote pattern itself and expects
 * it to be valid.
 */
#include "dialogs/ConfigEdit.h"

#include "frame/Configuration.h"
#include "frame/Profiles.h"
#include "model/HeaderText.h"
#include "model/Perlre.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "model/TextUtils.h"
#include "platform/Convert.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <memory>

namespace {

// Indexed by TConfigFont, in LoadValues as well as in WriteOk, so the order must follow that enum.
constexpr const char* kFontKeys[] = {"StatusFont",      "EditorFont", "GroupListFont", "ArticleListFont",
                                     "ArticleReadFont", "ViewerFont", "HeaderFont",    "QuotedFont",
                                     "MiscFont",        "FixedFont"};
// Indexed by TConfigColor in the same way.
constexpr const char* kColorKeys[] = {"GroupListColor", "ArticleListColor", "ViewerColor"};

// Each name stands between two bars, so a search for "|to|" finds the whole name and does not hit
// the end of followup-to. The names are in lower case because Validate lowers the typed name
// before it searches.
const char* const kReservedHeaders =
    "|newsgroups|from|to|followup-to|message-id|path|received|nntp-posting-host|cancel|supersedes|"
    "user-agent|x-status|cc|bcc|x-attachments|subject|date|lines|references|organization|x-newsreader|"
    "x-no-archive|x-id|";

// The identity fields in the order the boxes list them.
struct TIdBox {
    std::string TIdentityBoxes::*Box;
    std::string TID::*Field;
};
// BoxesOf, StoreBoxes and PropagateIdentityEdit walk this table, so a field added here is loaded,
// stored and passed on to servers together. IDName is not in it, which is why storing the boxes
// leaves an identity's name alone.
constexpr TIdBox kIdBoxes[] = {
    {&TIdentityBoxes::Name, &TID::Name},
    {&TIdentityBoxes::Email, &TID::Email},
    {&TIdentityBoxes::PublicEmail, &TID::PublicEmail},
    {&TIdentityBoxes::Organization, &TID::Organization},
    {&TIdentityBoxes::IDToken, &TID::IDToken},
    {&TIdentityBoxes::SigFile, &TID::SigFile},
};

TIdentityBoxes BoxesOf(const TID& id)
{
    TIdentityBoxes b;
    for (const auto& f : kIdBoxes)
        b.*f.Box = id.*f.Field;
    return b;
}

void StoreBoxes(const TIdentityBoxes& b, TID& id)
{
    for (const auto& f : kIdBoxes)
        id.*f.Field = b.*f.Box;
}

std::string Trim(std::string_view s)
{
    return std::string(TrimBlankAndControl(s));
}

// Changes the ASCII letters only, 'A' (65) to 'a' (97), so the bytes of UTF-8 text outside ASCII
// stay as they are.
std::string Lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// The font a key gets when the display bag has none stored; the two fixed-pitch uses need a name
// and pitch of their own.
TFontDesc FallbackFont(TConfigFont font)
{
    TFontDesc f;
    if (IsFixedPitchFont(font)) {
        f.Name = "DejaVu Sans Mono";
        f.Pitch = 2;
    }
    return f;
}

// The keys of the table the dialog writes, in the order it writes them.
// SortOn goes first, as the text of the chosen item.
constexpr const char* kDisplayKeys[] = {
    "SortOrder",     "ColumnLayout", "MultiPartThreading",  "ExpandAllThreads",       "FullScreen",
    "VerticalSplit", "SortOrder",    "ShowAllHeaders",      "NoHeadersInSplitScreen", "DrawGrids",
    "ShowPopUp",     "ShowToolTip",  "NewSubjectNewThread", "VisibleHeaders"};
constexpr const char* kMiscKeys[] = {
    "SMTPHost",         "LaunchTypes",     "SaveTypes",           "GotReplySound",    "FileDoneSound",
    "AutoGetMsgCounts", "QuoteRegex",      "MaxXPostKill",        "KeptScore",        "AttachDir",
    "DecodeDir",        "SaveDir",         "IgnoreReWhenSorting", "ExpandWhenTag",    "AutoSaveAttachments",
    "LoadReadArticles", "HideEmptyGroups", "OpenNextGroup",       "ScoreFileLoadOpt", "UpdateCountInterval",
    "StorageExp",       "StorageOpt"};
constexpr const char* kComposeKeys[] = {"NewsAttrib",       "MailAttrib", "ForwAttrib",
                                        "AlwaysXNoArchive", "KeepCopies", "ShowFileCount",
                                        "AutoRewrap",       "CutSize",    "WrapColumn"};

// The values come from Settings, not from the dialog, so WriteOk must assign a setting before its
// key is written here. A name that FindSettingKey does not know is passed over without a message.
void WriteKeys(TSettingSection section, std::span<const char* const> keys, IniFile& dovra, TBag& misc,
               TBag& display)
{
    for (const char* key : keys)
        if (const TSettingKey* k = FindSettingKey(section, key))
            WriteSettingKey(*k, Settings, dovra, misc, display);
}

std::string Join(const std::vector<std::string>& items, char sep)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += sep;
        out += items[i];
    }
    return out;
}

} // namespace

const char* ConfigFontKey(TConfigFont font)
{
    return kFontKeys[size_t(font)];
}

const char* ConfigColorKey(TConfigColor color)
{
    return kColorKeys[size_t(color)];
}

bool IsFixedPitchFont(TConfigFont font)
{
    return font == TConfigFont::Fixed || font == TConfigFont::Editor;
}

// The first section that knows the key wins, in the order Misc, Compose, Display. The table's
// 64-bit limits are cut to what 32 bits hold, so a Max of 5000000000 comes out as 2147483647; an
// unknown key gets the full 32-bit range.
TConfigRange ConfigRange(const char* key)
{
    for (TSettingSection section :
         {TSettingSection::Misc, TSettingSection::Compose, TSettingSection::Display})
        if (const TSettingKey* k = FindSettingKey(section, key))
            return {int32_t(std::max<int64_t>(k->Min, INT32_MIN)),
                    int32_t(std::min<int64_t>(k->Max, INT32_MAX))};
    return {INT32_MIN, INT32_MAX};
}

// A starred header X-Foo with the value bar gives "*X-Foo: bar"; with no value it ends at the
// colon. Validate and WriteOk read such lines back through ParseCustomHeader.
std::string CustomHeaderLine(const THeader& header)
{
    std::string line = (header.Starred ? "*" : "") + header.Name + ":";
    if (!header.Value.empty())
        line += " " + header.Value;
    return line;
}

std::string NormalizeIDToken(std::string_view text)
{
    return CleanIdToken(text);
}

TConfigEdit::TConfigEdit(IConfigEditHost& host) : host_(host) {}

void TConfigEdit::Open(TConfigOpenMode mode, int32_t server)
{
    openMode_ = mode;
    // The choice of default server is held apart from DefaultProfile until Close gets mrOk, so
    // Cancel leaves the old one.
    dialogDefault_ = DefaultProfile;
    changed_ = 0;
    LoadValues();
    FillIdentity(0);
    int32_t row = 0;
    // The new server is expected to be the last row of ProfileList by now.
    if (mode == TConfigOpenMode::NewServer)
        row = int32_t(ProfileList.size()) - 1;
    else if (mode == TConfigOpenMode::Server)
        row = server;
    FillServer(row);
    // A server made just before the dialog opened is already in the list. Setting the bit makes
    // Close save it even when the user cancels.
    changed_ = mode == TConfigOpenMode::NewServer ? cfcServers : 0;
}

void TConfigEdit::LoadValues()
{
    TConfigValues v;
    // Takes the place of a missing display bag, so the loops below need no null checks.
    TBag none;
    const TBag& display = DisplayBag ? *DisplayBag : none;
    for (size_t i = 0; i < v.Fonts.size(); ++i)
        v.Fonts[i] = display.ReadFont(kFontKeys[i], FallbackFont(TConfigFont(i)));
    for (size_t i = 0; i < v.Colors.size(); ++i)
        v.Colors[i] = display.ReadCardinal(kColorKeys[i], clWindow);
    const TSettings& s = Settings;
    v.ShowToolTip = s.ShowToolTip;
    v.ShowPopUp = s.ShowPopUp;
    v.DrawGrids = s.DrawGrids;
    // The list has one item before sort column 0, so SortOn -1 is item 0 and SortOn 2 is item 3.
    // WriteOk takes the 1 off again. The clamp keeps a stored value outside the list from picking
    // a row that does not exist.
    v.SortItem = std::clamp(s.SortOn + 1, 0, int32_t(std::size(kSortItems)) - 1);
    v.Ascending = s.SortOrder == 1;
    v.MultiPartThreading = s.MultiPartThreading;
    v.ExpandAllThreads = s.ExpandAllThreads;
    v.NewSubjectNewThread = s.NewSubjectNewThread;
    // The dialog asks the opposite question of the setting; WriteOk turns it round again.
    v.Split = !s.FullScreen;
    v.VerticalSplit = s.VerticalSplit;
    v.ShowAllHeaders = s.ShowAllHeaders;
    v.NoHeadersInSplitScreen = s.NoHeadersInSplitScreen;
    v.VisibleHeaders = s.VisibleHeaderList;
    v.AttachDir = s.AttachDir;
    v.DecodeDir = s.DecodeDir;
    v.SaveDir = s.SaveDir;
    v.AutoSaveAttachments = s.AutoSaveAttachments;
    v.SaveTypes = s.SaveTypes;
    v.LaunchTypes = s.LaunchTypes;
    v.GotReplySound = s.GotReplySound;
    v.FileDoneSound = s.FileDoneSound;
    v.StorageOpt = s.StorageOpt;
    v.StorageExp = s.StorageExp;
    v.WrapColumn = s.WrapColumn;
    v.NewsAttrib = s.NewsAttrib;
    v.MailAttrib = s.MailAttrib;
    v.ForwAttrib = s.ForwAttrib;
    v.CutSize = s.CutSize;
    v.ShowFileCount = s.ShowFileCount;
    v.AutoRewrap = s.AutoRewrap;
    v.KeepCopies = s.KeepCopies;
    for (const auto& h : CustomHeaderList)
        v.CustomHeaders.push_back(CustomHeaderLine(*h.second));
    v.SMTPHost = s.SMTPHost;
    v.ScoreFileLoadOpt = s.ScoreFileLoadOpt;
    v.AutoGetMsgCounts = s.AutoGetMsgCounts;
    v.HideEmptyGroups = s.HideEmptyGroups;
    v.UpdateCountInterval = s.UpdateCountInterval;
    v.MaxXPostKill = s.MaxXPostKill;
    v.OpenNextGroup = s.OpenNextGroup;
    v.LoadReadArticles = s.LoadReadArticles;
    // The pattern in force is shown rather than the setting, which is used when no shared pattern
    // exists.
    v.QuoteRegex = QuoteRegex ? QuoteRegex->Pattern() : s.QuoteRegex;
    v.IgnoreReWhenSorting = s.IgnoreReWhenSorting;
    v.ExpandWhenTag = s.ExpandWhenTag;
    v.KeptScore = s.KeptScore;
    Values = std::move(v);
}

// The complement is computed as an int, so it is cast back to a byte before the mask is applied;
// the other bits of changed_ stay as they were.
void TConfigEdit::SetEdited(TConfigChange bit, bool edited)
{
    if (edited)
        changed_ |= bit;
    else
        changed_ &= uint8_t(~bit);
}

// Leaving is not refused: on Yes the typing is stored, on No it is dropped, and either way nothing
// is pending afterwards.
bool TConfigEdit::LeaveIdentitiesTab()
{
    if (Has(cfcIdentityEdited))
        SaveIdentity(true);
    return true;
}

bool TConfigEdit::LeaveServersTab()
{
    if (Has(cfcServerEdited))
        SaveServer(true);
    return true;
}

// --- Identities

std::vector<std::string> TConfigEdit::IdentityNames() const
{
    std::vector<std::string> out;
    for (const auto& id : IDList)
        out.push_back(id.second->IDName);
    return out;
}

void TConfigEdit::FillIdentity(int32_t row)
{
    // With no such row the boxes go empty and the index becomes -1, which SaveIdentity,
    // CloneIdentity and DeleteIdentity take as nothing selected.
    if (row < 0 || size_t(row) >= IDList.size()) {
        identityIndex_ = -1;
        identity_ = identityOriginal_ = {};
        SetEdited(cfcIdentityEdited, false);
        return;
    }
    identityIndex_ = row;
    identity_ = identityOriginal_ = BoxesOf(*IDList[size_t(row)].second);
    SetEdited(cfcIdentityEdited, false);
}

// The edited bit comes from a comparison with the loaded values, so typing a change and taking it
// back leaves nothing to save.
void TConfigEdit::EditIdentity(const TIdentityBoxes& boxes)
{
    identity_ = boxes;
    SetEdited(cfcIdentityEdited, identity_ != identityOriginal_);
}

void TConfigEdit::IdentityEmailLeft()
{
    // Suggests a token from the address just typed, but leaves a token that is already there, and
    // does nothing when the address is empty or unchanged.
    if (identity_.Email != identityOriginal_.Email && !identity_.Email.empty() && identity_.IDToken.empty()) {
        TIdentityBoxes b = identity_;
        b.IDToken = NormalizeIDToken(b.Email);
        EditIdentity(b);
    }
}

void TConfigEdit::IdentityTokenLeft()
{
    TIdentityBoxes b = identity_;
    b.IDToken = NormalizeIDToken(b.IDToken);
    if (b != identity_)
        EditIdentity(b);
}

void TConfigEdit::SelectIdentity(int32_t row)
{
    // Picking the shown row again must not reload it, or unsaved typing would be lost.
    if (row == identityIndex_)
        return;
    // Saving comes before FillIdentity, which replaces both the boxes and the index that
    // SaveIdentity works with.
    if (Has(cfcIdentityEdited))
        SaveIdentity(true);
    FillIdentity(row);
}

void TConfigEdit::SaveIdentity(bool ask)
{
    if (identityIndex_ < 0 || size_t(identityIndex_) >= IDList.size())
        return;
    // The bit is cleared before the question, so both answers leave the identity unedited.
    SetEdited(cfcIdentityEdited, false);
    TID& id = *IDList[size_t(identityIndex_)].second;
    if (ask && Boxes().MessageDlg("Save changes to ID " + id.IDName + "?", TMsgDlgType::Confirmation,
                                  mbYesNo) != mrYes) {
        identity_ = identityOriginal_; // the typing is dropped
        return;
    }
    changed_ |= cfcIdentities;
    // This has to run before StoreBoxes: it finds the server fields to update by comparing them
    // with the identity's old values, which StoreBoxes overwrites.
    PropagateIdentityEdit();
    StoreBoxes(identity_, id);
    identityOriginal_ = identity_;
}

// Passes an identity edit on to the servers that use it, field by field, since a server has its
// own copy. If Organization goes from "Old" to "New", a server with "Old" gets "New", while one
// set to "Mine" keeps it.
void TConfigEdit::PropagateIdentityEdit()
{
    const TID& old = *IDList[size_t(identityIndex_)].second;
    for (auto& [alias, p] : ProfileList) {
        if (p->ID.IDName != old.IDName)
            continue;
        changed_ |= cfcServers;
        for (const auto& f : kIdBoxes)
            if (p->ID.*f.Field == old.*f.Field)
                p->ID.*f.Field = identity_.*f.Box;
    }
    // The shown server follows, unless the user is editing it.
    if (serverIndex_ >= 0 && size_t(serverIndex_) < ProfileList.size() && !Has(cfcServerEdited))
        FillServer(serverIndex_);
}

void TConfigEdit::AddIdentity()
{
    if (Has(cfcIdentityEdited))
        SaveIdentity(true);
    // The new identity is taken to be the last row. Pending typing was dealt with above, because
    // FillIdentity discards it.
    if (NewID(-1))
        FillIdentity(int32_t(IDList.size()) - 1);
}

void TConfigEdit::CloneIdentity()
{
    if (identityIndex_ < 0)
        return;
    if (Has(cfcIdentityEdited))
        SaveIdentity(true);
    if (NewID(identityIndex_))
        FillIdentity(int32_t(IDList.size()) - 1);
}

void TConfigEdit::DeleteIdentity()
{
    if (identityIndex_ < 0 || size_t(identityIndex_) >= IDList.size())
        return;
    // Row 0 is the Default ID, which DeleteIdentity also falls back to once another row is gone.
    if (identityIndex_ == 0)
        return ShowError("Cannot delete the Default ID");
    if (host_.IsComposerOpen())
        return ShowError("Cannot delete an ID when an editor window is opened");
    const std::string name = IDList[size_t(identityIndex_)].second->IDName;
    if (Boxes().MessageDlg("Do you really want to delete ID " + name + "?", TMsgDlgType::Confirmation,
                           mbYesNoCancel) != mrYes)
        return;
    // The section leaves the file at once, so a later Cancel does not bring the identity back. If
    // the file cannot be changed, the error is shown and the identity still goes from the list.
    try {
        IniFile ids(DataDir + "IDs.ini");
        ids.EraseSection(name);
    } catch (const EFileError& e) {
        ShowError(e.what());
    }
    IDList.erase(IDList.begin() + identityIndex_);
    changed_ |= cfcIdentities;
    // Shows the default row and discards typing that belonged to the deleted identity, with no
    // question about saving it.
    FillIdentity(0);
}

// --- Servers

std::vector<std::string> TConfigEdit::ServerNames() const
{
    std::vector<std::string> out;
    for (const auto& p : ProfileList)
        out.push_back(p.second->Alias);
    return out;
}

void TConfigEdit::FillServer(int32_t row)
{
    SetEdited(cfcServerEdited, false);
    if (row < 0 || size_t(row) >= ProfileList.size()) {
        serverIndex_ = -1;
        server_ = serverOriginal_ = {};
        return;
    }
    // The stored password is not copied into the boxes; ServerHasPassword tells whether there is
    // one.
    serverIndex_ = row;
    const TProfile& p = *ProfileList[size_t(row)].second;
    TServerBoxes b;
    b.Host = p.Host;
    b.Port = std::to_string(p.Port);
    b.SMTPHost = p.SMTPHost;
    b.UserName = p.UserName;
    b.NewsRC = p.NewsRC;
    // An identity that no longer exists keeps its name: no row is picked.
    b.IDName = p.ID.IDName;
    b.ID = BoxesOf(p.ID);
    server_ = serverOriginal_ = b;
}

bool TConfigEdit::ServerHasPassword() const
{
    return serverIndex_ >= 0 && size_t(serverIndex_) < ProfileList.size() &&
           !ProfileList[size_t(serverIndex_)].second->Password.empty();
}

void TConfigEdit::EditServer(const TServerBoxes& boxes)
{
    server_ = boxes;
    SetEdited(cfcServerEdited, server_ != serverOriginal_);
}

void TConfigEdit::PickServerIdentity(const std::string& idName)
{
    TServerBoxes b = server_;
    b.IDName = idName;
    // A name without an identity changes only IDName and leaves the other boxes as typed.
    if (const TID* id = FindID(idName))
        b.ID = BoxesOf(*id);
    EditServer(b);
}

void TConfigEdit::ServerTokenLeft()
{
    TServerBoxes b = server_;
    b.ID.IDToken = NormalizeIDToken(b.ID.IDToken);
    if (b != server_)
        EditServer(b);
}

void TConfigEdit::SelectServer(int32_t row)
{
    if (row == serverIndex_)
        return;
    if (Has(cfcServerEdited))
        SaveServer(true);
    FillServer(row);
}

// Stores the shown server's boxes in its profile, after a question when ask is true. On No the
// boxes return to the values last loaded or saved, which also drops a typed password.
void TConfigEdit::SaveServer(bool ask)
{
    if (serverIndex_ < 0 || size_t(serverIndex_) >= ProfileList.size())
        return;
    SetEdited(cfcServerEdited, false);
    TProfile& p = *ProfileList[size_t(serverIndex_)].second;
    if (ask && Boxes().MessageDlg("Save changes to server " + p.Alias + "?", TMsgDlgType::Confirmation,
                                  mbYesNo) != mrYes) {
        server_ = serverOriginal_;
        return;
    }
    changed_ |= cfcServers;
    p.Host = Trim(server_.Host);
    // Text that is not a number is stored as port 0; " 119 " is trimmed and gives 119.
    p.Port = TryStrToInt(Trim(server_.Port)).value_or(0);
    p.SMTPHost = server_.SMTPHost;
    p.UserName = server_.UserName;
    // An untouched password box leaves the stored password alone, while one that was typed in and
    // then emptied clears it.
    if (server_.PasswordTyped)
        p.Password = server_.Password;
    p.NewsRC = server_.NewsRC;
    p.ID.IDName = server_.IDName;
    StoreBoxes(server_.ID, p.ID);
    // The typed password is not kept in the dialog once it is the profile's.
    server_.Password.clear();
    server_.PasswordTyped = false;
    // Copied after the password is cleared, so the next comparison in EditServer starts from equal
    // values.
    serverOriginal_ = server_;
}

void TConfigEdit::MakeDefaultServer(int32_t row)
{
    if (row < 0 || size_t(row) >= ProfileList.size())
        return;
    dialogDefault_ = row;
    // Measured against the default still in force, so picking that one again asks for no save by
    // itself.
    if (row != DefaultProfile)
        changed_ |= cfcServers;
}

void TConfigEdit::AddServer()
{
    if (Has(cfcServerEdited))
        SaveServer(true);
    // The question about pending typing has to come first: once the list has grown, FillServer
    // replaces the boxes with the new last row.
    if (NewProfile(-1, {})) {
        FillServer(int32_t(ProfileList.size()) - 1);
        changed_ |= cfcServers;
    }
}

void TConfigEdit::CloneServer()
{
    if (serverIndex_ < 0)
        return;
    if (Has(cfcServerEdited))
        SaveServer(true);
    if (NewProfile(serverIndex_, {}))
        FillServer(int32_t(ProfileList.size()) - 1);
}

void TConfigEdit::DeleteServer()
{
    if (serverIndex_ < 0 || size_t(serverIndex_) >= ProfileList.size())
        return;
    // DeleteProfile asks, and takes the section out of servers.ini itself.
    if (!DeleteProfile(serverIndex_))
        return;
    // Rows after the deleted one move up by one: with default 3, deleting row 1 makes it 2.
    if (dialogDefault_ > serverIndex_)
        --dialogDefault_;
    changed_ |= cfcServers;
    FillServer(0);
}

// --- Other tabs

void TConfigEdit::FontChanged(TConfigFont font, const TFontDesc& desc)
{
    Values.Fonts[size_t(font)] = desc;
    // The status font counts for both looks, so either bit makes WriteOk write it and both parts
    // of the window are refreshed.
    if (font == TConfigFont::Status)
        changed_ |= cfcViewerLook | cfcGroupListLook;
    else if (font == TConfigFont::GroupList)
        changed_ |= cfcGroupListLook;
    else
        changed_ |= cfcViewerLook;
}

void TConfigEdit::ColorChanged(TConfigColor color, uint32_t value)
{
    Values.Colors[size_t(color)] = value;
    // The article list colour is written with the viewer's look, so GroupList is the one colour
    // that sets the other bit.
    changed_ |= color == TConfigColor::GroupList ? cfcGroupListLook : cfcViewerLook;
}

void TConfigEdit::UseDefaultColors()
{
    Values.Colors.fill(clWindow);
    changed_ |= cfcViewerLook | cfcGroupListLook;
}

// --- Closing

bool TConfigEdit::Validate()
{
    // The pattern is tried on its own: the shared one changes only with OK.
    try {
        // The trial takes the options of the shared pattern, so text that compiles here compiles
        // in WriteOk under the same options.
        TPerlre trial(false, QuoteRegex ? QuoteRegex->Options : PCRE_CASELESS);
        trial.Compile(Values.QuoteRegex);
    } catch (const EPerlRe& e) {
        ShowError(std::string("Invalid QuoteRegex ") + e.what());
        return false;
    }
    // Custom headers are checked under the same bit that makes WriteOk store them, so an untouched
    // list cannot block OK.
    if (!Has(cfcCompose))
        return true;
    auto& lines = Values.CustomHeaders;
    // Runs from the end so that erasing a blank line does not shift lines still to be visited:
    // three lines are taken as 2, 1, 0. The trimmed text stays in Values, and WriteOk stores it in
    // that form. With several bad lines, the lowest one is reported.
    for (size_t i = lines.size(); i-- > 0;) {
        lines[i] = Trim(lines[i]);
        if (lines[i].empty()) {
            lines.erase(lines.begin() + ptrdiff_t(i));
            continue;
        }
        THeader h;
        if (!ParseCustomHeader(lines[i], h)) {
            ShowError("Invalid header: " + lines[i]);
            return false;
        }
        if (std::string_view(kReservedHeaders).find("|" + Lower(h.Name) + "|") != std::string_view::npos) {
            ShowError("Unsupported or reserved header: " + lines[i]);
            return false;
        }
    }
    return true;
}

// Ends the dialog for OK and Cancel alike. Added, deleted or confirmed rows are already in the
// lists, so they are saved whatever the answer; Settings and the other options change with mrOk
// alone.
void TConfigEdit::Close(TModalResult answer)
{
    const bool ok = answer == mrOk;
    if (ok) {
        DefaultProfile = dialogDefault_;
        // WriteOk does not assign this one, yet it writes the SMTPHost key from Settings.
        Settings.SMTPHost = Values.SMTPHost;
        // OK counts as the answer, so nothing is asked. The identity goes first, since passing its
        // edit on may change servers and set cfcServers; a server being edited is stored after
        // that and keeps its own typing.
        if (Has(cfcIdentityEdited))
            SaveIdentity(false);
        if (Has(cfcServerEdited))
            SaveServer(false);
    }
    // Tested after the pending edits are stored, because storing them sets these bits.
    if (Has(cfcIdentities))
        SaveIdentities();
    if (Has(cfcServers))
        SaveProfiles();
    if (ok)
        WriteOk();
    // Typed passwords are cleared on Cancel too, where SaveServer may not have run.
    server_.Password.clear();
    serverOriginal_.Password.clear();
}

void TConfigEdit::WriteOk()
{
    // Without a bag the writes go into this temporary one and end with the method.
    TBag none;
    TBag& display = DisplayBag ? *DisplayBag : none;
    TBag& misc = MiscBag ? *MiscBag : none;
    const TConfigValues& v = Values;
    auto font = [&](TConfigFont f) { display.WriteFont(kFontKeys[size_t(f)], v.Fonts[size_t(f)]); };
    auto color = [&](TConfigColor c) {
        display.WriteHex(kColorKeys[size_t(c)], int32_t(v.Colors[size_t(c)]));
    };
    if (Has(cfcGroupListLook)) {
        font(TConfigFont::Status);
        font(TConfigFont::GroupList);
        color(TConfigColor::GroupList);
    }
    if (Has(cfcViewerLook)) {
        font(TConfigFont::Status);
        font(TConfigFont::ArticleList);
        font(TConfigFont::ArticleRead);
        color(TConfigColor::Viewer);
        color(TConfigColor::ArticleList);
        for (TConfigFont f : {TConfigFont::Header, TConfigFont::Viewer, TConfigFont::Quoted,
                              TConfigFont::Misc, TConfigFont::Fixed, TConfigFont::Editor})
            font(f);
    }

    TSettings& s = Settings;
    s.SortOn = v.SortItem - 1;
    s.SortOrder = v.Ascending ? 1 : -1;
    s.MultiPartThreading = v.MultiPartThreading;
    s.ExpandAllThreads = v.ExpandAllThreads;
    s.NewSubjectNewThread = v.NewSubjectNewThread;
    s.FullScreen = !v.Split;
    s.VerticalSplit = v.VerticalSplit;
    s.AttachDir = v.AttachDir;
    s.DecodeDir = v.DecodeDir;
    s.SaveDir = v.SaveDir;
    s.ShowAllHeaders = v.ShowAllHeaders;
    s.NoHeadersInSplitScreen = v.NoHeadersInSplitScreen;
    s.MaxXPostKill = v.MaxXPostKill;
    s.KeptScore = v.KeptScore;
    s.LaunchTypes = v.LaunchTypes;
    s.SaveTypes = v.SaveTypes;
    s.AutoSaveAttachments = v.AutoSaveAttachments;
    s.LoadReadArticles = v.LoadReadArticles;
    s.GotReplySound = v.GotReplySound;
    s.FileDoneSound = v.FileDoneSound;
    s.IgnoreReWhenSorting = v.IgnoreReWhenSorting;
    s.ExpandWhenTag = v.ExpandWhenTag;
    s.ShowPopUp = v.ShowPopUp;
    s.ShowToolTip = v.ShowToolTip;
    // Tooltips take effect here, whatever the look bits say.
    host_.ApplyToolTips(s.ShowToolTip);
    s.DrawGrids = v.DrawGrids;
    s.HideEmptyGroups = v.HideEmptyGroups;
    s.OpenNextGroup = v.OpenNextGroup;
    s.AutoGetMsgCounts = v.AutoGetMsgCounts;
    // Rebuilt from the typed lines, trimmed, in lower case and without blank ones: " Subject", ""
    // and "From" become "subject,from" in the joined setting that is written below.
    s.VisibleHeaderList.clear();
    for (const std::string& line : v.VisibleHeaders)
        if (std::string h = Lower(Trim(line)); !h.empty())
            s.VisibleHeaderList.push_back(std::move(h));
    s.VisibleHeaders = Join(s.VisibleHeaderList, ',');
    // An option outside 0 to 3 leaves both storage settings as they were; StorageExp is not taken
    // alone.
    if (v.StorageOpt >= 0 && v.StorageOpt <= 3) {
        s.StorageOpt = v.StorageOpt;
        s.StorageExp = v.StorageExp;
    }
    // Must be compared before the next line overwrites the old interval.
    const bool restartTimers = v.UpdateCountInterval != s.UpdateCountInterval;
    s.UpdateCountInterval = v.UpdateCountInterval;
    if (v.ScoreFileLoadOpt >= 0 && v.ScoreFileLoadOpt <= 2)
        s.ScoreFileLoadOpt = v.ScoreFileLoadOpt;
    // The pattern passed Validate; it is in force from now on.
    if (QuoteRegex) {
        QuoteRegex->Compile(v.QuoteRegex);
        s.QuoteRegex = QuoteRegex->Pattern();
    } else {
        s.QuoteRegex = v.QuoteRegex;
    }

    IniFile dovra(DataDir + "Dovra.ini");
    {
        // The batch covers the writes to Dovra.ini and ends with this block, before the bags are
        // saved and the host is called.
        IniBatch batch(dovra);
        // Stored as the item's text, not its number; the clamp keeps the index inside kSortItems.
        display.WriteString(
            "SortOn", kSortItems[size_t(std::clamp(v.SortItem, 0, int32_t(std::size(kSortItems)) - 1))]);
        // By this point Settings holds the new values for these keys, which is where WriteKeys
        // reads them.
        WriteKeys(TSettingSection::Display, kDisplayKeys, dovra, misc, display);
        WriteKeys(TSettingSection::Misc, kMiscKeys, dovra, misc, display);
        // The compose options reach Settings only under this bit, unlike the ones above.
        if (Has(cfcCompose)) {
            s.NewsAttrib = v.NewsAttrib;
            s.MailAttrib = v.MailAttrib;
            s.ForwAttrib = v.ForwAttrib;
            s.ShowFileCount = v.ShowFileCount;
            s.CutSize = v.CutSize;
            s.WrapColumn = v.WrapColumn;
            s.AutoRewrap = v.AutoRewrap;
            s.KeepCopies = v.KeepCopies;
            WriteKeys(TSettingSection::Compose, kComposeKeys, dovra, misc, display);
            // The list is built anew from the lines. Validate has removed blanks and refused lines
            // that do not parse, so the keys run from CustomHeader1 up to the count without a gap.
            CustomHeaderList.clear();
            int32_t n = 0;
            for (size_t i = 0; i < v.CustomHeaders.size(); ++i) {
                auto h = std::make_unique<THeader>();
                if (!ParseCustomHeader(v.CustomHeaders[i], *h))
                    continue;
                dovra.WriteString("Compose", "CustomHeader" + std::to_string(i + 1), v.CustomHeaders[i]);
                // The name is copied first, because the list entry takes over the header object.
                std::string name = h->Name;
                CustomHeaderList.emplace_back(std::move(name), std::move(h));
                ++n;
            }
            s.CustomHeadersCount = n;
            dovra.WriteInteger("Compose", "CustomHeadersCount", n);
        }
    }
    if (DisplayBag)
        DisplayBag->Save(false);
    if (MiscBag)
        MiscBag->Save(false);

    // The host is told last, when Settings and the bags already hold the new values and have been
    // saved.
    if (Has(cfcGroupListLook))
        host_.ApplyListStyle();
    if (Has(cfcViewerLook))
        host_.ApplyFontsAndColors();
    // Restarting is limited to a changed interval, so an ordinary OK leaves running timers alone.
    if (restartTimers)
        host_.RestartUpdateTimers();
}
