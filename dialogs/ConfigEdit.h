#pragma once
// The settings dialog without its widgets: what its boxes hold, the editing
// of identities and server profiles while it is open, the checks on OK and
// the writing of Dovra.ini, IDs.ini and servers.ini when it closes. The form
// (dialogs/ui/ConfigForm) shows this state and forwards what the user does;
// the main window reaches the dialog through ISettingsDialog.
#include "dialogs/SettingsDialog.h"
#include "model/Bag.h"
#include "model/GroupRecords.h"
#include "platform/MessageBoxes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What changed while the dialog is open, as a bit set.
enum TConfigChange : uint8_t {
    cfcViewerLook = 1,
    cfcGroupListLook = 2,
    cfcIdentities = 4,
    cfcIdentityEdited = 8,
    cfcServers = 16,
    cfcServerEdited = 32,
    cfcCompose = 64,
};

// What the dialog asks of the windows around it; the main window implements
// it over its open child windows.
class IConfigEditHost {
public:
    virtual ~IConfigEditHost() = default;
    // A composer window is open (an identity may not be deleted then).
    virtual bool IsComposerOpen() const = 0;
    // Every open groups and folders window applies its list style.
    virtual void ApplyListStyle() = 0;
    // Every open articles window applies its fonts and colours.
    virtual void ApplyFontsAndColors() = 0;
    // Every open groups window restarts its message-count timer.
    virtual void RestartUpdateTimers() = 0;
    // Hints are switched on or off application-wide.
    virtual void ApplyToolTips(bool show) = 0;
};

// The six values of an identity as its boxes show them.
struct TIdentityBoxes {
    std::string Name, Email, PublicEmail, Organization, IDToken, SigFile;
    bool operator==(const TIdentityBoxes&) const = default;
};

// The boxes of the Servers tab. The password is never shown: the box starts
// empty and Password counts only once the user has typed in it.
struct TServerBoxes {
    std::string Host, Port, SMTPHost, UserName, NewsRC, IDName;
    std::string Password;
    bool PasswordTyped = false;
    TIdentityBoxes ID;
    bool operator==(const TServerBoxes&) const = default;
};

// The fonts of the Fonts && Colors tab, as the display bag names them.
enum class TConfigFont : uint8_t {
    Status,
    Editor,
    GroupList,
    ArticleList,
    ArticleRead,
    Viewer,
    Header,
    Quoted,
    Misc,
    Fixed,
    Count
};
enum class TConfigColor : uint8_t { GroupList, ArticleList, Viewer, Count };
const char* ConfigFontKey(TConfigFont font);
const char* ConfigColorKey(TConfigColor color);
// The fixed-width and editor samples take fixed-pitch fonts only.
bool IsFixedPitchFont(TConfigFont font);

// The sort items of the Display tab; item = SortOn + 1.
inline constexpr const char* kSortItems[] = {"none", "Subject", "Selection", "Lines",
                                             "From", "Date",    "Score",     "No"};
// What "Reset to default" puts in the visible-headers list.
inline constexpr const char* kDefaultVisibleHeaders[] = {"newsgroups", "subject", "from",
                                                         "reply-to",   "to",      "followup-to"};

// The plain settings of the other six tabs, one member per control.
struct TConfigValues {
    // Fonts && Colors
    std::array<TFontDesc, size_t(TConfigFont::Count)> Fonts{};
    std::array<uint32_t, size_t(TConfigColor::Count)> Colors{};
    // Display
    bool ShowToolTip = true, ShowPopUp = true, DrawGrids = false;
    int32_t SortItem = 5; // index into kSortItems
    bool Ascending = true;
    bool MultiPartThreading = true, ExpandAllThreads = true, NewSubjectNewThread = false;
    bool Split = true, VerticalSplit = false;
    bool ShowAllHeaders = false, NoHeadersInSplitScreen = false;
    std::vector<std::string> VisibleHeaders;
    // Files
    std::string AttachDir, DecodeDir, SaveDir;
    bool AutoSaveAttachments = false;
    std::string SaveTypes, LaunchTypes, GotReplySound, FileDoneSound;
    // Storage: -1 when no option is chosen.
    int32_t StorageOpt = 0, StorageExp = 7;
    // Compose
    int32_t WrapColumn = 76;
    std::string NewsAttrib, MailAttrib, ForwAttrib;
    int32_t CutSize = 8000;
    bool ShowFileCount = true, AutoRewrap = true, KeepCopies = true;
    std::vector<std::string> CustomHeaders; // one line each, as shown
    // Misc
    std::string SMTPHost;
    int32_t ScoreFileLoadOpt = 0;
    bool AutoGetMsgCounts = false, HideEmptyGroups = false;
    int32_t UpdateCountInterval = 30, MaxXPostKill = 10;
    bool OpenNextGroup = false, LoadReadArticles = false;
    std::string QuoteRegex;
    bool IgnoreReWhenSorting = true, ExpandWhenTag = false;
    int32_t KeptScore = 8888;

