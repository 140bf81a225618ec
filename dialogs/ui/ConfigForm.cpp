/*
 * Builds and runs the settings dialog, a set of tab pages laid out in code over an editing model.
 * Identities, servers, fonts and colours go to the model as they are edited and are shown from it
 * again, while the plain options are copied out of model_.Values by LoadControls and back by
 * StoreControls on acceptance. loading_ marks changes made by code, so that handlers testing it do
 * not take them for the user's. Load has to run before the form is shown, and closing goes through
 * done(), which can keep an accepted dialog open.
 */
#include "dialogs/ui/ConfigForm.h"

#include "controls/ColorFont.h"
#include "frame/Profiles.h"
#include "platform/TextCodec.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The model holds its texts as byte strings and the controls hold QString; text crosses from model
// to control through here and comes back through B. Use the pair for any new box, so that both
// directions share one codec.
QString T(std::string_view bytes)
{
    return BytesToText(bytes);
}

std::string B(const QString& text)
{
    return TextToBytes(text);
}

// The program's texts keep their CR LF; a label breaks at LF.
QString Lines(const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

QLabel* Label(const char* text, QWidget* parent = nullptr)
{
    auto* l = new QLabel(Lines(text), parent);
    // Plain text is forced so that no caption is ever taken for rich text, and a newline in it
    // stays a line break.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* Edit(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QCheckBox* Check(const char* name, const char* caption)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QRadioButton* Radio(const char* name, const char* caption)
{
    auto* r = new QRadioButton(QString::fromUtf8(caption));
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

// The limits come with the range, so a value set later from the model is clamped to them by the
// spin box; a stored value outside the range is then read back as the nearest limit.
QSpinBox* Spin(const char* name, TConfigRange range)
{
    auto* s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(range.Min, range.Max);
    return s;
}

QPushButton* Button(const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // whichever one has the focus. Turning it off leaves Enter to the Okay button.
    b->setAutoDefault(false);
    return b;
}

// A box with its "..." button beside it.
QWidget* WithPicker(QLineEdit* box, QPushButton* picker)
{
    // box and picker may arrive without a parent: adding them to the layout of w makes w their
    // owner. The caller in turn hands w to a layout.
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(box);
    picker->setMaximumWidth(32);
    h->addWidget(picker);
    return w;
}

void AddRow(QFormLayout* form, const char* label, QWidget* field)
{
    QLabel* l = Label(label);
    l->setBuddy(field);
    form->addRow(l, field);
}

// Starts from the old description, so whatever QFont does not supply here is carried over from it.
TFontDesc FromQFont(const QFont& f, const TFontDesc& old)
{
    TFontDesc d = old;
    d.Name = B(f.family());
    // pointSize() is -1 for a font sized in pixels; the old size is kept then instead of a
    // negative one.
    d.SetSize(f.pointSize() > 0 ? f.pointSize() : old.Size);
    d.Style = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
              (f.strikeOut() ? fsStrikeOut : 0);
    d.Pitch = f.fixedPitch() ? 2 : 0;
    return d;
}

// One entry for each line of the memo, blank ones included: "A: 1", a blank line and "B: 2" give
// three entries, and a newline at the very end gives a last empty entry.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo)
{
    std::vector<std::string> out;
    const QString text = memo->toPlainText();
    // Splitting an empty text would give one empty line, so an empty memo is answered with no
    // lines here.
    if (text.isEmpty())
        return out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        out.push_back(B(line));
    return out;
}

// The reverse of MemoLines. A list holding just one empty string reads back as an empty list,
// because both look the same in the memo.
void SetMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines)
{
    QStringList l;
    for (const auto& s : lines)
        l << T(s);
    memo->setPlainText(l.join(QLatin1Char('\n')));
}

// "Name (*.x)|*.x|All files (*.*)|*.*" as the file dialog's filter.
QString QtFilter(const std::string& filter)
{
    // The parts come in pairs of description and pattern, and the pattern half is dropped because
    // Qt reads the patterns from the brackets in the description. "Wav files (*.wav)|*.wav|All
    // files (*.*)|*.*" splits into four parts, the loop takes parts 0 and 2, and the result is
    // "Wav files (*.wav);;All files (*.*)". A last part without a partner is left out.
    QStringList parts = T(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.join(QStringLiteral(";;"));
}

// The pickers backed by Qt's standard dialogs. Each answers nullopt when the user cancels, which
// callers take as "change nothing".
class TDefaultPickers final : public IConfigPickers {
public:
    std::optional<TFontDesc> PickFont(QWidget* parent, const TFontDesc& font, bool fixedPitchOnly) override
    {
        bool ok = false;
        QFontDialog::FontDialogOptions options;
        if (fixedPitchOnly)
            options |= QFontDialog::MonospacedFonts;
        // On Cancel getFont returns the font it started from, so ok is the only sign that nothing
        // was chosen.
        QFont f = QFontDialog::getFont(&ok, ToQFont(font), parent, QString(), options);
        if (!ok)
            return std::nullopt;
        return FromQFont(f, font);
    }
    std::optional<uint32_t> PickColor(QWidget* parent, uint32_t color) override
    {
        QColor c = QColorDialog::getColor(ToQColor(color), parent);
        // Cancelling the colour dialog is reported as an invalid colour.
        if (!c.isValid())
            return std::nullopt;
        return FromQColor(c);
    }
    std::optional<std::string> PickFile(QWidget* parent, const std::string& filter,
                                        const std::string& start) override
    {
        QString f =
            QFileDialog::getOpenFileName(parent, QStringLiteral("Select File"), T(start), QtFilter(filter));
        if (f.isEmpty())
            return std::nullopt;
        return B(f);
    }
    std::optional<std::string> PickDir(QWidget* parent, const std::string& start) override
    {
        QString d = QFileDialog::getExistingDirectory(parent, QStringLiteral("Select Directory"), T(start));
        if (d.isEmpty())
            return std::nullopt;
        std::string dir = B(d);
        // The directory is always given with a closing slash; the root "/" already has one and
        // gets no second. SelectDir depends on the slash when it works out where to start the next
        // time.
        if (dir.back() != '/')
            dir += '/';
        return dir;
    }
};

// The image that marks the default server, and a blank one of its size so
// that every row has an image to click.
QIcon DefaultServerIcon(const QWidget* w)
{
    return w->style()->standardIcon(QStyle::SP_DialogApplyButton);
}

QIcon BlankIcon()
{
    // The size has to match the icon size set on SvLV, so that captions line up whether or not a
    // row carries the default mark.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    return QIcon(p);
}

// Indexed by TConfigFont, as are kFontNames and fontSamples_, so the entries must stay in the
// order of the enumerators. The rows for the two lists write their own labels in BuildFonts and do
// not take them from here.
constexpr const char* kFontCaptions[] = {"Status Font", "Editor Font",     "Font",         "Unread",
                                         "Read",        "Default Font",    "Headers Font", "Quoted Text Font",
                                         "Misc. Font",  "Fixed Width Font"};
constexpr const char* kFontNames[] = {"lbStatus", "lbEditor", "lbGrp",    "lbArt",  "lbRead",
                                      "lbDef",    "lbHdrs",   "lbQuoted", "lbMisc", "lbFixed"};
// Indexed by TConfigColor, in step with swatches_ and the Colors array of the model's values.
constexpr const char* kSwatchNames[] = {"lbGrpColor", "lbArtColor", "lbBkg"};

// The background each sample shows: its list's or the viewer's colour.
std::optional<TConfigColor> BackgroundOf(TConfigFont f)
{
    switch (f) {
    case TConfigFont::GroupList: return TConfigColor::GroupList;
    case TConfigFont::ArticleList:
    case TConfigFont::ArticleRead: return TConfigColor::ArticleList;
    case TConfigFont::Viewer:
    case TConfigFont::Header:
    case TConfigFont::Quoted:
    case TConfigFont::Misc:
    case TConfigFont::Fixed: return TConfigColor::Viewer;
    // The status and editor fonts have no colour setting of their own; ShowLook draws their
    // samples on the window colour.
    default: return std::nullopt;
    }
}

} // namespace

IConfigPickers& DefaultConfigPickers()
{
    static TDefaultPickers pickers;
    return pickers;
}

// Only the empty controls exist after construction. Nothing is read from the model until Load,
// which Open calls before it runs the dialog.
TConfigForm::TConfigForm(IConfigEditHost& host, QWidget* parent)
    : QDialog(parent), model_(host), pickers_(&DefaultConfigPickers()), runner_(&DefaultProcessRunner())
{
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("Setup Dovra"));
    Build();
}

TConfigForm::~TConfigForm() = default;

void TConfigForm::Build()
{
    auto* top = new QVBoxLayout(this);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("PageControl"));
    // The order of the addTab calls fixes the page indexes, and tabIdentities, tabServers and
    // tabDisplay are compared with them in Load and TabChanged. A page moved or inserted here
    // needs those constants changed too.
    tabs_->addTab(BuildIdentities(), QStringLiteral("Identities"));
    tabs_->addTab(BuildServers(), QStringLiteral("Servers"));
    tabs_->addTab(BuildFonts(), QStringLiteral("Fonts && Colors"));
    tabs_->addTab(BuildDisplay(), QStringLiteral("Display"));
    tabs_->addTab(BuildFiles(), QStringLiteral("Files"));
    tabs_->addTab(BuildStorage(), QStringLiteral("Storage"));
    tabs_->addTab(BuildCompose(), QStringLiteral("Compose"));
    tabs_->addTab(BuildMisc(), QStringLiteral("Misc"));
    // Connected after the pages are added, because the first addTab already makes a page current
    // and would call TabChanged before the model is opened.
    connect(tabs_, &QTabWidget::currentChanged, this, &TConfigForm::TabChanged);
    top->addWidget(tabs_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(
        Label("Note: Some changes will not take place until\r\nthe next time the affected window is opened"),
        1);
    auto* ok = new QPushButton(QStringLiteral("O&kay"));
    ok->setObjectName(QStringLiteral("bOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    cancel->setObjectName(QStringLiteral("bCancel"));
    cancel->setAutoDefault(false);
    // accept() and reject() both end in done(), as do Escape and the window's close button, so
    // checking and closing the model is written once, there.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    top->addLayout(bottom);
}

QWidget* TConfigForm::BuildIdentities()
{
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(Label("Identities"));
    IDLV = new QListWidget;
    IDLV->setObjectName(QStringLiteral("IDLV"));
    left->addWidget(IDLV);
    h->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* form = new QFormLayout;
    IDName = Edit("IDName");
    IDEmail = Edit("IDEmail");
    IDPubEmail = Edit("IDPubEmail");
    IDOrg = Edit("IDOrg");
    IDIDToken = Edit("IDIDToken");
    IDSig = Edit("IDSig");
    QPushButton* sel = Button("IDSelSig", "...");
    AddRow(form, "Full Name", IDName);
    AddRow(form, "Email", IDEmail);
    AddRow(form, "Public Email*", IDPubEmail);
    AddRow(form, "Organization", IDOrg);
    AddRow(form, "IDToken**", IDIDToken);
    AddRow(form, "Signature file", WithPicker(IDSig, sel));
    right->addLayout(form);
    QLabel* notes =
        Label("* The public e-mail address is the one shown in the From line of your posts; the "
              "e-mail address above is used for mail and replies.\n** The ID token is used to form "
              "the Message-IDs of your posts.");
    notes->setWordWrap(true);
    right->addWidget(notes);
    auto* buttons = new QHBoxLayout;
    QPushButton* add = Button("IDAdd", "&New...");
    QPushButton* del = Button("IDDel", "&Delete");
    QPushButton* clone = Button("IDClone", "Clone");
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addWidget(clone);
    right->addLayout(buttons);
    right->addStretch();
    h->addLayout(right, 2);

    // textEdited comes only from the user's typing, not from setText, so ShowIdentity can fill
    // these boxes without sending the texts back to the model.
    for (QLineEdit* e : {IDName, IDEmail, IDPubEmail, IDOrg, IDIDToken, IDSig})
        connect(e, &QLineEdit::textEdited, this, &TConfigForm::IdentityTyped);
    // Sent on Enter or when the focus leaves the box, not for each key. The model gets its say on
    // the finished text, and the page is shown again to display whatever it holds afterwards.
    connect(IDEmail, &QLineEdit::editingFinished, this, [this] {
        model_.IdentityEmailLeft();
        ShowIdentity();
    });
    connect(IDIDToken, &QLineEdit::editingFinished, this, [this] {
        model_.IdentityTokenLeft();
        ShowIdentity();
    });
    // Clearing or refilling the list also changes the current row; without the test a refill would
    // select identities in the model by itself.
    connect(IDLV, &QListWidget::currentRowChanged, this, [this](int row) {
        if (loading_)
            return;
        model_.SelectIdentity(row);
        ShowIdentity();
    });
    connect(sel, &QPushButton::clicked, this,
            [this] { SelectFile(IDSig, "All files (*.*)|*.*", false, true); });
    // Takes a pointer to a model method that has no arguments, runs it and rebuilds the list. The
    // refill covers the identity box on the server page as well, because it offers the same names.
    auto refill = [this](auto command) {
        (model_.*command)();
        FillIdentityList();
    };
    connect(add, &QPushButton::clicked, this, [refill] { refill(&TConfigEdit::AddIdentity); });
    connect(clone, &QPushButton::clicked, this, [refill] { refill(&TConfigEdit::CloneIdentity); });
    connect(del, &QPushButton::clicked, this, [refill] { refill(&TConfigEdit::DeleteIdentity); });
    return page;
}

QWidget* TConfigForm::BuildServers()
{
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    SvLV = new QListWidget;
    SvLV->setObjectName(QStringLiteral("SvLV"));
    SvLV->setIconSize(QSize(16, 16));
    // Mouse presses in an item view arrive at its viewport and not at the list widget, so that is
    // where eventFilter has to listen.
    SvLV->viewport()->installEventFilter(this);
    left->addWidget(SvLV);
    auto* buttons = new QHBoxLayout;
    QPushButton* add = Button("SvAdd", "&New...");
    QPushButton* del = Button("SvDelete", "&Delete");
    QPushButton* clone = Button("SvClone", "Clone");
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addWidget(clone);
    left->addLayout(buttons);
    h->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* form = new QFormLayout;
    SvServer = Edit("SvServer");
    SvPortNo = Edit("SvPortNo");
    SvSMTP = Edit("SvSMTP");
    AddRow(form, "News server (for example news.example.com)", SvServer);
    AddRow(form, "Port # (0 = default)", SvPortNo);
    AddRow(form, "SMTP (mail send)  server", SvSMTP);
    right->addLayout(form);

    auto* auth = new QGroupBox(QStringLiteral("News authentication (leave blank unless required)"));
    auto* authForm = new QFormLayout(auth);
    SvUser = Edit("SvUser");
    SvPasswd = Edit("SvPasswd");
    // Password mode: the text is drawn as stars and cannot be copied, cut or dragged.
    SvPasswd->setEchoMode(QLineEdit::Password);
    SvPasswd->setContextMenuPolicy(Qt::NoContextMenu);
    AddRow(authForm, "Username", SvUser);
    AddRow(authForm, "Password", SvPasswd);
    right->addWidget(auth);

    auto* form2 = new QFormLayout;
    SvNewsRC = Edit("SvNewsRC");
    QPushButton* selRC = Button("SvSelRC", "...");
    AddRow(form2, "NewsRC File", WithPicker(SvNewsRC, selRC));
    SvID = new QComboBox;
    SvID->setObjectName(QStringLiteral("SvID"));
    AddRow(form2, "Identity to use with this server", SvID);
    right->addLayout(form2);

    auto* custom = new QGroupBox(QStringLiteral("Customize identity data for this server (optional)"));
    auto* customForm = new QFormLayout(custom);
    SVName = Edit("SVName");
    SvEmail = Edit("SvEmail");
    SvPubEmail = Edit("SvPubEmail");
    SvOrg = Edit("SvOrg");
    SvIDToken = Edit("SvIDToken");
    SvSig = Edit("SvSig");
    QPushButton* selSig = Button("SvSelSig", "...");
    AddRow(customForm, "Full Name", SVName);
    AddRow(customForm, "Email", SvEmail);
    AddRow(customForm, "Public Email", SvPubEmail);
    AddRow(customForm, "Organization", SvOrg);
    AddRow(customForm, "IDToken", SvIDToken);
    AddRow(customForm, "Signature file", WithPicker(SvSig, selSig));
    right->addWidget(custom);
    right->addStretch();
    h->addLayout(right, 2);

    for (QLineEdit* e :
         {SvServer, SvPortNo, SvSMTP, SvUser, SvNewsRC, SVName, SvEmail, SvPubEmail, SvOrg, SvIDToken, SvSig})
        connect(e, &QLineEdit::textEdited, this, &TConfigForm::ServerTyped);
    // The password box has a handler of its own, as a typed password must first be marked as
    // typed; connected to ServerTyped alone, its text would not be passed on.
    connect(SvPasswd, &QLineEdit::textEdited, this, &TConfigForm::PasswordTyped);
    connect(SvIDToken, &QLineEdit::editingFinished, this, [this] {
        model_.ServerTokenLeft();
        ShowServer();
    });
    // activated is sent for the user's choice only, so ShowServer may set the index freely. The
    // boxes are stored first; they carry the identity name the model already has, and the new name
    // follows separately through PickServerIdentity.
    connect(SvID, &QComboBox::activated, this, [this](int) {
        model_.EditServer(ServerBoxesFromControls());
        model_.PickServerIdentity(B(SvID->currentText()));
        ShowServer();
    });
    connect(SvLV, &QListWidget::currentRowChanged, this, [this](int row) {
        if (loading_)
            return;
        model_.SelectServer(row);
        ShowServer();
    });
    connect(selRC, &QPushButton::clicked, this, [this] {
        SelectFile(SvNewsRC, "NewsRC files (*.newsrc)|*.newsrc|All files (*.*)|*.*", true, false);
    });
    connect(selSig, &QPushButton::clicked, this,
            [this] { SelectFile(SvSig, "All files (*.*)|*.*", true, false); });
    // As on the identities page: the model runs the command, then the list is rebuilt from it, and
    // the row it now considers current is selected.
    auto refill = [this](auto command) {
        (model_.*command)();
        FillServerList();
    };
    connect(add, &QPushButton::clicked, this, [refill] { refill(&TConfigEdit::AddServer); });
    connect(clone, &QPushButton::clicked, this, [refill] { refill(&TConfigEdit::CloneServer); });
    connect(del, &QPushButton::clicked, this, [refill] { refill(&TConfigEdit::DeleteServer); });
    return page;
}

QWidget* TConfigForm::BuildFonts()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // Makes the sample button for one font and enters it in fontSamples_. Every font needs its
    // call, because ShowLook goes through the whole array and dereferences each entry. The
    // button's own fill is switched on so that a background colour shows on the flat button.
    auto sample = [this](TConfigFont f) {
        QPushButton* b = Button(kFontNames[size_t(f)], "Sample");
        b->setFlat(true);
        b->setAutoFillBackground(true);
        b->setMinimumHeight(28);
        connect(b, &QPushButton::clicked, this, [this, f] { ChangeFont(f); });
        fontSamples_[size_t(f)] = b;
        return b;
    };
    // The same for a background colour: the button is both the display of the colour and the way
    // to change it, and swatches_ has to be filled completely for ShowLook.
    auto swatch = [this](TConfigColor c) {
        QPushButton* b = Button(kSwatchNames[size_t(c)], "");
        b->setFlat(true);
        b->setAutoFillBackground(true);
        b->setMinimumSize(48, 24);
        connect(b, &QPushButton::clicked, this, [this, c] { ChangeColor(c); });
        swatches_[size_t(c)] = b;
        return b;
    };
    auto* top = new QFormLayout;
    AddRow(top, kFontCaptions[size_t(TConfigFont::Status)], sample(TConfigFont::Status));
    AddRow(top, kFontCaptions[size_t(TConfigFont::Editor)], sample(TConfigFont::Editor));
    v->addLayout(top);

    auto* lists = new QGroupBox(QStringLiteral("List Fonts and Colors"));
    auto* g = new QGridLayout(lists);
    g->addWidget(Label("Groups background"), 0, 0);
    g->addWidget(swatch(TConfigColor::GroupList), 0, 1);
    g->addWidget(Label("Font"), 0, 2);
    g->addWidget(sample(TConfigFont::GroupList), 0, 3);
    g->addWidget(Label("Articles background"), 1, 0);
    g->addWidget(swatch(TConfigColor::ArticleList), 1, 1);
    g->addWidget(Label("Unread"), 1, 2);
    g->addWidget(sample(TConfigFont::ArticleList), 1, 3);
    g->addWidget(Label("Read"), 2, 2);
    g->addWidget(sample(TConfigFont::ArticleRead), 2, 3);
    v->addWidget(lists);

    auto* viewer = new QGroupBox(QStringLiteral("Viewer Fonts and Colors"));
    auto* vf = new QFormLayout(viewer);
    AddRow(vf, "Background color", swatch(TConfigColor::Viewer));
    for (TConfigFont f : {TConfigFont::Viewer, TConfigFont::Header, TConfigFont::Quoted, TConfigFont::Misc,
                          TConfigFont::Fixed})
        AddRow(vf, kFontCaptions[size_t(f)], sample(f));
    v->addWidget(viewer);
    QPushButton* defaults = Button("bUseWindows", "Use default bkgrnd color");
    // The colours are changed in the model only; ShowLook then repaints the swatches and the
    // samples drawn on them.
    connect(defaults, &QPushButton::clicked, this, [this] {
        model_.UseDefaultColors();
        ShowLook();
    });
    v->addWidget(defaults, 0, Qt::AlignLeft);
    v->addStretch();
    return page;
}

QWidget* TConfigForm::BuildDisplay()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    cbShowToolTip = Check("cbShowToolTip", "Show tool tip");
    cbShowPopUp = Check("cbShowPopUp", "Show popup labels in articles listing");
    cbDrawGrids = Check("cbDrawGrids", "Draw grid lines");
    for (QWidget* w : {static_cast<QWidget*>(cbShowToolTip), static_cast<QWidget*>(cbShowPopUp),
                       static_cast<QWidget*>(cbDrawGrids)})
        v->addWidget(w);

    auto* sorting = new QGroupBox(QStringLiteral("Sorting and Threading"));
    auto* sg = new QGridLayout(sorting);
    coSortOn = new QComboBox;
    coSortOn->setObjectName(QStringLiteral("coSortOn"));
    for (const char* item : kSortItems)
        coSortOn->addItem(QString::fromLatin1(item));
    sg->addWidget(Label("Sort on"), 0, 0);
    sg->addWidget(coSortOn, 0, 1);
    // The groups make each pair of radio buttons exclusive, so it is enough to read one button of
    // a pair in StoreControls.
    auto* order = new QButtonGroup(this);
    rbAsc = Radio("rbAsc", "Ascending");
    rbDesc = Radio("rbDesc", "Descending");
    order->addButton(rbAsc);
    order->addButton(rbDesc);
    sg->addWidget(rbAsc, 0, 2);
    sg->addWidget(rbDesc, 0, 3);
    cbMultiPartThread = Check("cbMultiPartThread", "Thread multipart binaries in all groups");
    cbExpandThreads = Check("cbExpandThreads", "Expand all threads by default");
    cbNSNT = Check("cbNSNT", "Start new thread when subject changes");
    sg->addWidget(cbMultiPartThread, 1, 0, 1, 4);
    sg->addWidget(cbExpandThreads, 2, 0, 1, 4);
    sg->addWidget(cbNSNT, 3, 0, 1, 4);
    v->addWidget(sorting);

    auto* layout = new QGroupBox(QStringLiteral("Articles Window Layout"));
    auto* lh = new QHBoxLayout(layout);
    auto* split = new QButtonGroup(this);
    cbSplit = Check("cbSplit", "Split Screen display by default");
    rbHoriz = Radio("rbHoriz", "Horizontally");
    rbVert = Radio("rbVert", "Vertically");
    split->addButton(rbHoriz);
    split->addButton(rbVert);
    lh->addWidget(cbSplit);
    lh->addWidget(rbHoriz);
    lh->addWidget(rbVert);
    v->addWidget(layout);

    auto* headers = new QGroupBox(QStringLiteral("Visible Headers in Article Viewer"));
    auto* hg = new QGridLayout(headers);
    auto* which = new QButtonGroup(this);
    rbShowAllHdrs = Radio("rbShowAllHdrs", "Show all headers");
    rbShowSelHdrs = Radio("rbShowSelHdrs", "Show specified headers");
    which->addButton(rbShowAllHdrs);
    which->addButton(rbShowSelHdrs);
    VisHdrs = new QPlainTextEdit;
    VisHdrs->setObjectName(QStringLiteral("VisHdrs"));
    VisHdrs->setMaximumHeight(110);
    QPushButton* reset = Button("bResetVisHdrs", "Reset to default");
    cbSuppress = Check("cbSuppress", "Suppress in split screen");
    hg->addWidget(rbShowAllHdrs, 0, 0);
    hg->addWidget(rbShowSelHdrs, 1, 0);
    hg->addWidget(cbSuppress, 2, 0);
    hg->addWidget(VisHdrs, 0, 1, 3, 1);
    hg->addWidget(reset, 3, 1, Qt::AlignLeft);
    v->addWidget(headers);
    v->addStretch();

    // One button of the pair is enough: choosing the other unchecks this one, and that sends
    // toggled too.
    connect(rbShowAllHdrs, &QRadioButton::toggled, this, &TConfigForm::ApplyDependents);
    // Refills the memo alone. The radio buttons stay as they are, and the model gets the lines
    // only when the dialog is accepted.
    connect(reset, &QPushButton::clicked, this, [this] {
        SetMemoLines(VisHdrs, std::vector<std::string>(std::begin(kDefaultVisibleHeaders),
                                                       std::end(kDefaultVisibleHeaders)));
    });
    return page;
}

QWidget* TConfigForm::BuildFiles()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* dirs = new QGroupBox(QStringLiteral("Directories"));
    auto* df = new QFormLayout(dirs);
    miAttachDir = Edit("miAttachDir");
    MiDecodeDir = Edit("MiDecodeDir");
    edSaveDir = Edit("edSaveDir");
    // dirBoxes and dirLabels run in parallel: entry i of one belongs to entry i of the other, so a
    // new directory goes into both at the same place.
    const std::pair<QLineEdit*, const char*> dirBoxes[] = {
        {miAttachDir, "SelAttachDir"}, {MiDecodeDir, "SelDecodeDir"}, {edSaveDir, "SelSaveDir"}};
    const char* dirLabels[] = {"Save attachments in directory", "Save decoded files in directory",
                               "Save text articles in directory"};
    for (size_t i = 0; i < std::size(dirBoxes); ++i) {
        QPushButton* b = Button(dirBoxes[i].second, "...");
        QLineEdit* box = dirBoxes[i].first;
        // box is captured by value, since the loop variable is gone by the time the button is
        // clicked.
        connect(b, &QPushButton::clicked, this, [this, box] { SelectDir(box); });
        AddRow(df, dirLabels[i], WithPicker(box, b));
    }
    v->addWidget(dirs);

    auto* attach = new QGroupBox(QStringLiteral("Attachment handling"));
    auto* af = new QFormLayout(attach);
    cbAutoSaveAttachments = Check("cbAutoSaveAttachments", "Automatically save all attachments");
    af->addRow(cbAutoSaveAttachments);
    edSaveTypes = Edit("edSaveTypes");
    MiLaunch = Edit("MiLaunch");
    AddRow(af, "Save these types automatically (extensions separated by |)", edSaveTypes);
    AddRow(af, "Open these types after decoding (extensions separated by |)", MiLaunch);
    v->addWidget(attach);
    connect(cbAutoSaveAttachments, &QCheckBox::toggled, this, &TConfigForm::ApplyDependents);

    auto* sounds = new QGroupBox(QStringLiteral("Sounds"));
    auto* sf = new QFormLayout(sounds);
    miGotReply = Edit("miGotReply");
    MiFileDone = Edit("MiFileDone");
    QPushButton* g = Button("SelGotReply", "...");
    QPushButton* d = Button("SelFileDone", "...");
    const char* wav = "Wav files (*.wav)|*.wav|All files (*.*)|*.*";
    // Neither flag is set, because the sound boxes belong to no identity or server; StoreControls
    // reads them when the dialog is accepted.
    connect(g, &QPushButton::clicked, this, [this, wav] { SelectFile(miGotReply, wav, false, false); });
    connect(d, &QPushButton::clicked, this, [this, wav] { SelectFile(MiFileDone, wav, false, false); });
    AddRow(sf, "\"Got reply\" WAV sound", WithPicker(miGotReply, g));
    AddRow(sf, "\"File done\" WAV sound", WithPicker(MiFileDone, d));
    v->addWidget(sounds);
    v->addStretch();
    return page;
}

