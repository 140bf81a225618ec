/*
 * Holds the tabbed settings dialog and the interface for the pickers it borrows. The form owns its
 * model by value and exposes it read-only, so changes go through the form's own methods. Load
 * takes the live settings into the controls, the Fill and Show methods cover the lists and the
 * boxes beside them, and the FromControls readers gather the boxes back into structs. Load has to
 * come before the modal loop, and done ends it.
 */
#pragma once
// "Setup Dovra": the settings dialog's form over TConfigEdit. It shows the
// model's boxes, forwards what the user types and clicks, and closes through
// the model's checks and writes. The main window makes one, keeps it, and
// opens it through ISettingsDialog.
#include "dialogs/ConfigEdit.h"
#include "dialogs/NewsHandler.h"
#include "dialogs/SettingsDialog.h"

#include <QDialog>

#include <array>
#include <optional>
#include <string>

// Only pointers to these widgets appear below, so forward declarations are enough here; code that
// calls into them needs the full Qt headers.
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// The font, colour and file dialogs the form opens; tests give answers
// without a window.
class IConfigPickers {
public:
    virtual ~IConfigPickers() = default;
    virtual std::optional<TFontDesc> PickFont(QWidget* parent, const TFontDesc& font,
                                              bool fixedPitchOnly) = 0;
    // Test the optional, not the number: a result holding 0 is a picked colour, while an empty one
    // carries no pick.
    virtual std::optional<uint32_t> PickColor(QWidget* parent, uint32_t color) = 0;
    // filter as "Name (*.ext)|*.ext|..."; the file must exist.
    virtual std::optional<std::string> PickFile(QWidget* parent, const std::string& filter,
                                                const std::string& start) = 0;
    // A folder, ending in "/".
    virtual std::optional<std::string> PickDir(QWidget* parent, const std::string& start) = 0;
};
// SetPickers keeps the address of this object, so it must outlive the forms that use it.
IConfigPickers& DefaultConfigPickers();

// QDialog must stay the first base, because moc expects the QObject side of a multiply derived
// class there.
class TConfigForm final : public QDialog, public ISettingsDialog {
    Q_OBJECT
public:
    // Values run from 0 to 7 in this order, and lastTab_ starts at the first. Inserting a name
    // shifts those after it.
    enum TTab { tabIdentities, tabServers, tabFonts, tabDisplay, tabFiles, tabStorage, tabCompose, tabMisc };

    explicit TConfigForm(IConfigEditHost& host, QWidget* parent = nullptr);
    ~TConfigForm() override;

    // Default arguments follow the static type, so a call through ISettingsDialog uses that
    // interface's default for server, not this one.
    TModalResult Open(TConfigOpenMode mode, int32_t server = -1) override;
    // What Open does before the modal loop: the controls from the live settings.
    void Load(TConfigOpenMode mode, int32_t server = -1);
    // Qt's accept and reject both end here, so OK, Cancel and Escape share this path. The dialog
    // stays open unless QDialog::done is reached.
    void done(int result) override;

    // Null restores the default. The pointer is borrowed, so a caller's object must live as long
    // as it is installed.
    void SetPickers(IConfigPickers* pickers) { pickers_ = pickers ? pickers : &DefaultConfigPickers(); }
    void SetProcessRunner(IProcessRunner* runner) { runner_ = runner ? runner : &DefaultProcessRunner(); }
    const TConfigEdit& Model() const { return model_; }
    QTabWidget* Tabs() const { return tabs_; }

private:
    void Build();
    // A page returned here needs a parent, which QTabWidget::addTab supplies; without one nothing
    // would delete it.
    QWidget* BuildIdentities();
    QWidget* BuildServers();
    QWidget* BuildFonts();
    QWidget* BuildDisplay();
    QWidget* BuildFiles();
    QWidget* BuildStorage();
    QWidget* BuildCompose();
    QWidget* BuildMisc();

    void LoadControls();
    void FillIdentityList();
    void FillServerList();
    void ShowIdentity();
    void ShowServer();
    void ShowLook();
    void ApplyDependents();
    void StoreControls();

    TIdentityBoxes IdentityBoxesFromControls() const;
    TServerBoxes ServerBoxesFromControls() const;
    void IdentityTyped();
    void ServerTyped();
    void PasswordTyped();
    void TabChanged(int index);
    void ServerListPressed(QPoint pos);
    void ChangeFont(TConfigFont font);
    void ChangeColor(TConfigColor color);
    void SelectFile(QLineEdit* box, const std::string& filter, bool server, bool identity);
    void SelectDir(QLineEdit* box);
    void RegisterClick();
    // Returning true swallows the event before the watched widget sees it; false lets it through.
    bool eventFilter(QObject* watched, QEvent* event) override;

