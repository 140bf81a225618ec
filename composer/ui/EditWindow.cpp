/*
 * Shows one message in tabbed header fields, a button bar and a plain-text box, while model_ holds
 * the state behind them. What the user types or clicks goes to model_ through signal handlers,
 * with text converted from QString to bytes. The way back is through StateChanged and
 * TextReplaced, which copy the model's state into the widgets. During that copying showing_ is
 * raised, so that handlers which also fire on programmatic changes don't send the values back. The
 * constructor builds the widgets, and Open then fills them from a request. Optional hooks can
 * stand in for the file dialog, the group picker and the closing of the window.
 */
#include "composer/ui/EditWindow.h"

#include "composer/ComposerText.h"
#include "controls/ColorFont.h"
#include "controls/MyCheckBox.h"
#include "controls/MyComboBox.h"
#include "controls/MyRichEdit.h"
#include "frame/Profiles.h"
#include "model/Bag.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "net/Codec.h"
#include "platform/MessageBoxes.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The model counts text in bytes, Qt in UTF-16 units. An offset therefore can't be passed across
// as it is: Open and Reformat convert the text in front of it and take the length of that.
QString Q(std::string_view s) { return BytesToText(s); }
QString S(const char* s) { return QString::fromUtf8(s); }

// With QLabel's automatic format, a text that looks like markup would be drawn as rich text. The
// labels also show texts from the model, so the format is fixed to plain.
QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

TMyCheckBox* Toggle(const char* caption, QWidget* parent, bool button)
{
    auto* t = new TMyCheckBox(QString::fromUtf8(caption), parent);
    t->SetLikeButton(button);
    return t;
}

// The order matters: the constructor connects handlers to actions_ by index, 0 for send, 1 for
// queue, 2 for ROT13 and 3 for full screen.
const TActionDef kEditActions[] = {
    {"acSend", "Send Now !", TShortCut(scCtrl | 'E')},
    {"acQueue", "Save (send later)", TShortCut(scCtrl | 'L')},
    {"acROT13", "ROT13", TShortCut(scCtrl | '3')},
    {"acFullScreen", "Full screen edit", TShortCut(0x7B)},
};

// A zero or negative setting falls back to 76. The constructor uses the result twice, for the wrap
// column of the text box and for the minimum width of the window.
int WrapWidth() { return Settings.WrapColumn > 0 ? Settings.WrapColumn : 76; }

} // namespace

