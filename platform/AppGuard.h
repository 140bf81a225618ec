#pragma once
// The application-wide guard: an exception that leaves an event handler is
// caught where the event loop delivered the event and shown in the error box,
// so one failed command never ends the program.
#include "platform/MessageBoxes.h"

#include <exception>
#include <string>

class QObject;
class QEvent;

// Shows the message of an exception that reached the event loop.
void ReportUnhandledException(std::exception_ptr error);

// Runs one delivery of an event; an exception it raises is reported and
// counts as "not handled".
template <class F>
bool RunGuarded(F&& deliver)
{
    try {
        return deliver();
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
    return false;
}

// Wraps an application class (QApplication in the program, QCoreApplication
// in tests) so that its notify catches.
template <class App>
class TGuardedApplication : public App {
public:
    using App::App;
    bool notify(QObject* receiver, QEvent* event) override
    {
        return RunGuarded([&] { return App::notify(receiver, event); });
    }
};
