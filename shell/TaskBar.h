#pragma once
// The task bar: a tool bar at the bottom with one check button per child
// window, exactly one of them down, image and short caption side by side in
// a small bold font and the full caption as the hint.
#include <QToolBar>

#include <vector>

class QAction;
class QActionGroup;

class TTaskBar : public QToolBar {
    Q_OBJECT
public:
    explicit TTaskBar(QWidget* parent);

    void AddTaskButton(QWidget* form, const QString& caption, const QIcon& image, const QString& hint);
    void RemoveTaskButton(QWidget* form);
    void PressTaskButton(QWidget* form);
    // The forms from left to right.
    std::vector<QWidget*> Forms() const;
    QAction* ButtonOf(QWidget* form) const;

Q_SIGNALS:
    void TaskClicked(QWidget* form);

private:
    QActionGroup* group_;
};