TEditWindow::TEditWindow(IPosterHost& posterHost, QWidget* parent) : QWidget(parent), model_(*this, posterHost)
{
    setAcceptDrops(true);
    registry_ = std::make_unique<TActionRegistry>(kEditActions);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    top_ = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top_);
    topLayout->setContentsMargins(0, 0, 0, 0);
    pager_ = new QTabWidget(top_);
    pager_->setTabPosition(QTabWidget::South);
    topLayout->addWidget(pager_);
    root->addWidget(top_);
    BuildStandardTab();
    BuildCustomTab();
    auto* manual = AddTab("&3. Manual headers");
    auto* ml = new QVBoxLayout(manual);
    ml->addWidget(PlainLabel(S("Enter additional headers here >>"), manual));
    moreHeaders_ = new QPlainTextEdit(manual);
    moreHeaders_->setLineWrapMode(QPlainTextEdit::NoWrap);
    ml->addWidget(moreHeaders_);
    // This signal also fires when ShowFields fills the box from the model, hence the test of
    // showing_.
    connect(moreHeaders_, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_)
            model_.SetMoreHeaders(TextToBytes(moreHeaders_->toPlainText()));
    });
    BuildAttachmentsTab();

    // Middle panel: the server and the ways out.
    auto* middle = new QHBoxLayout;
    middle->addWidget(PlainLabel(S("Post to"), this));
    coProfs_ = new QComboBox(this);
    middle->addWidget(coProfs_, 1);
    bSend_ = new QPushButton(S("Send Now !"), this);
    bSend_->setToolTip(S("(Ctrl+E)"));
    bQueue_ = new QPushButton(S("Save (send later)"), this);
    bQueue_->setToolTip(S("(Ctrl+L)"));
    bStop_ = new QPushButton(S("Stop"), this);
    bFS_ = new QPushButton(S("<<"), this);
    bFS_->setToolTip(S("Full screen edit (F12)"));
    for (QPushButton* b : {bSend_, bQueue_, bStop_, bFS_})
        middle->addWidget(b);
    root->addLayout(middle);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so ShowFields
    // can set the index without selecting the profile again.
    connect(coProfs_, &QComboBox::activated, this, [this](int i) { model_.SelectProfile(i); });
    connect(bSend_, &QPushButton::clicked, this, [this] { model_.bSendClick(); });
    connect(bQueue_, &QPushButton::clicked, this, [this] { model_.bQueueClick(); });
    connect(bStop_, &QPushButton::clicked, this, [this] { model_.bStopClick(); });
    // Hiding the tabs leaves their height to the text box. The focus moves there as well, since
    // the field that had it may just have been hidden.
    connect(bFS_, &QPushButton::clicked, this, [this] {
        top_->setVisible(!top_->isVisible());
        bFS_->setText(top_->isVisible() ? S("<<") : S(">>"));
        if (!top_->isVisible())
            memo_->setFocus();
    });

    // Base panel: rulers, toggles, the message box.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto* rulers = new QVBoxLayout;
    rulers->setSpacing(0);
    const int memo_frame_margin = 6; // the message box's frame and margin
    // Two rows of column numbers for 80 columns. Column 7 gives a blank above 7, column 45 a dot
    // above 5 and column 50 a 5 above 0; the dots start after column 40, which itself shows a 4.
    std::string tens, ones;
    for (int c = 1; c <= 80; ++c) {
        ones += char('0' + c % 10);
        tens += c % 10 == 0 ? char('0' + (c / 10) % 10) : (c >= 40 ? '.' : ' ');
    }
    int ruler = 0;
    for (const std::string& r : {tens, ones}) {
        auto* l = PlainLabel(Q(r), this);
        rulers_[ruler++] = l;
        l->setFont(fixed);
        l->setContentsMargins(memo_frame_margin, 0, 0, 0);
        rulers->addWidget(l);
    }
    auto* base = new QHBoxLayout;
    base->addStretch(1);
    cbKeepCopy_ = Toggle("Keep copy", this, true);
    cbKeepCopy_->setToolTip(S("Keep copy in Sent folder"));
    bWrap_ = Toggle("Wrap", this, true);
    bWrap_->setToolTip(S("Toggle line wrap"));
    bROT13_ = new QPushButton(S("ROT13"), this);
    bROT13_->setToolTip(S("(Ctrl+3)"));
    bPretty_ = new QPushButton(S("Reformat"), this);
    bPretty_->setToolTip(S("Fix broken wrapped quoted text"));
    bUndo_ = new QPushButton(S("Undo"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{cbKeepCopy_, bWrap_, bROT13_, bPretty_, bUndo_})
        base->addWidget(w);
    root->addLayout(base);
    root->addLayout(rulers);
    cbKeepCopy_->OnClick = [this](TMyCheckBox& b) { model_.SetToggle(TEditToggle::KeepCopy, b.Checked()); };
    bWrap_->OnClick = [this](TMyCheckBox& b) { model_.SetToggle(TEditToggle::Wrap, b.Checked()); };
    connect(bROT13_, &QPushButton::clicked, this, [this] { Rot13Click(); });
    connect(bPretty_, &QPushButton::clicked, this, [this] { Reformat(false); });
    connect(bUndo_, &QPushButton::clicked, this, [this] {
        memo_->undo();
        memo_->setFocus();
    });

    memo_ = new TMyRichEdit(this);
    memo_->setAcceptRichText(false);
    memo_->setFont(fixed);
    // This wrapping is for the screen alone: toPlainText returns no line break for it, so the
    // model receives the lines as typed.
    memo_->setLineWrapMode(QTextEdit::FixedColumnWidth);
    memo_->setLineWrapColumnOrWidth(WrapWidth());
    // A word longer than the wrap column, such as a long link, is broken inside instead of running
    // past the edge.
    memo_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Both filters are needed. Keys and focus changes arrive at the text box itself, but drags and
    // drops arrive at its viewport.
    memo_->installEventFilter(this);
    memo_->viewport()->installEventFilter(this);
    memo_->viewport()->setAcceptDrops(true);
    root->addWidget(memo_, 1);
    connect(memo_, &QTextEdit::textChanged, this, [this] {
        // Text put in by Open or TextReplaced came from the model, so it must not return to it as
        // an edit.
        if (showing_)
            return;
        model_.MemoChange(TextToBytes(memo_->toPlainText()));
        bUndo_->setEnabled(memo_->document()->isUndoAvailable());
    });
    connect(memo_, &QTextEdit::cursorPositionChanged, this, [this] { CaretMoved(); });
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MemoPopup(memo_->viewport()->mapToGlobal(at)); });

    status_ = new QStatusBar(this);
    // The minimum widths are half of these, 200, 40 and 50 pixels. The first panel has the stretch
    // factor and takes the spare room.
    const int widths[3] = {400, 80, 100};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = PlainLabel({}, status_);
        panels_[i]->setMinimumWidth(widths[i] / 2);
        status_->addWidget(panels_[i], i == 0 ? 1 : 0);
    }
    root->addWidget(status_);
    // Has to come after the rulers, the text box and the status panels exist, because it sets
    // fonts on them.
    ApplyFonts();

    for (size_t i = 0; i < registry_->Count(); ++i) {
        auto* a = new QAction(Q(registry_->Def(i).Caption), this);
        a->setObjectName(QString::fromLatin1(registry_->Def(i).Name));
        a->setShortcut(QKeySequence(ShortCutToQtKey(registry_->ShortCut(i))));
        // The shortcuts work while the focus is in this window or one of its children, so two open
        // editors don't compete for the same keys.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        actions_.push_back(a);
    }
    // Keeps the QAction in step when a shortcut is reassigned while the window is open. The index
    // is the same in the registry and in actions_, as the loop above adds one action for each
    // entry.
    registry_->OnShortCutChanged = [this](size_t i) {
        actions_[i]->setShortcut(QKeySequence(ShortCutToQtKey(registry_->ShortCut(i))));
    };
    // The shortcut calls the model directly and not through the button, so it has to check for
    // itself that the button is enabled. The same goes for queueing below.
    connect(actions_[0], &QAction::triggered, this, [this] {
        if (bSend_->isEnabled())
            model_.bSendClick();
    });
    connect(actions_[1], &QAction::triggered, this, [this] {
        if (bQueue_->isEnabled())
            model_.bQueueClick();
    });
    connect(actions_[2], &QAction::triggered, this, [this] { Rot13Click(); });
    connect(actions_[3], &QAction::triggered, bFS_, &QPushButton::click);

    // The window is about WrapColumn + 1 characters wide.
    QFontMetrics fm(fixed);
    const int sb = 20;
    setMinimumWidth(fm.horizontalAdvance(QString(WrapWidth() + 1, QLatin1Char('0'))) + sb + 24);
}

TEditWindow::~TEditWindow()
{
    // Called from the destructor's body, while the members and child widgets still exist. The
    // model was given this window at construction and may still need it.
    model_.FormClose();
}

