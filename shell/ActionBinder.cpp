/*
 * Ties registry entries to QActions by position: entry i belongs to actions_[i], and lookups by
 * name, shortcut changes and popup menus all go through that index.
 */
#include "shell/ActionBinder.h"

#include "platform/TextCodec.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

TActionBinder::TActionBinder(TActionRegistry& registry, QWidget* owner) : registry_(registry)
{
    for (size_t i = 0; i < registry.Count(); ++i) {
        const TActionDef& d = registry.Def(i);
        auto* a = new QAction(BytesToText(d.Caption), owner);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setCheckable(d.Checkable);
        a->setShortcut(QKeySequence(ShortCutToQtKey(registry.ShortCut(i))));
        owner->addAction(a);
        actions_.push_back(a);
    }
    // The handler holds this, so the registry may call it only while the binder lives.
    registry_.OnShortCutChanged = [this](size_t i) {
        actions_[i]->setShortcut(QKeySequence(ShortCutToQtKey(registry_.ShortCut(i))));
    };
}

// Sets no handler, so whatever OnShortCutChanged already holds stays in force.
TActionBinder::TActionBinder(TActionRegistry& registry, std::vector<QAction*> actions)
    : registry_(registry), actions_(std::move(actions))
{
}

QAction* TActionBinder::Find(std::string_view name) const
{
    const int32_t i = registry_.Find(name);
    return i < 0 ? nullptr : actions_[size_t(i)];
}

void TActionBinder::Bind(std::string_view name, std::function<void()> command)
{
    // An unknown name is passed over silently. With the action as context, the connection ends
    // when the action does.
    if (QAction* a = Find(name))
        QObject::connect(a, &QAction::triggered, a, [command = std::move(command)] { command(); });
}

void BuildPopupMenu(std::string_view Names, const TActionBinder& Own, const TActionBinder& Main, QMenu& Menu)
{
    // Each item goes before the same old first action, which keeps list order; with an empty menu,
    // null makes the inserts append.
    QAction* top = Menu.actions().isEmpty() ? nullptr : Menu.actions().first();
    for (const TPopupItem& item : PopupItems(Names, Own.Registry(), Main.Registry())) {
        if (!item.List) {
            Menu.insertSeparator(top);
            continue;
        }
        const TActionBinder& from = item.List == &Own.Registry() ? Own : Main;
        Menu.insertAction(top, from.Action(item.Index));
    }
}