QWidget* TConfigForm::BuildStorage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* box = new QGroupBox(QStringLiteral("Storage option"));
    box->setObjectName(QStringLiteral("rgStore"));
    auto* bv = new QVBoxLayout(box);
    rgStore = new QButtonGroup(this);
    const char* options[] = {"Use default (no automatic setting)", "Save nothing (turn off storage)",
                             "Save headers", "Save headers and articles"};
    // The button ids 0 to 3 are the values of StorageOpt itself, so the order of the captions is
    // part of the stored setting. ApplyDependents relies on 2 and 3 being the choices that save
    // something.
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(options[i]));
        r->setObjectName(QStringLiteral("rgStore%1").arg(i));
        rgStore->addButton(r, i);
        bv->addWidget(r);
    }
    v->addWidget(box);
    pnExpire = new QWidget;
    pnExpire->setObjectName(QStringLiteral("pnExpire"));
    auto* eh = new QHBoxLayout(pnExpire);
    edExpire = Spin("edExpire", ConfigRange("StorageExp"));
    eh->addWidget(Label("Purge after"));
    eh->addWidget(edExpire);
    eh->addWidget(Label("days"));
    eh->addWidget(Label("(0 = when expired on server)"));
    eh->addStretch();
    v->addWidget(pnExpire);
    v->addStretch();
    // A change of choice sends this twice, for the button left and for the one chosen.
    // ApplyDependents only looks at the present state, so running it twice does no harm.
    connect(rgStore, &QButtonGroup::idToggled, this, [this](int, bool) { ApplyDependents(); });
    return page;
}