// Tabs get their index from the order of these calls; FilesDropped relies on the attachments page
// being the fourth, at index 3.
QWidget* TEditWindow::AddTab(const char* caption)
{
    auto* page = new QWidget(pager_);
    pager_->addTab(page, QString::fromUtf8(caption));
    return page;
}

void TEditWindow::BuildStandardTab()
{
    QWidget* page = AddTab("&1. Standard");
    auto* g = new QGridLayout(page);
    coIDs_ = new QComboBox(page);
    // The position in this list is what SelectIdentity receives and what IdentityIndex sets, so
    // the entries must stay in the order of IDList.
    for (const auto& [name, id] : IDList)
        coIDs_->addItem(Q(name));
    edName_ = new QLineEdit(page);
    edPubEMail_ = new QLineEdit(page);
    edEMail_ = new QLineEdit(page);
    edOrg_ = new QLineEdit(page);
    // The row counter goes up with the last item placed in a row, so a new field needs its row++
    // there and nowhere else.
    int row = 0;
    g->addWidget(PlainLabel(S("Identity"), page), row, 0);
    g->addWidget(coIDs_, row, 1);
    g->addWidget(PlainLabel(S("Name"), page), row, 2);
    g->addWidget(edName_, row++, 3);
    g->addWidget(PlainLabel(S("Public email"), page), row, 0);
    g->addWidget(edPubEMail_, row, 1);
    g->addWidget(PlainLabel(S("Private email"), page), row, 2);
    g->addWidget(edEMail_, row++, 3);
    g->addWidget(PlainLabel(S("Organization"), page), row, 0);
    g->addWidget(edOrg_, row++, 1, 1, 3);

    bGroups_ = Toggle("Newsgroups", page, true);
    edGroups_ = new QLineEdit(page);
    auto* bEdGrps = new QPushButton(S("..."), page);
    bEdGrps->setToolTip(S("Edit list of groups to post to"));
    g->addWidget(bGroups_, row, 0);
    auto* gl = new QHBoxLayout;
    gl->addWidget(edGroups_, 1);
    gl->addWidget(bEdGrps);
    g->addLayout(gl, row++, 1, 1, 3);
    edFollowUp_ = new QLineEdit(page);
    auto* bEdFollowup = new QPushButton(S("..."), page);
    bEdFollowup->setToolTip(S("Set Followup-To"));
    g->addWidget(PlainLabel(S("FollowUp-To"), page), row, 0);
    auto* fl = new QHBoxLayout;
    fl->addWidget(edFollowUp_, 1);
    fl->addWidget(bEdFollowup);
    g->addLayout(fl, row++, 1, 1, 3);
    edSubject_ = new QLineEdit(page);
    g->addWidget(PlainLabel(S("Subject"), page), row, 0);
    g->addWidget(edSubject_, row++, 1, 1, 3);
    cbNewThread_ = Toggle("Start new thread", page, false);
    cbNewThread_->setToolTip(S("(Remove References: header)"));
    cbXNA_ = Toggle("X-No-Archive", page, false);
    auto* tl = new QHBoxLayout;
    tl->addWidget(cbNewThread_);
    tl->addWidget(cbXNA_);
    tl->addStretch(1);
    g->addLayout(tl, row++, 1, 1, 3);
    bMailTo_ = Toggle("To", page, true);
    edMailTo_ = new TMyComboBox(page, "Software\\Dovra\\coMailTo", 30);
    edMailTo_->Loaded();
    auto* bAdd = new QPushButton(S("+"), page);
    bAdd->setToolTip(S("Add email to drop down list"));
    g->addWidget(bMailTo_, row, 0);
    auto* ml = new QHBoxLayout;
    ml->addWidget(edMailTo_, 1);
    ml->addWidget(bAdd);
    g->addLayout(ml, row++, 1, 1, 3);

    // The textEdited signal fires for user edits and not for setText, so these fields need no test
    // of showing_ when ShowFields fills them.
    auto field = [this](QLineEdit* e, TEditField f) {
        connect(e, &QLineEdit::textEdited, this, [this, f](const QString& t) { model_.SetField(f, TextToBytes(t)); });
    };
    field(edName_, TEditField::Name);
    field(edPubEMail_, TEditField::PubEMail);
    field(edEMail_, TEditField::EMail);
    field(edOrg_, TEditField::Org);
    field(edGroups_, TEditField::Groups);
    field(edFollowUp_, TEditField::FollowUp);
    field(edSubject_, TEditField::Subject);
    // A combo box has no such signal: editTextChanged fires for setEditText too, and showing_ has
    // to tell the two apart.
    connect(edMailTo_, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!showing_)
            model_.SetField(TEditField::To, TextToBytes(t));
    });
    connect(coIDs_, &QComboBox::activated, this, [this](int i) { model_.SelectIdentity(i); });
    bGroups_->OnClick = [this](TMyCheckBox& b) { model_.SetToggle(TEditToggle::Groups, b.Checked()); };
    bMailTo_->OnClick = [this](TMyCheckBox& b) { model_.SetToggle(TEditToggle::MailTo, b.Checked()); };
    cbNewThread_->OnClick = [this](TMyCheckBox& b) { model_.SetToggle(TEditToggle::NewThread, b.Checked()); };
    cbXNA_->OnClick = [this](TMyCheckBox& b) { model_.SetToggle(TEditToggle::XNA, b.Checked()); };
    connect(bEdGrps, &QPushButton::clicked, this, [this] { model_.bEdFollowupClick(true); });
    connect(bEdFollowup, &QPushButton::clicked, this, [this] { model_.bEdFollowupClick(false); });
    connect(bAdd, &QPushButton::clicked, this, [this] {
        // An empty address is not added to the drop-down list, and the beep tells the user that
        // one was.
        if (!edMailTo_->currentText().isEmpty()) {
            edMailTo_->AddToHistory();
            Boxes().Beep(TBeep::Default);
        }
    });
    // eventFilter watches these two for focus, so that ROT13 knows which field was used last.
    for (QWidget* w : std::initializer_list<QWidget*>{edPubEMail_, edMailTo_})
        w->installEventFilter(this);
}