    bool operator==(const TConfigValues&) const = default;
};

// The range a number box of the dialog accepts: the loader's own, from the
// settings table, so that the dialog never narrows a value the file holds.
struct TConfigRange {
    int32_t Min, Max;
};
TConfigRange ConfigRange(const char* key);

// A custom-header line as the memo shows it: "*", name, ":" and the value.
std::string CustomHeaderLine(const THeader& header);
// The token as Message-IDs use it (CleanIdToken), so that leaving the box
// never changes a token the settings held.
std::string NormalizeIDToken(std::string_view text);

class TConfigEdit {
public:
    explicit TConfigEdit(IConfigEditHost& host);

    // Opening: the live settings into Values, both lists, the focused rows.
    // Server is the profile's row for TConfigOpenMode::Server.
    void Open(TConfigOpenMode mode, int32_t server = -1);
    TConfigOpenMode OpenMode() const { return openMode_; }
    uint8_t Changed() const { return changed_; }
    bool Has(TConfigChange bit) const { return changed_ & bit; }

    // Tabs: true when the tab may be left (pending edits asked about).
    bool LeaveIdentitiesTab();
    bool LeaveServersTab();

    // --- Identities
    std::vector<std::string> IdentityNames() const;
    int32_t IdentityIndex() const { return identityIndex_; }
    const TIdentityBoxes& IdentityShown() const { return identity_; }
    // The user typed in a box or picked a signature file.
    void EditIdentity(const TIdentityBoxes& boxes);
    // Leaving the e-mail box: an empty token box takes the address' token.
    void IdentityEmailLeft();
    // Leaving the token box: the token as it will be used.
    void IdentityTokenLeft();
    // Another row was focused: pending edits saved with the question.
    void SelectIdentity(int32_t row);
    // With ask, anything but Yes drops the typing (the boxes show the record).
    void SaveIdentity(bool ask);
    void AddIdentity();
    void CloneIdentity();
    void DeleteIdentity();

    // --- Servers
    std::vector<std::string> ServerNames() const;
    int32_t ServerIndex() const { return serverIndex_; }
    int32_t DialogDefaultProfile() const { return dialogDefault_; }
    const TServerBoxes& ServerShown() const { return server_; }
    // True while the shown profile holds a password (never the password).
    bool ServerHasPassword() const;
    void EditServer(const TServerBoxes& boxes);
    // The identity box picked another identity: its values fill the six boxes.
    void PickServerIdentity(const std::string& idName);
    void ServerTokenLeft();
    void SelectServer(int32_t row);
    void SaveServer(bool ask);
    // A click on a row's image: that row becomes the default server.
    void MakeDefaultServer(int32_t row);
    void AddServer();
    void CloneServer();
    void DeleteServer();

    // --- The other tabs
    TConfigValues Values;
    // The form tells which tab's control changed (only the user's changes).
    void FontChanged(TConfigFont font, const TFontDesc& desc);
    void ColorChanged(TConfigColor color, uint32_t value);
    void UseDefaultColors();
    void ComposeChanged() { changed_ |= cfcCompose; }

    // --- Closing
    // The checks of OK; false keeps the dialog open (the error is shown).
    bool Validate();
    // Writes what the answer asks for, in the order of the files.
    void Close(TModalResult answer);

private:
    void FillIdentity(int32_t row);
    void FillServer(int32_t row);
    void PropagateIdentityEdit();
    void LoadValues();
    void WriteOk();
    void SetEdited(TConfigChange bit, bool edited);

    IConfigEditHost& host_;
    TConfigOpenMode openMode_ = TConfigOpenMode::Normal;
    uint8_t changed_ = 0;
    int32_t identityIndex_ = -1;
    int32_t serverIndex_ = -1;
    int32_t dialogDefault_ = 0;
    TIdentityBoxes identity_;         // as the boxes hold it
    TIdentityBoxes identityOriginal_; // as it was shown
    TServerBoxes server_;
    TServerBoxes serverOriginal_;
};