QWidget* TConfigForm::BuildCompose()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QFormLayout;
    edWrapColumn = Spin("edWrapColumn", ConfigRange("WrapColumn"));
    // The limits in the caption are plain text, while the box takes its own from ConfigRange; a
    // change of the range needs the caption changed with it.
    AddRow(top, "Wrap text at column (65..78)", edWrapColumn);
    v->addLayout(top);

    auto* attrib = new QGroupBox(QStringLiteral("Attribution lines"));
    auto* ag = new QHBoxLayout(attrib);
    auto* af = new QFormLayout;
    edNewsAttrib = Edit("edNewsAttrib");
    edMailAttrib = Edit("edMailAttrib");
    edForwAttrib = Edit("edForwAttrib");
    AddRow(af, "FollowUp", edNewsAttrib);
    AddRow(af, "Reply by mail", edMailAttrib);
    AddRow(af, "Forwarding", edForwAttrib);
    ag->addLayout(af, 2);
    ag->addWidget(Label("%a author name\n%f name and email\n%d date\n%z GMT date/time\n%m message-id\n"
                        "%e author email\n%g newsgroup\n%D long date\n%% a percent sign"),
                  1);
    v->addWidget(attrib);

    auto* attach = new QGroupBox(QStringLiteral("Attachments"));
    auto* ah = new QHBoxLayout(attach);
    edCutsize = Spin("edCutsize", ConfigRange("CutSize"));
    cbFC = Check("cbFC", "Show file count in subject");
    ah->addWidget(Label("Cut size"));
    ah->addWidget(edCutsize);
    ah->addWidget(Label("lines"));
    ah->addWidget(cbFC);
    ah->addStretch();
    v->addWidget(attach);
    cbAutoRewrap = Check("cbAutoRewrap", "Automatically rewrap quoted text");
    v->addWidget(cbAutoRewrap);
    v->addWidget(Label("Custom Headers"));
    CustHdrs = new QPlainTextEdit;
    CustHdrs->setObjectName(QStringLiteral("CustHdrs"));
    v->addWidget(CustHdrs);
    QLabel* notes = Label("One header a line, as Name: value. A leading * switches the header on by default; "
                          "a header may be left without a value.");
    notes->setWordWrap(true);
    v->addWidget(notes);
    cbKeepCopies = Check("cbKeepCopies", "Keep copies of sent messages");
    v->addWidget(cbKeepCopies);

    // Tells the model that something on this page was changed, without saying what; the values
    // themselves follow in StoreControls. The test of loading_ is needed because valueChanged,
    // toggled and textChanged are also sent when LoadControls or done() sets the controls, unlike
    // textEdited.
    auto changed = [this] {
        if (!loading_)
            model_.ComposeChanged();
    };
    for (QSpinBox* s : {edWrapColumn, edCutsize})
        connect(s, &QSpinBox::valueChanged, this, changed);
    for (QLineEdit* e : {edNewsAttrib, edMailAttrib, edForwAttrib})
        connect(e, &QLineEdit::textEdited, this, changed);
    for (QCheckBox* c : {cbFC, cbAutoRewrap, cbKeepCopies})
        connect(c, &QCheckBox::toggled, this, changed);
    connect(CustHdrs, &QPlainTextEdit::textChanged, this, changed);
    return page;
}

