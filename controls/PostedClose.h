#pragma once
// A child window's close asked for from inside one of its models' commands:
// done from the event loop, through the main window's request when there is
// one, else by the child's frame or the widget itself.
#include <functional>

class QWidget;

void PostClose(QWidget& Window, const std::function<void()>& Request);
