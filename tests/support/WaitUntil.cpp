/*
 * Polls the condition between short turns of the event loop, testing it before the clock, so one
 * that already holds succeeds without processing events.
 */
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

bool WaitUntil(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone can leave deleteLater objects alive when no outer loop is running,
        // so their deletion is sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