QWidget* TConfigForm::BuildMisc()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QFormLayout;
    MiSMTP = Edit("MiSMTP");
    AddRow(top, "Default SMTP (mail sending) Server", MiSMTP);
    v->addLayout(top);

    auto* score = new QGroupBox(QStringLiteral("When scorefile changes"));
    score->setObjectName(QStringLiteral("rgScoreLoadOpt"));
    auto* sh = new QHBoxLayout(score);
    rgScoreLoadOpt = new QButtonGroup(this);
    const char* options[] = {"Reload without asking", "Ask before reloading", "Ignore (do nothing)"};
    // As with the storage choices, the id of each button is the stored value of ScoreFileLoadOpt,
    // so the captions must keep their order.
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(options[i]));
        r->setObjectName(QStringLiteral("rgScoreLoadOpt%1").arg(i));
        rgScoreLoadOpt->addButton(r, i);
        sh->addWidget(r);
    }
    v->addWidget(score);

    auto* groups = new QGroupBox(QStringLiteral("Newsgroup Options"));
    auto* gg = new QGridLayout(groups);
    cbAutoGetMsgCounts = Check("cbAutoGetMsgCounts", "Get all message counts on startup");
    cbHideEmptyGroups = Check("cbHideEmptyGroups", "Hide groups with no unread msgs");
    edUpdateCountInterval = Spin("edUpdateCountInterval", ConfigRange("UpdateCountInterval"));
    MiMaxXpost = Spin("MiMaxXpost", ConfigRange("MaxXPostKill"));
    cbOpenNextGroup = Check("cbOpenNextGroup", "Open next group after catchup");
    cbLoadReadArticles = Check("cbLoadReadArticles", "Load read articles");
    gg->addWidget(cbAutoGetMsgCounts, 0, 0, 1, 3);
    gg->addWidget(cbHideEmptyGroups, 1, 0, 1, 3);
    gg->addWidget(Label("Update message counts every"), 2, 0);
    gg->addWidget(edUpdateCountInterval, 2, 1);
    gg->addWidget(Label("minutes (0 = disable)"), 2, 2);
    gg->addWidget(Label("Kill articles crossposted to more than "), 3, 0);
    gg->addWidget(MiMaxXpost, 3, 1);
    gg->addWidget(Label("groups (0 = disable)"), 3, 2);
    gg->addWidget(cbOpenNextGroup, 4, 0, 1, 3);
    gg->addWidget(cbLoadReadArticles, 5, 0, 1, 3);
    v->addWidget(groups);

    auto* articles = new QGroupBox(QStringLiteral("Articles Options"));
    auto* ag = new QGridLayout(articles);
    MiQuoteRegex = Edit("MiQuoteRegex");
    cbIgnoreReWhenSorting = Check("cbIgnoreReWhenSorting", "Ignore Re: when sorting");
    cbExpandWhenTag = Check("cbExpandWhenTag", "Expand thread when tagging");
    edKeptScore = Spin("edKeptScore", ConfigRange("KeptScore"));
    ag->addWidget(Label("Treat lines matching this regex\r\nas quoted text"), 0, 0);
    ag->addWidget(MiQuoteRegex, 0, 1);
    ag->addWidget(cbIgnoreReWhenSorting, 1, 0, 1, 2);
    ag->addWidget(cbExpandWhenTag, 2, 0, 1, 2);
    ag->addWidget(Label("Score for kept articles\r\n(0 = default score)"), 3, 0);
    ag->addWidget(edKeptScore, 3, 1);
    v->addWidget(articles);
    QPushButton* assoc = Button("bAssoc", "Make Dovra your default newsreader!");
    connect(assoc, &QPushButton::clicked, this, &TConfigForm::RegisterClick);
    v->addWidget(assoc, 0, Qt::AlignLeft);
    v->addStretch();
    return page;
}