    TConfigEdit model_;
    // Neither this pointer nor runner_ has an initializer here, so the constructor must set both
    // before use.
    IConfigPickers* pickers_;
    IProcessRunner* runner_;
    bool loading_ = false;
    int lastTab_ = tabIdentities;

    QTabWidget* tabs_ = nullptr;
    // Identities
    QListWidget* IDLV = nullptr;
    QLineEdit *IDName = nullptr, *IDEmail = nullptr, *IDPubEmail = nullptr, *IDOrg = nullptr,
              *IDIDToken = nullptr, *IDSig = nullptr;
    // Servers
    QListWidget* SvLV = nullptr;
    QLineEdit *SvServer = nullptr, *SvPortNo = nullptr, *SvSMTP = nullptr, *SvUser = nullptr,
              *SvPasswd = nullptr, *SvNewsRC = nullptr;
    QComboBox* SvID = nullptr;
    QLineEdit *SVName = nullptr, *SvEmail = nullptr, *SvPubEmail = nullptr, *SvOrg = nullptr,
              *SvIDToken = nullptr, *SvSig = nullptr;
    // The text alone can't show an edit: an untouched empty box and a cleared one both read as
    // empty.
    bool passwordTyped_ = false;
    // Fonts && Colors: the samples by TConfigFont, the swatches by TConfigColor
    std::array<QPushButton*, size_t(TConfigFont::Count)> fontSamples_{};
    // Indexing by the enum needs its values to run from 0 with Count last; slots are null until
    // filled.
    std::array<QPushButton*, size_t(TConfigColor::Count)> swatches_{};
    // Display
    QCheckBox *cbShowToolTip = nullptr, *cbShowPopUp = nullptr, *cbDrawGrids = nullptr;
    QComboBox* coSortOn = nullptr;
    QRadioButton *rbAsc = nullptr, *rbDesc = nullptr;
    QCheckBox *cbMultiPartThread = nullptr, *cbExpandThreads = nullptr, *cbNSNT = nullptr, *cbSplit = nullptr;
    // Radio buttons under one parent exclude each other by default, so each pair needs its own
    // parent or button group; otherwise choosing rbVert would clear rbShowAllHdrs.
    QRadioButton *rbHoriz = nullptr, *rbVert = nullptr, *rbShowAllHdrs = nullptr, *rbShowSelHdrs = nullptr;
    QPlainTextEdit* VisHdrs = nullptr;
    QCheckBox* cbSuppress = nullptr;
    // Files
    QLineEdit *miAttachDir = nullptr, *MiDecodeDir = nullptr, *edSaveDir = nullptr;
    QCheckBox* cbAutoSaveAttachments = nullptr;
    QLineEdit *edSaveTypes = nullptr, *MiLaunch = nullptr, *miGotReply = nullptr, *MiFileDone = nullptr;
    // Storage
    QButtonGroup* rgStore = nullptr;
    QWidget* pnExpire = nullptr;
    QSpinBox* edExpire = nullptr;
    // Compose
    QSpinBox* edWrapColumn = nullptr;
    QLineEdit *edNewsAttrib = nullptr, *edMailAttrib = nullptr, *edForwAttrib = nullptr;
    QSpinBox* edCutsize = nullptr;
    QCheckBox *cbFC = nullptr, *cbAutoRewrap = nullptr, *cbKeepCopies = nullptr;
    QPlainTextEdit* CustHdrs = nullptr;
    // Misc
    QLineEdit* MiSMTP = nullptr;
    // checkedId gives -1 while no button is checked, so that value must not be taken for a choice.
    QButtonGroup* rgScoreLoadOpt = nullptr;
    QCheckBox *cbAutoGetMsgCounts = nullptr, *cbHideEmptyGroups = nullptr, *cbOpenNextGroup = nullptr,
              *cbLoadReadArticles = nullptr, *cbIgnoreReWhenSorting = nullptr, *cbExpandWhenTag = nullptr;
    // A QSpinBox clamps to 0..99 until its range is set: setValue(120) leaves 99 and -5 leaves 0.
    // Set the range before the value.
    QSpinBox *edUpdateCountInterval = nullptr, *MiMaxXpost = nullptr, *edKeptScore = nullptr;
    QLineEdit* MiQuoteRegex = nullptr;
};
