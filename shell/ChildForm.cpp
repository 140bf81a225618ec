/*
 * A child window either shows a plain label with actions of its own, or wraps content that brings
 * its widget, registry, actions and menus. Both kinds then share one path: the binder finds
 * actions by name, Activated loads the shortcuts from the bag of the window's kind, and
 * Deactivated clears them. Menus and the popup are made on first request. Closing goes through
 * QueryClose and CloseCheck, whose agreement is remembered, while Close skips the question.
 */
#include "shell/ChildForm.h"

#include "articles/ArticlesActions.h"
#include "model/Bag.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/TextCodec.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>

#include <span>

namespace {

constexpr TShortCut Ctrl(char c)
{
    return TShortCut(TShortCut(c) | scCtrl);
}

const TActionDef kGroupActions[] = {
    {"acgSubs", "&Subscribe", Ctrl('U')},       {"acgUnSubs", "&Unsubscribe", 0},
    {"acgPost", "&Post Article", Ctrl('P')},    {"acgCatchUp", "&Catch Up", Ctrl('M')},
    {"acgMsgCount", "Message &Count", Ctrl('N')}, {"acgAllMsgCount", "Count &All", 0},
};

const TActionDef kFolderActions[] = {
    {"acfNewArchive", "&New Archive...", 0}, {"acfRename", "&Rename", 0}, {"acfDelete", "&Delete", 0},
};

// A composer gets an empty span, so its registry has no actions.
std::span<const TActionDef> ActionsOf(TChildKind kind)
{
    switch (kind) {
    case TChildKind::Groups:
        return kGroupActions;
    case TChildKind::Articles:
        return ArticlesActionDefs();
    case TChildKind::Folders:
        return kFolderActions;
    case TChildKind::Composer:
        break;
    }
    return {};
}

const char* KindText(const TChildIdentity& c)
{
    switch (c.Kind) {
    case TChildKind::Groups:
        return "Groups window";
    case TChildKind::Folders:
        return "Folders window";
    case TChildKind::Articles:
        return c.IsFolder ? "Folder window" : "Articles window";
    case TChildKind::Composer:
        return "Composer";
    }
    return "";
}

} // namespace

// The initialisers build on one another: registry_ points at the registry that ownRegistry_ holds,
// and binder_ makes one QAction for each of its entries, owned by this form.
TChildForm::TChildForm(const TChildIdentity& identity, const TActionBinder& mainActions, QWidget* parent)
    : QWidget(parent), identity_(identity), main_(mainActions),
      ownRegistry_(std::make_unique<TActionRegistry>(ActionsOf(identity.Kind))), registry_(ownRegistry_.get()),
      binder_(std::make_unique<TActionBinder>(*registry_, this))
{
    setObjectName(QStringLiteral("ChildForm"));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setText(BytesToText(std::string(KindText(identity)) + "\n" + ChildCaption(identity)));
    layout->addWidget(label_);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    setPalette(p);

    // The bag learns the built-in keys now; the keys themselves are held
    // only while the window is active.
    if (TBag* bag = KeysBag())
        LoadActionShortCuts(*bag, *registry_);
    ClearActionShortCuts(*registry_);
}