// --- Opening

TModalResult TConfigForm::Open(TConfigOpenMode mode, int32_t server)
{
    // Runs the dialog to its end and turns Qt's result into the modal result of the program. Load
    // comes first, as exec() would otherwise show empty controls.
    Load(mode, server);
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

// Opens the model, fills every control from it and picks the page that suits the mode. The normal
// mode leaves the tab alone, so a form used again comes back on the page it was last on.
void TConfigForm::Load(TConfigOpenMode mode, int32_t server)
{
    model_.Open(mode, server);
    LoadControls();
    // LoadControls has cleared the flag again, so it is set anew: switching the tab below must not
    // run the model's checks for leaving a page.
    loading_ = true;
    switch (mode) {
    case TConfigOpenMode::Identities: tabs_->setCurrentIndex(tabIdentities); break;
    case TConfigOpenMode::NewServer:
    case TConfigOpenMode::Server: tabs_->setCurrentIndex(tabServers); break;
    case TConfigOpenMode::Normal: break;
    }
    // TabChanged returned early during the switch and did not note the page, so it is recorded
    // here. With a stale value the next switch would run the leaving checks of the wrong page.
    lastTab_ = tabs_->currentIndex();
    loading_ = false;
    if (mode == TConfigOpenMode::NewServer || mode == TConfigOpenMode::Server)
        SvLV->setFocus();
}

void TConfigForm::LoadControls()
{
    // Fills all pages from the model with the handlers quiet. Its second half is the counterpart
    // of StoreControls: an option added to one has to be added to the other, or it is shown
    // without being saved or overwritten with a value never shown.
    loading_ = true;
    FillIdentityList();
    FillServerList();
    ShowLook();
    const TConfigValues& v = model_.Values;
    cbShowToolTip->setChecked(v.ShowToolTip);
    cbShowPopUp->setChecked(v.ShowPopUp);
    cbDrawGrids->setChecked(v.DrawGrids);
    coSortOn->setCurrentIndex(v.SortItem);
    (v.Ascending ? rbAsc : rbDesc)->setChecked(true);
    cbMultiPartThread->setChecked(v.MultiPartThreading);
    cbExpandThreads->setChecked(v.ExpandAllThreads);
    cbNSNT->setChecked(v.NewSubjectNewThread);
    cbSplit->setChecked(v.Split);
    (v.VerticalSplit ? rbVert : rbHoriz)->setChecked(true);
    (v.ShowAllHeaders ? rbShowAllHdrs : rbShowSelHdrs)->setChecked(true);
    SetMemoLines(VisHdrs, v.VisibleHeaders);
    cbSuppress->setChecked(v.NoHeadersInSplitScreen);
    miAttachDir->setText(T(v.AttachDir));
    MiDecodeDir->setText(T(v.DecodeDir));
    edSaveDir->setText(T(v.SaveDir));
    cbAutoSaveAttachments->setChecked(v.AutoSaveAttachments);
    edSaveTypes->setText(T(v.SaveTypes));
    MiLaunch->setText(T(v.LaunchTypes));
    miGotReply->setText(T(v.GotReplySound));
    MiFileDone->setText(T(v.FileDoneSound));
    // button() is null for a stored value that has no radio button, such as 7, and the group is
    // then left as it was.
    if (QAbstractButton* b = rgStore->button(v.StorageOpt))
        b->setChecked(true);
    edExpire->setValue(v.StorageExp);
    edWrapColumn->setValue(v.WrapColumn);
    edNewsAttrib->setText(T(v.NewsAttrib));
    edMailAttrib->setText(T(v.MailAttrib));
    edForwAttrib->setText(T(v.ForwAttrib));
    edCutsize->setValue(v.CutSize);
    cbFC->setChecked(v.ShowFileCount);
    cbAutoRewrap->setChecked(v.AutoRewrap);
    SetMemoLines(CustHdrs, v.CustomHeaders);
    cbKeepCopies->setChecked(v.KeepCopies);
    MiSMTP->setText(T(v.SMTPHost));
    if (QAbstractButton* b = rgScoreLoadOpt->button(v.ScoreFileLoadOpt))
        b->setChecked(true);
    cbAutoGetMsgCounts->setChecked(v.AutoGetMsgCounts);
    cbHideEmptyGroups->setChecked(v.HideEmptyGroups);
    edUpdateCountInterval->setValue(v.UpdateCountInterval);
    MiMaxXpost->setValue(v.MaxXPostKill);
    cbOpenNextGroup->setChecked(v.OpenNextGroup);
    cbLoadReadArticles->setChecked(v.LoadReadArticles);
    MiQuoteRegex->setText(T(v.QuoteRegex));
    cbIgnoreReWhenSorting->setChecked(v.IgnoreReWhenSorting);
    cbExpandWhenTag->setChecked(v.ExpandWhenTag);
    edKeptScore->setValue(v.KeptScore);
    // Called outright because toggled is not sent for a control that already had the value it was
    // given; the signals alone could leave the dependent controls as they were before.
    ApplyDependents();
    loading_ = false;
}

// Rebuilds the identity list and the identity box of the server page from the same names, then
// shows both pages, since clearing the box has lost the choice displayed for the server.
void TConfigForm::FillIdentityList()
{
    // The flag is put back to its former value and not simply cleared, because LoadControls calls
    // this while it is loading itself and needs the flag to stay set.
    const bool was = loading_;
    loading_ = true;
    IDLV->clear();
    SvID->clear();
    for (const std::string& name : model_.IdentityNames()) {
        IDLV->addItem(T(name));
        SvID->addItem(T(name));
    }
    IDLV->setCurrentRow(model_.IdentityIndex());
    loading_ = was;
    ShowIdentity();
    ShowServer();
}

// Rebuilds the server list, with the mark on the default server's row, and selects the model's
// row. Clearing the list and setting the row both move the current row, hence the flag around
// them.
void TConfigForm::FillServerList()
{
    const bool was = loading_;
    loading_ = true;
    SvLV->clear();
    const auto names = model_.ServerNames();
    for (size_t i = 0; i < names.size(); ++i)
        SvLV->addItem(new QListWidgetItem(
            int32_t(i) == model_.DialogDefaultProfile() ? DefaultServerIcon(this) : BlankIcon(),
            T(names[i])));
    SvLV->setCurrentRow(model_.ServerIndex());
    loading_ = was;
    ShowServer();
}

// Shows the model's current identity: its boxes, and its row in the list.
void TConfigForm::ShowIdentity()
{
    const TIdentityBoxes& b = model_.IdentityShown();
    const std::pair<QLineEdit*, const std::string*> boxes[] = {
        {IDName, &b.Name},        {IDEmail, &b.Email},     {IDPubEmail, &b.PublicEmail},
        {IDOrg, &b.Organization}, {IDIDToken, &b.IDToken}, {IDSig, &b.SigFile}};
    // Only texts that differ are written. setText moves the cursor to the end and drops the undo
    // history, which would disturb a box the user is working in.
    for (const auto& [edit, value] : boxes)
        if (edit->text() != T(*value))
            edit->setText(T(*value));
    const bool was = loading_;
    loading_ = true;
    // The model's index decides. Should it have stayed on another identity than the one clicked,
    // the list is moved back to it, and the flag keeps that move from counting as a new selection.
    if (IDLV->currentRow() != model_.IdentityIndex())
        IDLV->setCurrentRow(model_.IdentityIndex());
    loading_ = was;
}

// Shows the model's current server: boxes, password state, identity, row and default mark.
// Handlers that change a server in the model call this afterwards instead of altering controls
// themselves.
void TConfigForm::ShowServer()
{
    const TServerBoxes& b = model_.ServerShown();
    const std::pair<QLineEdit*, const std::string*> boxes[] = {
        {SvServer, &b.Host},         {SvPortNo, &b.Port},
        {SvSMTP, &b.SMTPHost},       {SvUser, &b.UserName},
        {SvNewsRC, &b.NewsRC},       {SVName, &b.ID.Name},
        {SvEmail, &b.ID.Email},      {SvPubEmail, &b.ID.PublicEmail},
        {SvOrg, &b.ID.Organization}, {SvIDToken, &b.ID.IDToken},
        {SvSig, &b.ID.SigFile}};
    for (const auto& [edit, value] : boxes)
        if (edit->text() != T(*value))
            edit->setText(T(*value));
    // A password the model already has is not written into the box. Unless one was typed in this
    // dialog, the box is emptied, and the placeholder says "(unchanged)" if the server has one.
    if (!b.PasswordTyped) {
        SvPasswd->clear();
        passwordTyped_ = false;
    }
    SvPasswd->setPlaceholderText(
        model_.ServerHasPassword() && !b.PasswordTyped ? QStringLiteral("(unchanged)") : QString());
    // Matches the whole name, with upper and lower case distinct. A name not in the list gives -1,
    // which leaves the box without a choice.
    SvID->setCurrentIndex(SvID->findText(T(b.IDName), Qt::MatchFixedString | Qt::MatchCaseSensitive));
    const bool was = loading_;
    loading_ = true;
    if (SvLV->currentRow() != model_.ServerIndex())
        SvLV->setCurrentRow(model_.ServerIndex());
    // All the icons are set again, since a new default takes the mark from one row and gives it to
    // another.
    for (int i = 0; i < SvLV->count(); ++i)
        SvLV->item(i)->setIcon(i == model_.DialogDefaultProfile() ? DefaultServerIcon(this) : BlankIcon());
    loading_ = was;
}

// Repaints the samples and swatches from the model's values. The array index is the enumerator, so
// TConfigFont(i) names the font whose sample stands at i.
void TConfigForm::ShowLook()
{
    const TConfigValues& v = model_.Values;
    for (size_t i = 0; i < fontSamples_.size(); ++i) {
        const auto bg = BackgroundOf(TConfigFont(i));
        ApplyColor(*fontSamples_[i], bg ? v.Colors[size_t(*bg)] : clWindow);
        ApplyFont(*fontSamples_[i], v.Fonts[i]);
    }
    for (size_t i = 0; i < swatches_.size(); ++i)
        ApplyColor(*swatches_[i], v.Colors[i]);
}

// Derives the state of dependent controls from the ones they depend on: the header list is for
// "specified headers", the types box is idle while everything is saved, and the purge row appears
// for choices 2 and 3 only. It reads controls of three pages, so it may run only once all of them
// are built.
void TConfigForm::ApplyDependents()
{
    VisHdrs->setEnabled(rbShowSelHdrs->isChecked());
    edSaveTypes->setEnabled(!cbAutoSaveAttachments->isChecked());
    const int store = rgStore->checkedId();
    pnExpire->setVisible(store == 2 || store == 3);
}

// --- Editing

TIdentityBoxes TConfigForm::IdentityBoxesFromControls() const
{
    // The values are placed by position, in the order of the fields of TIdentityBoxes; a field
    // added or moved there has to be matched here.
    return {B(IDName->text()), B(IDEmail->text()),   B(IDPubEmail->text()),
            B(IDOrg->text()),  B(IDIDToken->text()), B(IDSig->text())};
}

// Collects the whole server page, not just the box that changed, so the model always gets a
// complete set of boxes.
TServerBoxes TConfigForm::ServerBoxesFromControls() const
{
    TServerBoxes b;
    b.Host = B(SvServer->text());
    b.Port = B(SvPortNo->text());
    b.SMTPHost = B(SvSMTP->text());
    b.UserName = B(SvUser->text());
    b.NewsRC = B(SvNewsRC->text());
    // The identity name is taken from the model and not from SvID, so that typing in another box
    // cannot change it, even when the stored name is missing from the list.
    b.IDName = model_.ServerShown().IDName;
    b.PasswordTyped = passwordTyped_;
    // The password is filled in only if the user typed one. The flag tells a box the user emptied,
    // which sends an empty password with PasswordTyped set, from a box never touched.
    if (passwordTyped_)
        b.Password = B(SvPasswd->text());
    b.ID = {B(SVName->text()), B(SvEmail->text()),   B(SvPubEmail->text()),
            B(SvOrg->text()),  B(SvIDToken->text()), B(SvSig->text())};
    return b;
}

void TConfigForm::IdentityTyped()
{
    if (!loading_)
        model_.EditIdentity(IdentityBoxesFromControls());
}

void TConfigForm::ServerTyped()
{
    if (!loading_)
        model_.EditServer(ServerBoxesFromControls());
}

// The flag is set before ServerTyped runs, because ServerBoxesFromControls looks at it to decide
// whether the password goes along.
void TConfigForm::PasswordTyped()
{
    passwordTyped_ = true;
    ServerTyped();
}

// Gives the model a chance to act on the page being left before the new one is used. Qt reports
// only the new index, which is why the old one is kept in lastTab_. A true answer from the model
// means that the page has to be shown again.
void TConfigForm::TabChanged(int index)
{
    if (loading_)
        return;
    if (lastTab_ == tabIdentities && model_.LeaveIdentitiesTab())
        ShowIdentity();
    if (lastTab_ == tabServers && model_.LeaveServersTab())
        ShowServer();
    lastTab_ = index;
    // The server page is also shown afresh on entry, so that changes made in the model from
    // another page are seen.
    if (index == tabServers)
        ShowServer();
    if (index == tabDisplay)
        ApplyDependents();
}

bool TConfigForm::eventFilter(QObject* watched, QEvent* event)
{
    // The press is looked at before the list handles it and is then passed on, so a click on the
    // image marks the default server and the list still gets its usual click.
    if (watched == SvLV->viewport() && event->type() == QEvent::MouseButtonPress)
        ServerListPressed(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QDialog::eventFilter(watched, event);
}

void TConfigForm::ServerListPressed(QPoint pos)
{
    // pos is in the viewport's coordinates, the same that itemAt and visualItemRect use. A press
    // below the last row finds no item.
    QListWidgetItem* item = SvLV->itemAt(pos);
    if (!item)
        return;
    // Only a hit on the image makes the row the default; the label just focuses it.
    const QRect row = SvLV->visualItemRect(item);
    // The image area is the icon's width plus 4 pixels over the full height of the row. With icons
    // 16 wide and a row starting at 0, presses at x from 0 to 19 count and one at 20 does not.
    const QRect image(row.left(), row.top(), SvLV->iconSize().width() + 4, row.height());
    if (!image.contains(pos))
        return;
    model_.MakeDefaultServer(SvLV->row(item));
    ShowServer();
}

// Offers the model's present font as the start and restricts the choice to fixed-pitch fonts where
// IsFixedPitchFont asks for it. Cancelling changes nothing; otherwise the samples are redrawn from
// the model.
void TConfigForm::ChangeFont(TConfigFont font)
{
    if (auto f = pickers_->PickFont(this, model_.Values.Fonts[size_t(font)], IsFixedPitchFont(font))) {
        model_.FontChanged(font, *f);
        ShowLook();
    }
}

void TConfigForm::ChangeColor(TConfigColor color)
{
    if (auto c = pickers_->PickColor(this, model_.Values.Colors[size_t(color)])) {
        model_.ColorChanged(color, *c);
        ShowLook();
    }
}

// Puts a chosen file into box. server and identity say which record the box belongs to; with both
// false the text waits in the control until StoreControls reads it.
void TConfigForm::SelectFile(QLineEdit* box, const std::string& filter, bool server, bool identity)
{
    auto path = pickers_->PickFile(this, filter, B(box->text().trimmed()));
    if (!path)
        return;
    box->setText(T(*path));
    // setText does not send textEdited, so the usual handlers stay silent and the model has to be
    // told here, or the chosen file would never reach it.
    if (server)
        model_.EditServer(ServerBoxesFromControls());
    if (identity)
        model_.EditIdentity(IdentityBoxesFromControls());
}

void TConfigForm::SelectDir(QLineEdit* box)
{
    // path() cuts off whatever follows the last slash. "/home/u/news/" starts the picker in
    // "/home/u/news", while "/home/u/news" without the slash starts it one level higher, in
    // "/home/u".
    const QString start = QFileInfo(box->text().trimmed()).path();
    if (auto dir = pickers_->PickDir(this, B(start)))
        box->setText(T(*dir));
}

// Registers the running program's own path after a question; any answer but Yes, closing the box
// included, leaves things as they are. This takes effect at once and is not undone by cancelling
// the dialog.
void TConfigForm::RegisterClick()
{
    if (Boxes().MessageDlg(
            "Make Dovra your default newsreader?\r\nNote: there's no way to undo this except\r\n"
            "by making another program the default.",
            TMsgDlgType::Confirmation, mbYesNoCancel) != mrYes)
        return;
    // The answer is the text of the problem, and an empty one means that it worked.
    const std::string problem = RegisterNewsHandler(B(QCoreApplication::applicationFilePath()), *runner_);
    if (!problem.empty())
        return ShowError("Dovra could not be made the default newsreader: " + problem);
    Boxes().MessageDlg("Done!", TMsgDlgType::Information, mbOK);
}

// --- Closing

void TConfigForm::StoreControls()
{
    // Copies the plain options from the controls to the model's values. Identities, servers, fonts
    // and colours are missing here because the model already got them while they were edited. It
    // runs before Validate, so the model checks what is on the screen.
    TConfigValues& v = model_.Values;
    v.ShowToolTip = cbShowToolTip->isChecked();
    v.ShowPopUp = cbShowPopUp->isChecked();
    v.DrawGrids = cbDrawGrids->isChecked();
    v.SortItem = coSortOn->currentIndex();
    v.Ascending = rbAsc->isChecked();
    v.MultiPartThreading = cbMultiPartThread->isChecked();
    v.ExpandAllThreads = cbExpandThreads->isChecked();
    v.NewSubjectNewThread = cbNSNT->isChecked();
    v.Split = cbSplit->isChecked();
    v.VerticalSplit = rbVert->isChecked();
    v.ShowAllHeaders = rbShowAllHdrs->isChecked();
    v.VisibleHeaders = MemoLines(VisHdrs);
    v.NoHeadersInSplitScreen = cbSuppress->isChecked();
    v.AttachDir = B(miAttachDir->text());
    v.DecodeDir = B(MiDecodeDir->text());
    v.SaveDir = B(edSaveDir->text());
    v.AutoSaveAttachments = cbAutoSaveAttachments->isChecked();
    v.SaveTypes = B(edSaveTypes->text());
    v.LaunchTypes = B(MiLaunch->text());
    v.GotReplySound = B(miGotReply->text());
    v.FileDoneSound = B(MiFileDone->text());
    v.StorageOpt = rgStore->checkedId();
    v.StorageExp = edExpire->value();
    v.WrapColumn = edWrapColumn->value();
    v.NewsAttrib = B(edNewsAttrib->text());
    v.MailAttrib = B(edMailAttrib->text());
    v.ForwAttrib = B(edForwAttrib->text());
    v.CutSize = edCutsize->value();
    v.ShowFileCount = cbFC->isChecked();
    v.AutoRewrap = cbAutoRewrap->isChecked();
    v.CustomHeaders = MemoLines(CustHdrs);
    v.KeepCopies = cbKeepCopies->isChecked();
    v.SMTPHost = B(MiSMTP->text());
    v.ScoreFileLoadOpt = rgScoreLoadOpt->checkedId();
    v.AutoGetMsgCounts = cbAutoGetMsgCounts->isChecked();
    v.HideEmptyGroups = cbHideEmptyGroups->isChecked();
    v.UpdateCountInterval = edUpdateCountInterval->value();
    v.MaxXPostKill = MiMaxXpost->value();
    v.OpenNextGroup = cbOpenNextGroup->isChecked();
    v.LoadReadArticles = cbLoadReadArticles->isChecked();
    v.QuoteRegex = B(MiQuoteRegex->text());
    v.IgnoreReWhenSorting = cbIgnoreReWhenSorting->isChecked();
    v.ExpandWhenTag = cbExpandWhenTag->isChecked();
    v.KeptScore = edKeptScore->value();
}

// Every way out of the dialog passes here. An accepted dialog is stored and validated first; any
// other result closes the model as cancelled, without reading the controls.
void TConfigForm::done(int result)
{
    if (result == QDialog::Accepted) {
        StoreControls();
        // Returning without QDialog::done keeps the dialog open for the user to correct. The
        // custom headers are shown again as the model has them after its check, under the flag so
        // that the refill is not reported through ComposeChanged.
        if (!model_.Validate()) {
            loading_ = true;
            SetMemoLines(CustHdrs, model_.Values.CustomHeaders);
            loading_ = false;
            return;
        }
        model_.Close(mrOk);
    } else {
        model_.Close(mrCancel);
    }
    // The form can be opened again, so a typed password must not stay in the box. clear() does not
    // call PasswordTyped, and the flag is therefore reset by hand.
    SvPasswd->clear();
    passwordTyped_ = false;
    QDialog::done(result);
}