void TEditWindow::BuildCustomTab()
{
    QWidget* page = AddTab("&2. Custom");
    auto* l = new QVBoxLayout(page);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    customRows_ = new QVBoxLayout(inner);
    // The stretch stays last and pushes the rows to the top. ShowFields inserts its rows in front
    // of it.
    customRows_->addStretch(1);
    scroll->setWidget(inner);
    scroll->verticalScrollBar();
    l->addWidget(scroll);
}

void TEditWindow::BuildAttachmentsTab()
{
    QWidget* page = AddTab("&4. Attachments");
    auto* g = new QGridLayout(page);
    atts_ = new QListWidget(page);
    g->addWidget(atts_, 0, 0, 4, 1);
    auto* bAAdd = new QPushButton(S("Add ..."), page);
    bARemove_ = new QPushButton(S("Remove"), page);
    bAClear_ = new QPushButton(S("Clear"), page);
    bUp_ = new QPushButton(S("Up"), page);
    bDown_ = new QPushButton(S("Down"), page);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {bAAdd, bARemove_, bAClear_, bUp_, bDown_})
        buttons->addWidget(b);
    lbCount_ = PlainLabel({}, page);
    buttons->addWidget(lbCount_);
    buttons->addStretch(1);
    g->addLayout(buttons, 0, 1, 4, 1);
    auto* box = new QGroupBox(S("Post attachments..."), page);
    auto* bl = new QVBoxLayout(box);
    const char* items[4] = {"together under one subject", "separately", "separately; Text in 0-part of 1st file",
                            "separately; Text in 0-part of each file"};
    // The button ids 0 to 3 are the values of the model's AttachOption, and ShowAttachments uses
    // the same number as an index into options_.
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < 4; ++i) {
        options_[i] = new QRadioButton(S(items[i]), box);
        group->addButton(options_[i], i);
        bl->addWidget(options_[i]);
    }
    g->addWidget(box, 0, 2);
    cbMIME_ = Toggle("Use MIME", page, false);
    cbShowFileCount_ = Toggle("Show file count in subject", page, false);
    g->addWidget(cbMIME_, 1, 2);
    g->addWidget(cbShowFileCount_, 2, 2);
    auto* cut = new QHBoxLayout;
    cut->addWidget(PlainLabel(S("Cut size"), page));
    edCutsize_ = new QSpinBox(page);
    edCutsize_->setRange(100, 15000);
    cut->addWidget(edCutsize_);
    cut->addWidget(PlainLabel(S("lines"), page));
    g->addLayout(cut, 3, 2);

    connect(group, &QButtonGroup::idClicked, this, [this](int id) { model_.SetAttachOption(id); });
    cbMIME_->OnClick = [this](TMyCheckBox& b) { model_.SetToggle(TEditToggle::Mime, b.Checked()); };
    cbShowFileCount_->OnClick = [this](TMyCheckBox& b) { model_.SetToggle(TEditToggle::ShowFileCount, b.Checked()); };
    // Waits until the user leaves the box or presses Enter. With valueChanged, typing 5000 could
    // report values on the way, and the setValue in ShowAttachments would be reported as well.
    connect(edCutsize_, &QSpinBox::editingFinished, this, [this] { model_.SetCutSize(edCutsize_->value()); });
    connect(bAAdd, &QPushButton::clicked, this, [this] {
        std::vector<std::string> files;
        // When the hook is set it replaces the file dialog, and false from it means that nothing
        // is added. A cancelled dialog gives an empty list instead, so the loop below adds
        // nothing.
        if (OnChooseFiles) {
            if (!OnChooseFiles(files))
                return;
        } else {
            for (const QString& f : QFileDialog::getOpenFileNames(this, S("Select attachment(s)"), {}, S("All files (*)")))
                files.push_back(TextToBytes(f));
        }
        for (const std::string& f : files)
            model_.AddAttachment(f);
        model_.UpdateAttachmentInfo();
    });
    connect(bARemove_, &QPushButton::clicked, this, [this] {
        int row = atts_->currentRow();
        if (row < 0)
            return;
        model_.RemoveAttachment(size_t(row));
        // The selection stays at the same row number, which is now the next file. After removing
        // the last of three, row 2 becomes min(2, 1) = 1; after removing the only one it becomes
        // -1, no selection.
        atts_->setCurrentRow(std::min(row, atts_->count() - 1));
    });
    connect(bAClear_, &QPushButton::clicked, this, [this] { model_.ClearAttachments(); });
    // The selection follows the moved file, so repeated clicks carry it further. At either end the
    // clamp holds it: row 0 moved up would be -1 and stays 0.
    auto move = [this](bool up) {
        int row = atts_->currentRow();
        if (row < 0)
            return;
        model_.MoveAttachment(size_t(row), up);
        atts_->setCurrentRow(std::clamp(up ? row - 1 : row + 1, 0, atts_->count() - 1));
    };
    connect(bUp_, &QPushButton::clicked, this, [move] { move(true); });
    connect(bDown_, &QPushButton::clicked, this, [move] { move(false); });
    // Which buttons are enabled depends on the selected row, so a change of selection alone has to
    // refresh them.
    connect(atts_, &QListWidget::currentRowChanged, this, [this] { ShowAttachments(); });
}