// The argument is moved from first, so the registry and the actions are read from content_, not
// from content.
TChildForm::TChildForm(const TChildIdentity& identity, const TActionBinder& mainActions, TChildContent content,
                       QWidget* parent)
    : QWidget(parent), identity_(identity), main_(mainActions), content_(std::move(content)),
      registry_(content_.Registry), binder_(std::make_unique<TActionBinder>(*registry_, content_.Actions))
{
    setObjectName(QStringLiteral("ChildForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_.Widget->setParent(this);
    layout->addWidget(content_.Widget);
    menus_ = content_.Menus;
    // Keeps Menus() from calling MakeMenus, which would add the built-in menus to the content's
    // own.
    menusMade_ = true;
    if (TBag* bag = KeysBag())
        LoadActionShortCuts(*bag, *registry_);
    ClearActionShortCuts(*registry_);
}

TChildForm::~TChildForm()
{
    // Merged menus may sit in the frame's menu bar; they go with the form
    // (a window's own go with the window).
    if (!content_.Widget)
        for (QMenu* m : menus_)
            delete m;
}

// Only agreement is remembered: after a refusal the next call asks the content again, while after
// a yes its check does not run twice.
bool TChildForm::CloseCheck()
{
    if (closeChecked_ || !content_.QueryClose)
        return true;
    closeChecked_ = content_.QueryClose();
    return closeChecked_;
}

const std::vector<QMenu*>& TChildForm::Menus()
{
    if (!menusMade_)
        MakeMenus();
    return menus_;
}

void TChildForm::MakeMenus()
{
    // Set even for a composer, which has no menus, so an empty list is not taken for one still to
    // be made.
    menusMade_ = true;
    switch (identity_.Kind) {
    case TChildKind::Groups:
        AddMenu("&Group", {"acgSubs", "acgUnSubs", "-", "acgPost", "-", "acgCatchUp", "acgMsgCount",
                           "acgAllMsgCount"});
        break;
    case TChildKind::Articles:
        AddMenu("&Group", {"acaMarkAllRead", "acaMarkAllUnread"});
        AddMenu("&Article", {"acaFollowUp", "acaMail", "acaFollowUpMail", "-", "acaSaveAs", "acaSelectAll"});
        AddMenu("&View", {"acvExpandAll"});
        AddMenu("Fi&lter", {"acvFilter"});
        break;
    case TChildKind::Folders:
        AddMenu("&Organize", {"acfNewArchive", "acfRename", "acfDelete"});
        break;
    case TChildKind::Composer:
        break;
    }
}

// The content's own popup takes precedence and is asked for each time. Folders and composer
// windows without one get an empty menu, which contextMenuEvent does not show.
QMenu* TChildForm::Popup()
{
    if (content_.Popup)
        return content_.Popup();
    // Built from [Popups] once, when first shown.
    if (!popup_) {
        popup_ = new QMenu(this);
        if (identity_.Kind == TChildKind::Groups)
            BuildPopupMenu(Settings.GroupList, *binder_, main_, *popup_);
        else if (identity_.Kind == TChildKind::Articles)
            BuildPopupMenu(Settings.ArticleList, *binder_, main_, *popup_);
    }
    return popup_;
}

QMenu* TChildForm::AddMenu(const char* title, std::initializer_list<const char*> actions)
{
    // Made without a parent, which is why the destructor deletes these menus itself.
    auto* m = new QMenu(BytesToText(title));
    // The object name is the title without its mnemonic mark: "Fi&lter" gives "Filter".
    m->setObjectName(BytesToText(title).remove(QLatin1Char('&')));
    for (const char* name : actions) {
        if (std::string_view(name) == "-")
            m->addSeparator();
        else if (QAction* a = binder_->Find(name))
            m->addAction(a);
    }
    menus_.push_back(m);
    return m;
}

// Null means there are no keys to load, either because the window is a composer or because the bag
// itself is not set; callers test for it.
TBag* TChildForm::KeysBag() const
{
    switch (identity_.Kind) {
    case TChildKind::Groups:
        return GroupKeysBag;
    case TChildKind::Articles:
        return ArticleKeysBag;
    case TChildKind::Folders:
        return FolderKeysBag;
    case TChildKind::Composer:
        break;
    }
    return nullptr;
}

// The main window's shortcuts are loaded again as well, although Deactivated clears only this
// form's.
void TChildForm::Activated()
{
    if (TBag* bag = KeysBag())
        LoadActionShortCuts(*bag, *registry_);
    if (MainKeysBag)
        LoadActionShortCuts(*MainKeysBag, main_.Registry());
}

void TChildForm::Deactivated()
{
    ClearActionShortCuts(*registry_);
}

// The count goes up in every window, but only the plain form has a label to show it; after the
// second message its last line reads "2 new".
void TChildForm::MessageAppended(const TArticle&)
{
    ++appended_;
    if (!label_)
        return;
    label_->setText(BytesToText(std::string(KindText(identity_)) + "\n" + ChildCaption(identity_) + "\n" +
                                std::to_string(appended_) + " new"));
}

std::string TChildForm::Caption() const
{
    return ChildCaption(identity_);
}

// RefuseClose overrules everything. For kinds other than Articles the answer is yes without
// running the content's check, so a caller that needs it has to call CloseCheck.
bool TChildForm::QueryClose()
{
    if (RefuseClose)
        return false;
    // An articles window commits its read state in its own close check.
    return identity_.Kind != TChildKind::Articles || CloseCheck();
}

bool TChildForm::SaveNewsrc()
{
    if (FailNewsrc)
        return false;
    // Content without a save function has nothing to write and counts as saved.
    return content_.SaveNewsrc ? content_.SaveNewsrc() : true;
}

void TChildForm::Close()
{
    // The exit has run its own checks.
    closeChecked_ = true;
    // Within an MDI area the parent is the subwindow around the form, and that is what has to
    // close. With another parent or none the cast gives null and the form closes itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TChildForm::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* m = Popup(); !m->isEmpty())
        m->popup(event->globalPos());
}
