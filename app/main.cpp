// Dovra: a desktop Usenet newsreader. The program is a thin start over the
// libraries: start-up state first, then the instance check, then the main
// window and the event loop.
#include "controls/ControlMetrics.h"
#include "controls/WidgetBoxes.h"
#include "platform/KeychainBackend.h"
#include "model/Startup.h"
#include "platform/AppGuard.h"
#include "platform/SingleInstance.h"
#include "platform/TextCodec.h"
#include "shell/CachedIconStyle.h"
#include "shell/DovraFrame.h"
#include "shell/FolderPicker.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Lets scripts and tests see the program start and quit on its own: a box
// left open is closed too, so that no run waits for a click.
void QuitAfter(int ms, QWidget* window)
{
    QTimer::singleShot(ms, qApp, [window] {
        // The start benchmark times the start up to here.
        if (std::getenv("DOVRA_REPORT_READY")) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        if (window)
            window->close();
        else
            QApplication::quit();
    });
}

// The program's windows as pictures, for scripts/screens.sh: the main
// window as it stands, then the folder picker over it.
void SaveScreensAfter(int ms, TDovraFrame* frame, const QString& dir)
{
    QTimer::singleShot(ms, frame, [frame, dir] {
        QDir().mkpath(dir);
        frame->grab().save(dir + QStringLiteral("/main.png"));
        const std::pair<QMenu*, const char*> menus[] = {{frame->ServerMenu(), "server"},
                                                        {frame->FolderMenu(), "folder"},
                                                        {frame->TransferMenu(), "transfer"},
                                                        {frame->SpecialMenu(), "special"},
                                                        {frame->WindowMenu(), "window"}};
        for (const auto& [menu, name] : menus) {
            menu->popup(frame->mapToGlobal(QPoint(0, 0)));
            QApplication::processEvents();
            menu->grab().save(dir + QStringLiteral("/main-%1-menu.png").arg(QLatin1String(name)));
            menu->hide();
        }
        TFolderPicker picker(nullptr, frame);
        picker.show();
        QApplication::processEvents();
        picker.grab().save(dir + QStringLiteral("/folder-picker.png"));
    });
}

int Refuse(const std::string& text, const char* quitMs)
{
    std::fprintf(stderr, "dovra: %s\n", text.c_str());
    if (quitMs)
        QuitAfter(std::atoi(quitMs), nullptr);
    Boxes().MessageDlg(text, TMsgDlgType::Error, mbOK);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Dovra"));
    TGuardedApplication<QApplication> app(argc, argv);
    QApplication::setStyle(new TCachedIconStyle);
    TWidgetBoxes boxes;
    SetBoxes(&boxes);
    const char* quitMs = std::getenv("DOVRA_QUIT_AFTER_MS");

    TStartupOptions options;
    for (int i = 1; i < argc; ++i)
        options.Args.emplace_back(argv[i]);
    InitStartup(options);
    ScrollBarWidth = app.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ScrollBarHeight = ScrollBarWidth;

    int rc = 0;
    TSingleInstance instance(DataDir);
    switch (instance.Start(ClassifyStart(options.Args))) {
    case TInstanceOutcome::HandedOver:
        break;
    case TInstanceOutcome::DataDirInUse:
        rc = Refuse("The data folder " + DataDir + " is in use by another Dovra.", quitMs);
        break;
    case TInstanceOutcome::NoAnswer:
        rc = Refuse("Another Dovra uses the data folder " + DataDir + " but does not answer.", quitMs);
        break;
    case TInstanceOutcome::First: {
        TConfigEnvironment env;
        env.SecretBackend = MakeKeychainBackend();
        TDovraFrame frame(std::move(env));
        frame.show();
        instance.SetReady([&frame](const TStartRequest& r) { frame.HandleRequest(r); });
        if (quitMs)
            QuitAfter(std::atoi(quitMs), &frame);
        if (const char* dir = std::getenv("DOVRA_SCREENS_DIR"))
            SaveScreensAfter(500, &frame, QFile::decodeName(dir));
        rc = app.exec();
        break;
    }
    }
    SetBoxes(nullptr);
    DoneStartup();
    return rc;
}