// Sets up the model first and then fills the text box in one go. While opening_ is set,
// TextReplaced leaves the box alone, so the initial text is put in just once.
void TEditWindow::Open(const TComposeRequest& request)
{
    opening_ = true;
    model_.Open(request);
    opening_ = false;
    showing_ = true;
    memo_->setPlainText(Q(model_.Text)); // the set-up is no step to undo
    showing_ = false;
    if (model_.FocusTo)
        edMailTo_->setFocus();
    else
        memo_->setFocus();
    // Caret is a byte offset into Text. Decoding the part before it and taking its length gives
    // the position in Qt's units: after one two-byte character and one letter, byte 3 becomes
    // position 2.
    QTextCursor c = memo_->textCursor();
    // The character count includes the closing paragraph mark, so one less is the last valid
    // position. A caret beyond it is moved back there.
    c.setPosition(std::min<int>(Q(std::string_view(model_.Text).substr(0, model_.Caret)).size(),
                                memo_->document()->characterCount() - 1));
    memo_->setTextCursor(c);
    memo_->ensureCursorVisible();
    // The textChanged handler, which normally updates this button, returned early while showing_
    // was set.
    bUndo_->setEnabled(false);
}

// The model calls this after changing Text itself. The new text goes in through a cursor and not
// with setPlainText, which would throw away the undo history.
void TEditWindow::TextReplaced()
{
    showing_ = true;
    const QString text = Q(model_.Text);
    if (opening_)
        return;
    // An unchanged text is left alone, which spares the user an undo step that does nothing.
    if (memo_->toPlainText() != text) {
        // One undoable step, as an edit of the user's.
        QTextCursor c(memo_->document());
        c.select(QTextCursor::Document);
        c.insertText(text);
    }
    showing_ = false;
}

// Copies the model's state into the widgets. It runs on each StateChanged, even in the middle of
// typing, so it must not disturb the field being edited.
void TEditWindow::ShowFields()
{
    showing_ = true;
    // setText moves the cursor to the end and drops the selection, so it is called just when the
    // text differs. Without the comparison, typing in the middle of a field would throw the cursor
    // to its end.
    auto set = [](QLineEdit* e, const std::string& v) {
        const QString q = Q(v);
        if (e->text() != q)
            e->setText(q);
    };
    set(edName_, model_.Name);
    set(edPubEMail_, model_.PubEMail);
    set(edEMail_, model_.EMail);
    set(edOrg_, model_.Org);
    set(edGroups_, model_.Groups);
    set(edFollowUp_, model_.FollowUp);
    set(edSubject_, model_.Subject);
    if (edMailTo_->currentText() != Q(model_.To))
        edMailTo_->setEditText(Q(model_.To));
    coIDs_->setCurrentIndex(model_.IdentityIndex);
    // The list is refilled when the number of profiles has changed. An entry without a profile
    // object is shown under its key in ProfileList.
    if (coProfs_->count() != int(ProfileList.size())) {
        coProfs_->clear();
        for (const auto& [alias, p] : ProfileList)
            coProfs_->addItem(Q(p ? p->Alias : alias));
    }
    coProfs_->setCurrentIndex(model_.ProfileIndex);
    bGroups_->SetChecked(model_.GroupsDown);
    bGroups_->setEnabled(model_.GroupsEnabled);
    bMailTo_->SetChecked(model_.MailToDown);
    // The address fields can be edited while their button is down, so these two lines follow the
    // toggles.
    edGroups_->setEnabled(model_.GroupsDown);
    edMailTo_->setEnabled(model_.MailToDown);
    cbNewThread_->SetChecked(model_.NewThread);
    cbNewThread_->setEnabled(model_.NewThreadEnabled);
    cbXNA_->SetChecked(model_.XNA);
    if (model_.XNAHighlight)
        cbXNA_->setStyleSheet(S("background: yellow; color: black"));
    cbKeepCopy_->SetChecked(model_.KeepCopy);
    bWrap_->SetChecked(model_.Wrap);
    memo_->setLineWrapMode(model_.Wrap ? QTextEdit::FixedColumnWidth : QTextEdit::NoWrap);
    bPretty_->setEnabled(model_.ReformatEnabled());
    const bool sending = model_.Busy();
    bSend_->setEnabled(model_.SendEnabled());
    bQueue_->setEnabled(model_.SendEnabled());
    bStop_->setEnabled(model_.StopEnabled());
    // The text can't be typed into while a send is running, but it can still be selected and
    // copied.
    memo_->setReadOnly(sending);

    // The custom rows, made once the model has them.
    while (customs_.size() < model_.CustomHeaders.size()) {
        const size_t i = customs_.size();
        const TCustomHeaderField& h = model_.CustomHeaders[i];
        auto* row = new QWidget;
        row->setFixedHeight(26);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(4, 1, 4, 1);
        auto* t = Toggle("", row, true);
        t->setText(Q(h.Name));
        t->setFixedWidth(139);
        auto* e = new QLineEdit(row);
        e->setReadOnly(h.ReadOnly);
        rl->addWidget(t);
        rl->addWidget(e, 1);
        customRows_->insertWidget(int(i), row);
        t->OnClick = [this, i](TMyCheckBox& b) { model_.CustomHeaderCheckClick(i, b.Checked()); };
        connect(e, &QLineEdit::textEdited, this, [this, i](const QString& v) { model_.SetCustomHeader(i, TextToBytes(v)); });
        customs_.emplace_back(t, e);
    }
    // Both sizes are tested because there can be more rows than headers; a surplus row keeps what
    // it showed.
    for (size_t i = 0; i < customs_.size() && i < model_.CustomHeaders.size(); ++i) {
        const TCustomHeaderField& h = model_.CustomHeaders[i];
        customs_[i].first->SetChecked(h.On);
        set(customs_[i].second, h.Value);
        customs_[i].second->setEnabled(h.On);
    }
    std::string more;
    for (const std::string& l : model_.MoreHeaders)
        more += (more.empty() ? "" : "\n") + l;
    // While the user is typing here the box is left alone, since setPlainText would send the
    // cursor back to the start. It is brought up to date by a later call, once the focus is
    // elsewhere.
    if (TextToBytes(moreHeaders_->toPlainText()) != more && !moreHeaders_->hasFocus())
        moreHeaders_->setPlainText(Q(more));
    showing_ = false;
    ShowAttachments();
    // The caret panel is missing here because CaretMoved fills it from the text box, not from the
    // model.
    panels_[epStatus]->setText(Q(model_.StatusText[epStatus]));
    panels_[epAttachments]->setText(Q(model_.StatusText[epAttachments]));
    setWindowTitle(Q(model_.Caption));
    if (OnCaption)
        OnCaption(model_.Caption);
}

