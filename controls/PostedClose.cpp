/*
 * Defers a window's close to the event loop, so that the calling code can finish before the window
 * starts to close.
 */
#include "controls/PostedClose.h"

#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>

void PostClose(QWidget& Window, const std::function<void()>& Request)
{
    QWidget* w = &Window;
    // With w as the context object, the queued call is dropped if the window is destroyed first,
    // so the captured pointer isn't used after that.
    QTimer::singleShot(0, w, [w, Request] {
        if (Request)
            Request();
        else if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->close();
        else
            w->close();
    });
}
