/*
 * Keeps one checkable action per form and finds it again through the form pointer stored in the
 * action's data. Clicks go out as TaskClicked, while PressTaskButton only changes which button is
 * down.
 */
#include "shell/TaskBar.h"

#include <QAction>
#include <QActionGroup>
#include <QVariant>

TTaskBar::TTaskBar(QWidget* parent) : QToolBar(QStringLiteral("Task bar"), parent), group_(new QActionGroup(this))
{
    setObjectName(QStringLiteral("TaskBar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.9);
    setFont(f);
    group_->setExclusive(true);
}

void TTaskBar::AddTaskButton(QWidget* form, const QString& caption, const QIcon& image, const QString& hint)
{
    auto* a = new QAction(image, caption, this);
    a->setCheckable(true);
    a->setToolTip(hint);
    // Stored as QObject*, the exact type that ButtonOf and Forms ask the variant for.
    a->setData(QVariant::fromValue(static_cast<QObject*>(form)));
    group_->addAction(a);
    addAction(a);
    // Listens to triggered, which setChecked does not emit, so PressTaskButton cannot set off
    // another TaskClicked.
    connect(a, &QAction::triggered, this, [this, form] { Q_EMIT TaskClicked(form); });
}

QAction* TTaskBar::ButtonOf(QWidget* form) const
{
    for (QAction* a : group_->actions())
        if (a->data().value<QObject*>() == form)
            return a;
    return nullptr;
}

void TTaskBar::RemoveTaskButton(QWidget* form)
{
    if (QAction* a = ButtonOf(form)) {
        group_->removeAction(a);
        removeAction(a);
        // Deleted later, so that a removal made while the action's own signal is handled does not
        // destroy it under that signal.
        a->deleteLater();
    }
}

void TTaskBar::PressTaskButton(QWidget* form)
{
    if (QAction* a = ButtonOf(form))
        a->setChecked(true);
}

std::vector<QWidget*> TTaskBar::Forms() const
{
    std::vector<QWidget*> out;
    for (QAction* a : actions())
        if (group_->actions().contains(a))
            out.push_back(static_cast<QWidget*>(a->data().value<QObject*>()));
    return out;
}