// Brings the attachments page in line with the model. It is called by ShowFields and also when the
// selected row changes, so it must not set off a change of row itself.
void TEditWindow::ShowAttachments()
{
    // The list is rebuilt when the number, the names or the order of files differ. Otherwise it
    // stays as it is, with its selection and scroll position.
    if (atts_->count() != int(model_.Atts.size()) || [&] {
            for (int i = 0; i < atts_->count(); ++i)
                if (TextToBytes(atts_->item(i)->text()) != model_.Atts[size_t(i)].FileName)
                    return true;
            return false;
        }()) {
        const int row = atts_->currentRow();
        // Clearing and refilling would emit currentRowChanged, whose handler calls this method
        // again with the list half filled.
        QSignalBlocker block(atts_);
        atts_->clear();
        for (const auto& a : model_.Atts)
            atts_->addItem(Q(a.FileName));
        // Keeps the selected row number where it can: with row 3 selected and two files left, row
        // 1 is selected. A list without a selection stays at -1.
        atts_->setCurrentRow(std::min(row, atts_->count() - 1));
    }
    const int row = atts_->currentRow();
    bARemove_->setEnabled(row >= 0);
    // The first row can't go up and the last can't go down; with one file both buttons are
    // disabled.
    bUp_->setEnabled(row > 0);
    bDown_->setEnabled(row >= 0 && row + 1 < atts_->count());
    bAClear_->setEnabled(atts_->count() > 0);
    lbCount_->setText(Q(model_.AttachmentSummary()));
    // A value outside 0 to 3 shows the nearest choice, which keeps the index within options_.
    options_[std::clamp(model_.AttachOption, 0, 3)]->setChecked(true);
    cbMIME_->SetChecked(model_.UseMime);
    cbShowFileCount_->SetChecked(model_.ShowFileCount);
    edCutsize_->setValue(model_.CutSize);
}

// The model doesn't say what changed, so everything is compared and refreshed.
void TEditWindow::StateChanged() { ShowFields(); }

// Runs the picker in Followup-To mode and gives back its answer code, 1 for accepted and 2 for not
// in the built-in dialog. The result is filled in both cases; after a cancel it holds followupTo
// as passed in, since SetUp put it there.
int TEditWindow::PickFollowupTo(const std::string& groups, const std::string& followupTo, std::string& result)
{
    TGrpPickerModel picker;
    picker.SetUp(groups, followupTo, true);
    int answer = OnPickGroups ? OnPickGroups(picker, true) : RunGrpPicker(picker, true, this);
    result = picker.Result;
    return answer;
}

// The same list is both the offer and the choice, so the rows start out ticked and the user
// unticks the groups to leave out.
int TEditWindow::PickNewsgroups(const std::string& groups, std::string& result)
{
    TGrpPickerModel picker;
    picker.SetUp(groups, groups, false);
    int answer = OnPickGroups ? OnPickGroups(picker, false) : RunGrpPicker(picker, false, this);
    result = picker.Result;
    return answer;
}

// Applies the stored display settings. A key that isn't there leaves the widget as the constructor
// set it up, and without a bag nothing changes.
void TEditWindow::ApplyFonts()
{
    if (!DisplayBag)
        return;
    if (DisplayBag->Exists("EditorFont")) {
        const QFont f = ToQFont(DisplayBag->ReadFont("EditorFont", {}));
        // The rulers need the same font as the text, or their columns no longer stand above the
        // characters they count.
        for (QLabel* r : rulers_)
            r->setFont(f);
        memo_->setFont(f);
    }
    if (DisplayBag->Exists("ViewerColor"))
        ApplyColor(*memo_, DisplayBag->ReadCardinal("ViewerColor", 0));
    if (DisplayBag->Exists("ViewerFont")) {
        // Just the colour is taken from this font; face and size come from EditorFont. Working on
        // a copy of the current palette keeps its other colours.
        QPalette pal = memo_->palette();
        pal.setColor(QPalette::Text, FontColor(DisplayBag->ReadFont("ViewerFont", {})));
        memo_->setPalette(pal);
    }
    if (DisplayBag->Exists("StatusFont")) {
        const QFont f = ToQFont(DisplayBag->ReadFont("StatusFont", {}));
        for (QLabel* p : panels_)
            p->setFont(f);
    }
}

void TEditWindow::EditIdentities()
{
    if (OnEditIdentities)
        OnEditIdentities();
}

void TEditWindow::PostClose()
{
    // After the caller (a poster event, a button) has returned.
    QTimer::singleShot(0, this, [this] {
        if (OnCloseRequest)
            OnCloseRequest();
        else
            close();
    });
}

bool TEditWindow::CloseQuery() { return model_.FormCloseQuery(); }

// Also called with an empty list when a drop held no local files. The attachments tab comes to the
// front even then.
void TEditWindow::FilesDropped(const std::vector<std::string>& files)
{
    activateWindow();
    for (const std::string& f : files)
        model_.AddAttachment(f);
    model_.UpdateAttachmentInfo();
    pager_->setCurrentIndex(3);
}

void TEditWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TEditWindow::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files;
    // Links to remote places are passed over, because an attachment is added by its file path.
    for (const QUrl& u : event->mimeData()->urls())
        if (u.isLocalFile())
            files.push_back(TextToBytes(u.toLocalFile()));
    event->acceptProposedAction();
    FilesDropped(files);
}

// Shows line and column counted from 1, so the start of the text is 1:1. A line here is a
// paragraph: text wrapped on the screen still counts as one, and its column runs on past the wrap.
void TEditWindow::CaretMoved()
{
    QTextCursor c = memo_->textCursor();
    panels_[epCaret]->setText(QString(S("%1:%2")).arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
}

// Hands the selection to the model as byte offsets, both 0 when nothing is selected. The join flag
// is passed through; it is true from the menu's join entry.
void TEditWindow::Reformat(bool join)
{
    QTextCursor c = memo_->textCursor();
    const QString all = memo_->toPlainText();
    size_t start = 0, end = 0;
    if (c.hasSelection()) {
        // Cursor positions count UTF-16 units and the model's text is bytes, so the text before
        // each end is converted and measured.
        start = TextToBytes(all.left(c.selectionStart())).size();
        end = TextToBytes(all.left(c.selectionEnd())).size();
    }
    model_.bPrettyClick(start, end, join);
    memo_->setFocus();
}

// Works on the field that last had the focus: the public address, the recipient or the message
// text. Applying ROT13 twice gives back the first text, so the same button also decodes.
void TEditWindow::Rot13Click()
{
    // Until one of the watched fields has had the focus, the message text is used.
    QWidget* target = rot13Target_ ? rot13Target_ : memo_;
    target->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(target)) {
        if (e->hasSelectedText())
            e->insert(Q(Rot13(TextToBytes(e->selectedText()))));
        else
            e->setText(Q(Rot13(TextToBytes(e->text()))));
        return;
    }
    if (target == edMailTo_) {
        edMailTo_->setEditText(Q(Rot13(TextToBytes(edMailTo_->currentText()))));
        return;
    }
    // The insertion below reaches the model as an ordinary edit. The flag is remembered so that a
    // message which was unmodified before still counts as unmodified afterwards.
    const bool modified = model_.Modified;
    QTextCursor c = memo_->textCursor();
    if (!c.hasSelection())
        c.select(QTextCursor::Document);
    // selectedText separates paragraphs with U+2029, not with a newline, so these are turned into
    // newlines before the conversion to bytes. The insertion replaces the selection in one undo
    // step.
    c.insertText(Q(Rot13(TextToBytes(c.selectedText().replace(QChar(0x2029), QLatin1Char('\n'))))));
    if (!modified)
        model_.ClearModified();
}

// Replaces the selection, or inserts at the caret, with the clipboard text after PrefixLines has
// applied the prefix, with two line breaks on either side.
void TEditWindow::PasteWithPrefix(const std::string& prefix)
{
    const QString clip = QGuiApplication::clipboard()->text();
    if (clip.isEmpty())
        return;
    std::string body = TextToBytes(clip);
    // Qt takes a carriage return and newline together as one break. Left in, they would make inner
    // longer than what was inserted, and the selection set below would reach too far.
    body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
    const QString inner = Q(PrefixLines(body, prefix));
    QTextCursor c = memo_->textCursor();
    // Read before the insertion, which moves the cursor. With at = 10 and five inserted
    // characters, the breaks take 10 and 11 and the selection runs from 12 to 17.
    const int at = std::min(c.selectionStart(), c.selectionEnd());
    c.insertText(QStringLiteral("\n\n") + inner + QStringLiteral("\n\n"));
    // The pasted text without its framing line breaks stays selected.
    c.setPosition(at + 2);
    c.setPosition(at + 2 + int(inner.size()), QTextCursor::KeepAnchor);
    memo_->setTextCursor(c);
}

// Builds the menu afresh for each click, so the entries are enabled according to the selection,
// clipboard and undo state of that moment. The menu lives on the stack, which works because exec
// returns after it has closed.
void TEditWindow::MemoPopup(const QPoint& at)
{
    QMenu menu(this);
    const bool selected = memo_->textCursor().hasSelection();
    const bool clip = !QGuiApplication::clipboard()->text().isEmpty();
    auto add = [&](const char* caption, bool enabled, std::function<void()> run) {
        QAction* a = menu.addAction(S(caption));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, std::move(run));
    };
    add("&Undo", memo_->document()->isUndoAvailable(), [this] { memo_->undo(); });
    menu.addSeparator();
    add("Cu&t", selected, [this] { memo_->cut(); });
    add("&Copy", selected, [this] { memo_->copy(); });
    add("&Paste", clip, [this] { memo_->paste(); });
    add("Paste as &Quoted", clip, [this] { PasteWithPrefix(">"); });
    // A negative setting counts as 0; converted to size_t it would ask for a huge string.
    add("Paste Indented", clip, [this] { PasteWithPrefix(std::string(size_t(std::max(Settings.PasteIndent, 0)), ' ')); });
    add("Paste Indented By...", clip, [this] {
        // The starting value is brought into the range the question allows, so a setting of 30 is
        // offered as 20. Cancelling pastes nothing.
        int32_t n = std::clamp(Settings.PasteIndent, 0, 20);
        if (InputInteger("Paste Indented By", "# of spaces to indent (0-20)", 0, 20, n))
            PasteWithPrefix(std::string(size_t(n), ' '));
    });
    add("&Delete", selected, [this] { memo_->textCursor().removeSelectedText(); });
    add("Select &All", !memo_->document()->isEmpty(), [this] { memo_->selectAll(); });
    menu.addSeparator();
    add("Re&wrap", model_.ReformatEnabled(), [this] { Reformat(false); });
    add("Rewrap and &Join Lines", true, [this] { Reformat(true); });
    add("&Insert Text File...", true, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          S("Text files (*.txt);;All files (*)"));
        if (name.isEmpty())
            return;
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QByteArray data = f.readAll();
        QTextCursor c = memo_->textCursor();
        // Without this the file's text would replace the selected text. It goes in at the caret
        // instead.
        c.clearSelection();
        std::string text(data.constData(), size_t(data.size()));
        // Files with carriage returns before their newlines come in with plain newlines, like
        // pasted text.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        c.insertText(Q(text));
    });
    menu.exec(at);
}

