#include "platform/AppGuard.h"

#include <QCoreApplication>
#include <QTimer>

void ReportUnhandledException(std::exception_ptr error)
{
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "An unknown error occurred";
    }
    if (text.empty())
        text = "An unknown error occurred";
    // The box opens from the event loop, after the failed handler has unwound.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [text] { Boxes().ShowError(text); });
    else
        Boxes().ShowError(text);
}
