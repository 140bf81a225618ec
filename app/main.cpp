// Dovra: a desktop Usenet newsreader. The program is a thin start over the
// libraries: start-up state first, then the main window and the event loop.
#include "controls/ControlMetrics.h"
#include "controls/WidgetBoxes.h"
#include "model/Startup.h"
#include "platform/AppGuard.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Dovra"));
    TGuardedApplication<QApplication> app(argc, argv);
    TWidgetBoxes boxes;
    SetBoxes(&boxes);

    TStartupOptions options;
    for (int i = 1; i < argc; ++i)
        options.Args.emplace_back(argv[i]);
    InitStartup(options);
    ScrollBarWidth = app.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ScrollBarHeight = ScrollBarWidth;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Dovra"));
    auto* label = new QLabel(QStringLiteral("Dovra"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(800, 600);
    window.show();

    // Lets scripts and tests see the program start and quit on its own.
    if (const char* ms = std::getenv("DOVRA_QUIT_AFTER_MS"))
        QTimer::singleShot(std::atoi(ms), &window, &QMainWindow::close);

    int rc = app.exec();
    SetBoxes(nullptr);
    DoneStartup();
    return rc;
}