// Tab puts in four spaces whatever the column, so the text keeps its alignment where tab stops
// differ.
void TEditWindow::InsertTab()
{
    memo_->textCursor().insertText(S("    "));
}

// Catches the window's shortcuts at the ShortcutOverride stage, which comes before the key itself
// and passes from the focused child up to this window. Without it, a child or another part of the
// program using the same key could take it first.
bool TEditWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(k->keyCombination());
        for (QAction* a : actions_) {
            if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
                // Taken from the shortcut map; the action runs once the key
                // has been delivered.
                event->accept();
                QTimer::singleShot(0, a, &QAction::trigger);
                return true;
            }
        }
    }
    return QWidget::event(event);
}

// Watches the text box, its viewport and the two address fields. True means that the event has
// been dealt with and goes no further; the rest is passed on.
bool TEditWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == memo_ || watched == edPubEMail_ || watched == edMailTo_) {
            // Clicking the ROT13 button can take the focus away from the field, so the field is
            // remembered here when it gets the focus.
            rot13Target_ = static_cast<QWidget*>(watched);
            bROT13_->setEnabled(true);
        }
    } else if (event->type() == QEvent::KeyPress && watched == memo_) {
        auto* k = static_cast<QKeyEvent*>(event);
        // A plain Tab would put a tab character into the text. With a modifier the key is left to
        // the text box.
        if (k->key() == Qt::Key_Tab && k->modifiers() == Qt::NoModifier) {
            InsertTab();
            return true;
        }
    } else if ((event->type() == QEvent::DragEnter || event->type() == QEvent::Drop) &&
               watched == memo_->viewport()) {
        // A drag-enter event is also a drop event by inheritance, so one cast serves to look at
        // the data of both. Drags without URLs, such as plain text, go on to the text box.
        auto* d = static_cast<QDropEvent*>(event);
        if (d->mimeData()->hasUrls()) {
            if (event->type() == QEvent::DragEnter)
                dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            else
                dropEvent(d);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Escape gets here when the focused child has no use for it. It closes the window unless the model
// is busy; with Shift, the modified mark is dropped first.
void TEditWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !model_.Busy()) {
        if (event->modifiers() & Qt::ShiftModifier)
            model_.ClearModified();
        if (OnCloseRequest)
            OnCloseRequest();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Shows the picker's rows in a modal dialog and returns 1 when it was accepted and 2 otherwise,
// which includes closing it by its frame. Until a button accepts, the picker isn't touched, so a
// cancel leaves Result as SetUp made it.
int RunGrpPicker(TGrpPickerModel& picker, bool followupMode, QWidget* parent)
{
    QDialog d(parent);
    d.setWindowTitle(followupMode ? S("Set Followup-To") : S("Edit list of groups to post to"));
    auto* l = new QVBoxLayout(&d);
    if (followupMode)
        l->addWidget(PlainLabel(S("Please set a followup when posting to more than 3 groups."), &d));
    auto* lv = new QListWidget(&d);
    // One item for each row in the same order, as read below matches them by position.
    for (const auto& row : picker.Rows) {
        auto* item = new QListWidgetItem(Q(row.Group), lv);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(row.Checked ? Qt::Checked : Qt::Unchecked);
    }
    l->addWidget(lv);
    auto* buttons = new QHBoxLayout;
    auto* bOkay = new QPushButton(followupMode ? S("Set") : S("Okay"), &d);
    auto* bCancel = new QPushButton(followupMode ? S("Don't set") : S("Cancel"), &d);
    auto* bPoster = new QPushButton(S("Followup to poster"), &d);
    bPoster->setToolTip(S("Click here if you want followup to go to you by email"));
    auto* bClear = new QPushButton(S("Clear all"), &d);
    bClear->setToolTip(S("Do not set followup-to"));
    bPoster->setVisible(followupMode);
    bClear->setVisible(followupMode);
    bOkay->setDefault(true);
    for (QPushButton* b : {bOkay, bCancel, bPoster, bClear})
        buttons->addWidget(b);
    l->addLayout(buttons);
    auto read = [&] {
        for (int i = 0; i < lv->count(); ++i)
            picker.Rows[size_t(i)].Checked = lv->item(i)->checkState() == Qt::Checked;
    };
    // The ticks have to be read first, because Okay makes its result from the rows and not from
    // the list on the screen.
    QObject::connect(bOkay, &QPushButton::clicked, &d, [&] {
        read();
        picker.Okay();
        d.accept();
    });
    QObject::connect(bCancel, &QPushButton::clicked, &d, &QDialog::reject);
    // The ticks don't matter here: the answer is the word "poster", whatever is selected.
    QObject::connect(bPoster, &QPushButton::clicked, &d, [&] {
        picker.FollowupToPoster();
        d.accept();
    });
    // Unticks the items but leaves the dialog open. Pressing the first button afterwards reads no
    // ticks and gives an empty Result.
    QObject::connect(bClear, &QPushButton::clicked, &d, [&] {
        for (int i = 0; i < lv->count(); ++i)
            lv->item(i)->setCheckState(Qt::Unchecked);
    });
    return d.exec() == QDialog::Accepted ? 1 : 2;
}
