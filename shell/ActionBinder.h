#pragma once
// The form side of a window's named actions: one QAction per action of the
// registry, owned by the window's widget, following the registry's
// shortcuts; and the popup menus built from lists of action names.
#include "frame/ActionRegistry.h"

#include <QObject>

#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QWidget;

class TActionBinder {
public:
    // The actions go into owner, so their shortcuts work while it is shown.
    TActionBinder(TActionRegistry& registry, QWidget* owner);
    // Over actions a window form made itself, one per registry entry in
    // order; they follow the registry's shortcuts as before.
    TActionBinder(TActionRegistry& registry, std::vector<QAction*> actions);
    TActionBinder(const TActionBinder&) = delete;
    TActionBinder& operator=(const TActionBinder&) = delete;

    TActionRegistry& Registry() const { return registry_; }
    QAction* Action(size_t i) const { return actions_[i]; }
    // nullptr for an unknown name.
    QAction* Find(std::string_view name) const;
    // Runs command when the named action is triggered.
    void Bind(std::string_view name, std::function<void()> command);

private:
    TActionRegistry& registry_;
    std::vector<QAction*> actions_;
};

// Puts the named actions at the top of menu, in list order, above what it
// holds: own's actions first, then main's; "-" a separator; unknown names
// are left out. The items are the actions themselves, so they show the
// caption, shortcut, enabled and check state and run the command.
void BuildPopupMenu(std::string_view Names, const TActionBinder& Own, const TActionBinder& Main, QMenu& Menu);
